#pragma once

// The tests reach the screens' controls as the attendant does: by the name the control
// carries on screen. A control the screen has lost fails the test at once.

#include <QStackedWidget>
#include <QTest>

// Declares `variavel` as the control named `nome` (type `Tipo`) under `raiz`; returns from the
// test function with a failure when there is none.
#define CONTROLE_NOMEADO(Tipo, variavel, raiz, nome)                                                                   \
    Tipo *const variavel = (raiz).findChild<Tipo *>(nome);                                                     \
    QVERIFY2(variavel, qPrintable(QStringLiteral("a tela não tem o controle ") + (nome)))

// The same, for a control whose name is the variable's.
#define CONTROLE(Tipo, nome, raiz) CONTROLE_NOMEADO(Tipo, nome, raiz, QStringLiteral(#nome))

// The name of the page a page control shows; a text that names no page when the control is
// missing or shows nothing, so that a comparison with a page's name fails.
inline QString PaginaAtual(const QObject &raiz, const QString &controle)
{
    const auto *paginas = raiz.findChild<QStackedWidget *>(controle);
    if (!paginas)
        return QStringLiteral("<a tela não tem o controle %1>").arg(controle);
    return paginas->currentWidget() ? paginas->currentWidget()->objectName() : QStringLiteral("<nenhuma página>");
}

// ---- A touch screen's controls, checked as the attendant meets them.
//
// Every control a finger can tap (a button, a field, a panel or label that reacts to a tap)
// that a window shows must lie whole on the screen, not under another control, and be at
// least `minimo` pixels on each side unless its name starts with a prefix listed in
// `prescritos` (a layout the store's documents fix: the size it must reach then). Every text
// must stand out from what is painted behind it by a contrast of 3:1 or more, measured on the
// window as drawn over black, which is what a display without a compositor shows where a
// window paints nothing (a control faded on purpose, an option not chosen, is left out).

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QtMath>

struct TRegrasToque
{
    QSize tela;
    int minimo = 48;
    QMap<QString, QSize> prescritos;
};

namespace toque {

inline bool Tocavel(const QWidget *w)
{
    if (w->testAttribute(Qt::WA_TransparentForMouseEvents) || !w->isEnabled())
        return false;
    if (qobject_cast<const QComboBox *>(w->parentWidget()))
        return false; // the field of an editable choice is the choice's own
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w)
           || w->metaObject()->indexOfSignal("clicado()") >= 0;
}

// The part of `w` seen in its window, in the window's coordinates; `cortado` tells whether a
// parent cuts it where no scrolling brings it back (a list scrolls only up and down).
inline QRect AreaVisivel(const QWidget *w, const QWidget *janela, bool &cortado)
{
    cortado = false;
    QRect r = w->rect();
    for (const QWidget *atual = w; atual != janela && atual->parentWidget(); atual = atual->parentWidget()) {
        if (r.isEmpty())
            return r; // scrolled out of a list
        r.translate(atual->pos());
        const QWidget *pai = atual->parentWidget();
        const auto *lista = qobject_cast<const QAbstractScrollArea *>(pai->parentWidget());
        const QRect dentro = r & pai->rect();
        if (lista && lista->viewport() == pai) {
            if (r.left() < 0 || r.right() > pai->width() - 1)
                cortado = true;
        } else if (dentro != r) {
            cortado = true;
        }
        r = dentro;
    }
    return r;
}

// A control drawn faded on purpose (an option not chosen) by an opacity effect of its own or of
// a parent.
inline bool Esmaecido(const QWidget *w, const QWidget *janela)
{
    for (; w && w != janela; w = w->parentWidget()) {
        const auto *efeito = qobject_cast<const QGraphicsOpacityEffect *>(w->graphicsEffect());
        if (efeito && efeito->isEnabled() && efeito->opacity() < 1.0)
            return true;
    }
    return false;
}

inline double Luminancia(QRgb c)
{
    auto canal = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : qPow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * canal(qRed(c)) + 0.7152 * canal(qGreen(c)) + 0.0722 * canal(qBlue(c));
}

inline double Contraste(QRgb a, QRgb b)
{
    const double la = Luminancia(a), lb = Luminancia(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

inline QString Cor(QRgb c)
{
    return QStringLiteral("#%1").arg(c & 0xffffff, 6, 16, QLatin1Char('0'));
}

} // namespace toque

// What is wrong with the window as shown now, one line per finding, each starting with `estado`.
inline QStringList ProblemasDeToque(QWidget &janela, const TRegrasToque &regras, const QString &estado)
{
    using namespace toque;
    QStringList problemas;
    auto relatar = [&](const QWidget *w, const QString &texto) {
        problemas << QStringLiteral("%1: %2 (%3) %4").arg(estado, w->objectName().isEmpty() ? QStringLiteral("<sem nome>") : w->objectName(),
                                                          QString::fromLatin1(w->metaObject()->className()), texto);
    };
    // A dialog is centred on the screen, the main window fills it.
    const QSize tamanho = janela.size();
    if (tamanho.width() > regras.tela.width() || tamanho.height() > regras.tela.height())
        relatar(&janela, QStringLiteral("janela %1x%2 maior que a tela %3x%4")
                             .arg(tamanho.width()).arg(tamanho.height()).arg(regras.tela.width()).arg(regras.tela.height()));
    const QPoint origem = janela.isWindow() && janela.parentWidget()
                              ? QPoint((regras.tela.width() - tamanho.width()) / 2, (regras.tela.height() - tamanho.height()) / 2)
                              : QPoint(0, 0);
    const QRect tela = QRect(QPoint(0, 0), regras.tela).translated(-origem); // the screen in the window's coordinates

    QImage imagem(tamanho, QImage::Format_RGB32);
    imagem.fill(Qt::black);
    janela.render(&imagem, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);

    for (QWidget *w : janela.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&janela) || w->window() != &janela)
            continue;
        bool cortado = false;
        const QRect visivel = AreaVisivel(w, &janela, cortado) & tela;
        if (Tocavel(w)) {
            const QRect inteiro = QRect(w->mapTo(&janela, QPoint(0, 0)), w->size());
            if (visivel.isEmpty() && !cortado) {
                // scrolled out of its list: reached by scrolling
            } else if (cortado || !tela.contains(AreaVisivel(w, &janela, cortado))) {
                relatar(w, QStringLiteral("fora da tela ou cortado: %1x%2 em (%3,%4), visível %5x%6")
                               .arg(inteiro.width()).arg(inteiro.height()).arg(inteiro.x() + origem.x()).arg(inteiro.y() + origem.y())
                               .arg(visivel.width()).arg(visivel.height()));
            }
            if (!visivel.isEmpty()) {
                const QRect amostra = visivel.adjusted(3, 3, -3, -3);
                for (const QPoint &p : {amostra.center(), amostra.topLeft(), amostra.topRight(), amostra.bottomLeft(), amostra.bottomRight()}) {
                    QWidget *acima = janela.childAt(p);
                    if (acima != w && !w->isAncestorOf(acima)) {
                        relatar(w, QStringLiteral("coberto em (%1,%2) por %3").arg(p.x()).arg(p.y())
                                       .arg(acima ? acima->objectName() + QLatin1Char('/') + QString::fromLatin1(acima->metaObject()->className())
                                                  : QStringLiteral("nada")));
                        break;
                    }
                }
            }
            QSize minimo(regras.minimo, regras.minimo);
            for (auto it = regras.prescritos.cbegin(); it != regras.prescritos.cend(); ++it) {
                if (w->objectName().startsWith(it.key()))
                    minimo = it.value();
            }
            if (w->width() < minimo.width() || w->height() < minimo.height())
                relatar(w, QStringLiteral("alvo de toque %1x%2, mínimo %3x%4").arg(w->width()).arg(w->height()).arg(minimo.width()).arg(minimo.height()));
        }
        // The text against what is painted behind it.
        QString texto;
        if (const auto *l = qobject_cast<const QLabel *>(w))
            texto = l->text();
        else if (const auto *b = qobject_cast<const QAbstractButton *>(w))
            texto = b->text();
        // Measured on a text seen whole (one half out of its list shows only the frame).
        if (texto.trimmed().isEmpty() || visivel != QRect(w->mapTo(&janela, QPoint(0, 0)), w->size()) || Esmaecido(w, &janela))
            continue;
        QHash<QRgb, int> contagem;
        for (int y = visivel.top(); y <= visivel.bottom(); ++y) {
            const auto *linha = reinterpret_cast<const QRgb *>(imagem.constScanLine(y));
            for (int x = visivel.left(); x <= visivel.right(); ++x)
                ++contagem[linha[x] | 0xff000000];
        }
        QRgb fundo = 0;
        int maior = -1;
        for (auto it = contagem.cbegin(); it != contagem.cend(); ++it) {
            if (it.value() > maior) {
                maior = it.value();
                fundo = it.key();
            }
        }
        double melhor = 1;
        QRgb letra = fundo;
        for (auto it = contagem.cbegin(); it != contagem.cend(); ++it) {
            const double c = Contraste(it.key(), fundo);
            if (c > melhor) {
                melhor = c;
                letra = it.key();
            }
        }
        if (melhor < 3.0)
            relatar(w, QStringLiteral("\"%1\": contraste %2:1 (texto %3 sobre %4)")
                           .arg(QString(texto).replace(QLatin1Char('\n'), QLatin1Char('|')).left(40))
                           .arg(melhor, 0, 'f', 2).arg(Cor(letra), Cor(fundo)));
    }
    return problemas;
}
