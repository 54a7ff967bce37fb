#pragma once

#include "terminal/pdvlink/diario.h"
#include "terminal/pdvlink/historico.h"
#include "terminal/pdvlink/ligacao.h"

#include <QStringList>
#include <optional>

namespace mirtana {

// Where the order screen goes once the open order of a killed run is back.
enum class TPaginaRecuperada {
    Nenhuma,       // it stays where it is (nothing came back, or an order without lines)
    ListaPedidos,  // the order's lines
    Finalizacao,   // payments were entered, or its sale is out at the PDV
};

struct TPedidoRecuperado
{
    bool restaurado = false; // the journal's order is the open order now
    TPaginaRecuperada pagina = TPaginaRecuperada::Nenhuma;
    QStringList avisos;      // for the attendant, once the screen is up
};

// What lets the terminal pick up after it was killed at any point: the open order's journal
// (written after every change, and before a sale goes out), the confirmed sales written to
// "Peds.txt" (what the file will be journaled first, then each request id recorded in
// "VendasRegistradas.txt"), and at start-up the journal's order put back, its sale tracked
// again and never sent twice, or known to be over when it had reached "Peds.txt".
class TRecuperacao
{
public:
    TRecuperacao(TTerminal &terminal, TLigacaoPDV &ligacao);

    // At start-up, once the catalogue is loaded: the temporary files of interrupted writes
    // removed, the PDV's last order number taken back, the journal read and its order put back
    // into the terminal's sale. From here on the journal is written, and answers in the
    // commands folder that match nothing pending (the journal's sale is pending by now) are
    // set aside.
    TPedidoRecuperado Restaurar();
    // The journal's sale reached "Peds.txt" before the terminal was killed.
    bool VendaJaGravada(const TVendaEnviada &enviada);

    // The open order's journal, written now; a failure is logged (once while it repeats).
    // Nothing is written before Restaurar has read the journal a killed run left.
    void GravarDiario();
    // The same, raising comum::Erro when it cannot be written.
    void GravarDiarioOuFalhar();

    // The confirmed sale into "Peds.txt", once per request id: what the file will be is
    // journaled first, so that after a crash at any point the journal and the file tell
    // whether the sale reached it. Returns the lines written at the top of the file, nothing
    // when the sale was already written. Raises comum::Erro when it cannot be written.
    std::optional<qsizetype> GravarNoHistorico(const TVendaHistorico &venda);

private:
    QString ArquivoPeds() const;

    TTerminal &m_terminal;
    TLigacaoPDV &m_ligacao;
    TDiarioPedido m_diario;
    TVendasRegistradas m_registradas;
    // The journal is written only once the one a killed run left has been read back.
    bool m_diarioLido = false;
    QString m_erroDiario; // the last journal failure logged, not logged again
};

} // namespace mirtana
