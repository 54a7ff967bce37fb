#pragma once

#include "terminal/core/terminal.h"

#include <QString>

// Paying and finalising the open sale on the finalisation tab: the amount keypad, the
// payments (up to three, one per form), the card check and "Finalizar Nota".
namespace mirtana {

class TLigacaoPDV;

// The typed amount T after one key of the keypad; the key is the button name after "btncalc"
// ("0" to "9", "v", "del", "comp", "cl", "tx").
QString TeclaFinalizacao(const QString &texto, const QString &tecla, const TVenda &venda, double valorDelivery);
// T as a number; 0 while it is empty or not yet a number (a lone ",").
double ValorDigitado(const QString &texto);

// Opening the tab: no payments, nothing typed, and the promotion as the starting discount.
void AbrirFinalizacao(TVenda &venda, QString &texto);

// Adds the payment being entered; returns the notice that refused it, or nothing.
QString AdicionarPagamento(TVenda &venda, QString &texto);

// The payment forms of one payment type, in catalogue order.
QList<TForma> FormasDoTipo(const TCatalogo &catalogo, int tipo);

// True when no payment uses the form of id 0 and the payments do not add up to the total.
bool CartoesDivergem(const TVenda &venda);

// What the finalisation asks of the screen.
class ITelaFinalizacao
{
public:
    virtual ~ITelaFinalizacao() = default;
    virtual void ExibirAviso(const QString &texto) = 0;
    virtual int ExibirConfirmacao(const QString &texto) = 0; // 6 = yes
    // The redraw; it recomputes TotalVenda and TotalPago.
    virtual void AtualizarTela() = 0;
    // The customer identification dialog.
    virtual void IdentificarCliente() = 0;
    // The order side's "..." page while the sale is out.
    virtual void MostrarEsperaFinalizacao() = 0;
    // Value display "0"/"00", the waiting page and the menu.
    virtual void VendaEncerrada() = 0;
};

// "Finalizar Nota": the checks, the delivery and print questions, the sale request and,
// when the outcome stays unknown, the recovery through the order number and drinks count.
void FinalizarNota(TTerminal &terminal, TLigacaoPDV &ligacao, ITelaFinalizacao &tela);

} // namespace mirtana
