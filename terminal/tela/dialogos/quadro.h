#pragma once

#include "terminal/core/resultado.h"

#include <QDialog>
#include <QSize>
#include <QString>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QWidget;

namespace mirtana {

// Gives a control a named style of the style file; the sheet selects it by this property.
void DefinirEstilo(QWidget *controle, const char *estilo);

// The family asked for by every screen text. A substitution keeps a clean look where it
// is not installed.
QString FamiliaFonte();
QFont FonteMirtana(int tamanho, bool negrito = false);

// Starts an opacity animation of the widget's opacity effect (created on first use).
// The end value is kept at once in the property "opacidadeAlvo".
void AnimarOpacidade(QWidget *alvo, double valor, int milissegundos);
double OpacidadeAlvo(const QWidget *alvo);

// The opaque panel a dialog's root paints (background, texts, fields of a finger's height).
QString FolhaPainelDialogo(const QString &nomeRaiz);

// The common frame of the terminal's dialogs: borderless, transparent background, centred
// on the screen, all content inside the root rectangle rTudo whose opacity fades in.
class TQuadroDialogo : public QDialog
{
    Q_OBJECT
public:
    explicit TQuadroDialogo(QWidget *dono, int largura, int altura, const QString &nomeRaiz = QStringLiteral("rTudo"));

    QWidget *raiz() const { return m_raiz; }
    void Centralizar();
    void DefinirAltura(int altura);

    // The red frame of the message dialogs around the body RPrincipal.
    QWidget *MontarMoldura(const QString &titulo);
    QLabel *titulo() const { return m_titulo; }

private:
    QWidget *m_raiz;
    QLabel *m_titulo = nullptr;
    QSize m_tela;
};

} // namespace mirtana
