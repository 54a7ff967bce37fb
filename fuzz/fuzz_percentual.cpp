// The invoice text as the synchroniser sends it. Contract: the encoded text holds only
// ASCII above the space outside the reserved set, decodes back to the text, and the JSON body
// built from it is valid and carries it unchanged.

#include "fuzz/apoio.h"

#include "sync/envio.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    const QByteArray bytes = fuzz::Bytes(dados, tamanho);
    // Decoded keeping a leading U+FEFF: it is a character like any other to the encoder.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString texto = utf8.decode(bytes);
    const QString codificado = sincronizador::CodificarPercentual(texto);
    static const QString reservados = QStringLiteral("\"#*<>[\\]^`{|}");
    static const QString hex = QStringLiteral("0123456789ABCDEF");
    for (qsizetype i = 0; i < codificado.size(); ++i) {
        const QChar c = codificado.at(i);
        // DEL (127) is not in the set the web service expects encoded, and JSON carries it as it is.
        fuzz::Exigir(c.unicode() > 32 && c.unicode() <= 127 && !reservados.contains(c),
                     QStringLiteral("caractere %1 sem codificação").arg(c.unicode()));
        if (c == QLatin1Char('%'))
            fuzz::Exigir(i + 2 < codificado.size() && hex.contains(codificado.at(i + 1))
                             && hex.contains(codificado.at(i + 2)),
                         QStringLiteral("\"%\" sem dois dígitos hexadecimais maiúsculos"));
    }
    // Decoded back byte for byte, a leading U+FEFF kept as above.
    QStringDecoder volta(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    fuzz::Exigir(volta.decode(QByteArray::fromPercentEncoding(codificado.toLatin1())) == texto,
                 QStringLiteral("texto sem volta"));

    const QString xml = sincronizador::TextoXmlParaEnvio(bytes);
    const QByteArray corpo = sincronizador::CorpoNota(xml, QStringLiteral("12345678000199"), texto.left(8), QStringLiteral("00000001"));
    QJsonParseError erro;
    const QJsonDocument doc = QJsonDocument::fromJson(corpo, &erro);
    fuzz::Exigir(erro.error == QJsonParseError::NoError && doc.isObject(), QStringLiteral("JSON inválido: ") + erro.errorString());
    fuzz::Exigir(doc.object().value(QStringLiteral("xml")).toString() == xml, QStringLiteral("xml mudou no corpo"));
    return 0;
}
