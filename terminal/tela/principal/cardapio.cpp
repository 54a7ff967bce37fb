/*
 * Holds the drink menu and the price hints as fixed data, with no logic of its own. Cardapio()
 * hands out one shared table in which each group names its panel, caption and column, and each
 * entry pairs a drink code with the text shown. DicasPreco() supplies ready-made hint strings. The
 * codes are the link to the rest of the program: the capture and benchmark tools look up buttons
 * by object names such as MTB037.
 */
#include "terminal/tela/principal/cardapio.h"

#include <QStringList>

namespace mirtana {

// The reference stays valid until the program ends, so callers may keep it or pointers to its
// entries without copying.
const QList<TGrupoCardapio> &Cardapio()
{
    // Built on the first call and constant from then on. Position in the list and column are
    // separate: pCMenu2 and pCMenu5 both use column 0 although other groups stand between them,
    // and pCMenu3 and pCMenu7 share column 1. Within a column, list order is therefore what tells
    // groups apart, and moving one can change the layout. Entries with an empty code, such as
    // "Choco Shakes", have no drink behind them, so code that looks up drinks must skip them.
    static const QList<TGrupoCardapio> cardapio = {
        {QStringLiteral("pCMenu2"), QStringLiteral("Mirtana da Manhã"), 0,
         {{QStringLiteral("MTB027"), QStringLiteral("Laranja + Acerola + Mel")},
          {QStringLiteral("MTB028"), QStringLiteral("Mamão + Laranja + Aveia")},
          {QStringLiteral("MTB029"), QStringLiteral("Banana + Aveia + Canela")},
          {QStringLiteral("MTB030"), QStringLiteral("Morango + Granola + Mel")}}},
        {QStringLiteral("pCMenu3"), QStringLiteral("Premium"), 1,
         {{QStringLiteral("MTB013"), QStringLiteral("Açaí Power")},
          {QStringLiteral("MTB014"), QStringLiteral("Tropical Premium")},
          {QStringLiteral("MTB015"), QStringLiteral("Frutas Vermelhas")},
          {QStringLiteral("MTB033"), QStringLiteral("Cupuaçu Supremo")},
          {QString(), QStringLiteral("Água.")},
          {QStringLiteral("MTB016"), QStringLiteral("Água de Coco")},
          {QStringLiteral("MTB017"), QStringLiteral("Limonada Suíça")}}},
        {QStringLiteral("pCMenu4"), QStringLiteral("Milkshakes"), 2,
         {{QStringLiteral("MTB018"), QStringLiteral("Morango + Sorvete de Creme")},
          {QStringLiteral("MTB019"), QStringLiteral("Chocolate + Sorvete de Creme")},
          {QStringLiteral("MTB020"), QStringLiteral("Ovomaltine + Sorvete")},
          {QStringLiteral("MTB021"), QStringLiteral("Doce de Leite + Sorvete")},
          {QStringLiteral("MTB022"), QStringLiteral("Paçoca + Sorvete")},
          {QString(), QStringLiteral("Choco Shakes")},
          {QStringLiteral("MTB023"), QStringLiteral("Chocolate + Banana")},
          {QStringLiteral("MTB024"), QStringLiteral("Chocolate + Menta")},
          {QString(), QStringLiteral("Fruta Água/Leite")},
          {QStringLiteral("MTB031"), QStringLiteral("Fruta com Água")},
          {QStringLiteral("MTB032"), QStringLiteral("Fruta com Leite")}}},
        {QStringLiteral("pCMenu1"), QStringLiteral("Mix de Frutas"), 3,
         {{QStringLiteral("MTB001"), QStringLiteral("Morango + Banana")},
          {QStringLiteral("MTB002"), QStringLiteral("Manga + Abacaxi + Maracujá")},
          {QStringLiteral("MTB003"), QStringLiteral("Laranja + Acerola + Goiaba")},
          {QStringLiteral("MTB004"), QStringLiteral("Melancia + Mamão")},
          {QStringLiteral("MTB005"), QStringLiteral("Kiwi + Uva + Morango")}}},
        {QStringLiteral("pCMenu1Promo1"), QStringLiteral("Promoção Meio do Dia"), 3,
         {{QStringLiteral("MTB038"), QStringLiteral("Morango do Meio-Dia")},
          {QStringLiteral("MTB039"), QStringLiteral("Manga do Meio-Dia")},
          {QStringLiteral("MTB040"), QStringLiteral("Abacaxi do Meio-Dia")},
          {QStringLiteral("MTB041"), QStringLiteral("Maracujá do Meio-Dia")}}},
        {QStringLiteral("pCMenu5"), QStringLiteral("Salada de Frutas"), 0,
         {{QStringLiteral("MTB034"), QStringLiteral("Salada de Frutas")},
          {QStringLiteral("MTB036"), QStringLiteral("Salada Cremosa")}}},
        {QStringLiteral("pCMenu6"), QStringLiteral("Funcional"), 4,
         {{QStringLiteral("MTB006"), QStringLiteral("Detox Verde")},
          {QStringLiteral("MTB007"), QStringLiteral("Energia")},
          {QStringLiteral("MTB008"), QStringLiteral("Imunidade")},
          {QStringLiteral("MTB009"), QStringLiteral("Antioxidante")},
          {QStringLiteral("MTB010"), QStringLiteral("Termogênico")},
          {QStringLiteral("MTB011"), QStringLiteral("Digestivo")},
          {QStringLiteral("MTB012"), QStringLiteral("Proteico")}}},
        {QStringLiteral("pCMenu7"), QStringLiteral("Outros"), 1,
         {{QStringLiteral("MTB037"), QStringLiteral("Água Mineral")}}},
        {QStringLiteral("pCMenu9"), QStringLiteral("Café"), 5,
         {{QStringLiteral("MTB042"), QStringLiteral("Café Expresso")},
          {QStringLiteral("MTB043"), QStringLiteral("Cappuccino")},
          {QStringLiteral("MTB044"), QStringLiteral("Café com Leite")}}},
    };
    // Returns the table itself, not a copy; being const, it cannot be changed by a caller.
    return cardapio;
}

// Builds a new list on each call, so a caller may alter its result without affecting others.
QStringList DicasPreco()
{
    // The prices are part of the text and are not computed from the catalogue, so a price change
    // has to be made here as well. Each string gives the group, then the M and G prices.
    return {QStringLiteral("Mix de Frutas  M R$ 12,90  G R$ 15,90"), QStringLiteral("Premium  M R$ 14,90  G R$ 18,90"),
            QStringLiteral("Milkshakes  M R$ 15,90  G R$ 19,90"), QStringLiteral("Funcional  M R$ 13,50  G R$ 16,50")};
}

} // namespace mirtana
