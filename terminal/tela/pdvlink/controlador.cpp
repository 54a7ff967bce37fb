/*
 * Routes signals from the order screen to the link, the payment page and the recent orders, and
 * passes the link's callbacks on to the screen. The link holds the state of a sale that is out;
 * the handlers here ask it before acting, and LiquidarVendaPendente turns its verdict into what
 * the attendant sees. ExecutarEspera returns only when its dialog has closed, so FecharEspera and
 * the timers run while it is still on the stack.
 */
#include "terminal/tela/pdvlink/controlador.h"

#include "platform/erro.h"
#include "platform/gui/bloqueio_entrada.h"
#include "terminal/operacoes/supervisor.h"
#include "terminal/pdvlink/situacao_venda.h"
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/tela/pdvlink/espera.h"
#include "terminal/tela/pdvlink/operacoes_tela.h"
#include "terminal/tela/principal/frmmirtana.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>

namespace mirtana {

// The link is built before the recovery, which takes a reference to it, and receives *this while
// the later members are still unset. The form owns this object as its parent, and this object owns
// m_operacoes in the same way, hence the plain pointer.
TControladorPDV::TControladorPDV(TfrmMirtana &form, int intervaloMs, std::function<void()> encerrar)
    : QObject(&form)
    , m_tela(form)
    , m_janela(&form)
    , m_terminal(form.terminal)
    , m_ligacao(std::make_unique<TLigacaoPDV>(form.terminal, *this, intervaloMs))
    , m_recuperacao(form.terminal, *m_ligacao)
    , m_encerrar(encerrar ? std::move(encerrar) : [] { QCoreApplication::exit(0); })
{
    connect(&form, &TfrmMirtana::telaRedesenhada, this, &TControladorPDV::GravarDiario);
    connect(&form, &TfrmMirtana::partidaConcluida, this, [this] {
        // The terminal's own notices go ahead of those left by RestaurarPedidoAberto. Both lists
        // are emptied, so a repeated signal does not show them again.
        m_avisosPartida = m_terminal.avisosPartida + m_avisosPartida;
        m_terminal.avisosPartida.clear();
        if (m_avisosPartida.isEmpty())
            return;
        const QString texto = m_avisosPartida.join(QStringLiteral("\r\n"));
        m_avisosPartida.clear();
        m_tela.ExibirMensagemAviso(texto);
    });
    m_pagamento = std::make_unique<TPaginaPagamento>(
        m_tela, m_terminal, *m_ligacao, *this, [this] { return VendaTravada(); }, [this] { AtualizarFaixaPDV(); });
    m_operacoes = new TOperacoesTela(m_tela, *this);
    connect(&form, &TfrmMirtana::finalizarNotaSolicitada, m_pagamento.get(), &TPaginaPagamento::btnFinalizarNotaAuxClick);
    connect(&form, &TfrmMirtana::formaPagamentoEscolhida, m_pagamento.get(), &TPaginaPagamento::MudaformaPagto);
    connect(&form, &TfrmMirtana::pagamentoRemovido, m_pagamento.get(), &TPaginaPagamento::DeletaformaPagto);
    connect(&form, &TfrmMirtana::comandoSolicitado, this, [this](int tipo) { m_ligacao->EnviarComando(tipo); });
    m_recentes = std::make_unique<TPedidosRecentes>(m_tela, m_janela, m_terminal, *m_ligacao, m_recuperacao);
    connect(&form, &TfrmMirtana::consultarPDVSolicitado, this, &TControladorPDV::btnConsultarPDVClick);
    connect(&form, &TfrmMirtana::telaRedesenhada, this, &TControladorPDV::AtualizarFaixaPDV);
    m_tmrFaixa = new QTimer(this);
    // The banner shows a running time, so it is refreshed every second even when nothing redraws
    // the screen.
    m_tmrFaixa->setInterval(1000);
    connect(m_tmrFaixa, &QTimer::timeout, this, &TControladorPDV::AtualizarFaixaPDV);
    m_tmrFaixa->start();
    connect(&form, &TfrmMirtana::pedidoVazio, this, [this] {
        if (m_ligacao->UltimoProcesso() == tcVenda)
            m_ligacao->fecharMensagemEspera();
    });
}

TControladorPDV::~TControladorPDV() = default;

// ---- start-up

bool TControladorPDV::SolicitarDadosMestres()
{
    m_ligacao->EnviarComando(tcColetarDados);
    // The result of the command is not used: the start-up may go on unless the link is ending.
    return !m_ligacao->Encerrando();
}

void TControladorPDV::RestaurarPedidoAberto()
{
    const TPedidoRecuperado r = m_recuperacao.Restaurar();
    // Kept even when no order was restored, and shown only at partidaConcluida.
    m_avisosPartida << r.avisos;
    if (!r.restaurado)
        return;
    if (r.pagina == TPaginaRecuperada::Finalizacao)
        m_tela.MostrarFinalizacao();
    else if (r.pagina == TPaginaRecuperada::ListaPedidos)
        m_tela.MostrarListaPedidos();
    GravarDiario();
}

// A sale still within its time limit is only asked about again; an overdue one is settled on the
// spot. Both paths return true, even if settling has just freed the order, so the touch that led
// here is dropped and has to be repeated.
bool TControladorPDV::VendaTravada()
{
    if (!m_ligacao->VendaPendente())
        return false;
    if (!m_ligacao->VendaPendenteVencida()) {
        m_tela.ExibirMensagemAviso(QStringLiteral("O PDV ainda não respondeu à venda deste pedido.\r\n"
                                                  "O pedido fica como enviado e o PDV será consultado novamente."));
        m_ligacao->ConsultarVendaPendente();
        return true;
    }
    m_tela.ExibirMensagemAviso(QStringLiteral("O PDV não respondeu à venda deste pedido.\r\n"
                                              "O PDV será consultado sobre o registro da venda."));
    LiquidarVendaPendente();
    return true;
}

void TControladorPDV::AtualizarFaixaPDV()
{
    const std::optional<TVendaEnviada> &venda = m_ligacao->VendaEnviada();
    m_tela.DefinirFaixaPDV(TextoVendaPendente(venda ? &*venda : nullptr, QDateTime::currentMSecsSinceEpoch(),
                                              m_terminal.config.limiteVendaSemResposta));
}

void TControladorPDV::btnConsultarPDVClick()
{
    // With no sale out there is nothing to authorise, so the password is not asked for and only
    // the banner is brought up to date.
    if (!m_ligacao->VendaPendente()) {
        AtualizarFaixaPDV();
        return;
    }
    if (!ExibirSenhaSup(static_cast<ITelaCaixa &>(*m_operacoes), m_terminal)) {
        m_tela.ExibirMensagemAviso(QStringLiteral("Não autorizado."));
        return;
    }
    LiquidarVendaPendente();
}

// Every outcome ends in a redraw and a fresh banner, because the verification may have changed the
// state of the order.
void TControladorPDV::LiquidarVendaPendente()
{
    switch (m_ligacao->VerificarVendaPendente()) {
    case TDesfechoVenda::Respondida:
    case TDesfechoVenda::Concluida:
        break;
    case TDesfechoVenda::Devolvida:
        m_tela.ExibirMensagemAviso(QStringLiteral("A venda não foi registrada pelo PDV.\r\nO pedido volta para edição."));
        break;
    // Releasing takes both the answer 6 and the supervisor's password, which is asked for only
    // after that answer. Otherwise the sale stays pending and can be consulted again.
    case TDesfechoVenda::Indefinida:
        if (m_tela.ExibirMensagemConfirmacao(QStringLiteral("O PDV não informou se a venda deste pedido foi registrada.\r\n"
                                                            "Liberar pedido?"))
                == 6
            && ExibirSenhaSup(static_cast<ITelaCaixa &>(*m_operacoes), m_terminal)) {
            m_ligacao->LiberarVendaPendente();
            m_tela.ExibirMensagemAviso(QStringLiteral("Pedido liberado."));
        }
        break;
    case TDesfechoVenda::EmAndamento:
        m_tela.ExibirMensagemAviso(QStringLiteral("O PDV recebeu a venda deste pedido e ainda não a registrou.\r\n"
                                                  "Confira a venda no PDV; o pedido fica como enviado."));
        break;
    }
    m_tela.AtualizarTela();
    AtualizarFaixaPDV();
}

void TControladorPDV::GravarDiarioOuFalhar()
{
    m_recuperacao.GravarDiarioOuFalhar();
}

void TControladorPDV::GravarDiario()
{
    m_recuperacao.GravarDiario();
}

// Unlike EncerrarAplicacao, this does not call m_encerrar: ending the event loop is left to the
// caller.
void TControladorPDV::EncerrarPorSinal()
{
    m_ligacao->Encerrar();
    GravarDiario();
}

// ---- what the link asks of the screen

void TControladorPDV::Desfocar()
{
    m_tela.dialogos()->BlurGeral()->ligar(true);
}

void TControladorPDV::BloquearEntrada(bool bloquear)
{
    plataforma::BloquearEntrada(bloquear);
}

// Blocks in Executar until the dialog is closed, by FecharEspera or otherwise. The timer has to
// start first, since nothing after Executar runs during the wait. A timeout does not close the
// dialog here; it hands the link the two numbers that identify the wait.
void TControladorPDV::ExecutarEspera(const TEspera &espera)
{
    auto *dialogo = new TfrmMirtanaMessageEspera(m_tela.Janela(), espera.idEspera, espera.pedidoEspera, espera.tempoLimiteMs);
    m_espera = dialogo;
    connect(&dialogo->tTimeOut, &QTimer::timeout, this, [this, dialogo] {
        m_ligacao->TempoEsgotado(dialogo->IdEspera, dialogo->PedidoEspera);
    });
    dialogo->tTimeOut.start();
    m_tela.dialogos()->Executar(dialogo);
    // FecharEspera may already have cleared the pointer, and another wait may have replaced it
    // meanwhile; only this call's own dialog is forgotten.
    if (m_espera == dialogo)
        m_espera = nullptr;
    delete dialogo;
}

bool TControladorPDV::EsperaAberta() const
{
    return !m_espera.isNull();
}

// The timer stops first, so that a wait already over cannot reach TempoEsgotado. The dialog is not
// deleted here, because ExecutarEspera still uses it. Clearing the pointer makes EsperaAberta
// false at once, and a second call does nothing.
void TControladorPDV::FecharEspera()
{
    if (!m_espera)
        return;
    m_espera->tTimeOut.stop();
    m_espera->done(1);
    m_espera = nullptr;
}

void TControladorPDV::ConfirmarOperacao(const QString &texto)
{
    m_tela.MostrarConfirmacaoRapida(texto);
}

void TControladorPDV::ExibirAviso(const QString &texto)
{
    m_tela.ExibirMensagemAviso(texto);
}

int TControladorPDV::ExibirConfirmacao(const QString &texto)
{
    return m_tela.ExibirMensagemConfirmacao(texto);
}

// Touches and timers may run inside this call, so the caller must expect the state to have changed
// when it returns.
void TControladorPDV::ProcessarEventos()
{
    QCoreApplication::processEvents();
}

void TControladorPDV::DefinirStatusSefaz(const QString &texto)
{
    m_tela.DefinirStatusSefaz(texto);
}

void TControladorPDV::VendaEncerrada()
{
    m_tela.VoltarAoCardapio();
}

void TControladorPDV::RegistrarVendaConfirmada(const TVendaHistorico &venda)
{
    m_recentes->AdicionaNaListagemdeUltimosBatidos(venda, true);
}

void TControladorPDV::CarregarPedidosRecentes(const QString &arquivo)
{
    m_recentes->CarregarPedidosRecentes(arquivo);
}

void TControladorPDV::LimparValorDigitado()
{
    m_pagamento->LimparValorDigitado();
}

void TControladorPDV::EncerrarAplicacao()
{
    m_ligacao->Encerrar();
    m_encerrar();
}

void TControladorPDV::AtualizarTela()
{
    m_tela.AtualizarTela();
}

void TControladorPDV::IdentificarCliente()
{
    m_operacoes->IdentificarCliente();
}

void TControladorPDV::MostrarEsperaFinalizacao()
{
    m_tela.MostrarEsperaFinalizacao();
}

} // namespace mirtana
