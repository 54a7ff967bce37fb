#pragma once

#include <QString>

namespace comum {

// Keeps the characters "0" to "9" of a text, in order.
QString SomenteNumeros(const QString &texto);

} // namespace comum
