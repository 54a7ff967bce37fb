#pragma once

#include "terminal/pdvlink/historico.h"
#include "terminal/pdvlink/ligacao.h"
#include "terminal/pdvlink/pagamento.h"
#include "terminal/pdvlink/recuperacao.h"
#include "terminal/tela/pdvlink/pagina_pagamento.h"
#include "terminal/tela/pdvlink/pedidos_recentes.h"
#include "terminal/tela/principal/frmmirtana.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace mirtana {

class ITelaPrincipal;
class TfrmMirtana;
class TfrmMirtanaMessageEspera;
class TOperacoesTela;

// The order screen's side of the PDV link: what the link, the finalisation and the start-up
// ask of the screen, adapted to the order screen (the wait dialog, notices, the banner of a
// sale out at the PDV), and the parts it puts together: the link itself, the crash recovery
// (TRecuperacao), the payment page (TPaginaPagamento) and the recent orders (TPedidosRecentes).
class TControladorPDV : public QObject, public ITelaPDV, public ITelaFinalizacao, public IGanchosPDV
{
    Q_OBJECT
public:
    // Joins the screen's requests and pages; afterwards it reaches the screen only through
    // ITelaPrincipal. `encerrar` is how the program ends ("A aplicação será encerrada."); by
    // default the event loop ends.
    explicit TControladorPDV(TfrmMirtana &form, int intervaloMs = 500, std::function<void()> encerrar = {});
    ~TControladorPDV() override;

    TLigacaoPDV &ligacao() { return *m_ligacao; }
    TPedidosRecentes &pedidosRecentes() { return *m_recentes; }

    // Start-up: request 100 before the catalogue, the recent orders after the passwords, the
    // open order of a killed run once the catalogue is loaded.
    bool SolicitarDadosMestres() override;
    void CarregarPedidosRecentes(const QString &arquivo) override;
    void RestaurarPedidoAberto() override;
    bool PedidoTravado() override { return VendaTravada(); }

    // While the order's sale is out at the PDV: tells the attendant, asks the PDV again and
    // returns true (the touch then does nothing else).
    bool VendaTravada();
    // The program ends on a signal: the open order stays in its journal, nothing more is sent.
    void EncerrarPorSinal();
    // The banner of the sale out at the PDV, counting; hidden when none is out.
    void AtualizarFaixaPDV();
    // "Consultar PDV agora": with the supervisor's password, the PDV is asked at once whether
    // it recorded the sale out (see TLigacaoPDV::VerificarVendaPendente).
    void btnConsultarPDVClick();

    // Empties the typed payment amount (after a discount or surcharge).
    void LimparValorDigitado();
    TOperacoesTela *operacoes() const { return m_operacoes; }

    // ITelaPDV
    void Desfocar() override;
    void BloquearEntrada(bool bloquear) override;
    void ExecutarEspera(const TEspera &espera) override;
    bool EsperaAberta() const override;
    void FecharEspera() override;
    void ExibirAviso(const QString &texto) override;
    void ConfirmarOperacao(const QString &texto) override;
    int ExibirConfirmacao(const QString &texto) override;
    void ProcessarEventos() override;
    void DefinirStatusSefaz(const QString &texto) override;
    void VendaEncerrada() override;
    void RegistrarVendaConfirmada(const TVendaHistorico &venda) override;
    void EncerrarAplicacao() override;
    void GravarDiario() override;
    void GravarDiarioOuFalhar() override;
    // ITelaFinalizacao
    void AtualizarTela() override;
    void IdentificarCliente() override;
    void MostrarEsperaFinalizacao() override;

private:
    // Settles the sale out by asking the PDV and tells the attendant the outcome.
    void LiquidarVendaPendente();

    ITelaPrincipal &m_tela;
    QWidget *const m_janela; // the screen's widget, whose first frame the recent orders wait for
    TTerminal &m_terminal;
    std::unique_ptr<TLigacaoPDV> m_ligacao;
    TRecuperacao m_recuperacao;
    std::unique_ptr<TPaginaPagamento> m_pagamento;
    std::unique_ptr<TPedidosRecentes> m_recentes;
    QPointer<TfrmMirtanaMessageEspera> m_espera;
    TOperacoesTela *m_operacoes = nullptr;
    QStringList m_avisosPartida; // shown once the window has sent its start-up requests
    QTimer *m_tmrFaixa = nullptr;
    const std::function<void()> m_encerrar;
};

} // namespace mirtana
