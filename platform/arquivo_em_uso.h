#pragma once

#include <QString>

namespace plataforma {

// Whether another process still holds the file: on Windows an exclusive open for reading
// and writing fails; here an exclusive advisory lock cannot be taken, or the file cannot be
// opened for reading and writing. A missing file is not in use.
bool ArquivoEmUso(const QString &caminho);

} // namespace plataforma
