// A settings file read as the programs read it, then one key written into it.
// Contract: any file reads; a key written with a plain name and value reads back as it
// was written, and every other key of the file keeps its value.

#include "fuzz/apoio.h"

#include "platform/erro.h"
#include "common/ini.h"
#include "common/texto.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Takes at most 24 bytes from the front of the input, and fewer when a backslash followed by
// another character ends the string early. Bytes that are not valid UTF-8 become U+FFFD.
QString Texto(FuzzedDataProvider &p)
{
    return QString::fromUtf8(QByteArray::fromStdString(p.ConsumeRandomLengthString(24)));
}

// Names and values that the format can carry unchanged.
bool Simples(const QString &t, const QString &proibidos, bool podeVazio)
{
    // Outer white space is ruled out for all three texts, but only the value may be empty.
    if ((!podeVazio && t.isEmpty()) || t != t.trimmed())
        return false;
    // The limit 0x20 also rules out line breaks, which would split the entry over two lines.
    for (const QChar c : t) {
        if (c.unicode() < 0x20 || proibidos.contains(c))
            return false;
    }
    // A matching outer pair of quotes is ruled out: 'x' fails, while 'x" and a lone quote, being
    // one character long, pass.
    if (t.size() >= 2 && (t.front() == QLatin1Char('"') || t.front() == QLatin1Char('\'')) && t.back() == t.front())
        return false;
    // A character that Windows-1252 can't hold comes back different or not at all, so the text is
    // not plain.
    return comum::DecodificarWindows1252(comum::CodificarWindows1252(t)) == t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    FuzzedDataProvider p(dados, tamanho);
    const QString secao = Texto(p);
    const QString chave = Texto(p);
    const QString valor = Texto(p);
    const std::string resto = p.ConsumeRemainingBytesAsString();
    // What the three texts leave of the input becomes the file, so names and contents vary
    // independently.
    const QString caminho = fuzz::Arquivo(QStringLiteral("brelsys.ini"), reinterpret_cast<const uint8_t *>(resto.data()),
                                          resto.size());

    comum::ArquivoIni ini(caminho);
    const QString antes = ini.lerTexto(secao, chave, QStringLiteral("padrão"));
    ini.lerInteiro(secao, chave, -7);
    ini.lerDecimal(secao, chave, 1.5);
    ini.lerBool(QStringLiteral("config"), QStringLiteral("modoTeste"), false);
    // Read before the write, as the reference for the last check; "-" stands for a missing key
    // both times.
    const QString outra = ini.lerTexto(QStringLiteral("config"), QStringLiteral("versaoGeral"), QStringLiteral("-"));

    bool gravou = true;
    try {
        ini.gravarTexto(secao, chave, valor);
    } catch (const comum::Erro &) {
        // A refusal is judged only below, since it is acceptable for names or values that are not
        // plain.
        gravou = false;
    }
    const bool simples = Simples(secao, QStringLiteral("[]"), false) && Simples(chave, QStringLiteral("=[;"), false)
                         && !chave.startsWith(QLatin1Char(';')) && Simples(valor, QString(), true);
    if (!simples)
        return 0;
    fuzz::Exigir(gravou, QStringLiteral("a chave não foi gravada"));
    // A second object opened on the same path, so the check does not rest on what ini holds in
    // memory.
    const comum::ArquivoIni relido(caminho);
    fuzz::Exigir(relido.lerTexto(secao, chave, QStringLiteral("ausente")) == valor,
                 QStringLiteral("[%1] %2 gravado como \"%3\" e lido como \"%4\"")
                     .arg(secao, chave, valor, relido.lerTexto(secao, chave, QStringLiteral("ausente"))));
    // Case is ignored: writing [CONFIG] versaogeral counts as writing this very key, whose value
    // may then change.
    const bool mesmaChave = secao.compare(QStringLiteral("config"), Qt::CaseInsensitive) == 0
                            && chave.compare(QStringLiteral("versaoGeral"), Qt::CaseInsensitive) == 0;
    if (!mesmaChave)
        fuzz::Exigir(relido.lerTexto(QStringLiteral("config"), QStringLiteral("versaoGeral"), QStringLiteral("-")) == outra,
                     QStringLiteral("gravar [%1] %2 mudou outra chave").arg(secao, chave));
    (void)antes;
    return 0;
}
