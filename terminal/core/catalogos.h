#pragma once

#include "terminal/core/modelo.h"

#include <QString>

// Loaders of the catalogue files that the PDV exports: one record per line, fields
// separated by ";" without quoting. A file that cannot be read, a line with too few
// fields or a field that is not a number raises comum::Erro naming the file and the line.
// Empty lines are skipped, except in "Classes.txt", where line n is class n.
namespace mirtana {

QStringList CarregarClasses(const QString &arquivo);
QList<TBatido> CarregarBatidos(const QString &arquivo);
QList<TFruta> CarregarFrutas(const QString &arquivo);
QList<TExtra> CarregarExtras(const QString &arquivo);
QList<TFrutaBatido> CarregarBatidoFrutas(const QString &arquivo);
// Payment types run from 0 ("Dinheiro") to 10 ("Outras").
constexpr int kTipoFormaMaximo = 10;

// A line holding only a name is a form of type 10, "Outras". A type outside 0 to 10, a type
// lower than the line before and an empty file are errors.
QList<TForma> CarregarFormas(const QString &arquivo);
QStringList CarregarSenhas(const QString &arquivo);
QList<TCliente> CarregaClientes(const QString &arquivo);

// Indexed by type, length the type of the last form + 1: the number of forms of each type.
QList<int> CalcularQtdFormasPorTipo(const QList<TForma> &formas);

// Caption of the payment-type button; empty outside 0 to 10.
QString LegendaTipoForma(int tipo);

} // namespace mirtana
