#pragma once

#include "terminal/core/terminal.h"
#include "terminal/tela/principal/tela_principal.h"

#include <QDateTime>
#include <QPointer>
#include <QVariantAnimation>
#include <QSize>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace mirtana {

class TDialogos;
class TCentroFixo;
class TPainelClicavel;

class TfrmMirtana;

// What the PDV link's screen side adds to the order screen: its part of the start-up (request
// 100, the recent orders, the open order of a killed run) and whether the order may change.
class IGanchosPDV : public IGanchosInicializacao
{
public:
    // True when the order may not change now (its sale is out at the PDV); whoever answers
    // has told the attendant so.
    virtual bool PedidoTravado() = 0;
};

// Makes the PDV link's side over the screen just built, as a child of it.
using TFabricaGanchosPDV = std::function<IGanchosPDV *(TfrmMirtana &)>;

// The order terminal's main window: drink menu on the left, order panel on the right.
class TfrmMirtana : public QWidget, public IGanchosInicializacao, public ITelaPrincipal
{
    Q_OBJECT
public:
    // `ganchosPDV` makes the PDV link's side once the screen's controls exist; without it the
    // screen runs alone (its previews and benchmarks).
    explicit TfrmMirtana(TTerminal &terminalAtual, const TFabricaGanchosPDV &ganchosPDV = {}, QWidget *pai = nullptr);
    ~TfrmMirtana() override;

    // Start-up while the form is being created: style file, then the terminal's steps.
    // Raises comum::Erro when the catalogue cannot be loaded.
    void FormCreate();
    // Once, when the form first shows.
    void FormShow();

    void CriarBotoesFormas(const QList<int> &qtdFormasPorTipo) override;
    void IniciarRedesenho() override;
    // The PDV link's part of the start-up: request 100 and the recent orders.
    bool SolicitarDadosMestres() override { return !m_ganchosPDV || m_ganchosPDV->SolicitarDadosMestres(); }
    void RestaurarPedidoAberto() override
    {
        if (m_ganchosPDV)
            m_ganchosPDV->RestaurarPedidoAberto();
    }
    bool PedidoTravado() const { return m_ganchosPDV && m_ganchosPDV->PedidoTravado(); }
    void CarregarPedidosRecentes(const QString &arquivo) override
    {
        if (m_ganchosPDV)
            m_ganchosPDV->CarregarPedidosRecentes(arquivo);
    }

    // Message dialogs (Part of every screen): 6 yes, 7 no; the notice returns 1.
    int ExibirMensagemAviso(const QString &Mensagem) override;
    int ExibirMensagemConfirmacao(const QString &Mensagem) override;
    TDialogos *dialogos() const override { return m_dialogos; }

    // The redraw of everything that depends on the sale. Errors are only logged.
    void AtualizarTela() override;

    // ITelaPrincipal
    TTerminal &Terminal() override { return terminal; }
    QWidget *Janela() override { return this; }
    void MostrarFinalizacao() override;
    void MostrarEsperaFinalizacao() override;
    void MostrarListaPedidos() override;
    void VoltarAoCardapio() override;
    void DefinirStatusSefaz(const QString &texto) override;
    QWidget *PaginaFinalizacao() override { return tabFinalizacao; }
    QScrollArea *ListaUltimosPedidos() override { return sbUltimosPedidos; }
    void DefinirFaixaPDV(const QString &texto) override;
    void MostrarConfirmacaoRapida(const QString &texto) override;
    static constexpr int kDuracaoConfirmacaoMs = 2000;
    static QString TextoRelogio(const QDateTime &instante);
    // What a row of the order shows beside the name, "G  R$ 12,00"; an extra's price, "+ R$ 2,00".
    static QString TextoDetalheLinha(const TPedido &linha);
    static QString TextoPrecoExtra(const TExtra &extra);
    static void DividirValor(double valor, QString &reais, QString &centavos);

    // Drink composition.
    void AdicionarBatido(QObject *Sender);
    TRetornoBatido ExibirMensagemCfgBatido(const TBatido &BatidoLoad);
    void CarregarBatido(QObject *Sender);
    void CarregarBatidoProc(int Index);
    void btnFinalizarPedidoClick();
    void PedidoFrutasAddBtnClick();
    void CarregarListaFrutas();
    void FrutaClick(QObject *Sender);
    void AdicionarFruta(const QString &codigo);
    void DeletarFruta(QObject *Sender);
    void btnexcluirtoppingClick();
    void btnAdicionarExtraClick();
    void CarregarListaExtras();
    void AdicionarExtrabtn(QObject *Sender);
    void AdicionarExtra(const QString &codigo, bool showbtn, const PedidoRef &TEPedido);
    void BtnExtrasDeletarClick(QObject *Sender);
    void btnFrutasVoltarClick();

    // Quantity buttons of the order rows.
    void btnPedidoAumentaqtd(QObject *Sender);
    void btnPedidoDiminuiqtd(QObject *Sender);
    void btnPedidoRemoveTudo(QObject *Sender);

    // Screen handlers.
    void tmrAtualizaTelaTimer();
    void tmrHoraTimer();
    void btnMenuClick();
    void btnMenuVoltarClick();
    void btnNotaVoltarClick();
    void pOcultarMenuLateralClick();
    void RecolherMenuLateral();
    void ExpandirMenuLateral();
    void btnminimizarClick();
    void btnSairClick();
    void btnImprimirPedidoClick();
    bool MenuLateralRecolhido() const { return m_recolhido; }
    // The menu's column set as designed (900, or 1130 with the coffee column); narrower where
    // the room is.
    int LarguraCardapioProjetada() const;

    // The screen the window fills; tests and screenshots fix it.
    QSize TamanhoTela() const;
    void DefinirTamanhoTela(const QSize &tamanho)
    {
        m_tamanhoTela = tamanho;
        // Dialogs read it to fit the same screen.
        setProperty("tamanhoTela", tamanho);
    }

    // Tests, figures and screenshots stop both timers, so that only they redraw.
    void PararTemporizadores();

    TTerminal &terminal;

signals:
    // Requests to the PDV made by this screen: 1, 2 and 3 when it first shows, 14 on
    // minimise, 5 to print the open line.
    void comandoSolicitado(int tipo); // a TTipoComando
    void finalizarNotaSolicitada();
    void formaPagamentoEscolhida(QObject *Sender);
    void pagamentoRemovido(QObject *Sender);
    // The redraw found the order empty; the PDV link closes its wait after a sale.
    void pedidoVazio();
    // A redraw ended: the sale may have changed.
    void telaRedesenhada();
    // The window has shown and sent its start-up requests.
    void partidaConcluida();
    // "Consultar PDV agora" of the banner of a sale out at the PDV.
    void consultarPDVSolicitado();

protected:
    void showEvent(QShowEvent *evento) override;
    bool eventFilter(QObject *alvo, QEvent *evento) override;

private:
    void MontarTela();
    QWidget *MontarTopo();
    QWidget *MontarFaixaPDV();
    QWidget *MontarCardapio();
    QWidget *MontarMenuFuncoes();
    QWidget *MontarFinalizacao();
    QWidget *MontarDireito();
    QWidget *MontarPaginaLinha();
    QWidget *MontarPaginaEscolha(QWidget *pagina, const QString &titulo, QScrollArea *&lista, const QString &nomeLista);
    QScrollArea *CriarLista(const QString &nome, QWidget *pai);

    void DesenharCliente();
    void DesenharLateral();
    void DesenharPagamentos();
    void DesenharLinha();
    void DesenharFrutas();
    void DesenharExtras();
    void DesenharPedidos();
    void MostrarValor(double valor);
    // The price display's five labels at their sizes, or all smaller in proportion while the
    // amount would not fit beside the logo and the order number.
    void AjustarValor();
    void AnimarLarguraLateral(int largura, const QString &legenda);
    void AnimarMedida(QWidget *alvo, Qt::Orientation sentido, int valor);
    QString NomeClasse(int classe) const;
    bool TelaEstreita() const { return TamanhoTela().width() <= 1280; }
    static int IndiceDoNome(QObject *Sender, const QString &prefixo);

    struct TLinhaPedidoTela
    {
        TPainelClicavel *painel;
        QPushButton *remover, *mais, *menos;
        QLabel *nome, *quantidade, *detalhe;
    };
    TLinhaPedidoTela &LinhaDaLista(int posicao);

    TDialogos *m_dialogos;
    QList<TLinhaPedidoTela> m_linhas;
    QSize m_tamanhoTela;
    IGanchosPDV *m_ganchosPDV = nullptr; // a child of the screen
    bool m_recolhido = false;
    QPointer<QVariantAnimation> m_animacaoLateral; // the side panel's width being eased
    bool m_mostrado = false;

    QTimer *tmrAtualizaTela;
    QTimer *tmrHora;
    QWidget *pPrincipal;
    QStackedWidget *TabControl;
    QWidget *tabPrincipal, *tabMenu, *tabFinalizacao;
    QWidget *pDireito;
    QStackedWidget *TabPedido;
    QWidget *TabPedidoWait, *tabPedidoLista, *tabPedidoPrincipal, *TabPedidoFrutas, *TabPedidoExtras, *TabPedidoWait2;
    // Controls the redraw writes to.
    QLabel *mirtana_logo, *lblRS, *lblValorTitulo, *lblvalor, *lblvirgula, *lblvalordecimal, *lblnumeropedido;
    QScrollArea *sbValor;
    QPushButton *btnminimizar;
    QWidget *pCCenterFix, *pCInfo;
    TCentroFixo *pCCentro;
    QLabel *lbl_hora, *lblStatusSefaz;
    QPushButton *btnMenu;
    QWidget *pOcultarMenuLateral;
    QLabel *locultarmenulateral;
    QScrollArea *sbListaPedidos, *sbFrutas, *sbExtras, *sbExtrasM, *sbFormas, *sbFormasPgto, *sbUltimosPedidos;
    QLabel *lblPedidoNome, *lblPedidoTamanho;
    QLabel *ifruta[9]; // 1 to 8
    QPushButton *excluirFruta[9];
    QLabel *ifruta_topping, *lbltopping;
    QPushButton *btnexcluirtopping;
    QPushButton *PedidoFrutasAddBtn;
    QLabel *lblPedidoFrutasAddBtn;
    QLabel *lbl_consumidor, *lbl_totalpag, *lblforma_pgto, *lbl_valorpag;
    QWidget *pFaixaPDV;
    QLabel *lblFaixaPDV;
    QLabel *lblConfirmacao;
    QTimer *tmrConfirmacao;
    QLabel *lblQtdItensRecolhido;
    QPushButton *btnforma_molde;
};

} // namespace mirtana
