#pragma once

#include <QString>
#include <QStringList>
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
// Renames `origem` to `destino` (its folders created) and never copies: a backup that
// must come back by rename stays on the installation's file system. Raises comum::Erro.
void MoverSemCopia(const QString &origem, const QString &destino);
// `caminho` when nothing is there yet, otherwise the first free "<caminho>.~N": an
// existing backup is never replaced.
QString CaminhoLivre(const QString &caminho);

// The folders of the given files (those that exist) flushed, each once, and the folders above
// them up to `raiz`: the names created, renamed or removed in them reach the disk (a folder
// made on the way, the backups' own, needs its name flushed in the folder above). Raises
// comum::Erro.
void SincronizarPastasAteARaiz(const QStringList &arquivos, const QString &raiz);

// Programs placed from the release are made executable here.
void TornarExecutavelSePrograma(const QString &caminho);

// `base` joined with a file-list entry (either separator; parts matched without regard to
// case). Raises comum::Erro for an absolute entry or one that climbs out of `base`.
QString CaminhoSob(const QString &base, const QString &entrada);

// Deletes every file directly in the folder (subfolders and their files stay), then removes
// the folder when it is empty. Nothing when it does not exist. Raises comum::Erro naming the
// first file that cannot be deleted.
void LimparPasta(const QString &pasta);

} // namespace launcher
