/*
 * Turns the till buttons into requests handed to `enviar`. The guarded operations pass Autorizar
 * before any dialog of their own opens and before anything is sent; closing the till, closing the
 * operator and leaving ask for a yes instead. No answer is awaited, and no state is kept here
 * between calls.
 */
#include "terminal/operacoes/caixa.h"

#include "common/regional.h"
#include "terminal/core/resultado.h"

#include <cmath>

namespace mirtana {

void AbrirGaveta(const TTerminal &terminal, ITelaCaixa &tela, const EnvioComando &enviar)
{
    if (Autorizar(terminal.config.bSenhaGaveta, tela, terminal))
        enviar(tcAbrirGaveta, QString());
}

void CancelarCupom(const TTerminal &terminal, ITelaCaixa &tela, const EnvioComando &enviar)
{
    if (!Autorizar(terminal.config.bSenhaCancelaCupom, tela, terminal))
        return;
    const QString cupom = tela.PedirNumeroCupom();
    // An empty number gives up the cancellation, yet the drinks count is still requested below:
    // "123" sends types 11 and 3, an empty number only type 3.
    if (cupom.isEmpty())
        tela.ExibirAviso(QStringLiteral("Operação Abortada."));
    else if (cupom == QLatin1String("ULTIMO"))
        enviar(tcCancelarUltimoCupom, QString());
    else
        enviar(tcCancelarCupom, cupom);
    // The drinks count on screen follows a cancellation.
    enviar(tcQtdBatidos, QString());
}

QString TextoMovimento(const TMovimentoCaixa &movimento)
{
    return comum::FormatarGeral(std::abs(movimento.valor)) + QLatin1Char(';') + movimento.razao + QLatin1Char(';');
}

void SangriaSuprimento(const TTerminal &terminal, ITelaCaixa &tela, const EnvioComando &enviar)
{
    if (!Autorizar(terminal.config.bSenhaSangSup, tela, terminal))
        return;
    const TMovimentoCaixa mov = tela.PedirSangriaSuprimento();
    if (mov.valor == 0) {
        tela.ExibirAviso(QStringLiteral("Operação Abortada."));
        return;
    }
    // The sign only picks the request: -50 goes out as tcSangria with "50;reason;", since
    // TextoMovimento takes the absolute value.
    enviar(mov.valor > 0 ? tcSuprimento : tcSangria, TextoMovimento(mov));
}

void FecharCaixa(ITelaCaixa &tela, const EnvioComando &enviar)
{
    if (tela.ExibirConfirmacao(QStringLiteral("Deseja iniciar o fechamento de caixa?")) != mrSim)
        return;
    // Sent before the application is told to end; the other way round the request could be lost.
    enviar(tcFecharCaixa, QString());
    tela.EncerrarAplicacao();
}

void FecharOperador(ITelaCaixa &tela, const EnvioComando &enviar)
{
    if (tela.ExibirConfirmacao(QStringLiteral("Deseja iniciar o fechamento de operações?")) != mrSim)
        return;
    enviar(tcFecharOperador, QString());
    tela.EncerrarAplicacao();
}

void Sair(ITelaCaixa &tela)
{
    if (tela.ExibirConfirmacao(QStringLiteral("Tem certeza que deseja sair?")) == mrSim)
        tela.EncerrarAplicacao();
}

} // namespace mirtana
