#pragma once

#include <QDateTime>
#include <functional>

namespace comum {

// Local time for logs, file names and screens; tests replace it to fix the instant.
class Relogio
{
public:
    static QDateTime agora();
    // The same instant in milliseconds since 1970 UTC, without the local time's conversion.
    static qint64 msDesdeEpoca();
    static void definir(std::function<QDateTime()> fonte);
    static void restaurar();
};

} // namespace comum
