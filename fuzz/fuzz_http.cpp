// An HTTP answer, read by the suite's one answer reader (the launcher's and the downloader's
// downloads, the CNPJ lookup, the synchroniser's uploads), arriving in pieces of any size.
// Contract: a final status (interim 1xx answers skipped, at most ten) and a body, or
// comum::Erro; the headers kept are at most a hundred; a body never holds more bytes than its
// Content-Length nor than the limit, one that says its length holds exactly that unless cut
// at the limit (then exactly the limit), the source is never asked for 0 bytes, and a piece
// stays as it was until the next one is handed over.
// Input: the answer, then two bytes of the limit (odd: the limit is the value halved; even: none)
// and one byte that sets the sizes of the pieces (its lowest bit: a body past the limit is cut
// rather than an error).

#include "fuzz/apoio.h"

#include "platform/erro.h"
#include "common/respostahttp.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    FuzzedDataProvider p(dados, tamanho);
    const uint8_t semente = p.ConsumeIntegral<uint8_t>();
    // No limit, or a small one the body may pass.
    const uint16_t limiteDado = p.ConsumeIntegral<uint16_t>();
    const qint64 limite = limiteDado & 1 ? qint64(limiteDado >> 1) : std::numeric_limits<qint64>::max();
    const std::string resposta = p.ConsumeRemainingBytesAsString();
    size_t lidos = 0;
    unsigned passo = semente;
    comum::LeitorRespostaHttp leitor(
        [&](char *destino, qint64 max) -> qint64 {
            fuzz::Exigir(max > 0, QStringLiteral("fonte chamada para %1 bytes").arg(max));
            passo = passo * 33 + 7;
            const size_t n = std::min<size_t>({size_t(max), resposta.size() - lidos, size_t(passo % 97 + 1)});
            std::memcpy(destino, resposta.data() + lidos, n);
            lidos += n;
            return qint64(n);
        },
        limite, semente & 1 ? comum::LeitorRespostaHttp::AlemDoLimite::Cortar : comum::LeitorRespostaHttp::AlemDoLimite::Falhar);
    try {
        leitor.lerCabecalho();
        fuzz::Exigir((leitor.status() >= 200 && leitor.status() <= 999) || leitor.status() == 101,
                     QStringLiteral("status %1").arg(leitor.status()));
        qint64 corpo = 0;
        const char *anterior = nullptr;
        std::string copiaAnterior;
        leitor.lerCorpo([&](const char *d, qint64 n) {
            fuzz::Exigir(n > 0, QStringLiteral("pedaço vazio ou negativo"));
            if (anterior)
                fuzz::Exigir(std::memcmp(anterior, copiaAnterior.data(), copiaAnterior.size()) == 0,
                             QStringLiteral("pedaço mudou antes do seguinte"));
            anterior = d;
            copiaAnterior.assign(d, size_t(n));
            corpo += n;
            fuzz::Exigir(corpo <= limite, QStringLiteral("corpo de %1 bytes passa o limite %2").arg(corpo).arg(limite));
        });
        if (leitor.cortado())
            fuzz::Exigir(corpo == limite, QStringLiteral("corpo cortado em %1 bytes, limite %2").arg(corpo).arg(limite));
        else if (leitor.tamanho() >= 0)
            fuzz::Exigir(corpo == leitor.tamanho(), QStringLiteral("corpo de %1 bytes para %2").arg(corpo).arg(leitor.tamanho()));
        fuzz::Exigir(corpo <= qint64(resposta.size()), QStringLiteral("corpo maior que a resposta"));
    } catch (const comum::Erro &) {
    }
    return 0;
}
