#pragma once

#include <QDateTime>
#include <functional>

namespace comum {

// Local time for logs, file names and screens; tests replace it to fix the instant.
class Relogio
{
public:
    static QDateTime agora();
    static void definir(std::function<QDateTime()> fonte);
    static void restaurar();
};

} // namespace comum
