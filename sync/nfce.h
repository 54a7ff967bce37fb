#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// The PDV's NFC-e files on disk: listing, the few fields the upload needs, and the search
// for an invoice's file by issuer and code.
namespace sincronizador {

// Paths of every file below the folder, at any depth, whose name ends in ".xml" in any
// case. Entries come in the order the file system lists them; a subfolder's files are
// inserted where the subfolder is met. Hidden and system entries are included.
QStringList ListarXmls(const QString &pasta);

// Texts of nfeProc/NFe/infNFe/emit/CNPJ, .../ide/cNF and .../ide/dhEmi (elements matched
// by local name, the first of each name at every level, from the document element down).
// A field is empty when its element is missing.
struct CamposNfce
{
    bool cnpjPresente = false;
    bool cnfPresente = false;
    bool dhEmiPresente = false;
    QString cnpj;
    QString cnf;
    QString dhEmi;
};

// Nothing when the text is not well-formed XML; *erro receives the parser's reason and line.
std::optional<CamposNfce> LerCamposNfce(const QByteArray &xml, QString *erro = nullptr);

// The emission date and time of an invoice file. Raises comum::Erro naming the file when
// it cannot be read or parsed or has no dhEmi.
QString LerDataEmissao(const QString &caminho);

// What each NFC-e file read so far holds (issuer CNPJ and cNF, or that it is not a usable
// invoice), keyed by path and valid while the file keeps its size and modification time.
// The PDV only adds files, so later searches read only new or changed ones.
class CacheIdentidades
{
public:
    struct Identidade
    {
        bool valida = false; // false: cannot be loaded or lacks CNPJ or cNF
        QString cnpj;
        QString cnf;
    };

    // The identity of the file, read from disk when it is new or changed. Nothing when the
    // file no longer exists.
    std::optional<Identidade> identidade(const QString &caminho);

    qsizetype tamanho() const { return m_itens.size(); }
    // Files read from disk since creation (not answered from memory).
    qint64 leituras() const { return m_leituras; }
    void limpar() { m_itens.clear(); }

private:
    struct Item
    {
        qint64 tamanho = -1;
        QDateTime modificado;
        Identidade identidade;
    };
    QHash<QString, Item> m_itens;
    qint64 m_leituras = 0;
};

// The path of the last file below the folder (in ListarXmls order) whose CNPJ and cNF
// equal the given texts, or an empty text. With a cache, unchanged files are not reread.
QString ProcurarNota(const QString &pasta, const QString &cnpj, const QString &numero,
                     CacheIdentidades *cache = nullptr);

} // namespace sincronizador
