/*
 * Converts numbers to and from text by the system's regional settings, except integers, which are
 * read without them. The two decimal readers share Converter and differ in whether group
 * separators are refused. Options are set on a local copy of the locale, so no call affects
 * another.
 */
#include "common/regional.h"

#include <QLocale>
#include <cmath>

namespace comum {

namespace {

std::optional<double> Converter(const QLocale &local, const QString &texto)
{
    bool ok = false;
    const double v = local.toDouble(texto.trimmed(), &ok);
    // Infinity and NaN count as not a number, so callers get finite values only.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

std::optional<double> LerDecimal(const QString &texto)
{
    return Converter(QLocale::system(), texto);
}

std::optional<double> LerDecimalSemMilhar(const QString &texto)
{
    QLocale local = QLocale::system();
    local.setNumberOptions(local.numberOptions() | QLocale::RejectGroupSeparator);
    return Converter(local, texto);
}

std::optional<int> LerInteiro(const QString &texto)
{
    const QString t = texto.trimmed();
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

QString FormatarGeral(double valor)
{
    // Negative zero also compares equal to 0.0, so it gives "0" with no sign.
    if (valor == 0.0 || !std::isfinite(valor))
        return QStringLiteral("0");
    QLocale local = QLocale::system();
    local.setNumberOptions(QLocale::OmitGroupSeparator);
    return local.toString(valor, 'g', 15);
}

QString FormatarMoeda(double valor)
{
    QLocale local = QLocale::system();
    local.setNumberOptions(QLocale::DefaultNumberOptions);
    QString r = local.toString(valor, 'f', 2);
    // Rounding to the cent can leave "-0,00"; the pattern shows no sign for zero.
    const QString zero = local.toString(0.0, 'f', 2);
    if (r == QLatin1Char('-') + zero)
        r = zero;
    return r;
}

} // namespace comum
