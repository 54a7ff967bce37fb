#pragma once

#include <QString>

// Where staged files go, and how the update folder is emptied.
namespace downloader {

// `base` joined with a list entry (either separator, matched without regard to case).
// Raises comum::Erro for an absolute entry or one that climbs out of `base`.
QString CaminhoSob(const QString &base, const QString &entrada);

// Deletes every file directly in the folder (subfolders and their files stay), then
// removes the folder when it is empty. Nothing when it does not exist. Raises comum::Erro
// naming the first file that cannot be deleted.
void LimparPasta(const QString &pasta);

} // namespace downloader
