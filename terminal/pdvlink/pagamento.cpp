/*
 * Turns keypad keys into an amount, collects the payments of the open sale and sends that sale to
 * the PDV. The typed text belongs to the caller and is passed in; the rest of the state sits in
 * TVenda, which is changed in place. AbrirFinalizacao clears the ground, AdicionarPagamento fills
 * the list, and FinalizarNota checks and sends it. The screen's redraw recomputes the totals, so
 * the checks here are only as fresh as the last AtualizarTela.
 */
#include "terminal/pdvlink/pagamento.h"

#include "common/regional.h"
#include "terminal/pdvlink/ligacao.h"

#include <QLocale>

namespace mirtana {

// Works on a copy and returns the new text, so the caller has to store the result. A key that
// matches no branch gives the text back unchanged.
QString TeclaFinalizacao(const QString &texto, const QString &tecla, const TVenda &venda, double valorDelivery)
{
    QString t = texto;
    const QString virgula = QLocale::system().decimalPoint();
    if (tecla.size() == 1 && tecla.at(0).isDigit()) {
        t += tecla;
    } else if (tecla == QLatin1String("v")) {
        // A second separator would make the text unreadable as a number, so the key does nothing
        // once one is present.
        if (!t.contains(virgula))
            t += virgula;
    } else if (tecla == QLatin1String("del")) {
        // Deleting the last character leaves "0" rather than nothing: "12" becomes "1", then "0".
        // An empty text stays empty.
        if (t.size() == 1)
            t = QStringLiteral("0");
        else
            t.chop(1);
    } else if (tecla == QLatin1String("comp")) {
        // Replaces the typed text with what is still owed: a total of 25.50 with 10.00 paid gives
        // 15.50. When more than the total has been paid, the text is left alone.
        const double falta = venda.TotalVenda - venda.TotalPago;
        if (falta >= 0)
            t = comum::FormatarGeral(ArredondarABNT(falta));
    } else if (tecla == QLatin1String("cl")) {
        t = QStringLiteral("0");
    } else if (tecla == QLatin1String("tx")) {
        if (t.isEmpty())
            t = QStringLiteral("0");
        // Adds to what is typed, so each press counts again: 20 with a delivery fee of 5 gives 25,
        // then 30.
        t = comum::FormatarGeral(ArredondarABNT(ValorDigitado(t) + valorDelivery));
    }
    return t;
}

double ValorDigitado(const QString &texto)
{
    return comum::LerDecimal(texto).value_or(0);
}

void AbrirFinalizacao(TVenda &venda, QString &texto)
{
    venda.ListaPagamentos.clear();
    venda.DescontoVenda = 0;
    venda.AcrescimoVenda = 0;
    venda.TotalPago = 0;
    venda.PagamentoAtual = TPagamento();
    texto.clear();
    // The discount starts from the promotion, so this must come after the reset above. TotalVenda
    // is not recomputed here.
    venda.DescontoVenda = venda.DescontoPromocional;
}

// The text only decides whether an amount was entered; what goes into the list is PagamentoAtual,
// whose type and value the caller must have set already. A refusal leaves the list and
// PagamentoAtual as they were.
QString AdicionarPagamento(TVenda &venda, QString &texto)
{
    if (texto.isEmpty())
        texto = QStringLiteral("0");
    if (ValorDigitado(texto) <= 0)
        return QStringLiteral("Nenhum valor informado para a forma de pagamento.");
    for (const TPagamento &p : venda.ListaPagamentos) {
        if (p.tipo == venda.PagamentoAtual.tipo)
            return QStringLiteral("Forma de pagamento repetida.");
    }
    if (venda.ListaPagamentos.size() >= 3)
        return QStringLiteral("Maximo de formas de pagamento atingidas.");
    venda.ListaPagamentos.append(venda.PagamentoAtual);
    texto.clear();
    venda.PagamentoAtual = TPagamento();
    return QString();
}

QList<TForma> FormasDoTipo(const TCatalogo &catalogo, int tipo)
{
    QList<TForma> r;
    for (const TForma &f : catalogo.ListaFormas) {
        if (f.tipo == tipo)
            r.append(f);
    }
    return r;
}

bool CartoesDivergem(const TVenda &venda)
{
    double soma = 0;
    for (const TPagamento &p : venda.ListaPagamentos) {
        // A single payment of type 0 ends the check, whatever the other payments add up to.
        if (p.tipo == 0)
            return false;
        soma += p.valor;
    }
    // Both sides are rounded because sums of doubles drift: 0.1 + 0.2 is not exactly 0.3, yet both
    // round to 0.30.
    return ArredondarABNT(soma) != ArredondarABNT(venda.TotalVenda);
}

void FinalizarNota(TTerminal &terminal, TLigacaoPDV &ligacao, ITelaFinalizacao &tela)
{
    TVenda &venda = terminal.venda;
    if (CartoesDivergem(venda)) {
        tela.ExibirAviso(QStringLiteral("Valor de pagamentos em cartões devem ser iguais ao total da nota."));
        tela.AtualizarTela();
        return;
    }
    if (venda.ListaPagamentos.isEmpty()) {
        tela.ExibirAviso(QStringLiteral("Favor inserir ao menos uma forma de pagamento!"));
        return;
    }
    // A payment typed on an order that was just completed (its late answer came while the
    // payment page opened) must not go out as a sale of nothing: the PDV refuses it, and
    // trying it again would refuse it again for good.
    if (venda.ListaPedidos.isEmpty()) {
        tela.ExibirAviso(QStringLiteral("Favor inserir ao menos um batido!"));
        return;
    }
    // Only a shortfall is refused here. With a type 0 payment in the list, 50.00 paid on a total
    // of 42.30 goes through.
    if (ArredondarABNT(venda.TotalVenda) > ArredondarABNT(venda.TotalPago)) {
        tela.ExibirAviso(QStringLiteral("Valor total do pagamento menor que total da nota."));
        return;
    }
    if (tela.ExibirConfirmacao(QStringLiteral("Confirma finalização da nota?\r\nTotal: R$") + comum::FormatarMoeda(venda.TotalVenda)) != 6)
        return;
    if (terminal.config.usaDelivery) {
        if (tela.ExibirConfirmacao(QStringLiteral("É delivery?")) != 6) {
            venda.bEDelivery = false;
        } else if (!venda.ListaPedidos.isEmpty()) {
            // Asks again until the dialog sets some code; 99999999 is the one that gives the
            // finalisation up, and it is put back to -1 so that the next try asks again.
            while (venda.iCodCliente == -1)
                tela.IdentificarCliente();
            if (venda.iCodCliente == 99999999) {
                tela.ExibirAviso(QStringLiteral("Cliente não identificado! Cancelando..."));
                venda.iCodCliente = -1;
                tela.AtualizarTela();
                return;
            }
            venda.bEDelivery = true;
            tela.AtualizarTela();
            // The redraw has just recomputed the totals with the delivery flag set, so the earlier
            // comparison may no longer hold.
            if (venda.TotalVenda > venda.TotalPago) {
                tela.ExibirAviso(QStringLiteral("Valor total do pagamento menor que total da nota."));
                tela.AtualizarTela();
                return;
            }
        }
    }
    if (terminal.config.perguntaImpressao)
        venda.bImprimirCupom = tela.ExibirConfirmacao(QStringLiteral("Deseja Imprimir o cupom?")) == 6;
    tela.MostrarEsperaFinalizacao();
    // Not sent (the attendant was told why), still unanswered, or completed or given up.
    if (!ligacao.EnviarComando(tcVenda, QStringLiteral("REALIZAR")) || ligacao.VendaPendente() || venda.ListaPedidos.isEmpty())
        return;

    // The PDV answered with a word nobody acts on: ask it whether the sale went through.
    const int numero = venda.NumeroPedido;
    // Both counters are copied before the queries, since the answers overwrite them in the sale.
    const int batidos = venda.QtdBatidos;
    ligacao.EnviarComando(tcNumeroPedido);
    ligacao.EnviarComando(tcQtdBatidos);
    // Neither counter moved, so the sale is not taken as done and stays open with its payments. If
    // either changed, say the order number from 41 to 42, the sale is closed below.
    if (venda.NumeroPedido == numero && venda.QtdBatidos == batidos)
        return;
    ReiniciarVenda(venda, true);
    tela.VendaEncerrada();
}

} // namespace mirtana
