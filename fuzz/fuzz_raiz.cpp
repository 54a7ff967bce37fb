// The root file of the chain of trust, as the launcher and the downloader read it before its
// signature is checked. Contract: a root or a refusal naming the file and the line; what is
// read is exactly what was signed (written back, it gives the same bytes), with one to
// sixteen release keys of the right size; the signature check runs on whatever was read.

#include "fuzz/assinados.h"

#include "platform/erro.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/manifesto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    const QByteArray bytes = fuzz::Bytes(dados, tamanho);
    launcher::RaizConfianca r;
    try {
        r = launcher::LerRaiz(bytes);
    } catch (const comum::Erro &e) {
        fuzz::ConferirRecusa(e.mensagem(), QStringLiteral("Arquivo raiz"), bytes);
        return 0;
    }
    fuzz::Exigir(r.assinado + launcher::LinhaAssinatura(r.chave, r.assinatura) == bytes,
                 QStringLiteral("o assinado não é o arquivo sem a assinatura"));
    fuzz::Exigir(launcher::TextoRaiz(r) == r.assinado, QStringLiteral("lido diferente do assinado"));
    fuzz::Exigir(r.versao >= 1, QStringLiteral("versão %1").arg(r.versao));
    fuzz::Exigir(!r.chavesRelease.isEmpty() && r.chavesRelease.size() <= 16, QStringLiteral("chaves de release: %1").arg(r.chavesRelease.size()));
    for (const QByteArray &c : r.chavesRelease)
        fuzz::Exigir(c.size() == launcher::kTamanhoChavePublica, QStringLiteral("chave de release de outro tamanho"));
    fuzz::Exigir(r.chaveRaiz.size() == launcher::kTamanhoChavePublica && r.chave.size() == launcher::kTamanhoChavePublica
                     && r.assinatura.size() == launcher::kTamanhoAssinatura,
                 QStringLiteral("chave ou assinatura de outro tamanho"));
    (void)launcher::AssinaturaConfere(r.assinado, r.assinatura, r.chave);
    return 0;
}
