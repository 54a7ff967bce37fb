#pragma once

#include <QSize>
#include <QString>
#include <Qt>

class QPushButton;
class QWidget;

namespace mirtana {

// What sets one button of the terminal apart from the others.
struct TModeloBotao
{
    int fonte = 22; // pixels; 0 keeps the font the button inherits
    bool negrito = true;
    // A named style of the style file; none where the control's own sheet draws it.
    const char *estilo = "MirtanaButton1";
    // Touch buttons take no focus; the answers of a message dialog are reached by Tab and Enter.
    Qt::FocusPolicy foco = Qt::NoFocus;
    // False where Enter in a field of the dialog must not press the button.
    bool padraoAutomatico = true;
    // Sizes in pixels; a zero side is left to the layout.
    QSize minimo{0, 0};
    QSize fixo{0, 0};
};

// Every button of the terminal's screens and dialogs is made here.
QPushButton *CriarBotao(QWidget *pai, const QString &nome, const QString &legenda, const TModeloBotao &modelo = {});

} // namespace mirtana
