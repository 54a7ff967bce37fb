#pragma once

#include "terminal/operacoes/caixa.h"
#include "terminal/operacoes/descacres.h"

#include <QObject>
#include <functional>

class QPushButton;

namespace mirtana {

class TControladorPDV;
class ITelaPrincipal;

// The till, discount and customer operations of the order screen: the menu tab's buttons and
// the finalisation tab's "Identificar Cliente", "Desconto" and "Acrescimo", each running its
// dialogs over the main form and sending its requests through the PDV link.
class TOperacoesTela : public QObject, public ITelaCaixa, public ITelaDescAcres
{
    Q_OBJECT
public:
    TOperacoesTela(ITelaPrincipal &tela, TControladorPDV &pdv);

    void btnAbrirGavetaClick();
    void btnCancelarUltimoCupomClick();
    void btnopemcaixaClick();
    void btnFecharCaixaClick();
    void btnFecharOperacoesClick();
    void btnDarDescontoNotaClick();
    void btnAcresDescontoNotaClick();
    // Request 101, the list reloaded, then the identification dialog.
    void IdentificarCliente();
    void CadastrarCliente();

    // ITelaSupervisor, ITelaCaixa, ITelaDescAcres
    std::optional<QString> PedirSenhaSupervisor() override;
    void ExibirAviso(const QString &texto) override;
    int ExibirConfirmacao(const QString &texto) override;
    QString PedirNumeroCupom() override;
    TMovimentoCaixa PedirSangriaSuprimento() override;
    void EncerrarAplicacao() override;
    std::optional<TValorAplicado> PedirValorDescAcres(double base) override;
    void AtualizarTela() override;
    void LimparValorDigitado() override;

private:
    void Enviar(int tipo, const QString &texto);
    // Request 101 and "Clientes.txt" read again; a bad file keeps the list it had.
    void AtualizarClientes();
    void Ligar(const QString &nome, void (TOperacoesTela::*acao)());

    ITelaPrincipal &m_tela;
    TControladorPDV &m_pdv;
    EnvioComando m_enviar;
    bool m_envioFalhou = false;
};

} // namespace mirtana
