// The invoice text as the synchroniser sends it. Contract: the encoded text holds only
// ASCII above the space outside the reserved set, decodes back to the text, and the JSON body
// built from it is valid and carries it unchanged.

#include "fuzz/apoio.h"

#include "sync/envio.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    const QByteArray bytes = fuzz::Bytes(dados, tamanho);
    const QString texto = QString::fromUtf8(bytes);
    const QString codificado = sincronizador::CodificarPercentual(texto);
    static const QString reservados = QStringLiteral("\"#*<>[\\]^`{|}");
    for (const QChar c : codificado)
        // DEL (127) is not in the set the web service expects encoded, and JSON carries it as it is.
        fuzz::Exigir(c.unicode() > 32 && c.unicode() <= 127 && !reservados.contains(c),
                     QStringLiteral("caractere %1 sem codificação").arg(c.unicode()));
    fuzz::Exigir(QUrl::fromPercentEncoding(codificado.toLatin1()) == texto, QStringLiteral("texto sem volta"));

    const QString xml = sincronizador::TextoXmlParaEnvio(bytes);
    const QByteArray corpo = sincronizador::CorpoNota(xml, QStringLiteral("12345678000199"), texto.left(8), QStringLiteral("00000001"));
    QJsonParseError erro;
    const QJsonDocument doc = QJsonDocument::fromJson(corpo, &erro);
    fuzz::Exigir(erro.error == QJsonParseError::NoError && doc.isObject(), QStringLiteral("JSON inválido: ") + erro.errorString());
    fuzz::Exigir(doc.object().value(QStringLiteral("xml")).toString() == xml, QStringLiteral("xml mudou no corpo"));
    return 0;
}
