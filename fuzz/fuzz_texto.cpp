// Text files in the three encodings of the stores' programs. Contract: any bytes decode;
// Windows-1252 bytes come back byte for byte; a text written in a Unicode encoding reads
// back as that text and that encoding; line splitting and joining keep every line.

#include "fuzz/apoio.h"

#include "common/texto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    const QByteArray bytes = fuzz::Bytes(dados, tamanho);
    const comum::TextoLido lido = comum::DecodificarTexto(bytes);
    if (lido.codificacao == comum::Codificacao::Windows1252)
        fuzz::Exigir(comum::CodificarWindows1252(lido.texto) == bytes, QStringLiteral("Windows-1252 sem volta"));

    // Only well-formed UTF-16 round-trips through a Unicode encoding.
    QString texto = lido.texto;
    bool valido = true;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (c.isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            valido = false;
    }
    if (valido && !texto.startsWith(QChar(0xFEFF))) {
        for (const auto c : {comum::Codificacao::Utf8ComBom, comum::Codificacao::Utf16LE, comum::Codificacao::Utf16BE}) {
            const comum::TextoLido volta = comum::DecodificarTexto(comum::CodificarTexto(texto, c));
            fuzz::Exigir(volta.texto == texto && volta.codificacao == c, QStringLiteral("texto Unicode sem volta"));
        }
    }

    const QStringList linhas = comum::DividirLinhas(texto);
    for (const QString &l : linhas)
        fuzz::Exigir(!l.contains(QLatin1Char('\n')) && !l.contains(QLatin1Char('\r')), QStringLiteral("quebra dentro de uma linha"));
    fuzz::Exigir(comum::DividirLinhas(comum::JuntarLinhas(linhas)) == linhas, QStringLiteral("linhas sem volta"));
    return 0;
}
