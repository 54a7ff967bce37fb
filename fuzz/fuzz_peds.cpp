// The terminal's recent-orders file "Peds.txt", read back at start-up. Contract: any
// file reads (a damaged record ends the reading with a reason naming the file and the
// line); the sales read, written again the way the terminal writes them, read back the same.

#include "fuzz/apoio.h"

#include "platform/erro.h"
#include "common/texto.h"
#include "terminal/pdvlink/historico.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    const QString caminho = fuzz::Arquivo(QStringLiteral("PEDs.txt"), dados, tamanho);
    const mirtana::TLeituraHistorico lido = mirtana::LerHistorico(caminho);
    if (!lido.erro.isEmpty())
        fuzz::Exigir(lido.erro.contains(caminho) && lido.erro.contains(QLatin1String("linha")),
                     QStringLiteral("motivo sem o arquivo e a linha: ") + lido.erro);

    // The copy is a new file, so Windows-1252: only a file of that code page compares.
    if (comum::DecodificarTexto(fuzz::Bytes(dados, tamanho)).codificacao != comum::Codificacao::Windows1252)
        return 0;
    const QString copia = fuzz::Arquivo(QStringLiteral("PEDs-copia.txt"), nullptr, 0);
    for (const mirtana::TVendaHistorico &v : lido.vendas)
        mirtana::GravarVendaNoArquivo(copia, v);
    const mirtana::TLeituraHistorico relido = mirtana::LerHistorico(copia);
    fuzz::Exigir(relido.erro.isEmpty(), QStringLiteral("cópia gravada ilegível: ") + relido.erro);
    fuzz::Exigir(relido.vendas.size() == lido.vendas.size() && relido.qtdBatidos == lido.qtdBatidos,
                 QStringLiteral("a cópia tem outras vendas"));
    for (qsizetype i = 0; i < lido.vendas.size(); ++i) {
        const auto &a = lido.vendas.at(i);
        const auto &b = relido.vendas.at(i);
        fuzz::Exigir(a.numero == b.numero && mirtana::LinhasDaVenda(a) == mirtana::LinhasDaVenda(b),
                     QStringLiteral("a venda %1 mudou na cópia").arg(a.numero));
    }
    return 0;
}
