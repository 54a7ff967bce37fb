// The PDV's answer file "RESPOSTA" + id + ".xml". Contract: any bytes give an answer or
// nothing, and a well-formed answer keeps its three texts.

#include "fuzz/apoio.h"

#include "terminal/pdvlink/protocolo.h"

namespace {

// Element text as a writer puts it: a carriage return survives only as a reference.
QByteArray Escapar(const QString &texto)
{
    return texto.toHtmlEscaped().replace(QLatin1Char('\r'), QLatin1String("&#13;")).toUtf8();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    const auto resposta = mirtana::LerXmlResposta(fuzz::Bytes(dados, tamanho));
    if (resposta) {
        const QByteArray de_novo = "<MIRTANA><tipo>" + Escapar(resposta->tipo) + "</tipo><resposta>"
                                   + Escapar(resposta->resposta) + "</resposta><mensagem>"
                                   + Escapar(resposta->mensagem) + "</mensagem></MIRTANA>";
        const auto relida = mirtana::LerXmlResposta(de_novo);
        fuzz::Exigir(relida && relida->tipo == resposta->tipo && relida->resposta == resposta->resposta
                         && relida->mensagem == resposta->mensagem,
                     QStringLiteral("resposta sem volta"));
    }
    return 0;
}
