#pragma once

#include "terminal/core/terminal.h"
#include "terminal/pdvlink/fila_comandos.h"
#include "terminal/pdvlink/pasta_comandos.h"
#include "terminal/pdvlink/protocolo.h"
#include "terminal/pdvlink/tela_pdv.h"
#include "terminal/pdvlink/venda_em_curso.h"

#include <QObject>
#include <optional>

namespace mirtana {

// The terminal's link to the PDV: one request file per command, the queue of pending
// commands with its 500 ms polling step, and the reactions to each answer. It puts together
// the commands folder (TPastaComandos: files and ids), the queue (TFilaComandos: sending,
// polling, time-outs) and the sale in flight (TVendaEmCurso: sent, confirmed, written), and
// reacts itself to the answers of the other request types as the table in protocolo.h says.
//
// For the PDV side: answer every "COMANDO<id>.xml" with "RESPOSTA<id>.xml" carrying the
// request's "tipo"; write it completely (under another name and then renamed, or holding an
// exclusive lock while writing). An answer is matched by its id against every pending
// command. When the wait for an answer times out, the wait dialog closes and the operator
// gets the terminal back. An unanswered query leaves the queue with the next request and
// its late answer is set aside unread; an unanswered sale stays tracked, its order locked on
// screen, until the PDV answers it (its late answer completes exactly that sale) or, past
// the setting "limiteVendaSemResposta", until the PDV is asked whether it recorded it.
class TLigacaoPDV : public QObject, private IReacoesPDV
{
public:
    TLigacaoPDV(TTerminal &terminal, ITelaPDV &tela, int intervaloMs = 500, QObject *pai = nullptr);

    // Sends one request; with a wait dialog, returns once nothing is waited for any more (or
    // the wait timed out). False when nothing was sent: the request could not be written (the
    // attendant is told the file and the reason), a sale is already out, or the program ends.
    bool EnviarComando(int tipo, const QString &texto = QString());

    // The sale sent and not yet answered, if any; its order stays locked on screen.
    bool VendaPendente() const { return m_venda.Pendente(); }
    const std::optional<TVendaEnviada> &VendaEnviada() const { return m_venda.Enviada(); }
    // Journals what "Peds.txt" will be once the confirmed sale is in it, before it is written;
    // raises comum::Erro when the journal cannot be written (the file is then not written).
    void MarcarRegistro(const TMarcaRegistro &marca) { m_venda.MarcarRegistro(marca); }
    // Waits again, with the wait dialog, for the answer to the sale sent.
    void ConsultarVendaPendente() { m_venda.Consultar(); }
    // A sale the journal shows as sent before a restart: tracked again, never sent again.
    void RestaurarVendaEnviada(const TVendaEnviada &venda) { m_venda.Restaurar(venda); }
    // At start, before the PDV answers request 2: the order number it gave in an earlier run
    // ("NumeroPedido.txt") when that is ahead of the one "Peds.txt" gives, so that a start
    // without the PDV's answer never shows a number already given out.
    void RetomarNumeroInformado();
    // Whether the sale sent has waited for its answer longer than the setting allows.
    bool VendaPendenteVencida() const { return m_venda.Vencida(); }
    // Asks the PDV whether the sale sent went through (its request withdrawn first when the
    // PDV has not taken it yet, then requests 2 and 3) and settles it accordingly. Before the
    // limit (the supervisor asks at once) a sale the PDV took and has not recorded is never
    // given back: only the limit makes "not recorded yet" mean "not recorded".
    TDesfechoVenda VerificarVendaPendente() { return m_venda.Verificar(); }
    // The supervisor releases the order of a sale the PDV cannot account for: its request is
    // withdrawn, its late answer will be set aside unread, and the order is editable again.
    void LiberarVendaPendente() { m_venda.Liberar(); }
    // Answer files that match no pending request are moved to the folder "Descartadas" of the
    // commands folder (logged), never taken for another request. Runs once the open order of
    // a killed run has been restored, and after every answer handled.
    void AfastarRespostasOrfas() { m_fila.AfastarRespostasOrfas(); }
    void PermitirAfastarRespostas() { m_fila.PermitirAfastarRespostas(); }
    QString PastaDescartadas() const { return m_pasta.PastaDescartadas(); }
    // Nothing more is sent (the program is ending).
    void Encerrar() { m_fila.Encerrar(); }
    bool Encerrando() const { return m_fila.Encerrando(); }

    // One polling step (the response timer's tick).
    void Passo() { m_fila.Passo(); }
    // The wait dialog's time-out.
    void TempoEsgotado(int idEspera, int pedidoEspera) { m_fila.TempoEsgotado(idEspera, pedidoEspera); }
    // Closes the wait dialog when one is open and nothing is pending.
    void fecharMensagemEspera() { m_fila.fecharMensagemEspera(); }

    const QList<TComandoMirtana> &ListaComandos() const { return m_fila.Lista(); }
    int iPassoAtual() const { return m_fila.iPassoAtual(); }
    int UltimoProcesso() const { return m_fila.UltimoProcesso(); }
    // Whether the PDV's answer to request 3 has set QtdBatidos in this run.
    bool QtdBatidosDoPdv() const { return m_contagem.qtdBatidosNestaExecucao; }
    bool TimerArmado() const { return m_fila.TimerArmado(); }

private:
    bool Reagir(const TComandoMirtana &cmd, const TRespostaPDV &r, const QString &arquivo) override;
    bool IdReservado(int id) const override { return m_venda.IdReservado(id); }
    // The answer to a request that is not a sale, as the table of types says.
    void ReagirConsulta(const TDescricaoComando &descricao, const TRespostaPDV &r);
    void Aviso(const QString &prefixo, const QString &mensagem);
    QString ArquivoNumeroInformado() const;

    TTerminal &m_terminal;
    ITelaPDV &m_tela;
    TContagemPdv m_contagem;
    TPastaComandos m_pasta;
    TFilaComandos m_fila;
    TVendaEmCurso m_venda;
};

} // namespace mirtana
