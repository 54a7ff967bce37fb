/*
 * Copies a text one character at a time, keeping ASCII digits and dropping everything else.
 */
#include "common/digitos.h"

namespace comum {

QString SomenteNumeros(const QString &texto)
{
    QString r;
    r.reserve(texto.size());
    for (const QChar c : texto) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            r.append(c);
    }
    return r;
}

} // namespace comum
