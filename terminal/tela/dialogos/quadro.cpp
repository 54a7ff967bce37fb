/*
 * Sets up the borderless window that the dialogs stand in and supplies the style, font and opacity
 * helpers they use. The constructor reads the owner's screen size, cuts the wanted size down to it
 * and centres the window; content goes into the root widget, or into the body that MontarMoldura
 * returns. Fades act on a widget's graphics effect, and the value a fade is heading for is kept as
 * a property on the widget itself.
 */
#include "terminal/tela/dialogos/quadro.h"

#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace mirtana {

void DefinirEstilo(QWidget *controle, const char *estilo)
{
    controle->setProperty("estilo", QString::fromLatin1(estilo));
    // A property change alone does not make the sheet look again; a control not yet
    // polished takes the property into account when it first is (a list of many new
    // panels would otherwise match the sheet twice per control).
    if (controle->testAttribute(Qt::WA_WState_Polished) && controle->style()) {
        // Unpolish drops what the old style set before polish applies the rules that match the new
        // one.
        controle->style()->unpolish(controle);
        controle->style()->polish(controle);
    }
}

QString FamiliaFonte()
{
    return QStringLiteral("Antipasto");
}

QFont FonteMirtana(int tamanho, bool negrito)
{
    QFont fonte(FamiliaFonte());
    fonte.setPixelSize(tamanho);
    fonte.setBold(negrito);
    return fonte;
}

void AnimarOpacidade(QWidget *alvo, double valor, int milissegundos)
{
    auto *efeito = qobject_cast<QGraphicsOpacityEffect *>(alvo->graphicsEffect());
    // An effect of another kind counts as none: setGraphicsEffect deletes it and puts the opacity
    // effect in its place.
    if (!efeito) {
        efeito = new QGraphicsOpacityEffect(alvo);
        efeito->setOpacity(1.0);
        alvo->setGraphicsEffect(efeito);
    }
    alvo->setProperty("opacidadeAlvo", valor);
    efeito->setEnabled(true);
    // No start value is set, so the fade begins at the opacity the effect has at that moment.
    auto *animacao = new QPropertyAnimation(efeito, "opacity", efeito);
    animacao->setDuration(milissegundos);
    animacao->setEndValue(valor);
    // At full opacity the effect only costs drawing time; it is switched off at rest.
    QObject::connect(animacao, &QPropertyAnimation::finished, efeito, [efeito, alvo] {
        // The target is checked too: a new fade towards 0 may have been asked for by now, and it
        // needs the effect on.
        if (OpacidadeAlvo(alvo) >= 1.0 && efeito->opacity() >= 1.0)
            efeito->setEnabled(false);
    });
    // Started after the connection is made, since an animation of 0 ms finishes inside start().
    animacao->start(QAbstractAnimation::DeleteWhenStopped);
}

double OpacidadeAlvo(const QWidget *alvo)
{
    const QVariant v = alvo->property("opacidadeAlvo");
    // A widget never animated counts as fully opaque. During a fade from 0 to 1 this already gives
    // 1.0.
    return v.isValid() ? v.toDouble() : 1.0;
}

namespace {

// The screen the dialog's owner fills (a test or a screenshot fixes it on the owner), else the
// primary screen.
QSize TelaDoDono(const QWidget *dono)
{
    if (dono) {
        const QVariant tamanho = dono->window()->property("tamanhoTela");
        // A missing property turns into an invalid QSize and falls through to the primary screen.
        if (tamanho.toSize().isValid())
            return tamanho.toSize();
    }
    const QScreen *tela = QGuiApplication::primaryScreen();
    return tela ? tela->geometry().size() : QSize(1366, 768);
}

} // namespace

TQuadroDialogo::TQuadroDialogo(QWidget *dono, int largura, int altura, const QString &nomeRaiz)
    : QDialog(dono, Qt::Dialog | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_raiz = new QWidget(this);
    m_raiz->setObjectName(nomeRaiz);
    m_raiz->setAttribute(Qt::WA_StyledBackground);
    // The root paints an opaque panel of its own: the window's background is transparent, and
    // a display without a compositor shows black there. The message dialogs' frame replaces it.
    m_raiz->setStyleSheet(FolhaPainelDialogo(nomeRaiz));
    layout->addWidget(m_raiz);
    m_tela = TelaDoDono(dono);
    // On a screen of 600 x 400 a dialog of 640 x 560 becomes 600 x 400. The size must be set
    // before Centralizar, which reads width() and height().
    setFixedSize(qMin(largura, m_tela.width()), qMin(altura, m_tela.height()));
    Centralizar();
}

QString FolhaPainelDialogo(const QString &nomeRaiz)
{
    return QStringLiteral("QWidget#%1 { background: #fff4e3; border: 3px solid #c2410c; border-radius: 14px; }"
                          "QLabel { color: #5a1a08; background: transparent; border: none; }"
                          "QLineEdit, QComboBox { background: white; color: #2b0d04; border: 2px solid #f2a46b;"
                          " border-radius: 8px; padding: 2px 8px; font-size: 22px; min-height: 40px; }"
                          "QLineEdit:focus, QComboBox:focus { border-color: #e8590c; }")
        .arg(nomeRaiz);
}

void TQuadroDialogo::Centralizar()
{
    const QScreen *tela = QGuiApplication::primaryScreen();
    if (!tela)
        return;
    const QRect area = tela->geometry();
    // On a 1366 x 768 screen at the origin, a dialog of 640 x 300 lands at 363, 234.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void TQuadroDialogo::DefinirAltura(int altura)
{
    // A resize keeps the top left corner in place and grows the window downwards, hence the new
    // centring.
    setFixedSize(width(), qMin(altura, m_tela.height()));
    Centralizar();
}

QWidget *TQuadroDialogo::MontarMoldura(const QString &titulo)
{
    // A widget holds one layout, so this may run only once per dialog.
    auto *grade = new QGridLayout(m_raiz);
    grade->setContentsMargins(0, 0, 0, 0);
    grade->setSpacing(0);
    auto *cima = new QWidget(m_raiz);
    cima->setObjectName(QStringLiteral("RCima"));
    cima->setFixedHeight(40);
    auto *layoutCima = new QVBoxLayout(cima);
    layoutCima->setContentsMargins(12, 0, 12, 0);
    m_titulo = new QLabel(titulo, cima);
    m_titulo->setObjectName(QStringLiteral("lblTitulo"));
    m_titulo->setFont(FonteMirtana(20, true));
    layoutCima->addWidget(m_titulo);
    auto *esquerda = new QWidget(m_raiz);
    esquerda->setObjectName(QStringLiteral("REsquerda"));
    esquerda->setFixedWidth(10);
    auto *direita = new QWidget(m_raiz);
    direita->setObjectName(QStringLiteral("RDireita"));
    direita->setFixedWidth(10);
    auto *baixo = new QWidget(m_raiz);
    baixo->setObjectName(QStringLiteral("RBaixo"));
    baixo->setFixedHeight(10);
    auto *corpo = new QWidget(m_raiz);
    corpo->setObjectName(QStringLiteral("RPrincipal"));
    // The property is set before the sheet below, whose selector paints all parts but the body in
    // the frame colour.
    for (QWidget *w : {cima, esquerda, direita, baixo, corpo}) {
        w->setAttribute(Qt::WA_StyledBackground);
        w->setProperty("moldura", w != corpo);
    }
    m_raiz->setStyleSheet(QStringLiteral("QWidget[moldura=\"true\"] { background: #7a0f14; border: none; }"
                                         "QWidget#RPrincipal { background: #c8372d; }"
                                         "QLabel { color: white; background: transparent; }"
                                         "QLineEdit { background: white; color: #2b0d04; border: 2px solid #7a0f14;"
                                         " border-radius: 8px; padding: 2px 8px; min-height: 44px; }"));
    // The top and bottom strips span the three columns; the body gets what the fixed sides leave,
    // 620 x 250 in a dialog of 640 x 300.
    grade->addWidget(cima, 0, 0, 1, 3);
    grade->addWidget(esquerda, 1, 0);
    grade->addWidget(corpo, 1, 1);
    grade->addWidget(direita, 1, 2);
    grade->addWidget(baixo, 2, 0, 1, 3);
    return corpo;
}

} // namespace mirtana
