#pragma once

#include "terminal/pdvlink/ligacao.h"
#include "terminal/pdvlink/pagamento.h"

#include <QObject>
#include <functional>

class QLineEdit;

namespace mirtana {

class ITelaPrincipal;

// The finalisation tab's controls beside the payments: the amount keypad, "Finalizar Nota",
// the customer, discount and surcharge buttons, and what the payment-type buttons and the
// payment rows do. The rules are pagamento.h's; this is their screen.
class TPaginaPagamento : public QObject
{
public:
    // `travada` tells whether the order's sale is out at the PDV (a touch then does nothing
    // else); `finalizada` runs after every "Finalizar Nota".
    TPaginaPagamento(ITelaPrincipal &tela, TTerminal &terminal, TLigacaoPDV &ligacao, ITelaFinalizacao &finalizacao,
                     std::function<bool()> travada, std::function<void()> finalizada, QObject *pai = nullptr);

    void btnFinalizarNotaAuxClick();
    void AdicionarNumeroCalcFin(QObject *Sender);
    void MudaformaPagto(QObject *Sender);
    void btnadcformapgtoClick();
    void DeletaformaPagto(QObject *Sender);
    void btnFinalizarNotaClick();
    // Empties the typed payment amount (after a discount or surcharge).
    void LimparValorDigitado();

private:
    void MontarFinalizacao();

    ITelaPrincipal &m_tela;
    TTerminal &m_terminal;
    TLigacaoPDV &m_ligacao;
    ITelaFinalizacao &m_finalizacao;
    const std::function<bool()> m_travada;
    const std::function<void()> m_finalizada;
    QLineEdit *edtValor = nullptr;
    QString m_valorDigitado; // T: what the finalisation keypad has typed
};

} // namespace mirtana
