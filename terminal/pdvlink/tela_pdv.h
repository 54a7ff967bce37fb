#pragma once

#include "terminal/pdvlink/historico.h"

#include <QString>

namespace mirtana {

// What the PDV link asks of the screen. The main form implements it; every call comes on
// the user-interface thread.
class ITelaPDV
{
public:
    virtual ~ITelaPDV() = default;

    // The blur over the main form while a request is out.
    virtual void Desfocar() = 0;
    // Blocks (true) or releases the operator's keyboard, mouse and touch input.
    virtual void BloquearEntrada(bool bloquear) = 0;

    // The wait dialog: "Envio de Comando" / "Aguardando retorno...". ExecutarEspera creates it
    // with these values, arms its time-out, shows it modally and returns once it has closed;
    // its time-out calls TLigacaoPDV::TempoEsgotado(idEspera, pedidoEspera).
    struct TEspera
    {
        int idEspera = 0;
        int pedidoEspera = 0;
        int tempoLimiteMs = 10000;
    };
    virtual void ExecutarEspera(const TEspera &espera) = 0;
    virtual bool EsperaAberta() const = 0;
    // Closes the wait dialog and takes the blur away.
    virtual void FecharEspera() = 0;

    virtual void ExibirAviso(const QString &texto) = 0;
    // A short confirmation that does not block: what the PDV did that shows nothing of itself
    // (the drawer opened, a withdrawal recorded, a coupon sent to the printer).
    virtual void ConfirmarOperacao(const QString &texto) { Q_UNUSED(texto) }
    // 6 = yes, 7 = no.
    virtual int ExibirConfirmacao(const QString &texto) = 0;
    // Lets the user interface handle its pending events (while a response file is busy).
    virtual void ProcessarEventos() = 0;

    virtual void DefinirStatusSefaz(const QString &texto) = 0;
    // After a sale ended or was given up: value display "0"/"00", the waiting page and the menu.
    virtual void VendaEncerrada() = 0;
    // The confirmed sale goes to the recent orders; raises comum::Erro on failure.
    virtual void RegistrarVendaConfirmada(const TVendaHistorico &venda) = 0;
    virtual void EncerrarAplicacao() = 0;
    // The open order's journal, written now: a sale was just sent, answered or given up.
    virtual void GravarDiario() {}
    // The same where the journal must be on disk before going on (a sale about to go out):
    // raises comum::Erro when it cannot be written.
    virtual void GravarDiarioOuFalhar() { GravarDiario(); }
};

} // namespace mirtana
