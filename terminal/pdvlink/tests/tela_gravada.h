#pragma once

#include "terminal/pdvlink/ligacao.h"
#include "terminal/pdvlink/pagamento.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <deque>
#include <functional>

// The screen side of the PDV link as the tests see it: records what the link asked for and
// runs each wait as a real nested event loop with its own time-out timer.
class TelaGravada : public mirtana::ITelaPDV
{
public:
    mirtana::TLigacaoPDV *ligacao = nullptr;
    QStringList avisos;
    QStringList perguntas;
    QStringList confirmacoes;
    std::deque<int> respostas; // answers to the next questions
    QList<TEspera> esperas;
    QList<bool> bloqueios;
    QString statusSefaz = QStringLiteral("STATUS SERVIÇO");
    int vendasEncerradas = 0;
    QList<int> vendasRegistradas; // entries of each confirmed sale
    QList<mirtana::TVendaHistorico> historico;
    bool encerrada = false;
    std::function<void(const TEspera &)> aoAbrirEspera;
    std::function<void(const QString &)> aoAvisar;

    void Desfocar() override { ++desfoques; }
    void BloquearEntrada(bool b) override { bloqueios << b; }
    void ExecutarEspera(const TEspera &e) override
    {
        esperas << e;
        QEventLoop laco;
        QEventLoop *anterior = m_laco;
        m_laco = &laco;
        QTimer tempo;
        tempo.setSingleShot(true);
        QObject::connect(&tempo, &QTimer::timeout, &laco, [this, e] { ligacao->TempoEsgotado(e.idEspera, e.pedidoEspera); });
        tempo.start(e.tempoLimiteMs);
        if (aoAbrirEspera)
            aoAbrirEspera(e);
        QTimer::singleShot(20000, &laco, [&laco] { laco.exit(1); }); // a hung test fails instead of hanging
        m_travou = laco.exec() == 1 || m_travou;
        if (m_laco == &laco)
            m_laco = anterior;
    }
    bool EsperaAberta() const override { return m_laco != nullptr; }
    void ConfirmarOperacao(const QString &t) override { confirmacoes << t; }
    void FecharEspera() override
    {
        if (m_laco)
            m_laco->quit();
        m_laco = nullptr;
    }
    void ExibirAviso(const QString &t) override
    {
        avisos << t;
        if (aoAvisar)
            aoAvisar(t);
    }
    int ExibirConfirmacao(const QString &t) override
    {
        perguntas << t;
        if (respostas.empty())
            return 7;
        const int r = respostas.front();
        respostas.pop_front();
        return r;
    }
    void ProcessarEventos() override { QCoreApplication::processEvents(); }
    void DefinirStatusSefaz(const QString &t) override { statusSefaz = t; }
    void VendaEncerrada() override { ++vendasEncerradas; }
    void RegistrarVendaConfirmada(const mirtana::TVendaHistorico &v) override { vendasRegistradas << int(v.pedidos.size()); historico << v; }
    void EncerrarAplicacao() override { encerrada = true; }

    bool travou() const { return m_travou; }
    int desfoques = 0;

private:
    QEventLoop *m_laco = nullptr;
    bool m_travou = false;
};

// The same screen for the finalisation: its redraw recomputes the totals as the order
// screen does, and the customer identification takes the next scripted outcome.
class TelaFinalizacaoGravada : public TelaGravada, public mirtana::ITelaFinalizacao
{
public:
    mirtana::TTerminal *terminal = nullptr;
    std::deque<int> clientes; // iCodCliente set by each identification
    int identificacoes = 0;
    int esperasFinalizacao = 0;

    void ExibirAviso(const QString &t) override { TelaGravada::ExibirAviso(t); }
    int ExibirConfirmacao(const QString &t) override { return TelaGravada::ExibirConfirmacao(t); }
    void VendaEncerrada() override { TelaGravada::VendaEncerrada(); }
    void AtualizarTela() override
    {
        mirtana::TVenda &v = terminal->venda;
        v.TotalPago = 0;
        for (const mirtana::TPagamento &p : v.ListaPagamentos)
            v.TotalPago += p.valor;
        if (!v.PedidoAtual)
            v.TotalVenda = mirtana::CalcularTotalVenda(v, terminal->config.valorDelivery);
    }
    void IdentificarCliente() override
    {
        ++identificacoes;
        terminal->venda.iCodCliente = clientes.empty() ? 99999999 : clientes.front();
        if (!clientes.empty())
            clientes.pop_front();
    }
    void MostrarEsperaFinalizacao() override { ++esperasFinalizacao; }
};
