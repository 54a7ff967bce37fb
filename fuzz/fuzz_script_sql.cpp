// The SQL scripts of a release, split into statements. Contract: every statement ends
// with ";" (or says that the file ended first), statements come in order and each names
// a line of the file.

#include "fuzz/apoio.h"

#include "common/texto.h"
#include "launcher/nucleo/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    const QStringList linhas = comum::DividirLinhas(comum::DecodificarTexto(fuzz::Bytes(dados, tamanho)).texto);
    const QList<launcher::InstrucaoScript> instrucoes = launcher::DividirScript(linhas);
    int anterior = -1;
    for (const launcher::InstrucaoScript &i : instrucoes) {
        fuzz::Exigir(i.ultimaLinha > anterior, QStringLiteral("instruções fora de ordem"));
        anterior = i.ultimaLinha;
        if (i.erro.isEmpty()) {
            fuzz::Exigir(i.ultimaLinha < linhas.size() && i.texto.endsWith(QLatin1Char(';')),
                         QStringLiteral("instrução sem ';' na linha %1").arg(i.ultimaLinha));
            fuzz::Exigir(i.texto.endsWith(linhas.at(i.ultimaLinha)), QStringLiteral("a instrução não termina na sua linha"));
        } else {
            fuzz::Exigir(&i == &instrucoes.last(), QStringLiteral("instrução depois do fim do arquivo"));
        }
    }
    return 0;
}
