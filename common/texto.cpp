/*
 * Turns the bytes of text files into QString and back, and splits and joins lines. Reading goes
 * from LerArquivo to DecodificarTexto, which returns the text with the encoding it detected, so a
 * caller can pass that encoding back when writing. Writing encodes the whole text in memory before
 * the target is touched, then hands the bytes to GravacaoAtomica. No state is kept between calls,
 * and failures to open, read or write come out as Erro.
 */
#include "common/texto.h"

#include "platform/erro.h"
#include "platform/gravacao.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace comum {

namespace {

// Code points of bytes 0x80..0x9F; the five unassigned bytes map to the C1 control of
// the same value, as MultiByteToWideChar does.
constexpr char16_t kFaixa80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString MensagemErroArquivo(const QString &acao, const QString &caminho, const QString &motivo)
{
    // The three-argument arg() fills all places in one pass, so a "%1" inside a path stays as it
    // is.
    return QStringLiteral("Não foi possível %1 o arquivo \"%2\": %3").arg(acao, caminho, motivo);
}

} // namespace

QString DecodificarWindows1252(const QByteArray &bytes)
{
    QString r;
    r.resize(bytes.size());
    QChar *saida = r.data();
    for (const char c : bytes) {
        // char may be signed, so without the cast 0xE7 could turn negative and miss the range
        // test. Byte 0x93 takes entry 19, U+201C; 0xE7 becomes U+00E7 directly.
        const auto b = static_cast<unsigned char>(c);
        *saida++ = (b >= 0x80 && b < 0xA0) ? QChar(kFaixa80[b - 0x80]) : QChar(b);
    }
    return r;
}

QByteArray CodificarWindows1252(const QString &texto)
{
    QByteArray r;
    r.reserve(texto.size());
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            r.append(static_cast<char>(u));
            continue;
        }
        char byte = '?';
        // The position in the table gives the byte: Œ (U+0152) is entry 12, so 0x8C. U+0080 is not
        // in the table and stays "?".
        for (int i = 0; i < 32; ++i) {
            if (kFaixa80[i] == u) {
                byte = static_cast<char>(0x80 + i);
                break;
            }
        }
        r.append(byte);
    }
    return r;
}

TextoLido DecodificarTexto(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {QString::fromUtf8(bytes.mid(3)), Codificacao::Utf8ComBom};
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return {d.decode(bytes.mid(2)), Codificacao::Utf16LE};
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return {d.decode(bytes.mid(2)), Codificacao::Utf16BE};
    }
    return {DecodificarWindows1252(bytes), Codificacao::Windows1252};
}

QByteArray CodificarTexto(const QString &texto, Codificacao codificacao)
{
    switch (codificacao) {
    case Codificacao::Windows1252:
        return CodificarWindows1252(texto);
    case Codificacao::Utf8:
        return texto.toUtf8();
    case Codificacao::Utf8ComBom:
        return QByteArray("\xEF\xBB\xBF") + texto.toUtf8();
    case Codificacao::Utf16LE: {
        QStringEncoder e(QStringEncoder::Utf16LE);
        // An encoder made without flags writes no mark, so it is added here; DecodificarTexto
        // needs it to recognise the encoding.
        return QByteArray("\xFF\xFE") + QByteArray(e.encode(texto));
    }
    case Codificacao::Utf16BE: {
        QStringEncoder e(QStringEncoder::Utf16BE);
        return QByteArray("\xFE\xFF") + QByteArray(e.encode(texto));
    }
    }
    return {};
}

QStringList DividirLinhas(const QString &texto)
{
    QStringList linhas;
    qsizetype inicio = 0;
    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texto.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            linhas.append(texto.mid(inicio, i - inicio));
            // Steps over the LF of a CR LF pair so that it ends one line, not two: in "a\r\nb" the
            // CR at 1 yields "a" and the next line starts at 3.
            if (c == QLatin1Char('\r') && i + 1 < n && texto.at(i + 1) == QLatin1Char('\n'))
                ++i;
            inicio = i + 1;
        }
    }
    if (inicio < n)
        linhas.append(texto.mid(inicio));
    return linhas;
}

QString JuntarLinhas(const QStringList &linhas)
{
    QString r;
    for (const QString &l : linhas) {
        r += l;
        r += QLatin1String("\r\n");
    }
    return r;
}

QByteArray LerArquivo(const QString &caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(MensagemErroArquivo(QStringLiteral("abrir"), caminho, f.errorString()));
    QByteArray dados = f.readAll();
    // readAll() returns what it got even when reading fails, so error() is what tells a partial
    // read from a whole one.
    if (f.error() != QFileDevice::NoError)
        throw Erro(MensagemErroArquivo(QStringLiteral("ler"), caminho, f.errorString()));
    return dados;
}

TextoLido LerArquivoTexto(const QString &caminho)
{
    return DecodificarTexto(LerArquivo(caminho));
}

void GravarArquivo(const QString &caminho, const QByteArray &conteudo)
{
    plataforma::GravacaoAtomica f(caminho);
    // Each step runs only if the one before it succeeded, so motivo() is asked right after the
    // step that failed.
    if (!f.Abrir() || !f.Escrever(conteudo) || !f.Concluir())
        throw Erro(MensagemErroArquivo(QStringLiteral("gravar"), caminho, f.motivo()));
}

void GravarArquivoTexto(const QString &caminho, const QString &texto, Codificacao codificacao)
{
    GravarArquivo(caminho, CodificarTexto(texto, codificacao));
}

} // namespace comum
