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
