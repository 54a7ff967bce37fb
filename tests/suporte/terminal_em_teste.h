#pragma once

#include "terminal/tela/pdvlink/montagem.h"

#include <QSize>
#include <functional>

// The order terminal as a screen test starts it (needs terminal_tela_pdvlink linked): built by
// the program's own MontarTerminal over the test's terminal, `antes` run before the start-up
// (the PDV stand-in started, the recovery's notices answered), then the screen's timers stopped
// and the screen shown at `tamanho`. `*encerrada` is set where the program would have ended.
namespace teste {

inline mirtana::TTerminalMontado IniciarTerminal(mirtana::TTerminal &terminal, const QSize &tamanho, int intervaloMs,
                                                 bool *encerrada = nullptr,
                                                 const std::function<void(mirtana::TfrmMirtana &)> &antes = {})
{
    mirtana::TOpcoesTerminal opcoes;
    opcoes.intervaloMs = intervaloMs;
    opcoes.tamanhoTela = tamanho;
    opcoes.encerrar = [encerrada] {
        if (encerrada)
            *encerrada = true;
    };
    opcoes.antesDaPartida = [&antes](mirtana::TfrmMirtana &tela, mirtana::TControladorPDV &) {
        if (antes)
            antes(tela);
    };
    mirtana::TTerminalMontado montado = mirtana::MontarTerminal(terminal, opcoes);
    montado.tela->PararTemporizadores();
    montado.tela->resize(tamanho);
    montado.tela->show();
    return montado;
}

} // namespace teste
