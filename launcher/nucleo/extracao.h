#pragma once

#include <QString>

// 7-Zip extraction kept inside its target folder.
namespace launcher {

// Lists the archive first and refuses it when an entry would land outside `destino` (a
// "..", an absolute path, a drive) or is a link; then extracts into a fresh folder inside
// `destino`, checks that only files and folders came out (no link), and moves them into
// place, replacing files of the same name ("x -aoa"). Raises comum::Erro naming the
// archive and the entry refused; `destino` is left as it was when the archive is refused.
// Each 7-Zip call waits at most `tempoLimiteMs`; past it 7-Zip is ended and comum::Erro raised.
void ExtrairConfinado(const QString &programa7Zip, const QString &arquivo, const QString &destino,
                      int tempoLimiteMs = 10 * 60 * 1000);

} // namespace launcher
