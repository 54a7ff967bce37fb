// The PDV's answer file "RESPOSTA" + id + ".xml". Contract: any bytes give an answer or
// nothing, and a well-formed answer keeps its three texts.

#include "fuzz/apoio.h"

#include "terminal/pdvlink/protocolo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    const auto resposta = mirtana::LerXmlResposta(fuzz::Bytes(dados, tamanho));
    if (resposta) {
        const QByteArray de_novo = "<MIRTANA><tipo>" + resposta->tipo.toHtmlEscaped().toUtf8() + "</tipo><resposta>"
                                   + resposta->resposta.toHtmlEscaped().toUtf8() + "</resposta><mensagem>"
                                   + resposta->mensagem.toHtmlEscaped().toUtf8() + "</mensagem></MIRTANA>";
        const auto relida = mirtana::LerXmlResposta(de_novo);
        fuzz::Exigir(relida && relida->tipo == resposta->tipo && relida->resposta == resposta->resposta
                         && relida->mensagem == resposta->mensagem,
                     QStringLiteral("resposta sem volta"));
    }
    return 0;
}
