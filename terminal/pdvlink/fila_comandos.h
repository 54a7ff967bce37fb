#pragma once

#include "terminal/core/terminal.h"
#include "terminal/pdvlink/pasta_comandos.h"
#include "terminal/pdvlink/protocolo.h"
#include "terminal/pdvlink/tela_pdv.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>
#include <optional>

namespace mirtana {

// What the queue hands on: each answer it read for a pending request, and the ids it does not
// hold whose answers may still come.
class IReacoesPDV
{
public:
    virtual ~IReacoesPDV() = default;
    // The answer `r`, read from `arquivo`, to `cmd`. True when the reaction took the command off
    // the queue itself (TFilaComandos::Retirar) and its answer file is left as it is.
    virtual bool Reagir(const TComandoMirtana &cmd, const TRespostaPDV &r, const QString &arquivo) = 0;
    // An id the queue does not hold that must not be given to a new request (the sale in flight).
    virtual bool IdReservado(int id) const = 0;
    // The answer to `cmd`, the sale in flight, never reads as an answer: it was set aside to
    // `guardada`. Called from the event loop, outside the polling step.
    virtual void Ilegivel(const TComandoMirtana &cmd, const QString &guardada) = 0;
};

// What a request carrying a sale does around its writing: `aoGravar` once its files are
// written under temporary names and before they take their names (the sale journaled as
// sent, raising comum::Erro when it cannot be), `aoDesfazer` whenever it is then not sent.
struct TGanchosEnvio
{
    std::function<void(int id)> aoGravar;
    std::function<void()> aoDesfazer;
};

// The queue of pending requests and the polling of their answers: sending a request with its
// wait dialog, the 500 ms polling step (brought forward when the folder changes), the match of
// each answer to its request, the wait's time-out, and the late answers set aside unread.
class TFilaComandos : public QObject
{
public:
    TFilaComandos(TTerminal &terminal, ITelaPDV &tela, TPastaComandos &pasta, IReacoesPDV &reacoes, int intervaloMs,
                  QObject *pai = nullptr);

    // Writes one request and queues it; with a wait dialog (unless the type goes without one
    // or a wait is already open), returns once nothing is waited for any more or the wait
    // timed out. False when nothing was sent: the request could not be written (the attendant
    // is told the file and the reason) or the program ends.
    bool Enviar(int tipo, const QString &texto, const std::optional<TVenda> &venda = std::nullopt,
                const TGanchosEnvio &ganchos = {});
    // Request `id` of type `tipo` is tracked again, queued when it is not: with `esperar`, its
    // wait dialog opens again (unless one is open); without, it stays as timed out (a restart).
    void Acompanhar(int tipo, int id, bool esperar);

    // One polling step (the response timer's tick).
    void Passo();
    // The wait dialog's time-out.
    void TempoEsgotado(int idEspera, int pedidoEspera);
    // Closes the wait dialog when one is open and nothing is pending.
    void fecharMensagemEspera();
    void ArmarTimer();
    bool TimerArmado() const { return m_tmrResposta.isActive(); }

    bool NaFila(int id) const;
    void Remover(int id);
    // A handled request leaves the queue as the last one processed.
    void Retirar(const TComandoMirtana &cmd);
    // A request given up: its late answer is set aside unread.
    void Descartar(int id) { m_descartados.append(id); }

    // Answer files that match no pending request are moved to "Descartadas" (logged), never
    // taken for another request; only once PermitirAfastarRespostas has been called.
    void AfastarRespostasOrfas();
    void PermitirAfastarRespostas() { m_afastarPermitido = true; }

    void Encerrar() { m_encerrando = true; }
    bool Encerrando() const { return m_encerrando; }

    const QList<TComandoMirtana> &Lista() const { return m_fila; }
    int iPassoAtual() const { return m_passo; }
    void DefinirPasso(int passo) { m_passo = passo; }
    int UltimoProcesso() const { return m_ultimoProcesso; }

private:
    bool TratarResposta(const TComandoMirtana &cmd);
    // Reads the answer file of `cmd` (made up in test mode); false when it is not to be read
    // now (still busy, or set aside for its size). Raises on a read that failed.
    bool LerResposta(const TComandoMirtana &cmd, const QString &arquivo, TRespostaPDV &resposta, QString &tipoLido);
    bool Reservado(int id) const;
    void PastaMudou();
    // Something is still waited for with the wait dialog.
    bool Aguardando() const;
    void DescartarExpirados();
    void DescartarRespostasAtrasadas();

    TTerminal &m_terminal;
    ITelaPDV &m_tela;
    TPastaComandos &m_pasta;
    IReacoesPDV &m_reacoes;
    QList<TComandoMirtana> m_fila;
    QList<int> m_descartados; // queries given up: their late answers are deleted unread
    QSet<int> m_tratando;     // answers being reacted to: their time-out no longer applies
    QHash<int, QElapsedTimer> m_ilegiveis; // answers read and not readable yet: since when
    const int m_intervalo;
    QTimer m_tmrResposta;
    QFileSystemWatcher m_vigia;
    int m_passo = 0;
    int m_ultimoProcesso = 0;
    bool m_encerrando = false;
    bool m_afastarPermitido = false;
};

} // namespace mirtana
