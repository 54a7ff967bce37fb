// The answer of the release file server, as the launcher's HTTP client reads it, arriving
// in pieces of any size. Contract: a status and a body, or comum::Erro; a body never holds
// more bytes than its Content-Length, and one that says its length holds exactly that.

#include "fuzz/apoio.h"

#include "common/erro.h"
#include "launcher/nucleo/respostahttp.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    FuzzedDataProvider p(dados, tamanho);
    const uint8_t semente = p.ConsumeIntegral<uint8_t>();
    const std::string resposta = p.ConsumeRemainingBytesAsString();
    size_t lidos = 0;
    unsigned passo = semente;
    launcher::LeitorRespostaHttp leitor([&](char *destino, qint64 max) -> qint64 {
        passo = passo * 33 + 7;
        const size_t n = std::min<size_t>({size_t(max), resposta.size() - lidos, size_t(passo % 97 + 1)});
        std::memcpy(destino, resposta.data() + lidos, n);
        lidos += n;
        return qint64(n);
    });
    try {
        leitor.lerCabecalho();
        fuzz::Exigir(leitor.status() >= 100 && leitor.status() <= 999, QStringLiteral("status %1").arg(leitor.status()));
        qint64 corpo = 0;
        leitor.lerCorpo([&](const char *, qint64 n) {
            fuzz::Exigir(n > 0, QStringLiteral("pedaço vazio ou negativo"));
            corpo += n;
        });
        if (leitor.tamanho() >= 0)
            fuzz::Exigir(corpo == leitor.tamanho(), QStringLiteral("corpo de %1 bytes para %2").arg(corpo).arg(leitor.tamanho()));
        fuzz::Exigir(corpo <= qint64(resposta.size()), QStringLiteral("corpo maior que a resposta"));
    } catch (const comum::Erro &) {
    }
    return 0;
}
