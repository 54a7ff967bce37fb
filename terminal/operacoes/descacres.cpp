/*
 * Takes a discount or surcharge from a keypad entry and stores it in the sale as money.
 * DescontoOuAcrescimo checks that the sale has items and that the supervisor agrees, works out the
 * base and passes it to ExibirDescAcres, which reopens the dialog until a value fits or is given
 * up. TValorDescAcres holds what the keypad builds up: the typed text, the last accepted number
 * and the text displayed.
 */
#include "terminal/operacoes/descacres.h"

#include "common/regional.h"

#include <QLocale>

namespace mirtana {

TValorDescAcres::TValorDescAcres(double valorTotal)
    : m_valorTotal(valorTotal)
{
}

QString TValorDescAcres::sinal() const
{
    return m_tipo == 0 ? QStringLiteral("R$") : QStringLiteral("%");
}

QString TValorDescAcres::Formatar(double valor) const
{
    if (m_tipo == 0)
        return comum::FormatarMoeda(valor);
    return QLocale::system().toString(valor, 'f', 0);
}

void TValorDescAcres::Tecla(const QString &codigo)
{
    // Kept so that a key that takes the number over the limit can be undone: with a total of 50,
    // the keys "5", "0", "1" would make 501, so the entry returns to "50" and m_retorno stays 50.
    const QString anterior = m_entrada;
    const QString virgula = QLocale::system().decimalPoint();
    if (codigo == QLatin1String("v")) {
        if (!m_entrada.contains(virgula))
            m_entrada += virgula;
    } else if (codigo == QLatin1String("del")) {
        if (m_entrada.size() <= 1)
            m_entrada = QStringLiteral("0");
        else
            m_entrada.chop(1);
    } else if (codigo == QLatin1String("cl")) {
        m_entrada = QStringLiteral("0");
    } else if (codigo.size() == 1 && codigo.at(0).isDigit()) {
        m_entrada += codigo;
    }
    const double numero = comum::LerDecimal(m_entrada).value_or(0);
    const double limite = m_tipo == 0 ? m_valorTotal : 100;
    if (numero <= limite)
        m_retorno = numero;
    else
        m_entrada = anterior;
    m_visor = Formatar(m_retorno);
}

// Only the display is redone. The entry and m_retorno stay, so 80 typed as a percentage becomes 80
// in money even over a total of 50; ExibirDescAcres rejects that once the value is confirmed.
void TValorDescAcres::AlternarModo()
{
    m_tipo = m_tipo == 0 ? 1 : 0;
    if (!m_entrada.isEmpty())
        m_visor = Formatar(comum::LerDecimal(m_entrada).value_or(0));
}

bool ExibirDescAcres(TVenda &venda, int descOuAcres, double valorAtual, ITelaDescAcres &tela)
{
    for (;;) {
        const std::optional<TValorAplicado> valor = tela.PedirValorDescAcres(valorAtual);
        if (!valor) {
            tela.ExibirAviso(QStringLiteral("Operação Abortada."));
            return false;
        }
        const double emDinheiro = valor->iTipo == 0 ? valor->retorno : valorAtual * valor->retorno / 100;
        // A value carried over a mode switch is held to the limit here: never more than the base.
        if (emDinheiro > valorAtual) {
            tela.ExibirAviso(descOuAcres == 0
                                 ? QStringLiteral("Não é possível atribuir valor de desconto maior do que o total.")
                                 : QStringLiteral("Não é possível atribuir acréscimo maior do que o total (100%)."));
            continue;
        }
        if (descOuAcres == 0) {
            venda.AcrescimoVenda = 0;
            // The promotion's share goes on top of the keyed discount: 10% of a base of 40 is 4,
            // and with 1,05 promotional DescontoVenda becomes 5,05.
            venda.DescontoVenda = emDinheiro + venda.DescontoPromocional;
        } else {
            venda.DescontoVenda = 0;
            venda.AcrescimoVenda = emDinheiro;
        }
        tela.AtualizarTela();
        return true;
    }
}

void DescontoOuAcrescimo(TTerminal &terminal, int descOuAcres, ITelaDescAcres &tela)
{
    TVenda &venda = terminal.venda;
    if (venda.ListaPedidos.isEmpty()) {
        tela.ExibirAviso(QStringLiteral("Não há cupom aberto!"));
    } else if (terminal.config.senhaDescAcres && !ExibirSenhaSup(tela, terminal)) {
        tela.ExibirAviso(QStringLiteral("Não autorizado."));
    } else {
        // The base is money: to the cent, so that the full amount can be keyed (a total of 3,10
        // less a promotion share of 1,05 and back is 3,0999...).
        const double base = ArredondarABNT(venda.TotalVenda + venda.DescontoVenda - venda.AcrescimoVenda);
        // The base leaves out the adjustment in force, so a new one replaces it instead of piling
        // up: a total of 36 after a discount of 4 gives 40 again.
        ExibirDescAcres(venda, descOuAcres, base, tela);
        // The amount due changed (or may have): the payments entered so far no longer hold.
        venda.ListaPagamentos.clear();
        venda.TotalPago = 0;
        venda.PagamentoAtual = TPagamento();
        tela.LimparValorDigitado();
    }
    tela.AtualizarTela();
}

} // namespace mirtana
