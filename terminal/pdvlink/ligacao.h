#pragma once

#include "terminal/core/terminal.h"
#include "terminal/pdvlink/historico.h"
#include "terminal/pdvlink/protocolo.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <optional>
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

// Where the program may be ended on purpose at a named point (the crash tests' builds set
// it); null in the program as shipped.
inline void (*g_pontoDeFalha)(const char *ponto) = nullptr;
inline void PontoDeFalha(const char *ponto)
{
    if (g_pontoDeFalha)
        g_pontoDeFalha(ponto);
}

// How a sale that stayed unanswered was settled by asking the PDV.
enum class TDesfechoVenda {
    Respondida,  // its own answer came meanwhile and was handled
    Concluida,   // the PDV recorded it: completed once, as if it had answered "OK"
    Devolvida,   // the PDV never recorded it: its request withdrawn, the order back to editing
    Indefinida,  // the PDV cannot tell: the order stays locked ("Liberar pedido")
    EmAndamento, // asked before the limit: the PDV took it and has not recorded it yet, so it
                 // may still be at work on it (a card payment); the order stays locked
};

// What "Peds.txt" will be once a confirmed sale is written to it, journaled just before, so
// that after a crash the file tells whether the sale reached it.
struct TMarcaRegistro
{
    qint64 tamanhoDepois = 0;
    qint64 bytesTopo = 0;
    QByteArray resumoTopo;
};

// A sale sent to the PDV and not yet answered: its request and the sale as it was sent.
struct TVendaEnviada
{
    int id = -1;
    QString texto;
    TVenda venda;
    qint64 enviadaEm = 0;      // ms since the epoch, when it first went out
    int qtdBatidosAntes = -1;  // the PDV's drinks count before it, when the PDV had told it
    std::optional<TMarcaRegistro> registro = std::nullopt; // the PDV confirmed it: being written to "Peds.txt"
};

// The requests to the PDV and the polling of its answers: one request file per command,
// the queue of pending commands, the 500 ms polling step and the reactions to each answer.
//
// For the PDV side: answer every "COMANDO<id>.xml" with "RESPOSTA<id>.xml" carrying the
// request's "tipo"; write it completely (under another name and then renamed, or holding an
// exclusive lock while writing). An answer is matched by its id against every pending
// command. When the wait for an answer times out, the wait dialog closes and the operator
// gets the terminal back. An unanswered query leaves the queue with the next request and
// its late answer is set aside unread; an unanswered sale stays tracked, its order locked on
// screen, until the PDV answers it (its late answer completes exactly that sale) or, past
// the setting "limiteVendaSemResposta", until the PDV is asked whether it recorded it.
class TLigacaoPDV : public QObject
{
public:
    TLigacaoPDV(TTerminal &terminal, ITelaPDV &tela, int intervaloMs = 500, QObject *pai = nullptr);

    // Sends one request; with a wait dialog, returns once nothing is waited for any more (or
    // the wait timed out). False when nothing was sent: the request could not be written (the
    // attendant is told the file and the reason), a sale is already out, or the program ends.
    bool EnviarComando(int tipo, const QString &texto = QString());

    // The sale sent and not yet answered, if any; its order stays locked on screen.
    bool VendaPendente() const { return m_vendaEnviada.has_value(); }
    const std::optional<TVendaEnviada> &VendaEnviada() const { return m_vendaEnviada; }
    // Journals what "Peds.txt" will be once the confirmed sale is in it, before it is written;
    // raises comum::Erro when the journal cannot be written (the file is then not written).
    void MarcarRegistro(const TMarcaRegistro &marca);
    // Waits again, with the wait dialog, for the answer to the sale sent.
    void ConsultarVendaPendente();
    // A sale the journal shows as sent before a restart: tracked again, never sent again.
    // Its request files, when the stop came before they took their names, are put in place
    // (run before the commands folder's temporary files are cleaned up).
    void RestaurarVendaEnviada(const TVendaEnviada &venda);
    // At start, before the PDV answers request 2: the order number it gave in an earlier run
    // ("NumeroPedido.txt") when that is ahead of the one "Peds.txt" gives, so that a start
    // without the PDV's answer never shows a number already given out.
    void RetomarNumeroInformado();
    // Whether the sale sent has waited for its answer longer than the setting allows.
    bool VendaPendenteVencida() const;
    // Asks the PDV whether the sale sent went through (its request withdrawn first when the
    // PDV has not taken it yet, then requests 2 and 3) and settles it accordingly. Before the
    // limit (the supervisor asks at once) a sale the PDV took and has not recorded is never
    // given back: only the limit makes "not recorded yet" mean "not recorded".
    // `respondida`: the PDV answered the sale with a file that cannot be read, so it took the
    // request and is done with it: its request is never withdrawn, and "not recorded" means
    // not recorded also before the limit.
    TDesfechoVenda VerificarVendaPendente(bool respondida = false);
    // The supervisor releases the order of a sale the PDV cannot account for: its request is
    // withdrawn, its late answer will be set aside unread, and the order is editable again.
    void LiberarVendaPendente();
    // Answer files that match no pending request are moved to the folder "Descartadas" of the
    // commands folder (logged), never taken for another request. Runs once the open order of
    // a killed run has been restored, and after every answer handled.
    void AfastarRespostasOrfas();
    void PermitirAfastarRespostas() { m_afastarPermitido = true; }
    QString PastaDescartadas() const;
    // Nothing more is sent (the program is ending).
    void Encerrar() { m_encerrando = true; }
    bool Encerrando() const { return m_encerrando; }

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

    // Writes the sale or order-ticket file of a request; raises comum::Erro when it cannot.
    void GerarXmlVenda(int id, const TVenda &venda);
    void GerarXmlPedido(int id);

private:
    struct TResultadoReacao
    {
        bool removido = false; // the reaction took the command off the queue itself
    };
    bool Enviar(int tipo, const QString &texto, const std::optional<TVenda> &venda);
    bool TratarResposta(const TComandoMirtana &cmd);
    TResultadoReacao Reagir(const TComandoMirtana &cmd, const TRespostaPDV &r, const QString &arquivo);
    TResultadoReacao ReagirVenda(const TComandoMirtana &cmd, const TRespostaPDV &r, const QString &arquivo);
    void Aviso(const QString &prefixo, const QString &mensagem);
    // The sale's answer could not be read and was set aside: the PDV is asked whether it
    // recorded the sale, and the attendant told the outcome.
    void LiquidarRespostaIlegivel(int id);
    // Writes the sale the PDV confirmed and frees the order; false when it could not be
    // written: the sale then stays out (journaled, its answer kept) and is written again
    // every few seconds until the file takes it.
    bool ConcluirVenda(const TVendaEnviada &enviada, const QString &resposta = QString());
    void GravarVendaConfirmadaPendente();
    void LiberarVenda();
    void ArmarTimer();
    void PastaMudou();
    // The prepared request of sale `id` renamed into place when it never took its name.
    void PublicarPreparados(int id);
    bool EsperarArquivoLivre(const QString &arquivo);
    void ApagarResposta(const QString &arquivo);
    void Remover(int id);
    bool NaFila(int id) const;
    // Something is still waited for with the wait dialog.
    bool Aguardando() const;
    void DescartarExpirados();
    void DescartarRespostasAtrasadas();
    int SortearId() const;
    bool IdEmUso(int id) const;
    // Moves an answer file aside; returns its new name (empty when it could not be moved).
    QString AfastarResposta(const QString &arquivo, const QString &motivo);
    // Removes a request and its data file that the PDV has not taken; false while it stays.
    bool RetirarComando(int id);

    QString Caminho(const QString &nome) const;
    QString ArquivoNumeroInformado() const;

    TTerminal &m_terminal;
    ITelaPDV &m_tela;
    QList<TComandoMirtana> m_fila;
    std::optional<TVendaEnviada> m_vendaEnviada;
    // A sale the PDV confirmed that "Peds.txt" has not taken yet (a full disk), and its answer.
    struct TGravacaoPendente
    {
        TVendaEnviada venda;
        QString resposta;
    };
    std::optional<TGravacaoPendente> m_gravacaoPendente;
    QTimer m_tmrGravacao;
    QList<int> m_descartados; // queries given up: their late answers are deleted unread
    QSet<int> m_tratando;     // answers being reacted to: their time-out no longer applies
    const int m_intervalo;
    QTimer m_tmrResposta;
    QFileSystemWatcher m_vigia;
    int m_passo = 0;
    int m_ultimoProcesso = 0;
    bool m_encerrando = false;
    bool m_qtdBatidosDoPdv = false;
    bool m_afastarPermitido = false;
    std::optional<int> m_numeroInformado, m_qtdInformada; // the PDV's last answers to 2 and 3
};

} // namespace mirtana
