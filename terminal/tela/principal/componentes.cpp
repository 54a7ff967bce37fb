/*
 * Gives the main screen its tap signals, fitted text, page changes and finger scrolling. The
 * clickable panel and label turn a left press and release into one signal. TBotaoQuebra looks for
 * a fitting font size at each paint, TAjusteFonte at a resize or on request. TCentroFixo and
 * TPaginas react to layout changes by placing their panel or by announcing a new size hint.
 * TAjusteFonte and TRolagemToque work as event filters through one shared object each and keep
 * per-widget data in dynamic properties, so a widget takes part only once an Acompanhar call has
 * prepared it.
 */
#include "terminal/tela/principal/componentes.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace mirtana {

void TPainelClicavel::mousePressEvent(QMouseEvent *evento)
{
    m_pressionado = evento->button() == Qt::LeftButton;
    QFrame::mousePressEvent(evento);
}

void TPainelClicavel::mouseReleaseEvent(QMouseEvent *evento)
{
    // A tap needs the press and the release to be of the left button, with the release still
    // inside the panel; sliding off before letting go cancels it.
    const bool clique = m_pressionado && evento->button() == Qt::LeftButton && rect().contains(evento->position().toPoint());
    m_pressionado = false;
    QFrame::mouseReleaseEvent(evento);
    // The signal goes out last, after the flag is cleared and the base class is done, so a handler
    // may hide or change this panel.
    if (clique)
        emit clicado();
}

void TRotuloClicavel::mousePressEvent(QMouseEvent *evento)
{
    m_pressionado = evento->button() == Qt::LeftButton;
    QLabel::mousePressEvent(evento);
}

void TRotuloClicavel::mouseReleaseEvent(QMouseEvent *evento)
{
    // The same rule as for the panel: a release outside the label's rectangle gives no signal.
    const bool clique = m_pressionado && evento->button() == Qt::LeftButton && rect().contains(evento->position().toPoint());
    m_pressionado = false;
    QLabel::mouseReleaseEvent(evento);
    if (clique)
        emit clicado();
}

// The style draws the button without its caption, and the caption is then drawn on top with word
// wrap, inside a margin of 4 pixels at the sides and 2 above and below.
void TBotaoQuebra::paintEvent(QPaintEvent *)
{
    QStylePainter pintor(this);
    QStyleOptionButton opcao;
    initStyleOption(&opcao);
    const QString texto = opcao.text;
    opcao.text.clear();
    pintor.drawControl(QStyle::CE_PushButton, opcao);
    const QRect area = rect().adjusted(4, 2, -4, -2);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    QFont fonte = font();
    // The first size at which the wrapped text fits both ways is kept. A font set in points has a
    // pixel size of -1, so the loop does not run and the font stays as it is.
    for (int tamanho = fonte.pixelSize(); tamanho > 9; --tamanho) {
        fonte.setPixelSize(tamanho);
        const QRect precisa = QFontMetrics(fonte).boundingRect(area, flags, texto);
        if (precisa.width() <= area.width() && precisa.height() <= area.height())
            break;
    }
    pintor.setFont(fonte);
    pintor.setPen(opcao.palette.color(QPalette::ButtonText));
    pintor.drawText(area, flags, texto);
}

namespace {

const char *const kFonteBase = "fonteBase";
const char *const kFonteMinima = "fonteMinima";
const char *const kCresce = "fonteCresce";

// One filter object serves all followed controls; it can be shared because the base size, the
// floor and the grow flag live in each control's own properties.
TAjusteFonte &Ajuste()
{
    static TAjusteFonte ajuste;
    return ajuste;
}

} // namespace

void TAjusteFonte::Acompanhar(QWidget *controle, int minimo, bool cresce)
{
    // The current font size becomes the upper limit for later fittings, so the final font must be
    // set before this call. A second call after the text has shrunk would take the smaller size as
    // the new limit.
    controle->setProperty(kFonteBase, controle->font().pixelSize());
    controle->setProperty(kFonteMinima, minimo);
    controle->setProperty(kCresce, cresce);
    controle->installEventFilter(&Ajuste());
    Ajustar(controle);
}

// Each fitting starts again from the stored base size, not from the current one, so a shorter text
// or a wider control gets its larger font back.
void TAjusteFonte::Ajustar(QWidget *controle)
{
    const int base = controle->property(kFonteBase).toInt();
    const int minimo = controle->property(kFonteMinima).toInt();
    QRect espaco;
    QString texto;
    int flags = 0;
    if (const auto *rotulo = qobject_cast<const QLabel *>(controle)) {
        const int margem = rotulo->margin();
        espaco = rotulo->contentsRect().adjusted(margem, margem, -margem, -margem);
        texto = rotulo->text();
        flags = int(rotulo->alignment()) | (rotulo->wordWrap() ? Qt::TextWordWrap : 0);
    } else if (const auto *botao = qobject_cast<const QPushButton *>(controle)) {
        // The style is asked for the room inside the button's frame and padding, so a style
        // sheet's padding counts too.
        QStyleOptionButton opcao;
        opcao.initFrom(botao);
        opcao.text = botao->text();
        espaco = botao->style()->subElementRect(QStyle::SE_PushButtonContents, &opcao, botao);
        texto = botao->text();
        flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    }
    // This also ends the call for a control that was never followed (its missing property reads as
    // 0), for a widget that is neither label nor button, and for one that has no size yet.
    if (base <= 0 || espaco.isEmpty())
        return;
    const bool cresce = controle->property(kCresce).toBool();
    QFont fonte = controle->font();
    int tamanho = base;
    // With base 20 and floor 8, the sizes 20 down to 9 are measured; if none fits, 8 is taken
    // without a test. A base at or below the floor is kept unchanged.
    for (; tamanho > minimo; --tamanho) {
        fonte.setPixelSize(tamanho);
        const QRect area = QFontMetrics(fonte).boundingRect(espaco, flags, texto);
        if (area.width() <= espaco.width() && (cresce || area.height() <= espaco.height()))
            break;
    }
    // Setting a font can cause a new layout and with it another resize event, so it is set only
    // when the size differs.
    if (controle->font().pixelSize() != tamanho) {
        fonte.setPixelSize(tamanho);
        controle->setFont(fonte);
    }
}

bool TAjusteFonte::eventFilter(QObject *alvo, QEvent *evento)
{
    if (evento->type() == QEvent::Resize && alvo->isWidgetType())
        Ajustar(static_cast<QWidget *>(alvo));
    return QObject::eventFilter(alvo, evento);
}

void TCentroFixo::DefinirPainel(QWidget *painel)
{
    m_painel = painel;
    painel->setParent(this);
    Posicionar();
}

void TCentroFixo::resizeEvent(QResizeEvent *evento)
{
    QWidget::resizeEvent(evento);
    Posicionar();
}

// This widget has no layout of its own, so it must place the panel itself when the panel asks for
// a new layout.
bool TCentroFixo::event(QEvent *evento)
{
    // The panel's width changes with the coffee column.
    if (evento->type() == QEvent::LayoutRequest)
        Posicionar();
    return QWidget::event(evento);
}

void TCentroFixo::DefinirLarguraProjetada(int largura)
{
    if (m_largura == largura)
        return;
    m_largura = largura;
    Posicionar();
}

// With a designed width of 900, a room of 1100 puts the panel at x = 100, and a room of 700 makes
// it 700 wide at x = 0. A designed width of 0 means the panel's present width.
void TCentroFixo::Posicionar()
{
    if (!m_painel)
        return;
    const int largura = qMin(m_largura > 0 ? m_largura : m_painel->width(), width());
    // Changing the fixed width asks for a new layout, which comes back here through event(); the
    // comparison ends that circle.
    if (m_painel->minimumWidth() != largura || m_painel->maximumWidth() != largura)
        m_painel->setFixedWidth(largura);
    m_painel->setGeometry((width() - largura) / 2, 0, largura, height());
}

TPaginas::TPaginas(QWidget *pai)
    : QStackedWidget(pai)
{
    // The size hints depend on the page shown, so the surrounding layout has to be told to ask for
    // them again when the page changes.
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
}

QSize TPaginas::sizeHint() const
{
    return currentWidget() ? currentWidget()->sizeHint() : QStackedWidget::sizeHint();
}

QSize TPaginas::minimumSizeHint() const
{
    return currentWidget() ? currentWidget()->minimumSizeHint() : QStackedWidget::minimumSizeHint();
}

void TrocarPagina(QStackedWidget *paginas, QWidget *pagina)
{
    if (paginas->currentWidget() == pagina)
        return;
    paginas->setCurrentWidget(pagina);
    // Before the control is on screen the page is just switched, without a slide.
    if (!paginas->isVisible())
        return;
    // The animation is a child of the page and deletes itself when it stops, so it cannot outlive
    // the page it moves. The page enters from the right edge and reaches x = 0 after 150 ms.
    auto *animacao = new QPropertyAnimation(pagina, "pos", pagina);
    animacao->setDuration(150);
    animacao->setStartValue(QPoint(paginas->width(), 0));
    animacao->setEndValue(QPoint(0, 0));
    animacao->setEasingCurve(QEasingCurve::OutCubic);
    animacao->start(QAbstractAnimation::DeleteWhenStopped);
}

void EsvaziarLista(QWidget *conteudo)
{
    const auto filhos = conteudo->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *filho : filhos) {
        // Children without this property belong to the fixed screen and stay.
        if (!filho->property("criadoEmExecucao").toBool())
            continue;
        if (conteudo->layout())
            conteudo->layout()->removeWidget(filho);
        filho->hide();
        // The widgets live on until control returns to the event loop. Without clearing the names,
        // a list rebuilt in the same handler would have two objects of one name, and a search
        // could find the old one.
        filho->setObjectName(QString());
        for (QObject *neto : filho->findChildren<QObject *>())
            neto->setObjectName(QString());
        filho->deleteLater();
    }
}

TRolagemToque &TRolagemToque::instancia()
{
    static TRolagemToque rolagem;
    return rolagem;
}

void TRolagemToque::Acompanhar(QScrollArea *lista)
{
    // With tracking on, moves without a button also arrive and keep the last position up to date.
    lista->viewport()->setMouseTracking(true);
    lista->viewport()->setProperty("listaRolagem", QVariant::fromValue<QObject *>(lista));
    lista->viewport()->installEventFilter(this);
}

void TRolagemToque::AcompanharFilho(QScrollArea *lista, QWidget *filho)
{
    filho->setProperty("listaRolagem", QVariant::fromValue<QObject *>(lista));
    filho->installEventFilter(this);
}

void TRolagemToque::MouseMoveTouchRolagem(QScrollArea *lista, Qt::MouseButtons botoes, double y)
{
    if (botoes & Qt::LeftButton) {
        QScrollBar *vertical = lista->verticalScrollBar();
        // Moving the finger up from y = 300 to 280 gives a difference of -20, so the bar's value
        // grows by 20 and the content follows the finger. The scroll bar itself limits the value
        // to its range.
        vertical->setValue(vertical->value() - qRound(y - m_ultimoY));
        lista->horizontalScrollBar()->setValue(0);
    }
    m_ultimoY = y;
}

bool TRolagemToque::eventFilter(QObject *alvo, QEvent *evento)
{
    if (evento->type() == QEvent::MouseMove) {
        auto *lista = qobject_cast<QScrollArea *>(alvo->property("listaRolagem").value<QObject *>());
        const auto *mouse = static_cast<QMouseEvent *>(evento);
        // The global position is used because a child's local position shifts as the list scrolls
        // under the finger. The event is then passed on, so buttons still get it.
        if (lista)
            MouseMoveTouchRolagem(lista, mouse->buttons(), mouse->globalPosition().y());
    }
    return QObject::eventFilter(alvo, evento);
}

} // namespace mirtana
