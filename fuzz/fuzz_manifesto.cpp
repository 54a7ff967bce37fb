// The release manifest as the launcher and the downloader read it, before its signature is
// checked. Contract: a manifest or a refusal naming the file and the line; what is read is
// exactly what was signed (written back, it gives the same bytes); every path, and the
// remote folder, stays inside its folder; the signature check runs on whatever was read.

#include "fuzz/assinados.h"

#include "platform/erro.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/manifesto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    const QByteArray bytes = fuzz::Bytes(dados, tamanho);
    launcher::Manifesto m;
    try {
        m = launcher::LerManifesto(bytes);
    } catch (const comum::Erro &e) {
        fuzz::ConferirRecusa(e.mensagem(), QStringLiteral("Manifesto"), bytes);
        return 0;
    }
    const QByteArray linha = launcher::LinhaAssinatura(m.chave, m.assinatura);
    fuzz::Exigir(m.assinado + linha == bytes, QStringLiteral("o assinado não é o arquivo sem a assinatura"));
    fuzz::Exigir(launcher::TextoManifesto(m) == m.assinado, QStringLiteral("lido diferente do assinado"));
    fuzz::Exigir(m.chave.size() == launcher::kTamanhoChavePublica && m.assinatura.size() == launcher::kTamanhoAssinatura,
                 QStringLiteral("chave ou assinatura de outro tamanho"));
    fuzz::Exigir(!m.lista.isEmpty() && !m.lista.contains(QLatin1Char('/')) && !m.lista.contains(QLatin1Char('\\')),
                 QStringLiteral("listagem com pasta: ") + m.lista);
    fuzz::Exigir(m.pasta.endsWith(QLatin1Char('/')), QStringLiteral("pasta sem barra final"));
    fuzz::ConferirCaminho(m.pasta.chopped(1));
    for (const launcher::EntradaManifesto &e : m.entradas) {
        fuzz::ConferirCaminho(e.caminho);
        fuzz::Exigir(e.tamanho >= 0 && e.sha256.size() == launcher::kTamanhoResumo, QStringLiteral("entrada malformada"));
        fuzz::Exigir(m.entrada(e.caminho) == &e, QStringLiteral("índice aponta outra entrada: ") + e.caminho);
    }
    (void)launcher::AssinaturaConfere(m.assinado, m.assinatura, m.chave);
    return 0;
}
