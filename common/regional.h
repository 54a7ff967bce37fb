#pragma once

#include <QString>
#include <optional>

// Numbers as the system's regional settings write them (QLocale::system()): on the
// stores' pt_BR machines "0,91", "10,50", "1.234,50".
namespace comum {

// A decimal with the regional decimal separator; thousands separators are accepted only
// where they belong. Spaces around the number are ignored. Nothing when it is not a number.
std::optional<double> LerDecimal(const QString &texto);
// The same for values written without thousands separators (settings, catalogue files):
// a group separator makes the text not a number ("12.900" under pt_BR is not 12900).
std::optional<double> LerDecimalSemMilhar(const QString &texto);
// A decimal integer with an optional sign; nothing when it is not one or does not fit.
std::optional<int> LerInteiro(const QString &texto);

// General number format: up to 15 significant digits, no thousands separators, no
// trailing zeros ("12,5", "15,9", "0", "40").
QString FormatarGeral(double valor);
// The money pattern "#,##0.00" ("1.234,50", "0,00", "-3,10").
QString FormatarMoeda(double valor);

} // namespace comum
