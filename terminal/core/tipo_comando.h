#pragma once

// The types of the requests the terminal sends the PDV: the number a request file carries in
// its "tipo" and its answer repeats. What the link does with each is the table in
// terminal/pdvlink/protocolo.h; the type lives here so that the operations that ask for a
// request (the till, the customer dialogs) can name it.
namespace mirtana {

enum TTipoComando : int {
    tcAbrirGaveta = 0,
    tcStatusSefaz = 1,
    tcNumeroPedido = 2,
    tcQtdBatidos = 3,
    tcCancelarUltimoCupom = 4,
    tcImprimirPedido = 5,
    tcCadastrarCliente = 6,
    tcImprimirCliente = 7,
    tcFecharCaixa = 8,
    tcSangria = 9,
    tcSuprimento = 10,
    tcCancelarCupom = 11,
    tcReimprimirCupom = 12,
    tcFecharOperador = 13,
    tcMinimizar = 14,
    tcVenda = 99,
    tcColetarDados = 100,
    tcAtualizarClientes = 101,
};

} // namespace mirtana
