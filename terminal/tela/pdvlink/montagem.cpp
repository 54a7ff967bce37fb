/*
 * Builds the order screen with its PDV controller, applies the options and runs the start-up.
 */
#include "terminal/tela/pdvlink/montagem.h"

namespace mirtana {

TTerminalMontado MontarTerminal(TTerminal &terminal, const TOpcoesTerminal &opcoes)
{
    TTerminalMontado montado;
    montado.tela = std::make_unique<TfrmMirtana>(terminal, [&](TfrmMirtana &tela) {
        montado.pdv = new TControladorPDV(tela, opcoes.intervaloMs, opcoes.encerrar);
        return montado.pdv;
    });
    if (opcoes.tamanhoTela.isValid())
        montado.tela->DefinirTamanhoTela(opcoes.tamanhoTela);
    if (opcoes.antesDaPartida)
        opcoes.antesDaPartida(*montado.tela, *montado.pdv);
    // Comes last: the size and the caller's hook must be in place before the start-up sends its
    // first request.
    montado.tela->FormCreate();
    return montado;
}

} // namespace mirtana
