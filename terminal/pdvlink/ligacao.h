#pragma once

#include "terminal/core/terminal.h"
#include "terminal/pdvlink/protocolo.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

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
    // 6 = yes, 7 = no.
    virtual int ExibirConfirmacao(const QString &texto) = 0;
    // Lets the user interface handle its pending events (while a response file is busy).
    virtual void ProcessarEventos() = 0;

    virtual void DefinirStatusSefaz(const QString &texto) = 0;
    // After a sale ended or was given up: value display "0"/"00", the waiting page and the menu.
    virtual void VendaEncerrada() = 0;
    // The confirmed sale's entries go to the recent orders; raises comum::Erro on failure.
    virtual void RegistrarVendaConfirmada(const TListaPedidos &pedidos) = 0;
    virtual void EncerrarAplicacao() = 0;
};

// The requests to the PDV and the polling of its answers: one request file per command,
// the queue of pending commands, the 500 ms polling step and the reactions to each answer.
//
// For the PDV side: answer every "COMANDO<id>.xml" with "RESPOSTA<id>.xml" carrying the
// request's "tipo"; write it completely (under another name and then renamed, or holding an
// exclusive lock while writing). When the wait for an answer times out, the wait dialog
// closes and the operator gets the terminal back, but the unanswered command stays at the
// head of the queue: its answer, however late, is handled as soon as the next request
// restarts polling, before that request's own answer. A late "REALIZADA" therefore still
// completes the sale it belongs to.
class TLigacaoPDV : public QObject
{
public:
    TLigacaoPDV(TTerminal &terminal, ITelaPDV &tela, int intervaloMs = 500, QObject *pai = nullptr);

    // Sends one request; with a wait dialog, returns once the queue is empty again (or the
    // wait timed out). Raises comum::Erro when the request file cannot be written.
    void EnviarComando(int tipo, const QString &texto = QString());

    // One polling step (the response timer's tick).
    void Passo();
    // The wait dialog's time-out.
    void TempoEsgotado(int idEspera, int pedidoEspera);
    // Closes the wait dialog when one is open and nothing is pending.
    void fecharMensagemEspera();

    const QList<TComandoMirtana> &ListaComandos() const { return m_fila; }
    int iPassoAtual() const { return m_passo; }
    int UltimoProcesso() const { return m_ultimoProcesso; }
    // Whether the PDV's answer to request 3 has set QtdBatidos in this run.
    bool QtdBatidosDoPdv() const { return m_qtdBatidosDoPdv; }
    bool TimerArmado() const { return m_tmrResposta.isActive(); }

    // Writes the sale or order-ticket file of a request; false when it could not be written.
    bool GerarXmlVenda(int id);
    bool GerarXmlPedido(int id);

private:
    struct TResultadoReacao
    {
        bool feito = false;
        bool removido = false; // the reaction took the command off the queue itself
    };
    TResultadoReacao Reagir(const TComandoMirtana &cmd, const TRespostaPDV &r, const QString &arquivo);
    TResultadoReacao ReagirVenda(const TRespostaPDV &r, const QString &arquivo);
    void Aviso(const QString &prefixo, const QString &mensagem);
    void ConcluirVenda();
    void ArmarTimer();
    void PastaMudou();

    QString Caminho(const QString &nome) const;

    TTerminal &m_terminal;
    ITelaPDV &m_tela;
    QList<TComandoMirtana> m_fila;
    const int m_intervalo;
    QTimer m_tmrResposta;
    QFileSystemWatcher m_vigia;
    bool m_emPasso = false;
    int m_passo = 0;
    int m_ultimoProcesso = 0;
    bool m_qtdBatidosDoPdv = false;
};

} // namespace mirtana
