#pragma once

#include "platform/erro.h"
#include "common/registro.h"
#include "terminal/core/configuracao.h"
#include "terminal/core/modelo.h"

#include <QStringList>

namespace mirtana {

// The places where the screen and the PDV link take part in the start-up. Each does
// nothing until the part of the terminal that owns it is plugged in.
class IGanchosInicializacao
{
public:
    virtual ~IGanchosInicializacao() = default;
    // Request 100 (master data) and the wait for its answer; false when the program must end.
    virtual bool SolicitarDadosMestres() { return true; }
    // The payment-type buttons of the finalisation tab.
    virtual void CriarBotoesFormas(const QList<int> &qtdFormasPorTipo) { Q_UNUSED(qtdFormasPorTipo); }
    // The recent-orders file; called only when it exists. ListaPedidos may serve as scratch.
    virtual void CarregarPedidosRecentes(const QString &arquivo) { Q_UNUSED(arquivo); }
    // The one-second redraw timer; the screen is not redrawn before this.
    virtual void IniciarRedesenho() {}
    // The open order a killed run left behind, put back once the catalogue is loaded.
    virtual void RestaurarPedidoAberto() {}
};

// The start-up was ended on purpose and the attendant was already told why: the program
// ends without a further message.
class ErroEncerramento : public comum::Erro
{
public:
    using comum::Erro::Erro;
};

// The supervisor passwords tried wrong in a row, and the refusal they brought on (the rule
// is the operations'): kept for the program's run.
struct TTentativasSupervisor
{
    int erradasSeguidas = 0;
    int rodadas = 0;            // refusals so far in this streak
    qint64 bloqueadoAteMs = 0;  // msDesdeEpoca until which tries are refused
};

// Everything the order terminal holds for its run: folders, settings, catalogue and the
// open sale.
class TTerminal
{
public:
    explicit TTerminal(const QString &pastaPrograma);

    // Appends a line to "logMirtanaModule.txt" beside the program.
    void log(const QString &texto) const;

    // The display-free steps of the main form's creation: folders, customer, lists,
    // settings, marker file, catalogues, and the empty sale. Raises comum::Erro when a
    // catalogue file cannot be read; nothing is written then.
    void Inicializar(IGanchosInicializacao &ganchos);
    void CarregarCatalogos(IGanchosInicializacao &ganchos);
    // The first argument "-nf" forces offline operation (applied when the screen first shows).
    void AplicarArgumentos(const QStringList &argumentos);

    TPastas pastas;
    TConfigMirtana config;
    bool bQuendal = false;
    TCatalogo catalogo;
    TVenda venda;
    // What the start-up could not do but did not stop for, shown once the screen is up.
    QStringList avisosPartida;
    // Changed by every password check, also of an operation that takes the terminal as read.
    mutable TTentativasSupervisor tentativasSupervisor;

private:
    comum::Registro m_log;
};

} // namespace mirtana
