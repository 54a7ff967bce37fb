#pragma once

#include "terminal/core/terminal.h"
#include "terminal/tela/pdvlink/controlador.h"
#include "terminal/tela/principal/frmmirtana.h"

#include <QSize>
#include <functional>
#include <memory>

namespace mirtana {

struct TOpcoesTerminal
{
    // The PDV link's polling step.
    int intervaloMs = 500;
    // How the program ends when the PDV says it must ("A aplicação será encerrada."); by
    // default the event loop ends.
    std::function<void()> encerrar;
    // The screen the layout is made for; empty: the display's.
    QSize tamanhoTela;
    // Runs once everything is joined and before the start-up: what must be in place while it
    // runs (the handler of a request to end, a test's PDV stand-in and scripted answers).
    std::function<void(TfrmMirtana &, TControladorPDV &)> antesDaPartida;
};

struct TTerminalMontado
{
    std::unique_ptr<TfrmMirtana> tela;
    TControladorPDV *pdv = nullptr; // the screen's child
};

// The order terminal put together, the one way every program and test that runs it does: the
// order screen over `terminal`, the screen's side of the PDV link handed to it as its hooks,
// then the start-up (FormCreate: request 100, catalogue, recent orders, the open order of a
// killed run). Raises what the start-up raises (comum::Erro, ErroEncerramento); the screen is
// not shown.
TTerminalMontado MontarTerminal(TTerminal &terminal, const TOpcoesTerminal &opcoes = {});

} // namespace mirtana
