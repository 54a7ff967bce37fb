#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

// Files that must survive a power cut, and the room left for them.
namespace plataforma {

// Replaces `destino` whole with `conteudo`: a temporary file beside it is written, flushed to
// disk and closed, then renamed over `destino` in one step that reaches the disk before the
// call returns (on Windows a write-through move), and the folder is flushed. After a power cut
// `destino` is the old file or the new one, never a mix or an empty file. Raises
// std::runtime_error naming the step and the reason ("sem espaço em disco" for a full disk);
// on failure `destino` is untouched and the temporary file removed.
void SubstituirArquivo(const QString &destino, const QByteArray &conteudo);

// A rename that cannot be done because the two paths lie on different volumes.
class ErroOutroVolume : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Renames `origem` over `destino` (replacing a file there) in one step on the same volume,
// as the system's plain rename does: readers see the old file or the new one, and nothing is
// flushed (the many renames of an update would cost too much). Raises ErroOutroVolume across volumes (the caller
// copies instead) and std::runtime_error with the reason otherwise.
void RenomearSobre(const QString &origem, const QString &destino);

// Appends to `caminho` (created when missing) what `conteudo` makes of the file's first bytes
// (up to 3, for its encoding mark), in one write that lands at the end of the file whatever
// another process appends at the same moment. False when the file cannot be opened or written.
bool AcrescentarAoArquivo(const QString &caminho, const std::function<QByteArray(const QByteArray &inicio)> &conteudo);

// Bytes this process may still write on the volume that holds `caminho` (an existing file
// or folder); nothing when it cannot be read.
std::optional<qint64> EspacoLivre(const QString &caminho);

} // namespace plataforma
