#pragma once

#include <QString>
#include <functional>

// File moves and copies of the update walk.
namespace launcher {

// Copies through a temporary file beside `destino` (its folders created) and a rename, so `destino` is the old
// file or the new one, never half of one (a running program's file can be replaced).
// Programs (".exe") are left executable. Raises comum::Erro.
void CopiarSobre(const QString &origem, const QString &destino);
// The two halves of CopiarSobre, for a copy checked before it takes the file's place: the
// copy (every byte also handed to `observador`) and the rename. Raise comum::Erro.
QString CopiarParaTemporario(const QString &origem, const QString &destino,
                             const std::function<void(const char *, qint64)> &observador);
void TrocarPeloTemporario(const QString &temporario, const QString &destino);
// Moves `origem` over `destino` (also across volumes), creating its folders. Raises comum::Erro.
void MoverSobre(const QString &origem, const QString &destino);
// Programs placed from the release are made executable here.
void TornarExecutavelSePrograma(const QString &caminho);

} // namespace launcher
