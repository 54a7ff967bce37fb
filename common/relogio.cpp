/*
 * Gives the current time from a replaceable source kept in one static function object, or from the
 * system clock while that object is empty, as it is at the start.
 */
#include "common/relogio.h"

namespace comum {

namespace {
std::function<QDateTime()> &Fonte()
{
    static std::function<QDateTime()> fonte;
    return fonte;
}
} // namespace

QDateTime Relogio::agora()
{
    const auto &fonte = Fonte();
    return fonte ? fonte() : QDateTime::currentDateTime();
}

qint64 Relogio::msDesdeEpoca()
{
    const auto &fonte = Fonte();
    return fonte ? fonte().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

void Relogio::definir(std::function<QDateTime()> fonte)
{
    Fonte() = std::move(fonte);
}

void Relogio::restaurar()
{
    Fonte() = nullptr;
}

} // namespace comum
