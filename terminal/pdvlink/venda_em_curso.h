#pragma once

#include "terminal/core/terminal.h"
#include "terminal/pdvlink/fila_comandos.h"
#include "terminal/pdvlink/pasta_comandos.h"
#include "terminal/pdvlink/tela_pdv.h"

#include <QObject>
#include <QTimer>
#include <optional>

namespace mirtana {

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

// The PDV's own counters as its last answers to requests 2 and 3 gave them: what tells whether
// a sale it never answered was recorded.
struct TContagemPdv
{
    std::optional<int> numeroPedido;
    std::optional<int> qtdBatidos;
    bool qtdBatidosNestaExecucao = false; // request 3 has set QtdBatidos in this run
};

// The one sale out at the PDV, from sent to confirmed to written: journaled as sent before
// the PDV can see it, completed exactly once by its answer (a late one too), written to the
// recent orders again every few seconds while that file does not take it, and settled by
// asking the PDV when its answer never comes.
class TVendaEmCurso : public QObject
{
public:
    TVendaEmCurso(TTerminal &terminal, ITelaPDV &tela, TPastaComandos &pasta, TFilaComandos &fila, TContagemPdv &contagem,
                  QObject *pai = nullptr);

    // Sends the open sale; false when another one is still out or it could not be sent.
    bool Enviar(int tipo, const QString &texto);

    bool Pendente() const { return m_enviada.has_value(); }
    const std::optional<TVendaEnviada> &Enviada() const { return m_enviada; }
    bool IdReservado(int id) const { return m_enviada && m_enviada->id == id; }
    // Journals what "Peds.txt" will be once the confirmed sale is in it, before it is written;
    // raises comum::Erro when the journal cannot be written (the file is then not written).
    void MarcarRegistro(const TMarcaRegistro &marca);
    // Waits again, with the wait dialog, for the answer to the sale sent.
    void Consultar();
    // A sale the journal shows as sent before a restart: tracked again, never sent again.
    void Restaurar(const TVendaEnviada &venda);
    // Whether the sale sent has waited for its answer longer than the setting allows.
    bool Vencida() const;
    // Asks the PDV whether the sale sent went through (see TLigacaoPDV::VerificarVendaPendente).
    TDesfechoVenda Verificar();
    // The supervisor releases the order: the request withdrawn, its late answer set aside.
    void Liberar();

    // The PDV's answer to the sale (request 99); true when it took the request off the queue.
    bool Reagir(const TComandoMirtana &cmd, const TRespostaPDV &r, const QString &arquivo);

private:
    bool EnviarVenda(int tipo, const QString &texto, const TVenda &venda);
    // Writes the sale the PDV confirmed and frees the order; false when it could not be
    // written: the sale then stays out (journaled, its answer kept) and is written again
    // every few seconds until the file takes it.
    bool Concluir(const TVendaEnviada &enviada, const QString &resposta = QString());
    void GravarConfirmadaPendente();
    // Forgets the sale out and journals that.
    void Esquecer();
    TDesfechoVenda Devolver(int id);

    TTerminal &m_terminal;
    ITelaPDV &m_tela;
    TPastaComandos &m_pasta;
    TFilaComandos &m_fila;
    TContagemPdv &m_contagem;
    std::optional<TVendaEnviada> m_enviada;
    // A sale the PDV confirmed that "Peds.txt" has not taken yet (a full disk), and its answer.
    struct TGravacaoPendente
    {
        TVendaEnviada venda;
        QString resposta;
    };
    std::optional<TGravacaoPendente> m_gravacaoPendente;
    QTimer m_tmrGravacao;
};

} // namespace mirtana
