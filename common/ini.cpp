/*
 * Holds an INI file in memory as a list of lines and finds, reads or changes single keys in it.
 * The constructor loads the lines through recarregar; reads then work on that copy and don't see
 * later changes on disk until recarregar or gravarTexto loads the file again. localizar finds the
 * line of a key, lerTexto cleans up its value, and the typed readers convert that text or fall
 * back to the default. gravarTexto starts from a fresh load, changes one line and writes all lines
 * back in the encoding it found.
 */
#include "common/ini.h"

#include "platform/erro.h"
#include "common/regional.h"

#include <QFileInfo>

namespace comum {

namespace {

bool NomeSecao(const QString &linha, QString *nome)
{
    const QString t = linha.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    // Text after the bracket is ignored, so "[hosts] x" names "hosts". Without a closing bracket
    // the line is no header, and the section before it goes on.
    const qsizetype fim = t.indexOf(QLatin1Char(']'));
    if (fim < 0)
        return false;
    *nome = t.mid(1, fim - 1).trimmed();
    return true;
}

bool ChaveDaLinha(const QString &linha, QString *chave, QString *valor)
{
    const QString t = linha.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return false;
    // The first "=" splits the line: "a=b=c" is key "a" with value "b=c".
    const qsizetype igual = t.indexOf(QLatin1Char('='));
    if (igual < 0)
        return false;
    *chave = t.left(igual).trimmed();
    if (valor)
        *valor = t.mid(igual + 1).trimmed();
    return true;
}

QString SemAspas(const QString &valor)
{
    // A lone quote character is both front and back of the text; the length check leaves it as it
    // is.
    if (valor.size() >= 2) {
        const QChar a = valor.front();
        if ((a == QLatin1Char('"') || a == QLatin1Char('\'')) && valor.back() == a)
            return valor.mid(1, valor.size() - 2);
    }
    return valor;
}

} // namespace

ArquivoIni::ArquivoIni(QString caminho)
    : m_caminho(std::move(caminho))
{
    recarregar();
}

void ArquivoIni::recarregar()
{
    m_linhas.clear();
    m_codificacao = Codificacao::Windows1252;
    if (!QFileInfo::exists(m_caminho))
        return;
    try {
        const TextoLido lido = LerArquivoTexto(m_caminho);
        m_linhas = DividirLinhas(lido.texto);
        m_codificacao = lido.codificacao;
    } catch (const Erro &) {
        // An unreadable settings file reads as a missing one: every key gives its default.
    }
}

// With the lines "[hosts]", "a=Srp", "" and "[x]", looking for "b" in "hosts" gives secao 0, fim 2
// and chave -1, so a new key goes in before the blank line. Where a section or key is repeated,
// the first one counts.
ArquivoIni::Posicao ArquivoIni::localizar(const QString &secao, const QString &chave) const
{
    Posicao p;
    bool dentro = false;
    for (qsizetype i = 0; i < m_linhas.size(); ++i) {
        const QString &linha = m_linhas.at(i);
        QString nome;
        if (NomeSecao(linha, &nome)) {
            if (dentro)
                break;
            if (nome.compare(secao, Qt::CaseInsensitive) == 0) {
                dentro = true;
                p.secao = i;
                p.fim = i + 1;
            }
            continue;
        }
        if (!dentro)
            continue;
        if (!linha.trimmed().isEmpty())
            p.fim = i + 1;
        QString k;
        if (p.chave < 0 && ChaveDaLinha(linha, &k, nullptr) && k.compare(chave, Qt::CaseInsensitive) == 0)
            p.chave = i;
    }
    return p;
}

bool ArquivoIni::existeChave(const QString &secao, const QString &chave) const
{
    return localizar(secao, chave).chave >= 0;
}

QString ArquivoIni::lerTexto(const QString &secao, const QString &chave, const QString &padrao) const
{
    const Posicao p = localizar(secao, chave);
    // The default is for a missing key; a key with nothing after "=" gives empty text.
    if (p.chave < 0)
        return padrao;
    QString k, v;
    ChaveDaLinha(m_linhas.at(p.chave), &k, &v);
    return SemAspas(v);
}

int ArquivoIni::lerInteiro(const QString &secao, const QString &chave, int padrao) const
{
    // A missing key reads as empty text, which is not a number, so it takes the default too.
    return LerInteiro(lerTexto(secao, chave)).value_or(padrao);
}

bool ArquivoIni::lerBool(const QString &secao, const QString &chave, bool padrao) const
{
    return lerInteiro(secao, chave, padrao ? 1 : 0) != 0;
}

double ArquivoIni::lerDecimal(const QString &secao, const QString &chave, double padrao) const
{
    return LerDecimalSemMilhar(lerTexto(secao, chave)).value_or(padrao);
}

void ArquivoIni::gravarTexto(const QString &secao, const QString &chave, const QString &valor)
{
    // A line break would end the line early and write other keys or sections than this one.
    const auto quebra = [](const QString &t) { return t.contains(QLatin1Char('\r')) || t.contains(QLatin1Char('\n')); };
    if (quebra(secao) || quebra(chave) || quebra(valor))
        throw Erro(QStringLiteral("Não foi possível gravar a chave \"%1\" da seção [%2] de %3: quebra de linha no texto")
                       .arg(QString(chave).simplified(), QString(secao).simplified(), m_caminho));
    // Unlike reading, a file that exists but cannot be read must not be replaced by one
    // holding only this key.
    m_linhas.clear();
    m_codificacao = Codificacao::Windows1252;
    if (QFileInfo::exists(m_caminho)) {
        const TextoLido lido = LerArquivoTexto(m_caminho);
        m_linhas = DividirLinhas(lido.texto);
        m_codificacao = lido.codificacao;
    }
    const QString linhaNova = chave + QLatin1Char('=') + valor;
    const Posicao p = localizar(secao, chave);
    if (p.chave >= 0) {
        // The whole line is replaced: the key takes the caller's spelling, and blanks around the
        // old "=" go.
        m_linhas[p.chave] = linhaNova;
    } else if (p.secao >= 0) {
        m_linhas.insert(p.fim, linhaNova);
    } else {
        m_linhas.append(QLatin1Char('[') + secao + QLatin1Char(']'));
        m_linhas.append(linhaNova);
    }
    GravarArquivoTexto(m_caminho, JuntarLinhas(m_linhas), m_codificacao);
}

} // namespace comum
