// The reply of the public CNPJ lookup. Contract: the eleven company fields, or comum::Erro.

#include "fuzz/apoio.h"

#include "platform/erro.h"
#include "launcher/instalacao/nucleo/consultacnpj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    try {
        const QStringList campos = launcher::instalacao::LerRespostaCnpj(fuzz::Bytes(dados, tamanho));
        fuzz::Exigir(campos.size() == qsizetype(launcher::instalacao::kCamposEmpresa.size()),
                     QStringLiteral("%1 campos").arg(campos.size()));
    } catch (const comum::Erro &) {
    }
    return 0;
}
