#pragma once

#include <QString>

// Putting a completely prepared folder in the place of another.
namespace plataforma {

// `nova` takes the place of `atual`; what was at `atual` ends at `nova`. Where the file
// system allows it the two change places in one step, so `atual` is never missing or half
// filled; otherwise two renames. Without `atual`, `nova` is renamed to it. Raises
// comum::Erro with the reason.
void TrocarPastas(const QString &nova, const QString &atual);

} // namespace plataforma
