#pragma once

#include <QString>

// File moves and copies of the update walk.
namespace launcher {

// Copies through a temporary file beside `destino` and a rename, so `destino` is the old
// file or the new one, never half of one (a running program's file can be replaced).
// Programs (".exe") are left executable. Raises comum::Erro.
void CopiarSobre(const QString &origem, const QString &destino);
// Moves `origem` over `destino` (also across volumes). Raises comum::Erro.
void MoverSobre(const QString &origem, const QString &destino);
// Programs placed from the release are made executable here.
void TornarExecutavelSePrograma(const QString &caminho);

} // namespace launcher
