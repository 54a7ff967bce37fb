#pragma once

#include "platform/arvore.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// The PDV's NFC-e files on disk: listing, the few fields the upload needs, and the search
// for an invoice's file by issuer and code.
namespace sincronizador {

// A listed file with what tells whether it changed since it was last read, and a walk.
using ArquivoXml = plataforma::ArquivoListado;
using Listagem = plataforma::ListagemArvore;

// The signature alone, without building the listing: what it costs to tell that nothing
// changed since the last listing.
QByteArray AssinaturaDaPasta(const QString &pasta);

// Paths of every file below the folder, at any depth, whose name ends in ".xml" in any
// case. Entries come in the order the file system lists them; a subfolder's files are
// inserted where the subfolder is met. Hidden and system entries are included; links to
// folders are not followed.
QStringList ListarXmls(const QString &pasta);
// The same walk, with each file's size and modification time.
Listagem ListarXmlsComDados(const QString &pasta);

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

// Whether an invoice's access key can name its file ("\\" + key + "-nfe.xml" in a month's
// folder): a key that names another folder ("..", a separator) would point the upload at a
// file outside the invoice folders.
bool ChaveSegura(const QString &chave);

// The emission date and time of an invoice file. Raises comum::Erro naming the file when
// it cannot be read or parsed or has no dhEmi.
QString LerDataEmissao(const QString &caminho);

// What each NFC-e file read so far holds (issuer CNPJ and cNF, or that it is not a usable
// invoice), keyed by path and valid while the file keeps its size and modification time,
// so later searches read only new or changed files.
class CacheIdentidades
{
public:
    struct Identidade
    {
        bool valida = false; // false: cannot be loaded or lacks CNPJ or cNF
        QString cnpj;
        QString cnf;
    };

    // Reads the files of the list that are new or changed, several at a time.
    void carregar(const QList<ArquivoXml> &arquivos);
    // The identity of a listed file, read from disk when it is new or changed.
    Identidade identidade(const ArquivoXml &arquivo);

    qsizetype tamanho() const { return m_itens.size(); }
    // Files read from disk since creation (not answered from memory).
    qint64 leituras() const { return m_leituras; }
    void limpar() { m_itens.clear(); }

private:
    struct Item
    {
        qint64 tamanho = -1;
        qint64 modificado = 0;
        Identidade identidade;
    };
    bool atual(const ArquivoXml &arquivo) const;
    QHash<QString, Item> m_itens;
    qint64 m_leituras = 0;
};

// The path of the last file below the folder (in ListarXmls order) whose CNPJ and cNF
// equal the given texts, or an empty text. With a cache, unchanged files are not reread.
QString ProcurarNota(const QString &pasta, const QString &cnpj, const QString &numero,
                     CacheIdentidades *cache = nullptr);

// ProcurarNota for many invoices in a row. Within a pass a folder's listing is reused while
// none of its folders has changed since it was taken (checked at every search, a few
// folders instead of every file). At the first search of a new pass (novaPassagem()) the
// folder is walked again and every file's size and time compared with the last listing:
// when nothing changed, the index of that listing serves again, without building it anew.
// esquecerListagens() makes the next search list from scratch.
class BuscaNfce
{
public:
    explicit BuscaNfce(CacheIdentidades &cache) : m_cache(cache) {}
    QString procurar(const QString &pasta, const QString &cnpj, const QString &numero);
    void novaPassagem();
    void esquecerListagens() { m_indices.clear(); }
    // Walks that built a listing, and walks that found a listing unchanged.
    qint64 listagens() const { return m_listagens; }
    qint64 conferencias() const { return m_conferencias; }

private:
    struct Indice
    {
        Listagem listagem;
        bool reutilizavel = false;
        bool conferida = true; // listed or found unchanged in this pass
        QHash<QString, QString> ultimo; // CNPJ + "|" + cNF -> path of the last such file
    };
    bool inalterada(const Indice &indice) const;

    CacheIdentidades &m_cache;
    QHash<QString, Indice> m_indices;
    qint64 m_listagens = 0;
    qint64 m_conferencias = 0;
};

} // namespace sincronizador
