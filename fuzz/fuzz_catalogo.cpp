// One catalogue file of the PDV's export, read by the terminal's loader. Built once per
// file (CATALOGO names the loader). Contract: a record list, or comum::Erro naming the
// file and the line (or, for an empty "Formas.txt", the file).

#include "fuzz/apoio.h"

#include "platform/erro.h"
#include "terminal/core/catalogos.h"

#include <cmath>

namespace {

void Carregar(const QString &caminho)
{
    using namespace mirtana;
#if CATALOGO == 1
    CarregarClasses(caminho);
#elif CATALOGO == 2
    for (const TBatido &b : CarregarBatidos(caminho))
        fuzz::Exigir(std::isfinite(b.precoM) && std::isfinite(b.precoG), QStringLiteral("preço não finito"));
#elif CATALOGO == 3
    CarregarFrutas(caminho);
#elif CATALOGO == 4
    for (const TExtra &e : CarregarExtras(caminho))
        fuzz::Exigir(std::isfinite(e.preco), QStringLiteral("preço não finito"));
#elif CATALOGO == 5
    for (const TFrutaBatido &fb : CarregarBatidoFrutas(caminho))
        fuzz::Exigir(fb.fruta.size() == 8, QStringLiteral("um sabor padrão sem 8 frutas"));
#elif CATALOGO == 6
    // The terminal builds its payment buttons from the forms as soon as they are read.
    const QList<TForma> formas = CarregarFormas(caminho);
    const QList<int> qtd = CalcularQtdFormasPorTipo(formas);
    fuzz::Exigir(!qtd.isEmpty() && qtd.size() == formas.last().tipo + 1, QStringLiteral("QtdFormasPorTipo fora do tamanho"));
    for (int t = 0; t < qtd.size(); ++t)
        LegendaTipoForma(t);
#elif CATALOGO == 7
    CarregarSenhas(caminho);
#elif CATALOGO == 8
    CarregaClientes(caminho);
#else
#error CATALOGO
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    const QString caminho = fuzz::Arquivo(QStringLiteral(NOME_ARQUIVO), dados, tamanho);
    try {
        Carregar(caminho);
    } catch (const comum::Erro &e) {
        const QString m = e.mensagem();
        fuzz::Exigir(m.contains(QLatin1Char('"') + caminho + QLatin1Char('"')), QStringLiteral("erro sem o arquivo: ") + m);
        fuzz::Exigir(m.contains(QLatin1String(", linha ")) || m.contains(QLatin1String("nenhuma forma")),
                     QStringLiteral("erro sem a linha: ") + m);
    }
    return 0;
}
