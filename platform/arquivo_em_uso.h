#pragma once

#include <QString>

namespace plataforma {

// Whether another process still holds the file: on Windows an exclusive open for reading
// and writing fails; here an exclusive advisory lock cannot be taken. A missing file, one that
// may be read but not written, or one that cannot be opened at all is not in use (whoever
// reads it then meets the error).
bool ArquivoEmUso(const QString &caminho);

} // namespace plataforma
