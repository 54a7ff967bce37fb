#pragma once

#include "common/texto.h"

#include <QString>
#include <QStringList>

namespace comum {

// A classic INI file read and written the way the Windows profile functions do it:
// sections and keys are found without regard to case, values are raw text (surrounding
// blanks, and one pair of enclosing quotes, removed), a missing file, section or key gives
// the default, and writing a key changes that one line (or adds it at the end of its
// section) and leaves the rest of the file as it was, encoding included.
class ArquivoIni
{
public:
    explicit ArquivoIni(QString caminho);

    const QString &caminho() const { return m_caminho; }

    QString lerTexto(const QString &secao, const QString &chave, const QString &padrao = QString()) const;
    // Decimal integer; a value that is not one gives the default.
    int lerInteiro(const QString &secao, const QString &chave, int padrao) const;
    // Integer: 0 is false, any other number true; not a number gives the default.
    bool lerBool(const QString &secao, const QString &chave, bool padrao) const;
    // Decimal with the regional separator and no thousands separator; not a number gives
    // the default.
    double lerDecimal(const QString &secao, const QString &chave, double padrao) const;
    bool existeChave(const QString &secao, const QString &chave) const;

    // Rereads the file, changes the key and writes the whole file through a temporary
    // file and a rename. Raises comum::Erro when the file cannot be written, or when the
    // section, key or value holds a line break (the file is then left as it was).
    void gravarTexto(const QString &secao, const QString &chave, const QString &valor);

    // Rereads the file from disk.
    void recarregar();

private:
    struct Posicao
    {
        qsizetype secao = -1; // line of "[secao]"
        qsizetype fim = -1;   // first line after the section's last non-empty line
        qsizetype chave = -1; // line of the key
    };
    Posicao localizar(const QString &secao, const QString &chave) const;

    QString m_caminho;
    QStringList m_linhas;
    Codificacao m_codificacao = Codificacao::Windows1252;
};

} // namespace comum
