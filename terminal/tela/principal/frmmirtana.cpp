/*
 * Builds the main window of the sales terminal in code and passes the operator's taps on to slots
 * or to listeners of its signals. The constructor lays out the screen: a price bar, a notice strip
 * that can be hidden and a stack of three pages on the left, and a fixed-width order panel on the
 * right. FormCreate then applies the style and starts the terminal and the clock. The first
 * showEvent runs FormShow, which sends the opening commands and reports the end of startup. Its
 * scrolling lists share one shape from CriarLista, where rows go in above a closing stretch.
 */
#include "terminal/tela/principal/frmmirtana.h"

#include "terminal/core/catalogos.h"
#include "terminal/core/tipo_comando.h"
#include "terminal/tela/principal/cardapio.h"
#include "terminal/tela/principal/componentes.h"
#include "terminal/tela/principal/estilo.h"
#include "terminal/tela/dialogos/botao.h"
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/tela/dialogos/quadro.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace mirtana {

namespace {

QLabel *Rotulo(const QString &nome, const QString &texto, int tamanho, QWidget *pai, bool negrito = false)
{
    auto *rotulo = new QLabel(texto, pai);
    // An empty name leaves the label without an object name, so it cannot be looked up by
    // findChild or styled by "#name". Fixed captions use this; labels whose text changes are given
    // a name.
    if (!nome.isEmpty())
        rotulo->setObjectName(nome);
    rotulo->setFont(FonteMirtana(tamanho, negrito));
    return rotulo;
}

// Marks the label with the dynamic property "titulo", which a style sheet can select on, so
// headings are recognised without needing names of their own.
QLabel *Titulo(const QString &texto, QWidget *pai)
{
    QLabel *rotulo = Rotulo(QString(), texto, 28, pai, true);
    rotulo->setProperty("titulo", true);
    rotulo->setAlignment(Qt::AlignCenter);
    return rotulo;
}

// Draws the logo at run time, so no image file has to be present. Only the text colour varies:
// white by default for the top bar, orange on the waiting page.
QPixmap Logo(const QColor &corTexto = Qt::white)
{
    QPixmap logo(200, 90);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xff, 0xd1, 0x66));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(4, 14, 62, 62));
    p.setBrush(QColor(0x3f, 0x9a, 0x2f));
    p.drawEllipse(QRectF(40, 8, 22, 12));
    p.setPen(QPen(QColor(0xe8, 0x59, 0x0c), 4));
    p.drawLine(QPointF(35, 30), QPointF(35, 62));
    p.drawLine(QPointF(20, 45), QPointF(50, 45));
    p.setPen(corTexto);
    p.setFont(FonteMirtana(28, true));
    // The text box starts at x = 70, just past the circle that ends at 4 + 62 = 66, and its 130
    // pixels reach exactly the right edge of the 200-pixel pixmap. A longer word or a bigger font
    // would be cut there.
    p.drawText(QRectF(70, 10, 130, 70), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("mirtana"));
    return logo;
}

} // namespace

// The order of the steps matters: fonts before widgets, widgets before the dialogs that sit on
// them, and the PDV hooks at the very end. The terminal is held by the window but not started
// here; that waits for FormCreate.
TfrmMirtana::TfrmMirtana(TTerminal &terminalAtual, const TFabricaGanchosPDV &ganchosPDV, QWidget *pai)
    : QWidget(pai)
    , terminal(terminalAtual)
{
    setObjectName(QStringLiteral("TfrmMirtana"));
    setWindowTitle(QStringLiteral("Principal - Mirtana Module"));
    setAttribute(Qt::WA_StyledBackground);
    // Runs before MontarTela, because the labels and buttons built there are given their fonts as
    // they are created.
    PrepararFontes();
    MontarTela();
    // Needs pPrincipal, which stays unset until MontarTela has run.
    m_dialogos = new TDialogos(pPrincipal, this);

    // Above the blur, never in the way of a tap.
    lblConfirmacao = new QLabel(this);
    lblConfirmacao->setObjectName(QStringLiteral("lblConfirmacao"));
    lblConfirmacao->setFont(FonteMirtana(26, true));
    lblConfirmacao->setAlignment(Qt::AlignCenter);
    lblConfirmacao->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblConfirmacao->setStyleSheet(QStringLiteral("QLabel { background: #1f6f3f; color: white; border: 3px solid white;"
                                                 " border-radius: 16px; padding: 12px 28px; }"));
    lblConfirmacao->hide();
    tmrConfirmacao = new QTimer(this);
    tmrConfirmacao->setSingleShot(true);
    tmrConfirmacao->setInterval(kDuracaoConfirmacaoMs);
    connect(tmrConfirmacao, &QTimer::timeout, lblConfirmacao, &QWidget::hide);

    // Created but left stopped: IniciarRedesenho starts this one, and FormCreate starts tmrHora.
    // Neither slot can therefore run on a window whose terminal has not been set up by its caller.
    tmrAtualizaTela = new QTimer(this);
    tmrAtualizaTela->setObjectName(QStringLiteral("tmrAtualizaTela"));
    tmrAtualizaTela->setInterval(1000);
    connect(tmrAtualizaTela, &QTimer::timeout, this, &TfrmMirtana::tmrAtualizaTelaTimer);
    tmrHora = new QTimer(this);
    tmrHora->setObjectName(QStringLiteral("tmrHora"));
    tmrHora->setInterval(1000);
    connect(tmrHora, &QTimer::timeout, this, &TfrmMirtana::tmrHoraTimer);
    resize(1366, 788);
    // The factory receives this window, so it is called last, when the pages, dialogs and timers
    // it may reach exist. An empty factory is skipped and the window works without hooks.
    if (ganchosPDV)
        m_ganchosPDV = ganchosPDV(*this);
}

// Nothing is deleted by hand: the timers and the widgets built in MontarTela have this window or
// one of its descendants as parent, and Qt deletes them with it.
TfrmMirtana::~TfrmMirtana() = default;

// Second stage of the start, not called by the constructor. It has to run before the window is
// first shown, because FormShow already sends commands and hands the program's arguments to the
// terminal.
void TfrmMirtana::FormCreate()
{
    QString motivo;
    // A style that could not be applied does not stop the start. The reason is logged when one is
    // given; a failure with an empty reason passes silently.
    if (!AplicarEstilo(terminal.pastas.ArquivoDados(QStringLiteral("estilo.style")), &motivo) && !motivo.isEmpty())
        terminal.log(motivo);
    // Both stacks are put on their opening pages before the terminal is initialised, since
    // Inicializar receives this window and may change what it shows.
    TabPedido->setCurrentWidget(TabPedidoWait);
    TabControl->setCurrentWidget(tabPrincipal);
    terminal.Inicializar(*this);
    tmrHora->start();
    // Called once directly, since the timer's first timeout comes only after 1000 ms and lbl_hora
    // is created empty.
    tmrHoraTimer();
}

// Qt sends a show event each time the window is shown again, for instance after being hidden, so
// m_mostrado keeps FormShow to the first one.
void TfrmMirtana::showEvent(QShowEvent *evento)
{
    QWidget::showEvent(evento);
    if (!m_mostrado) {
        // Set before the call, not after it: if FormShow lets events through and another show
        // event arrives meanwhile, it finds the flag already up and does not start the sequence
        // twice.
        m_mostrado = true;
        FormShow();
    }
}

void TfrmMirtana::FormShow()
{
    // On a narrow screen the side panel starts collapsed, which leaves its width to the menu from
    // the first view on.
    if (TelaEstreita())
        RecolherMenuLateral();
    // findChildren searches the whole tree below the page, so this reaches the list inside each
    // group panel, hidden groups included, and puts it back to its top.
    for (QScrollArea *lista : tabPrincipal->findChildren<QScrollArea *>())
        lista->verticalScrollBar()->setValue(0);
    // Service status, order number and drinks sold, in this order.
    emit comandoSolicitado(tcStatusSefaz);
    emit comandoSolicitado(tcNumeroPedido);
    emit comandoSolicitado(tcQtdBatidos);
    terminal.AplicarArgumentos(QCoreApplication::arguments());
    // Checked after AplicarArgumentos has returned, so the setting is read as it stands then. With
    // offline forced, the "STATUS SERVIÇO" caption is taken away.
    if (terminal.config.forcaOffline)
        lblStatusSefaz->clear();
    // Sent last, once the opening commands and the arguments have been handed over; a listener may
    // take it as the end of the start.
    emit partidaConcluida();
}

// The first redraw comes one second after this call, not at once. Calling it again while the timer
// runs restarts the interval instead of adding a second timer.
void TfrmMirtana::IniciarRedesenho()
{
    tmrAtualizaTela->start();
}

int TfrmMirtana::LarguraCardapioProjetada() const
{
    return pCCentro->LarguraProjetada();
}

// A size set in m_tamanhoTela wins over the real screen. QSize counts as valid when neither side
// is negative, so a default-built QSize (-1 x -1) means "not set", while 0 x 0 would be taken as a
// real size.
QSize TfrmMirtana::TamanhoTela() const
{
    if (m_tamanhoTela.isValid())
        return m_tamanhoTela;
    const QScreen *tela = QGuiApplication::primaryScreen();
    // Without a primary screen the answer is 1366 x 788, the same size the constructor gives the
    // window.
    return tela ? tela->geometry().size() : QSize(1366, 788);
}

int TfrmMirtana::ExibirMensagemAviso(const QString &Mensagem)
{
    return m_dialogos->ExibirMensagemAviso(Mensagem);
}

int TfrmMirtana::ExibirMensagemConfirmacao(const QString &Mensagem)
{
    return m_dialogos->ExibirMensagemConfirmacao(Mensagem);
}

// Makes an empty vertical list: a scroll area, a content widget named after it ("sbFrutas" gets
// "sbFrutas_conteudo") and a column layout. Callers reach that layout through widget()->layout()
// and cast it to QVBoxLayout, so its type must not change without changing them too.
QScrollArea *TfrmMirtana::CriarLista(const QString &nome, QWidget *pai)
{
    auto *lista = new QScrollArea(pai);
    lista->setObjectName(nome);
    // The content follows the width of the viewport. With the horizontal bar switched off, a row
    // wider than the list would be cut, so rows have to be able to shrink or wrap.
    lista->setWidgetResizable(true);
    lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lista->setFrameShape(QFrame::NoFrame);
    auto *conteudo = new QWidget(lista);
    conteudo->setObjectName(nome + QStringLiteral("_conteudo"));
    auto *layout = new QVBoxLayout(conteudo);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    // The stretch takes up the spare height and keeps few rows together at the top. It must stay
    // the last item, so rows are inserted at count() - 1 and not appended.
    layout->addStretch();
    // The rows' heights are the content's least height at once, so a list that a redraw filled
    // scrolls rather than squeeze its rows onto each other.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    lista->setWidget(conteudo);
    TRolagemToque::instancia().Acompanhar(lista);
    return lista;
}

// Builds from the outside in, because each part needs its parent to exist: pPrincipal before the
// Montar methods that hang widgets on it, and TabControl before the three pages created as its
// children.
void TfrmMirtana::MontarTela()
{
    auto *fundo = new QVBoxLayout(this);
    fundo->setContentsMargins(0, 0, 0, 0);
    pPrincipal = new QWidget(this);
    pPrincipal->setObjectName(QStringLiteral("pPrincipal"));
    pPrincipal->setAttribute(Qt::WA_StyledBackground);
    fundo->addWidget(pPrincipal);

    auto *areas = new QHBoxLayout(pPrincipal);
    areas->setContentsMargins(0, 0, 0, 0);
    areas->setSpacing(0);
    auto *esquerda = new QVBoxLayout;
    esquerda->setSpacing(0);
    esquerda->addWidget(MontarTopo());
    esquerda->addWidget(MontarFaixaPDV());
    TabControl = new TPaginas(pPrincipal);
    TabControl->setObjectName(QStringLiteral("TabControl"));
    tabPrincipal = MontarCardapio();
    tabMenu = MontarMenuFuncoes();
    tabFinalizacao = MontarFinalizacao();
    TabControl->addWidget(tabPrincipal);
    TabControl->addWidget(tabMenu);
    TabControl->addWidget(tabFinalizacao);
    // The pages get the stretch, so they take whatever height the top bar and the PDV strip leave;
    // when the strip is hidden, its height goes back to them.
    esquerda->addWidget(TabControl, 1);
    // Only the left side stretches. At the starting width of 1366 the right panel takes its fixed
    // 462, which leaves 904 here, just over the 900 the menu is designed for.
    areas->addLayout(esquerda, 1);
    areas->addWidget(MontarDireito());
}

QWidget *TfrmMirtana::MontarTopo()
{
    auto *topo = new QWidget(pPrincipal);
    topo->setObjectName(QStringLiteral("pTopo"));
    topo->setAttribute(Qt::WA_StyledBackground);
    topo->setFixedHeight(120);
    auto *linha = new QHBoxLayout(topo);
    linha->setContentsMargins(10, 0, 10, 0);
    mirtana_logo = new QLabel(topo);
    mirtana_logo->setObjectName(QStringLiteral("mirtana_logo"));
    mirtana_logo->setPixmap(Logo());
    mirtana_logo->setAlignment(Qt::AlignCenter);
    mirtana_logo->setFixedWidth(200);
    linha->addWidget(mirtana_logo);

    // The price sits in a scroll area with both bars off, so that a large amount cannot force the
    // top bar, and with it the window, to grow wider.
    sbValor = new QScrollArea(topo);
    sbValor->setObjectName(QStringLiteral("sbValor"));
    sbValor->setWidgetResizable(true);
    sbValor->setFrameShape(QFrame::NoFrame);
    sbValor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbValor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *valor = new QWidget(sbValor);
    auto *linhaValor = new QHBoxLayout(valor);
    linhaValor->setContentsMargins(0, 0, 0, 0);
    linhaValor->setSpacing(4);
    lblValorTitulo = Rotulo(QStringLiteral("lblValorTitulo"), QStringLiteral("Valor"), 30, valor);
    lblRS = Rotulo(QStringLiteral("lblRS"), QStringLiteral("R$"), 60, valor, true);
    lblvalor = Rotulo(QStringLiteral("lblvalor"), QStringLiteral("0"), 90, valor, true);
    lblvirgula = Rotulo(QStringLiteral("lblvirgula"), QStringLiteral(","), 80, valor, true);
    lblvalordecimal = Rotulo(QStringLiteral("lblvalordecimal"), QStringLiteral("00"), 40, valor, true);
    lblValorTitulo->setAlignment(Qt::AlignBottom);
    lblvalordecimal->setAlignment(Qt::AlignTop);
    // Each label's first pixel size is stored on the label itself, where it can still be read
    // after the font has been changed.
    for (QLabel *l : {lblValorTitulo, lblRS, lblvalor, lblvirgula, lblvalordecimal})
        l->setProperty("fonteBase", l->font().pixelSize());
    // One stretch on each side keeps the parts of the price together in the middle of the room.
    linhaValor->addStretch();
    for (QLabel *l : {lblValorTitulo, lblRS, lblvalor, lblvirgula, lblvalordecimal})
        linhaValor->addWidget(l);
    linhaValor->addStretch();
    sbValor->setWidget(valor);
    // The filter goes on the viewport and not on the scroll area, because the viewport's size is
    // the room the price really has. Its events pass through this window's eventFilter first.
    sbValor->viewport()->installEventFilter(this);
    TRolagemToque::instancia().Acompanhar(sbValor);
    linha->addWidget(sbValor, 1);

    lblnumeropedido = Rotulo(QStringLiteral("lblnumeropedido"), QStringLiteral("Nº 0\r\n0 bat."), 22, topo, true);
    lblnumeropedido->setAlignment(Qt::AlignCenter);
    linha->addWidget(lblnumeropedido);
    btnminimizar = CriarBotao(topo, QStringLiteral("btnminimizar"), QStringLiteral("-"), {.fonte = 30, .minimo = {0, 50}});
    btnminimizar->setFixedWidth(50);
    connect(btnminimizar, &QPushButton::clicked, this, &TfrmMirtana::btnminimizarClick);
    linha->addWidget(btnminimizar, 0, Qt::AlignTop);
    return topo;
}

// The strip is built hidden and stays so until DefinirFaixaPDV gets a text. While hidden it takes
// no room in the column, in spite of its minimum height of 60.
QWidget *TfrmMirtana::MontarFaixaPDV()
{
    pFaixaPDV = new QWidget(pPrincipal);
    pFaixaPDV->setObjectName(QStringLiteral("pFaixaPDV"));
    pFaixaPDV->setAttribute(Qt::WA_StyledBackground);
    pFaixaPDV->setMinimumHeight(60);
    auto *linha = new QHBoxLayout(pFaixaPDV);
    linha->setContentsMargins(10, 4, 6, 4);
    lblFaixaPDV = Rotulo(QStringLiteral("lblFaixaPDV"), QString(), 22, pFaixaPDV, true);
    lblFaixaPDV->setWordWrap(true);
    // The text's own width is left out of the layout, so a long message wraps, and its font
    // shrinks if needed, instead of widening the window.
    lblFaixaPDV->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    TAjusteFonte::Acompanhar(lblFaixaPDV, 14, true);
    QPushButton *consultar = CriarBotao(pFaixaPDV, QStringLiteral("btnConsultarPDV"), QStringLiteral("Consultar PDV agora"),
                                        {.fonte = 18, .minimo = {0, 52}});
    consultar->setMaximumWidth(240);
    // The click is forwarded as this window's own signal; the query itself is left to whoever
    // listens.
    connect(consultar, &QPushButton::clicked, this, &TfrmMirtana::consultarPDVSolicitado);
    linha->addWidget(lblFaixaPDV, 1);
    linha->addWidget(consultar);
    pFaixaPDV->hide();
    return pFaixaPDV;
}

// Shows a short message that goes away by itself. The label is outside the layouts, so it is sized
// and placed by hand here on each call, and a resize of the window while it shows does not move
// it.
void TfrmMirtana::MostrarConfirmacaoRapida(const QString &texto)
{
    lblConfirmacao->setText(QStringLiteral("✔ ") + texto);
    lblConfirmacao->adjustSize();
    // A text wider than the window is cut to the window's width rather than hanging out on both
    // sides.
    const QSize tamanho = lblConfirmacao->size().boundedTo(size());
    // Centred across, with 110 pixels free below it. In a 1366 x 788 window a label of 400 x 60
    // lands at x = (1366 - 400) / 2 = 483 and y = 788 - 60 - 110 = 618.
    lblConfirmacao->setGeometry((width() - tamanho.width()) / 2, height() - tamanho.height() - 110, tamanho.width(), tamanho.height());
    lblConfirmacao->show();
    // Raised each time, since a sibling widget created or raised after the last message would
    // otherwise cover it.
    lblConfirmacao->raise();
    // Starting a running timer begins its interval afresh, so a second message gets its full time
    // and is not hidden by the timeout of the first.
    tmrConfirmacao->start();
}

// An empty text hides the strip, any other shows it. The font is fitted only when the text
// differs, so repeating the same message costs no new fitting, while the visibility is set on each
// call.
void TfrmMirtana::DefinirFaixaPDV(const QString &texto)
{
    if (lblFaixaPDV->text() != texto) {
        lblFaixaPDV->setText(texto);
        TAjusteFonte::Ajustar(lblFaixaPDV);
    }
    pFaixaPDV->setVisible(!texto.isEmpty());
}

// Builds the drinks page from the data in Cardapio(): six equal columns, each a stack of group
// panels, each panel with a caption and its own scrolling list. Two rules bind that data: a
// group's coluna must be 0 to 5, since it indexes pilhas unchecked, and a group with the panel
// name pCMenu9 must exist, since it is looked up afterwards and used directly.
QWidget *TfrmMirtana::MontarCardapio()
{
    auto *pagina = new QWidget(TabControl);
    pagina->setObjectName(QStringLiteral("tabPrincipal"));
    auto *coluna = new QVBoxLayout(pagina);
    coluna->setContentsMargins(0, 8, 0, 0);
    coluna->setSpacing(4);

    pCCenterFix = new QWidget(pagina);
    pCCenterFix->setObjectName(QStringLiteral("pCCenterFix"));
    pCCenterFix->setMinimumWidth(0);
    auto *colunas = new QHBoxLayout(pCCenterFix);
    colunas->setContentsMargins(0, 0, 0, 0);
    colunas->setSpacing(6);
    QVBoxLayout *pilhas[6];
    for (int i = 0; i < 6; ++i) {
        pilhas[i] = new QVBoxLayout;
        pilhas[i]->setSpacing(6);
        colunas->addLayout(pilhas[i], 1);
    }
    for (const TGrupoCardapio &grupo : Cardapio()) {
        auto *painel = new QWidget(pCCenterFix);
        painel->setObjectName(grupo.painel);
        painel->setAttribute(Qt::WA_StyledBackground);
        DefinirEstilo(painel, "pCMenu1Style1");
        auto *dentro = new QVBoxLayout(painel);
        dentro->setContentsMargins(4, 4, 4, 4);
        dentro->setSpacing(2);
        QLabel *legenda = Rotulo(QString(), grupo.legenda, 17, painel, true);
        legenda->setProperty("titulo", true);
        legenda->setAlignment(Qt::AlignCenter);
        // Captions wrap rather than hold the column wider than the room.
        legenda->setWordWrap(true);
        legenda->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        dentro->addWidget(legenda);
        // The list's name comes from the panel's by changing the leading "p" to "sb": "pCMenu9"
        // gives "sbCMenu9". A panel name with another first letter would lose that letter.
        QScrollArea *lista = CriarLista(QStringLiteral("sb") + grupo.painel.mid(1), painel);
        auto *layout = static_cast<QVBoxLayout *>(lista->widget()->layout());
        for (const TItemCardapio &item : grupo.itens) {
            QWidget *w = nullptr;
            // An entry without a code is a subheading inside the list; one with a code becomes a
            // button that can be ordered.
            if (item.codigo.isEmpty()) {
                auto *subtitulo = Rotulo(QString(), item.legenda, 15, lista->widget(), true);
                subtitulo->setAlignment(Qt::AlignCenter);
                subtitulo->setProperty("titulo", true);
                subtitulo->setWordWrap(true);
                subtitulo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                w = subtitulo;
            } else {
                auto *botao = new TBotaoQuebra(item.legenda, lista->widget());
                // The code travels as the object name: a click hands the button itself to
                // AdicionarBatido, so whoever renames the button changes the code it carries.
                botao->setObjectName(item.codigo);
                botao->setProperty("botaoBatido", true);
                botao->setFont(FonteMirtana(14, true));
                botao->setFixedHeight(48);
                // As narrow as the column is, no narrower than a finger.
                botao->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
                botao->setFocusPolicy(Qt::NoFocus);
                connect(botao, &QPushButton::clicked, this, [this, botao] { AdicionarBatido(botao); });
                w = botao;
            }
            // Buttons accept mouse events themselves, so the list would not see a drag that begins
            // on one. Each row is therefore registered along with its list.
            TRolagemToque::instancia().AcompanharFilho(lista, w);
            // Goes in just above the closing stretch. An empty list has count() = 1, so the first
            // row lands at 0, the next at 1, and the order of the data is kept.
            layout->insertWidget(layout->count() - 1, w);
        }
        dentro->addWidget(lista, 1);
        // Panels share a column's height by their number of entries, subheadings included, plus
        // one. Groups of 5 and 2 entries get 6 and 3 parts, so two thirds and one third; the added
        // one also gives an empty group a share.
        pilhas[grupo.coluna]->addWidget(painel, grupo.itens.size() + 1);
        // These two groups start hidden but are built like the others, so they can be shown later
        // without rebuilding the page.
        if (grupo.painel == QLatin1String("pCMenu1Promo1") || grupo.painel == QLatin1String("pCMenu9"))
            painel->hide();
    }
    // The coffee column only takes room when it is shown, at most its designed 224 pixels,
    // and shrinks with the others.
    pCCenterFix->findChild<QWidget *>(QStringLiteral("pCMenu9"))->setMaximumWidth(224);
    pCCentro = new TCentroFixo(pagina);
    pCCentro->setObjectName(QStringLiteral("pCCentro"));
    pCCentro->DefinirLarguraProjetada(900);
    pCCentro->DefinirPainel(pCCenterFix);
    coluna->addWidget(pCCentro, 1);

    pCInfo = new QWidget(pagina);
    pCInfo->setObjectName(QStringLiteral("pCInfo"));
    // With a height of 0 the price hints exist but take no room; they appear once the height is
    // raised.
    pCInfo->setFixedHeight(0);
    auto *dicas = new QHBoxLayout(pCInfo);
    dicas->setContentsMargins(10, 0, 10, 0);
    for (const QString &dica : DicasPreco()) {
        QLabel *rotulo = Rotulo(QString(), dica, 14, pCInfo, true);
        rotulo->setAlignment(Qt::AlignCenter);
        rotulo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        TAjusteFonte::Acompanhar(rotulo, 9);
        dicas->addWidget(rotulo, 1);
    }
    coluna->addWidget(pCInfo);

    auto *rodape = new QHBoxLayout;
    rodape->setContentsMargins(10, 4, 10, 8);
    btnMenu = CriarBotao(pagina, QStringLiteral("btnMenu"), QStringLiteral("MENU"), {.fonte = 24, .minimo = {0, 52}});
    btnMenu->setFixedWidth(160);
    connect(btnMenu, &QPushButton::clicked, this, &TfrmMirtana::btnMenuClick);
    lbl_hora = Rotulo(QStringLiteral("lbl_hora"), QString(), 20, pagina, true);
    lbl_hora->setAlignment(Qt::AlignCenter);
    // The clock wraps rather than widen the window (its font grows on narrow screens).
    lbl_hora->setWordWrap(true);
    // A tap asks the PDV for the service status again.
    auto *status = new TRotuloClicavel(QStringLiteral("STATUS SERVIÇO"), pagina);
    status->setObjectName(QStringLiteral("lblStatusSefaz"));
    status->setFont(FonteMirtana(16, true));
    status->setMinimumHeight(48);
    status->setAlignment(Qt::AlignCenter);
    connect(status, &TRotuloClicavel::clicado, this, [this] { emit comandoSolicitado(tcStatusSefaz); });
    lblStatusSefaz = status;
    rodape->addWidget(btnMenu);
    rodape->addWidget(lbl_hora, 1);
    rodape->addWidget(lblStatusSefaz);
    coluna->addLayout(rodape);
    return pagina;
}

// In this method only SAIR and Voltar are connected. The function buttons and "Fechar Caixa" are
// told apart by their object names, so a rename here has to be followed wherever a name is looked
// up.
QWidget *TfrmMirtana::MontarMenuFuncoes()
{
    auto *pagina = new QWidget(TabControl);
    pagina->setObjectName(QStringLiteral("tabMenu"));
    auto *coluna = new QVBoxLayout(pagina);
    coluna->setContentsMargins(20, 20, 20, 20);
    coluna->setSpacing(10);
    auto grupo = [&](const QString &titulo, const QList<QPair<QString, QString>> &botoes) {
        coluna->addWidget(Titulo(titulo, pagina));
        auto *grade = new QGridLayout;
        grade->setSpacing(10);
        int i = 0;
        for (const auto &b : botoes) {
            // Three in a row also beside the open side panel: a caption wraps, and takes a
            // smaller font only when even that is not enough.
            auto *botao = new TBotaoQuebra(b.second, pagina);
            botao->setObjectName(b.first);
            botao->setFont(FonteMirtana(22, true));
            botao->setFocusPolicy(Qt::NoFocus);
            botao->setFixedHeight(70);
            DefinirEstilo(botao, "MirtanaButton1");
            // Fills rows of three from the left: in "Funções Caixa" the fourth button has i = 3
            // and goes to row 1, column 0.
            grade->addWidget(botao, i / 3, i % 3);
            ++i;
        }
        coluna->addLayout(grade);
    };
    grupo(QStringLiteral("Funções Cupom"), {{QStringLiteral("btnDesconto"), QStringLiteral("Desconto")},
                                            {QStringLiteral("btnAcrescimo"), QStringLiteral("Acrescimo")},
                                            {QStringLiteral("btnIdentificarCliente"), QStringLiteral("Identificar Cliente")}});
    grupo(QStringLiteral("Funções Caixa"), {{QStringLiteral("btnAbrirGaveta"), QStringLiteral("Abrir Gaveta")},
                                            {QStringLiteral("btnCancelarCupom"), QStringLiteral("Cancelar Cupom")},
                                            {QStringLiteral("btnSangriaSuprimento"), QStringLiteral("Sangria / Suprimento")},
                                            {QStringLiteral("btnFecharOperador"), QStringLiteral("Fechar Operador")}});
    // Hidden from the start. It is the fourth of its group and alone in its row, so the grid shows
    // no gap.
    pagina->findChild<QPushButton *>(QStringLiteral("btnFecharOperador"))->hide();
    coluna->addStretch();
    auto *rodape = new QHBoxLayout;
    QPushButton *sair = CriarBotao(pagina, QStringLiteral("btnSair"), QStringLiteral("SAIR"), {.fonte = 24, .minimo = {0, 60}});
    // It ends the program: away from the till's everyday buttons, beside "SAIR", and red.
    QPushButton *fecharCaixa = CriarBotao(pagina, QStringLiteral("btnFecharCaixa"), QStringLiteral("Fechar Caixa"),
                                          {.fonte = 24, .estilo = "BotaoPerigo", .minimo = {0, 60}});
    DefinirEstilo(sair, "BotaoPerigo");
    QPushButton *voltar = CriarBotao(pagina, QStringLiteral("btnMenuVoltar"), QStringLiteral("Voltar"), {.fonte = 24, .minimo = {0, 60}});
    connect(sair, &QPushButton::clicked, this, &TfrmMirtana::btnSairClick);
    connect(voltar, &QPushButton::clicked, this, &TfrmMirtana::btnMenuVoltarClick);
    rodape->addWidget(sair);
    rodape->addWidget(fecharCaixa);
    rodape->addStretch();
    rodape->addWidget(voltar);
    coluna->addLayout(rodape);
    return pagina;
}

// Builds the payment page: the payment types on the left, the chosen type, amount, customer,
// payments and total beside them. The list of types stays empty until CriarBotoesFormas fills it.
QWidget *TfrmMirtana::MontarFinalizacao()
{
    auto *pagina = new QWidget(TabControl);
    pagina->setObjectName(QStringLiteral("tabFinalizacao"));
    auto *linha = new QHBoxLayout(pagina);
    linha->setContentsMargins(10, 10, 10, 10);
    linha->setSpacing(10);

    auto *colunaFormas = new QVBoxLayout;
    // The title wraps over the column rather than widen it.
    QLabel *tituloFormas = Titulo(QStringLiteral("Forma de Pagamento"), pagina);
    tituloFormas->setWordWrap(true);
    tituloFormas->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    colunaFormas->addWidget(tituloFormas);
    sbFormas = CriarLista(QStringLiteral("sbFormas"), pagina);
    // Narrow enough to leave the totals their room beside the keypad, wide enough for
    // "Cartão de Crédito".
    sbFormas->setFixedWidth(215);
    // A hidden pattern button that is never put into the layout. CriarBotoesFormas copies its
    // font, so a change of font here reaches every payment button made later.
    btnforma_molde = CriarBotao(sbFormas->widget(), QStringLiteral("btnforma_molde"), QString(), {.fonte = 18, .minimo = {0, 40}});
    btnforma_molde->hide();
    colunaFormas->addWidget(sbFormas, 1);
    QPushButton *voltar = CriarBotao(pagina, QStringLiteral("btnFormasVoltar"), QStringLiteral("Voltar"), {.fonte = 22, .minimo = {0, 56}});
    // Shares its slot with the menu page's Voltar, so a change in btnMenuVoltarClick affects both
    // pages.
    connect(voltar, &QPushButton::clicked, this, &TfrmMirtana::btnMenuVoltarClick);
    colunaFormas->addWidget(voltar);
    linha->addLayout(colunaFormas);

    auto *colunaValores = new QVBoxLayout;
    lblforma_pgto = Rotulo(QStringLiteral("lblforma_pgto"), QString(), 26, pagina, true);
    lbl_valorpag = Rotulo(QStringLiteral("lbl_valorpag"), QStringLiteral("0,00"), 40, pagina, true);
    colunaValores->addWidget(lblforma_pgto);
    colunaValores->addWidget(lbl_valorpag);
    lbl_consumidor = Rotulo(QStringLiteral("lbl_consumidor"), QStringLiteral("   "), 20, pagina, true);
    colunaValores->addWidget(lbl_consumidor);
    sbFormasPgto = CriarLista(QStringLiteral("sbFormasPgto"), pagina);
    // The payments keep room for their captions beside the keypad.
    sbFormasPgto->setMinimumWidth(200);
    colunaValores->addWidget(sbFormasPgto, 1);
    lbl_totalpag = Rotulo(QStringLiteral("lbl_totalpag"), QStringLiteral("R$ 0,00"), 30, pagina, true);
    // With a fixed height the total keeps its place when its font shrinks for a long amount.
    lbl_totalpag->setFixedHeight(80);
    lbl_totalpag->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    colunaValores->addWidget(lbl_totalpag);
    // The page control is as wide as its widest page, even hidden: a long summary or customer
    // name must not widen the window and push the right-hand panel off the screen. Each shows
    // its whole text all the same: the customer wraps, and a font gets smaller while a text
    // needs it.
    for (QLabel *rotulo : {lblforma_pgto, lbl_valorpag, lbl_consumidor, lbl_totalpag})
        rotulo->setSizePolicy(QSizePolicy::Ignored, rotulo->sizePolicy().verticalPolicy());
    lbl_consumidor->setWordWrap(true);
    TAjusteFonte::Acompanhar(lbl_consumidor, 12, true);
    TAjusteFonte::Acompanhar(lblforma_pgto, 14);
    TAjusteFonte::Acompanhar(lbl_valorpag, 16);
    TAjusteFonte::Acompanhar(lbl_totalpag, 14);
    linha->addLayout(colunaValores, 1);
    return pagina;
}

// Adds one button for each payment type in use. The position in the list is the type and the value
// is how many forms it has: {2, 0, 1} gives buttons for types 0 and 2. Existing buttons are not
// removed, so a second call would add the same names again. The payment page must already be
// built.
void TfrmMirtana::CriarBotoesFormas(const QList<int> &qtdFormasPorTipo)
{
    auto *layout = static_cast<QVBoxLayout *>(sbFormas->widget()->layout());
    for (int tipo = 0; tipo < qtdFormasPorTipo.size(); ++tipo) {
        if (qtdFormasPorTipo.at(tipo) == 0)
            continue;
        // Names count from 1 while types count from 0, so type 0 is "btnforma_1". Skipped types
        // leave a gap in the names, which keeps each name tied to its type; the caption takes the
        // type as it is.
        QPushButton *botao = CriarBotao(sbFormas->widget(), QStringLiteral("btnforma_%1").arg(tipo + 1), LegendaTipoForma(tipo),
                                        {.fixo = {0, 40}});
        botao->setFont(btnforma_molde->font());
        connect(botao, &QPushButton::clicked, this, [this, botao] { emit formaPagamentoEscolhida(botao); });
        TRolagemToque::instancia().AcompanharFilho(sbFormas, botao);
        layout->insertWidget(layout->count() - 1, botao);
    }
}

// Builds the order panel: a narrow strip that can be tapped to hide it, and beside it a stack of
// six pages. Of the 462 pixels the strip takes 48, which leaves 414 for the pages.
QWidget *TfrmMirtana::MontarDireito()
{
    pDireito = new QWidget(pPrincipal);
    pDireito->setObjectName(QStringLiteral("pDireito"));
    pDireito->setAttribute(Qt::WA_StyledBackground);
    pDireito->setFixedWidth(462);
    auto *linha = new QHBoxLayout(pDireito);
    linha->setContentsMargins(0, 0, 0, 0);
    linha->setSpacing(0);

    auto *faixa = new TPainelClicavel(pDireito);
    pOcultarMenuLateral = faixa;
    faixa->setObjectName(QStringLiteral("pOcultarMenuLateral"));
    faixa->setAttribute(Qt::WA_StyledBackground);
    faixa->setFixedWidth(48);
    auto *colunaFaixa = new QVBoxLayout(faixa);
    colunaFaixa->setContentsMargins(0, 0, 0, 0);
    locultarmenulateral = Rotulo(QStringLiteral("locultarmenulateral"), QStringLiteral(">"), 34, faixa, true);
    locultarmenulateral->setAlignment(Qt::AlignCenter);
    colunaFaixa->addStretch();
    colunaFaixa->addWidget(locultarmenulateral);
    // While collapsed, how many drinks the order holds: a drink added there shows.
    lblQtdItensRecolhido = Rotulo(QStringLiteral("lblQtdItensRecolhido"), QString(), 22, faixa, true);
    lblQtdItensRecolhido->setAlignment(Qt::AlignCenter);
    // A square of 40 with a corner radius of 20 draws as a circle; the two numbers have to change
    // together.
    lblQtdItensRecolhido->setFixedSize(40, 40);
    lblQtdItensRecolhido->setStyleSheet(QStringLiteral("QLabel { background: white; color: #8e1f14; border-radius: 20px; }"));
    lblQtdItensRecolhido->hide();
    colunaFaixa->addWidget(lblQtdItensRecolhido, 0, Qt::AlignHCenter);
    colunaFaixa->addStretch();
    connect(faixa, &TPainelClicavel::clicado, this, &TfrmMirtana::pOcultarMenuLateralClick);
    linha->addWidget(faixa);

    TabPedido = new QStackedWidget(pDireito);
    TabPedido->setObjectName(QStringLiteral("TabPedido"));
    TabPedido->setMinimumWidth(0);
    linha->addWidget(TabPedido, 1);

    TabPedidoWait = new QWidget(TabPedido);
    TabPedidoWait->setObjectName(QStringLiteral("TabPedidoWait"));
    {
        auto *coluna = new QVBoxLayout(TabPedidoWait);
        QLabel *aguardando = Titulo(QStringLiteral("Aguardando seleção de batido 🥤 ..."), TabPedidoWait);
        aguardando->setWordWrap(true);
        coluna->addWidget(aguardando);
        auto *figura = new QLabel(TabPedidoWait);
        figura->setObjectName(QStringLiteral("imgAguardando"));
        figura->setPixmap(Logo(QColor(0xe8, 0x59, 0x0c)));
        figura->setAlignment(Qt::AlignCenter);
        coluna->addWidget(figura);
        coluna->addWidget(Rotulo(QString(), QStringLiteral("Ultimos Pedidos:"), 20, TabPedidoWait, true));
        sbUltimosPedidos = CriarLista(QStringLiteral("sbUltimosPedidos"), TabPedidoWait);
        coluna->addWidget(sbUltimosPedidos, 1);
    }
    tabPedidoLista = new QWidget(TabPedido);
    tabPedidoLista->setObjectName(QStringLiteral("tabPedidoLista"));
    {
        auto *coluna = new QVBoxLayout(tabPedidoLista);
        coluna->addWidget(Titulo(QStringLiteral("Lista de Pedidos"), tabPedidoLista));
        sbListaPedidos = CriarLista(QStringLiteral("sbListaPedidos"), tabPedidoLista);
        coluna->addWidget(sbListaPedidos, 1);
        QPushButton *finalizar = CriarBotao(tabPedidoLista, QStringLiteral("btnFinalizarNotaAux"), QStringLiteral("Finalizar Nota"), {.fonte = 26, .minimo = {0, 64}});
        connect(finalizar, &QPushButton::clicked, this, &TfrmMirtana::finalizarNotaSolicitada);
        QPushButton *voltar = CriarBotao(tabPedidoLista, QStringLiteral("btnNotaVoltar"), QStringLiteral("Voltar"), {.fonte = 22, .minimo = {0, 52}});
        connect(voltar, &QPushButton::clicked, this, &TfrmMirtana::btnNotaVoltarClick);
        coluna->addWidget(finalizar);
        coluna->addWidget(voltar);
    }
    tabPedidoPrincipal = MontarPaginaLinha();
    TabPedidoFrutas = new QWidget(TabPedido);
    TabPedidoFrutas->setObjectName(QStringLiteral("TabPedidoFrutas"));
    // The page member has to be assigned before this call, because MontarPaginaEscolha compares
    // the page with TabPedidoFrutas to choose a name. The list member is filled in through a
    // reference.
    MontarPaginaEscolha(TabPedidoFrutas, QStringLiteral("Selecione a Fruta"), sbFrutas, QStringLiteral("sbFrutas"));
    TabPedidoExtras = new QWidget(TabPedido);
    TabPedidoExtras->setObjectName(QStringLiteral("TabPedidoExtras"));
    MontarPaginaEscolha(TabPedidoExtras, QStringLiteral("Selecione o Extra"), sbExtrasM, QStringLiteral("sbExtrasM"));
    TabPedidoWait2 = new QWidget(TabPedido);
    TabPedidoWait2->setObjectName(QStringLiteral("TabPedidoWait2"));
    (new QVBoxLayout(TabPedidoWait2))->addWidget(Titulo(QStringLiteral("..."), TabPedidoWait2));

    // The order fixes the pages' indexes, 0 for the waiting page to 5 for TabPedidoWait2. A
    // stacked widget also makes the first page it receives the current one.
    for (QWidget *p : {TabPedidoWait, tabPedidoLista, tabPedidoPrincipal, TabPedidoFrutas, TabPedidoExtras, TabPedidoWait2})
        TabPedido->addWidget(p);
    return pDireito;
}

// Shared by the fruit and the extras page: a title, a list and a Voltar button. The new list is
// handed back through lista, which overwrites the caller's pointer.
QWidget *TfrmMirtana::MontarPaginaEscolha(QWidget *pagina, const QString &titulo, QScrollArea *&lista, const QString &nomeLista)
{
    auto *coluna = new QVBoxLayout(pagina);
    coluna->addWidget(Titulo(titulo, pagina));
    lista = CriarLista(nomeLista, pagina);
    coluna->addWidget(lista, 1);
    // Any page other than TabPedidoFrutas gets the extras name, so a third page built this way
    // would need a name of its own. The slot is the same for both.
    const QString nomeVoltar = pagina == TabPedidoFrutas ? QStringLiteral("btnFrutasVoltar") : QStringLiteral("btnExtrasVoltar");
    QPushButton *voltar = CriarBotao(pagina, nomeVoltar, QStringLiteral("Voltar"), {.fonte = 22, .minimo = {0, 52}});
    connect(voltar, &QPushButton::clicked, this, &TfrmMirtana::btnFrutasVoltarClick);
    coluna->addWidget(voltar);
    return pagina;
}

// Builds the page for one drink of the order: name and size, eight fruit places with a topping,
// the extras and the buttons. TabPedido must exist, as it is the parent.
QWidget *TfrmMirtana::MontarPaginaLinha()
{
    auto *pagina = new QWidget(TabPedido);
    pagina->setObjectName(QStringLiteral("tabPedidoPrincipal"));
    auto *coluna = new QVBoxLayout(pagina);
    coluna->setSpacing(6);
    auto *cabecalho = new QHBoxLayout;
    lblPedidoNome = Rotulo(QStringLiteral("lblPedidoNome"), QString(), 26, pagina, true);
    lblPedidoTamanho = Rotulo(QStringLiteral("lblPedidoTamanho"), QString(), 34, pagina, true);
    // The size reads at a glance: a badge of its own.
    lblPedidoTamanho->setAlignment(Qt::AlignCenter);
    lblPedidoTamanho->setMinimumSize(60, 60);
    // At the least size of 60 x 60 the radius of 30 makes a circle; a longer size text stretches
    // it sideways with round ends.
    lblPedidoTamanho->setStyleSheet(QStringLiteral("QLabel { background: #8e1f14; color: white; border-radius: 30px; padding: 0 8px; }"));
    lblPedidoNome->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    TAjusteFonte::Acompanhar(lblPedidoNome, 14);
    TAjusteFonte::Acompanhar(lblPedidoTamanho, 14);
    cabecalho->addWidget(lblPedidoNome, 1);
    cabecalho->addWidget(lblPedidoTamanho);
    coluna->addLayout(cabecalho);

    auto *areaFrutas = new QWidget(pagina);
    areaFrutas->setObjectName(QStringLiteral("pFrutas"));
    // The pictures are placed by coordinates, not by a layout, so the height is fixed by hand: two
    // rows of 115 pixels.
    areaFrutas->setFixedHeight(230);
    for (int n = 1; n <= 8; ++n) {
        // Places count from 1, four to a row, 84 pixels apart across and 115 down. Place 1 is at
        // (4, 0), place 5 at (4, 115) and place 8 at (4 + 3 * 84, 115) = (256, 115).
        const int x = 4 + ((n - 1) % 4) * 84;
        const int y = ((n - 1) / 4) * 115;
        ifruta[n] = new QLabel(areaFrutas);
        ifruta[n]->setObjectName(QStringLiteral("ifruta_%1").arg(n));
        ifruta[n]->setGeometry(x, y, 80, 100);
        excluirFruta[n] = CriarBotao(areaFrutas, QStringLiteral("excluirFruta%1").arg(n), QStringLiteral("X"),
                                     {.fonte = 16, .estilo = "PedidoFrutasAddBtnStyle1"});
        // A finger's size over the picture's top right corner, clear of the next place.
        excluirFruta[n]->setGeometry(x + 32, y, 48, 48);
        excluirFruta[n]->hide();
        // n is captured by value, since the loop variable is gone by the time a click comes.
        connect(excluirFruta[n], &QPushButton::clicked, this, [this, n] { DeletarFruta(excluirFruta[n]); });
    }
    // Index 0 of both arrays is not a place. It is set to null so that code walking from 0 can
    // tell it from a real one.
    ifruta[0] = nullptr;
    excluirFruta[0] = nullptr;
    ifruta_topping = new QLabel(areaFrutas);
    ifruta_topping->setObjectName(QStringLiteral("ifruta_topping"));
    // The topping takes the spot of place 8: x = 4 + 252 - 10 = 246 to 346 covers that picture's
    // 256 to 336. Created after the fruit pictures, it lies above them.
    ifruta_topping->setGeometry(4 + 3 * 84 - 10, 115, 100, 100);
    ifruta_topping->setAlignment(Qt::AlignCenter);
    lbltopping = Rotulo(QStringLiteral("lbltopping"), QStringLiteral("Topping"), 16, areaFrutas, true);
    lbltopping->setGeometry(4 + 3 * 84 - 10, 210, 100, 20);
    lbltopping->setAlignment(Qt::AlignCenter);
    btnexcluirtopping = CriarBotao(areaFrutas, QStringLiteral("btnexcluirtopping"), QStringLiteral("X"),
                                   {.fonte = 16, .estilo = "PedidoFrutasAddBtnStyle1"});
    // x = 4 + 252 + 42 = 298 and 48 pixels of width end at 346, the right edge of the topping
    // picture, so the button sits in its top right corner.
    btnexcluirtopping->setGeometry(4 + 3 * 84 + 42, 115, 48, 48);
    connect(btnexcluirtopping, &QPushButton::clicked, this, &TfrmMirtana::btnexcluirtoppingClick);
    // The casts give the three pointers one common type, which the braced list needs for its type
    // to be deduced.
    for (QWidget *w : {static_cast<QWidget *>(ifruta_topping), static_cast<QWidget *>(lbltopping), static_cast<QWidget *>(btnexcluirtopping)})
        w->hide();
    coluna->addWidget(areaFrutas);

    // The button has no caption of its own; a label laid out inside it carries the text, so the
    // text can be changed and styled apart from the button.
    PedidoFrutasAddBtn = CriarBotao(pagina, QStringLiteral("PedidoFrutasAddBtn"), QString(),
                                    {.fonte = 0, .estilo = "PedidoFrutasAddBtnStyle1", .fixo = {0, 50}});
    auto *dentroAdd = new QHBoxLayout(PedidoFrutasAddBtn);
    dentroAdd->setContentsMargins(0, 0, 0, 0);
    lblPedidoFrutasAddBtn = Rotulo(QStringLiteral("lblPedidoFrutasAddBtn"), QStringLiteral("+"), 34, PedidoFrutasAddBtn, true);
    lblPedidoFrutasAddBtn->setAlignment(Qt::AlignCenter);
    // Lets a tap on the label through to the button beneath; otherwise the label, which fills the
    // button, would receive it first.
    lblPedidoFrutasAddBtn->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblPedidoFrutasAddBtn->setStyleSheet(QStringLiteral("color: white;"));
    dentroAdd->addWidget(lblPedidoFrutasAddBtn);
    connect(PedidoFrutasAddBtn, &QPushButton::clicked, this, &TfrmMirtana::PedidoFrutasAddBtnClick);
    coluna->addWidget(PedidoFrutasAddBtn);

    coluna->addWidget(Rotulo(QString(), QStringLiteral("Extras"), 20, pagina, true));
    sbExtras = CriarLista(QStringLiteral("sbExtras"), pagina);
    coluna->addWidget(sbExtras, 1);
    QPushButton *adicionarExtra = CriarBotao(pagina, QStringLiteral("btnAdicionarExtra"), QStringLiteral("+ Adicionar Extra"), {.fonte = 22, .minimo = {0, 52}});
    connect(adicionarExtra, &QPushButton::clicked, this, &TfrmMirtana::btnAdicionarExtraClick);
    coluna->addWidget(adicionarExtra);
    auto *rodape = new QHBoxLayout;
    QPushButton *imprimir = CriarBotao(pagina, QStringLiteral("btnImprimirPedido"), QStringLiteral("Imprimir"), {.fonte = 22, .minimo = {0, 52}});
    connect(imprimir, &QPushButton::clicked, this, &TfrmMirtana::btnImprimirPedidoClick);
    // Shown as "Voltar" but named btnFinalizarPedido, and its click goes to
    // btnFinalizarPedidoClick, not to the slots of the other Voltar buttons.
    QPushButton *voltar = CriarBotao(pagina, QStringLiteral("btnFinalizarPedido"), QStringLiteral("Voltar"), {.fonte = 22, .minimo = {0, 52}});
    connect(voltar, &QPushButton::clicked, this, &TfrmMirtana::btnFinalizarPedidoClick);
    rodape->addWidget(imprimir);
    rodape->addWidget(voltar);
    coluna->addLayout(rodape);
    return pagina;
}

} // namespace mirtana
