#pragma once

#include <QList>
#include <QString>

namespace mirtana {

// The drink menu as the screen shows it: groups in screen order, each a caption and its
// entries from the top. An entry without a drink code is a caption between buttons.
struct TItemCardapio
{
    QString codigo;
    QString legenda;
};

struct TGrupoCardapio
{
    QString painel; // object name of the group's panel
    QString legenda;
    int coluna = 0;
    QList<TItemCardapio> itens;
};

const QList<TGrupoCardapio> &Cardapio();

// The price hints of the strip under the menu.
QStringList DicasPreco();

} // namespace mirtana
