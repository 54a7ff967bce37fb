#include "terminal/tela/pdvlink/pedidos_recentes.h"

#include "platform/erro.h"
#include "common/regional.h"
#include "terminal/tela/dialogos/quadro.h"
#include "terminal/tela/principal/componentes.h"
#include "terminal/tela/principal/frmmirtana.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace mirtana {

namespace {

QLabel *RotuloHistorico(const QString &texto, int tamanho, Qt::Alignment alinhamento, QWidget *pai)
{
    auto *r = new QLabel(texto, pai);
    r->setFont(FonteMirtana(tamanho));
    r->setAlignment(alinhamento | Qt::AlignVCenter);
    r->setWordWrap(true);
    return r;
}

int NumeroDoNome(const QObject *o, const QString &prefixo)
{
    return o->objectName().mid(prefixo.size()).toInt();
}

} // namespace

TPedidosRecentes::TPedidosRecentes(ITelaPrincipal &tela, QWidget *janela, TTerminal &terminal, TLigacaoPDV &ligacao,
                                   TRecuperacao &recuperacao, QObject *pai)
    : QObject(pai)
    , m_tela(tela)
    , m_janela(janela)
    , m_terminal(terminal)
    , m_ligacao(ligacao)
    , m_recuperacao(recuperacao)
{
    QScrollBar *barra = m_tela.ListaUltimosPedidos()->verticalScrollBar();
    connect(barra, &QScrollBar::rangeChanged, this, [this, barra](int, int maximo) {
        if (m_distanciaDoFim < 0)
            return;
        barra->setValue(maximo - m_distanciaDoFim);
        m_distanciaDoFim = -1;
    });
    connect(barra, &QScrollBar::valueChanged, this, [this, barra](int valor) {
        if (valor <= barra->minimum() + 10 && m_leitor && !m_leitor->Fim() && m_distanciaDoFim < 0 && !m_construindo)
            QTimer::singleShot(0, this, &TPedidosRecentes::ConstruirAnteriores);
    });
}

void TPedidosRecentes::CarregarPedidosRecentes(const QString &arquivo)
{
    m_leitor = std::make_unique<TLeitorHistorico>(arquivo);
    m_naoLidas = -1;
    // The newest sales are read now (the order number and the drinks count come from them);
    // their panels are made once the screen has shown its first frame.
    m_adiarPaineis = true;
    ConstruirAnteriores();
    m_adiarPaineis = false;
    if (m_paineisPendentes > 0)
        AdiarPaineisAteOQuadro();
    m_distanciaDoFim = 0; // the newest sale in view
    TVenda &venda = m_terminal.venda;
    venda.NumeroPedido = m_historico.isEmpty() ? 1 : m_historico.last().numero + 1;
    for (const TVendaHistorico &v : std::as_const(m_historico))
        venda.QtdBatidos += int(v.pedidos.size());
    if (!m_leitor || m_leitor->Fim()) {
        m_naoLidas = 0;
        NomearPaineis();
        return;
    }
    m_contagem = std::make_unique<TContagemHistorico>(arquivo, m_leitor->RestanteDoFim());
    m_lidasNaContagem = 0;
    // A short rest is counted at once; a long one in slices once the screen shows (after its
    // first frame, when that is still to come).
    if (m_leitor->RestanteDoFim() <= kContagemImediata)
        ContarRestante();
    else if (m_paineisPendentes > 0)
        m_contarAposQuadro = true;
    else
        QTimer::singleShot(0, this, &TPedidosRecentes::ContarRestante);
}

void TPedidosRecentes::AposPrimeiroQuadro()
{
    ConstruirPaineisPendentes();
    if (std::exchange(m_contarAposQuadro, false))
        QTimer::singleShot(0, this, &TPedidosRecentes::ContarRestante);
}

void TPedidosRecentes::ContarRestante()
{
    if (!m_contagem)
        return;
    bool fim = true;
    try {
        fim = m_contagem->Avancar(kFatiaContagem);
    } catch (const comum::Erro &e) {
        m_terminal.log(QStringLiteral("Pedidos recentes não contados: ") + e.mensagem());
        m_contagem.reset();
        return;
    }
    if (!fim) {
        QTimer::singleShot(0, this, &TPedidosRecentes::ContarRestante);
        return;
    }
    m_naoLidas = qMax(0, m_contagem->vendas - m_lidasNaContagem);
    // Unless the PDV has told its own count meanwhile.
    if (m_terminal.config.modoTeste || !m_ligacao.QtdBatidosDoPdv()) {
        m_terminal.venda.QtdBatidos += m_contagem->batidos;
        m_tela.AtualizarTela();
    }
    m_contagem.reset();
    NomearPaineis();
}

void TPedidosRecentes::AdicionaNaListagemdeUltimosBatidos(const TVendaHistorico &venda, bool gravar)
{
    ConstruirPaineisPendentes();
    // A sale the file did not take is not shown yet: it is written again and shown then.
    if (gravar) {
        const std::optional<qsizetype> linhas = m_recuperacao.GravarNoHistorico(venda);
        if (!linhas)
            return; // in the list since the start-up that read it
        if (m_leitor)
            m_leitor->LinhasInseridasNoTopo(*linhas);
    }
    m_historico.append(venda);
    if (auto *pilha = qobject_cast<QBoxLayout *>(m_tela.ListaUltimosPedidos()->widget()->layout()))
        pilha->insertWidget(qMax(0, pilha->count() - 1), CriarPainel(int(m_historico.size()) - 1));
    m_distanciaDoFim = 0; // scrolled to the end: the newest sale in view
    LimitarPaineis();
}

void TPedidosRecentes::LimitarPaineis()
{
    // A day of sales keeps memory flat: the oldest panels go once the count of the file is
    // known (their history indices then stay right) and are read again when scrolled to.
    const int excesso = int(m_historico.size()) - kPaineisGuardados;
    auto *pilha = qobject_cast<QBoxLayout *>(m_tela.ListaUltimosPedidos()->widget()->layout());
    if (excesso <= 0 || !pilha || m_naoLidas < 0 || m_paineisPendentes > 0 || m_construindo)
        return;
    for (int i = 0; i < excesso; ++i) {
        QLayoutItem *item = pilha->takeAt(0);
        if (QWidget *painel = item->widget())
            painel->deleteLater();
        delete item;
    }
    m_historico.erase(m_historico.begin(), m_historico.begin() + excesso);
    m_naoLidas += excesso;
    // The reader goes on right below the sales kept, all of which are in the file.
    m_leitor = std::make_unique<TLeitorHistorico>(m_terminal.pastas.ArquivoDados(QStringLiteral("PEDs.txt")));
    try {
        m_leitor->LerAnteriores(int(m_historico.size()));
    } catch (const comum::Erro &e) {
        m_terminal.log(QStringLiteral("Pedidos recentes não lidos: ") + e.mensagem());
        m_leitor.reset();
    }
    m_errosRelatados = m_leitor ? m_leitor->erros.size() : 0;
}

void TPedidosRecentes::ConstruirAnteriores()
{
    ConstruirPaineisPendentes();
    auto *pilha = qobject_cast<QBoxLayout *>(m_tela.ListaUltimosPedidos()->widget()->layout());
    if (!pilha || !m_leitor || m_leitor->Fim() || m_construindo)
        return;
    m_construindo = true;
    QList<TVendaHistorico> anteriores; // newest first
    try {
        anteriores = m_leitor->LerAnteriores(kPaineisPorVez);
    } catch (const comum::Erro &e) {
        m_terminal.log(QStringLiteral("Pedidos recentes não lidos: ") + e.mensagem());
        m_leitor.reset();
    }
    if (m_leitor) {
        for (qsizetype i = m_errosRelatados; i < m_leitor->erros.size(); ++i)
            m_terminal.log(QStringLiteral("Pedidos recentes: registro danificado passado por cima: ") + m_leitor->erros.at(i));
        m_errosRelatados = m_leitor->erros.size();
    }
    if (m_naoLidas >= 0)
        m_naoLidas = qMax(0, m_naoLidas - int(anteriores.size()));
    if (m_contagem)
        m_lidasNaContagem += int(anteriores.size());
    for (TVendaHistorico &v : anteriores)
        m_historico.prepend(std::move(v));
    m_paineisPendentes = int(anteriores.size());
    const bool contado = m_leitor && m_leitor->Fim() && m_naoLidas < 0;
    if (contado) {
        // The whole file was read before its count ended: nothing is left to count.
        m_contagem.reset();
        m_naoLidas = 0;
    }
    m_construindo = false;
    if (!m_adiarPaineis)
        ConstruirPaineisPendentes();
    if (contado)
        NomearPaineis();
}

// The attendant sees the order screen first and the recent orders fill in right after: a
// screen about to be shown makes them once its window has been exposed (its first frame is
// painted while that is handled); one that is not shown, or already is, makes them now.
void TPedidosRecentes::AdiarPaineisAteOQuadro()
{
    if (!m_janela->isVisible())
        m_janela->installEventFilter(this);
    QTimer::singleShot(0, this, &TPedidosRecentes::ConstruirPaineisAposQuadro);
}

void TPedidosRecentes::ConstruirPaineisAposQuadro()
{
    if (m_janelaObservada && m_janela->isVisible()) {
        // Shown, its first frame still to come: a window that is never exposed (minimised
        // at start) gets its panels all the same after a while.
        QTimer::singleShot(kEsperaPrimeiroQuadroMs, this, &TPedidosRecentes::AposPrimeiroQuadro);
        return;
    }
    DeixarDeObservarAJanela();
    AposPrimeiroQuadro();
}

void TPedidosRecentes::DeixarDeObservarAJanela()
{
    m_janela->removeEventFilter(this);
    if (m_janelaObservada)
        m_janelaObservada->removeEventFilter(this);
    m_janelaObservada = nullptr;
}

bool TPedidosRecentes::eventFilter(QObject *objeto, QEvent *evento)
{
    if (objeto == m_janela && evento->type() == QEvent::Show && m_janela->windowHandle()) {
        m_janela->removeEventFilter(this);
        m_janelaObservada = m_janela->windowHandle();
        m_janelaObservada->installEventFilter(this);
    } else if (objeto == m_janelaObservada && evento->type() == QEvent::Expose) {
        DeixarDeObservarAJanela();
        QTimer::singleShot(0, this, &TPedidosRecentes::AposPrimeiroQuadro);
    }
    return QObject::eventFilter(objeto, evento);
}

void TPedidosRecentes::ConstruirPaineisPendentes()
{
    auto *pilha = qobject_cast<QBoxLayout *>(m_tela.ListaUltimosPedidos()->widget()->layout());
    if (!pilha || m_paineisPendentes <= 0)
        return;
    const int pendentes = std::exchange(m_paineisPendentes, 0);
    QScrollBar *barra = m_tela.ListaUltimosPedidos()->verticalScrollBar();
    const int distancia = barra->maximum() - barra->value();
    // The sales read last are the first of the history, named with the indices known now.
    for (int p = pendentes - 1; p >= 0; --p)
        pilha->insertWidget(0, CriarPainel(p));
    // Lay the new panels out and have the scroll area size its content anew (it does when
    // told it resizes its content), so the range follows at once and what was in view stays
    // in view below the new panels.
    pilha->activate();
    m_tela.ListaUltimosPedidos()->setWidgetResizable(true);
    barra->setValue(barra->maximum() - distancia);
}

QString TPedidosRecentes::NomeDoPainel(int posicao) const
{
    // A sale's history index counts from the oldest sale of the file, known once it is counted.
    return m_naoLidas < 0 ? QStringLiteral("panelhist_") : QStringLiteral("panelhist_%1").arg(m_naoLidas + posicao);
}

void TPedidosRecentes::NomearPaineis()
{
    if (m_paineisPendentes > 0)
        return; // they are named when made
    QLayout *pilha = m_tela.ListaUltimosPedidos()->widget()->layout();
    for (int p = 0; p < m_historico.size() && p < pilha->count(); ++p) {
        if (QWidget *painel = pilha->itemAt(p)->widget())
            painel->setObjectName(NomeDoPainel(p));
    }
}

QWidget *TPedidosRecentes::CriarPainel(int i)
{
    const TVendaHistorico &venda = m_historico.at(i);
    QWidget *lista = m_tela.ListaUltimosPedidos()->widget();
    auto *painel = new QFrame(lista);
    painel->setObjectName(NomeDoPainel(i));
    DefinirEstilo(painel, "pCMenu1Style1");
    auto *layout = new QVBoxLayout(painel);
    layout->setContentsMargins(10, 5, 10, 5);

    auto *topo = new QHBoxLayout;
    auto *reimprimir = new QPushButton(painel);
    reimprimir->setObjectName(QStringLiteral("btnreimpcupomfi_%1").arg(venda.numero));
    if (m_iconeReimprimir.isNull()) {
        // Once per run: the style draws its icons anew at every call.
        m_iconeReimprimir = painel->style()->standardIcon(QStyle::SP_BrowserReload);
        m_iconeVer = painel->style()->standardIcon(QStyle::SP_FileDialogContentsView);
    }
    reimprimir->setIcon(m_iconeReimprimir);
    reimprimir->setFixedSize(48, 48);
    reimprimir->setIconSize(QSize(28, 28));
    reimprimir->setFocusPolicy(Qt::NoFocus);
    DefinirEstilo(reimprimir, "MirtanaImageButton1");
    connect(reimprimir, &QPushButton::clicked, this, [this, reimprimir] { reimprimircupomclick(reimprimir); });
    topo->addWidget(reimprimir);
    QLabel *titulo = RotuloHistorico(QStringLiteral("Pedido Nº %1").arg(venda.numero), 30, Qt::AlignHCenter, painel);
    titulo->setObjectName(QStringLiteral("lblPedidoHist"));
    topo->addWidget(titulo, 1);
    layout->addLayout(topo);

    for (int j = 0; j < venda.pedidos.size(); ++j) {
        const TPedido &p = *venda.pedidos.at(j);
        auto *linha = new QHBoxLayout;
        linha->addWidget(RotuloHistorico(p.FBatido.nome + QLatin1Char('(') + p.Ftamanho + QLatin1Char(')')
                                             + QStringLiteral("   R$") + comum::FormatarMoeda(p.Ftotal),
                                         20, Qt::AlignLeft, painel),
                         1);
        auto *ver = new QPushButton(painel);
        ver->setObjectName(QStringLiteral("btnverhistorico_%1").arg(j));
        ver->setIcon(m_iconeVer);
        ver->setFixedSize(48, 48);
        ver->setIconSize(QSize(28, 28));
        ver->setFocusPolicy(Qt::NoFocus);
        DefinirEstilo(ver, "MirtanaImageButton1");
        connect(ver, &QPushButton::clicked, this, [this, ver] { verhistoricoClick(ver); });
        linha->addWidget(ver);
        layout->addLayout(linha);
    }

    QString totais = QStringLiteral("Total: R$") + comum::FormatarMoeda(venda.totalVenda);
    if (venda.totalPago > venda.totalVenda)
        totais += QStringLiteral("  Troco: R$") + comum::FormatarMoeda(venda.totalPago - venda.totalVenda);
    layout->addWidget(RotuloHistorico(totais, 20, Qt::AlignHCenter, painel));
    if (venda.desconto > 0)
        layout->addWidget(RotuloHistorico(QStringLiteral("Desconto: R$ -") + comum::FormatarMoeda(venda.desconto), 20, Qt::AlignHCenter, painel));
    else if (venda.acrescimo > 0)
        layout->addWidget(RotuloHistorico(QStringLiteral("Acrescimo: R$ -") + comum::FormatarMoeda(venda.acrescimo), 20, Qt::AlignHCenter, painel));
    painel->show(); // with its content, also when the list is already on screen
    return painel;
}

void TPedidosRecentes::verhistoricoClick(QObject *Sender)
{
    QObject *painel = Sender->parent();
    while (painel && !painel->objectName().startsWith(QStringLiteral("panelhist_")))
        painel = painel->parent();
    if (!painel)
        return;
    // The panel's place in the list is the sale's place among those read (its name carries
    // the history index, which counts the file's unread sales too).
    const int i = m_tela.ListaUltimosPedidos()->widget()->layout()->indexOf(qobject_cast<QWidget *>(painel));
    const int j = NumeroDoNome(Sender, QStringLiteral("btnverhistorico_"));
    if (i < 0 || i >= m_historico.size() || j < 0 || j >= m_historico.at(i).pedidos.size())
        return;
    m_tela.ExibirMensagemAviso(TextoDetalhePedido(*m_historico.at(i).pedidos.at(j), m_terminal.catalogo.ListaFrutas));
}

void TPedidosRecentes::reimprimircupomclick(QObject *Sender)
{
    // The PDV finds the coupon by the order number it gave the sale.
    m_ligacao.EnviarComando(tcReimprimirCupom, QString::number(NumeroDoNome(Sender, QStringLiteral("btnreimpcupomfi_"))));
}

} // namespace mirtana
