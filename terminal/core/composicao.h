#pragma once

#include "terminal/core/modelo.h"

#include <QStringList>
#include <optional>

// The drink rule: from a drink of the catalogue and the answers of the drink dialog to a
// priced order line with its preparation extras, size, name and default fruits.
namespace mirtana {

// The drink a menu button names, as the catalogue holds it. Raises comum::Erro, with the
// attendant's message, for an empty catalogue, a code it lacks and a class without a name
// (either would sell a line without price, class or name).
TBatido BatidoDoCardapio(const QString &codigo, const TCatalogo &catalogo);

// The name of a drink class (entry classe - 1 of "Classes.txt"); empty when it has none.
QString NomeDaClasse(int classe, const TCatalogo &catalogo);

// Class 10 is added at once; every other class asks the drink dialog first.
bool PedeConfiguracao(int classe);
// What a drink added without the dialog stands for: confirmed, no size, no option.
TRetornoBatido RetornoSemConfiguracao();

// The preparation extras a confirmed dialog gives the line, in the order they are added.
QStringList ExtrasDePreparo(const TBatido &batido, const TRetornoBatido &retorno);

// Appends the catalogue's extra of that code to the line and adds its price to the total
// (an unknown code appends an empty extra of price 0).
void AcrescentarExtra(TPedido &linha, const QString &codigo, bool showbtn, const QList<TExtra> &ListaExtras);

// The new line for a drink (batido.nome is the caption of its button) and the dialog's
// answers, or nothing when the dialog was not confirmed. The size price replaces what the
// preparation extras added. FCodigo is left to whoever appends the line.
std::optional<TPedido> LinhaDoBatido(const TBatido &batido, const TRetornoBatido &retorno, const TCatalogo &catalogo);

// Appends the line to the sale, numbered after the entries already there; returns it.
PedidoRef IncluirLinha(TVenda &venda, TPedido linha);

// Classes whose line opens the fruit chooser as soon as it is added.
bool EscolheFrutasAoIncluir(int classe);

} // namespace mirtana
