#pragma once

#include "terminal/pdvlink/historico.h"
#include "terminal/pdvlink/ligacao.h"
#include "terminal/pdvlink/recuperacao.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <memory>

class QWidget;

namespace mirtana {

class ITelaPrincipal;

// The recent orders on the waiting page ("Ultimos Pedidos"): one panel per sale, newest at
// the bottom, with the coupon's reprint and each drink's details. The newest sales are read
// and drawn at start-up; older ones are read from the file and drawn when the list is
// scrolled up to them, and the rest of the file is only counted (for the history indices and
// the drinks count) once the screen shows, so a long history costs nothing at start-up.
class TPedidosRecentes : public QObject
{
public:
    // `janela` is the screen's widget, whose first frame the panels wait for.
    TPedidosRecentes(ITelaPrincipal &tela, QWidget *janela, TTerminal &terminal, TLigacaoPDV &ligacao,
                     TRecuperacao &recuperacao, QObject *pai = nullptr);

    // The recent-orders file at start-up: the newest sales read, the order number and the
    // drinks count taken from them.
    void CarregarPedidosRecentes(const QString &arquivo);
    // A sale into the list; with `gravar`, written to "Peds.txt" first (once per request id).
    // A sale the file did not take is not shown: raises comum::Erro.
    void AdicionaNaListagemdeUltimosBatidos(const TVendaHistorico &venda, bool gravar);

    // The sales read from the file so far (the newest first, older ones as the list is
    // scrolled) and those of this run, oldest first.
    const QList<TVendaHistorico> &ListaHistorico() const { return m_historico; }
    // Every sale of the file and of this run; -1 until the file has been counted.
    int TotalHistorico() const { return m_naoLidas < 0 ? -1 : m_naoLidas + int(m_historico.size()); }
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

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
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
    TLigacaoPDV &m_ligacao;
    TRecuperacao &m_recuperacao;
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
    QIcon m_iconeReimprimir, m_iconeVer;
};

} // namespace mirtana
