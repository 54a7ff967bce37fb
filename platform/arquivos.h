#pragma once

#include "platform/erro.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Files that must survive a power cut, and the room left for them.
namespace plataforma {

// Replaces `destino` whole with `conteudo`: a temporary file beside it is written, flushed to
// disk and closed, then renamed over `destino` in one step that reaches the disk before the
// call returns (on Windows a write-through move), and the folder is flushed. After a power cut
// `destino` is the old file or the new one, never a mix or an empty file. Raises
// comum::Erro naming the step and the reason ("sem espaço em disco" for a full disk);
// on failure `destino` is untouched and the temporary file removed.
void SubstituirArquivo(const QString &destino, const QByteArray &conteudo);

// A rename that cannot be done because the two paths lie on different volumes.
class ErroOutroVolume : public comum::Erro
{
public:
    using comum::Erro::Erro;
};

// Renames `origem` over `destino` (replacing a file there) in one step on the same volume,
// as the system's plain rename does: readers see the old file or the new one, and nothing is
// flushed (the many renames of an update would cost too much). Raises ErroOutroVolume across volumes (the caller
// copies instead) and comum::Erro with the reason otherwise.
void RenomearSobre(const QString &origem, const QString &destino);

// Keeps the file `origem` names under `backup` (a free name on the same volume) before
// `origem` is replaced by a rename over it. Where a running program may be replaced by a
// rename (Linux) `backup` becomes a second name of the same file and `origem` stays in place,
// which costs less than a move; otherwise (Windows, where a running program can be moved away
// but not replaced), and wherever a second name cannot be made, the file is moved there. The
// folder of `backup` is created when missing; nothing is flushed. Raises ErroOutroVolume
// across volumes and comum::Erro with the reason otherwise.
void GuardarAntesDeSubstituir(const QString &origem, const QString &backup);

// The two paths name the same file (a second name of it); false when either is missing.
bool MesmoArquivo(const QString &a, const QString &b);

// Appends to `caminho` (created when missing) what `conteudo` makes of the file's first bytes
// (up to 3, for its encoding mark), in one write that lands at the end of the file whatever
// another process appends at the same moment. False when the file cannot be opened or written.
bool AcrescentarAoArquivo(const QString &caminho, const std::function<QByteArray(const QByteArray &inicio)> &conteudo);

// The same with a bound on the file's size: when what is appended would take a file that is
// not empty past `limite` bytes, the file is first moved to `anterior` (replacing the older
// one there) and the text goes into a new file at `caminho`. Processes appending with the
// same bound at the same moment take turns (a lock on the file), so one moves it and the
// others append to the new file; nothing is lost.
bool AcrescentarAoArquivo(const QString &caminho, const std::function<QByteArray(const QByteArray &inicio)> &conteudo,
                          qint64 limite, const QString &anterior);

// A copy that failed: mensagem() is the file that failed and the reason ("<file>: <reason>").
class ErroCopia : public comum::Erro
{
public:
    using comum::Erro::Erro;
};

// Copies `origem` to `destino` (created or emptied; its folder is created when missing) with
// the system's plain calls, handing each block read to `observador` (may be empty). Nothing
// is flushed: the rename that follows is what readers rely on. On failure the incomplete
// `destino` is removed and ErroCopia raised.
void CopiarArquivo(const QString &origem, const QString &destino,
                   const std::function<void(const char *, qint64)> &observador);

// Bytes this process may still write on the volume that holds `caminho` (an existing file
// or folder); nothing when it cannot be read.
std::optional<qint64> EspacoLivre(const QString &caminho);

} // namespace plataforma
