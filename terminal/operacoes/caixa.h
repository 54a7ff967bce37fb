#pragma once

#include "terminal/core/terminal.h"
#include "terminal/core/tipo_comando.h"
#include "terminal/operacoes/supervisor.h"

#include <functional>

// The till operations of the menu tab: each is a request to the PDV, some guarded by the
// supervisor password.
namespace mirtana {

struct TMovimentoCaixa
{
    double valor = 0; // negative for a withdrawal, positive for an addition, 0 given up
    QString razao;
};

class ITelaCaixa : public ITelaSupervisor
{
public:
    // The coupon-number dialog: "ULTIMO", the number typed, or empty when given up.
    virtual QString PedirNumeroCupom() = 0;
    // The cash-movement dialog; a zero amount when given up.
    virtual TMovimentoCaixa PedirSangriaSuprimento() = 0;
    virtual void EncerrarAplicacao() = 0;
};

// tipo: a TTipoComando.
// Sends a request to the PDV; tipo is a TTipoComando.
using EnvioComando = std::function<void(int tipo, const QString &texto)>;

void AbrirGaveta(const TTerminal &terminal, ITelaCaixa &tela, const EnvioComando &enviar);
void CancelarCupom(const TTerminal &terminal, ITelaCaixa &tela, const EnvioComando &enviar);
void SangriaSuprimento(const TTerminal &terminal, ITelaCaixa &tela, const EnvioComando &enviar);
void FecharCaixa(ITelaCaixa &tela, const EnvioComando &enviar);
void FecharOperador(ITelaCaixa &tela, const EnvioComando &enviar);
void Sair(ITelaCaixa &tela);

// "amount;reason;" of a withdrawal or addition: the absolute amount in the general format.
QString TextoMovimento(const TMovimentoCaixa &movimento);

} // namespace mirtana
