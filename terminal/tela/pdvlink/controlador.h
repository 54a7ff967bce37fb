#pragma once

#include "terminal/pdvlink/diario.h"
#include "terminal/pdvlink/historico.h"
#include "terminal/pdvlink/ligacao.h"
#include "terminal/pdvlink/pagamento.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <functional>

class QLineEdit;
class QWidget;

namespace mirtana {

class ITelaPrincipal;
class TfrmMirtana;
class TfrmMirtanaMessageEspera;
class TOperacoesTela;

// The order screen's side of the PDV link: the wait dialog, the finalisation tab (keypad,
// payment forms, "Finalizar Nota"), the recent orders on the waiting page, and the requests
// of start-up.
class TControladorPDV : public QObject, public ITelaPDV, public ITelaFinalizacao, public IGanchosInicializacao
{
    Q_OBJECT
public:
    // Joins the screen's requests and pages; afterwards it reaches the screen only through
    // ITelaPrincipal.
    explicit TControladorPDV(TfrmMirtana &form, int intervaloMs = 500);
    ~TControladorPDV() override;

    TLigacaoPDV &ligacao() { return *m_ligacao; }
    // The sales read from the file so far (the newest first, older ones as the list is
    // scrolled) and those of this run, oldest first.
    const QList<TVendaHistorico> &ListaHistorico() const { return m_historico; }
    // Every sale of the file and of this run; -1 until the file has been counted.
    int TotalHistorico() const { return m_naoLidas < 0 ? -1 : m_naoLidas + int(m_historico.size()); }
    // How the program ends ("A aplicação será encerrada."); tests replace it.
    std::function<void()> encerrar;

    // Start-up: request 100 before the catalogue, the recent orders after the passwords, the
    // open order of a killed run once the catalogue is loaded.
    bool SolicitarDadosMestres() override;
    void CarregarPedidosRecentes(const QString &arquivo) override;
    void RestaurarPedidoAberto() override;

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

    // The finalisation tab.
    void btnFinalizarNotaAuxClick();
    void AdicionarNumeroCalcFin(QObject *Sender);
    void MudaformaPagto(QObject *Sender);
    void btnadcformapgtoClick();
    void DeletaformaPagto(QObject *Sender);
    void btnFinalizarNotaClick();
    QLineEdit *edtValor = nullptr;
    // Empties the typed payment amount (after a discount or surcharge).
    void LimparValorDigitado();
    TOperacoesTela *operacoes() const { return m_operacoes; }

    // The recent orders. The newest sales are read and drawn at start-up; older ones are read
    // from the file and drawn when the list is scrolled up to them, and the rest of the file
    // is only counted (for the history indices and the drinks count) once the screen shows,
    // so a long history costs nothing at start-up.
    void AdicionaNaListagemdeUltimosBatidos(const TVendaHistorico &venda, bool gravar);
    int PaineisConstruidos() const { return int(m_historico.size()) - m_paineisPendentes; }
    // Longest wait for the screen's first frame before the panels are made all the same.
    static constexpr int kEsperaPrimeiroQuadroMs = 1000;
    static constexpr int kPaineisPorVez = 15;
    // The most sales the list keeps drawn; older ones are read again when scrolled to.
    static constexpr int kPaineisGuardados = 45;
    // The unread rest of the file is counted at once up to this size, else in slices.
    static constexpr qint64 kContagemImediata = 1 << 20;
    static constexpr qint64 kFatiaContagem = 4 << 20;
    void verhistoricoClick(QObject *Sender);
    void reimprimircupomclick(QObject *Sender);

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

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    void MontarFinalizacao();
    // Settles the sale out by asking the PDV and tells the attendant the outcome.
    void LiquidarVendaPendente();
    // The confirmed sale into "Peds.txt", once per request id; false when it already was.
    bool GravarNoHistorico(const TVendaHistorico &venda);
    // The journal's sale reached "Peds.txt" before the terminal was killed.
    bool VendaJaGravada(const TVendaEnviada &enviada);
    // Panels beyond what the list keeps are dropped, oldest first.
    void LimitarPaineis();
    QWidget *CriarPainel(int indice);
    void ConstruirAnteriores();
    void ConstruirPaineisPendentes();
    void AdiarPaineisAteOQuadro();
    void ConstruirPaineisAposQuadro();
    void AposPrimeiroQuadro();
    void DeixarDeObservarAJanela();
    void ContarRestante();
    void NomearPaineis();
    QString NomeDoPainel(int posicao) const;

    ITelaPrincipal &m_tela;
    // The screen's widget, kept apart for the event filter: events still come while the
    // screen is being destroyed, when it can no longer be asked through its interface.
    QWidget *const m_janela;
    TTerminal &m_terminal;
    std::unique_ptr<TLigacaoPDV> m_ligacao;
    QPointer<TfrmMirtanaMessageEspera> m_espera;
    QString m_valorDigitado; // T: what the finalisation keypad has typed
    QList<TVendaHistorico> m_historico;
    std::unique_ptr<TLeitorHistorico> m_leitor;     // the part of the file not read yet
    std::unique_ptr<TContagemHistorico> m_contagem; // while that part is being counted
    int m_naoLidas = 0;          // sales of the file not read yet; -1 until counted
    int m_lidasNaContagem = 0;   // sales read by scrolling while the count runs
    qsizetype m_errosRelatados = 0;
    // While panels are added: the distance from the list's end to keep in view once the
    // scroll range has followed them (0 = show the newest); -1 when nothing is pending.
    int m_distanciaDoFim = -1;
    bool m_construindo = false;
    // The panels of the sales read last that are still to be made (the first ones of the
    // history), and whether reading leaves them for later.
    int m_paineisPendentes = 0;
    bool m_adiarPaineis = false;
    bool m_contarAposQuadro = false; // the rest of the file is counted after the first frame
    QPointer<QObject> m_janelaObservada; // the window whose first frame the panels wait for
    TOperacoesTela *m_operacoes = nullptr;
    TDiarioPedido m_diario;
    TVendasRegistradas m_registradas;
    // The journal is written only once the one a killed run left has been read back.
    bool m_diarioLido = false;
    QString m_erroDiario; // the last journal failure logged, not logged again
    QStringList m_avisosPartida; // shown once the window has sent its start-up requests
    QIcon m_iconeReimprimir, m_iconeVer;
    QTimer *m_tmrFaixa = nullptr;
};

} // namespace mirtana
