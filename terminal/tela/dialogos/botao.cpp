/*
 * Builds a push button from its model, applying just the settings the model asks for, so an unset
 * font, size or style leaves that side of the button to Qt, the layout or the sheet.
 */
#include "terminal/tela/dialogos/botao.h"

#include "terminal/tela/dialogos/quadro.h"

#include <QPushButton>

namespace mirtana {

QPushButton *CriarBotao(QWidget *pai, const QString &nome, const QString &legenda, const TModeloBotao &modelo)
{
    auto *botao = new QPushButton(legenda, pai);
    if (!nome.isEmpty())
        botao->setObjectName(nome);
    if (modelo.fonte > 0)
        botao->setFont(FonteMirtana(modelo.fonte, modelo.negrito));
    botao->setFocusPolicy(modelo.foco);
    if (!modelo.padraoAutomatico)
        botao->setAutoDefault(false);
    if (modelo.minimo.width() > 0 || modelo.minimo.height() > 0)
        botao->setMinimumSize(modelo.minimo);
    // Each side is fixed by itself: {0, 56} pins the height at 56 and still lets the layout
    // stretch the width.
    if (modelo.fixo.width() > 0)
        botao->setFixedWidth(modelo.fixo.width());
    if (modelo.fixo.height() > 0)
        botao->setFixedHeight(modelo.fixo.height());
    if (modelo.estilo)
        DefinirEstilo(botao, modelo.estilo);
    return botao;
}

} // namespace mirtana
