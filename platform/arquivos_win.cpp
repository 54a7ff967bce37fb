/*
 * Does the same file work as the POSIX side through Win32 calls, with paths converted by
 * win::Nativo and error codes worded by win::Razao. Replacing writes and flushes a temporary file
 * and then moves it over the target with write-through, which stands in for flushing the folder.
 * Both appenders lock the same far-off byte, so plain and bounded appends to one file wait for
 * each other. Handles that others may need are opened with delete sharing, which lets a file be
 * moved aside while appenders still have it open.
 */
#include "platform/arquivos.h"
#include "platform/erro.h"
#include "platform/sistema_win.h"

#include <QDir>
#include <QFileInfo>

namespace plataforma {

namespace {

// Callers fetch the error code before any cleanup and pass it in, since later system calls may
// replace the thread's last error.
[[noreturn]] void Falhar(const QString &passo, const QString &caminho, DWORD erro)
{
    throw comum::Erro(passo + QStringLiteral(" \"") + caminho + QStringLiteral("\": ") + win::Razao(erro));
}

} // namespace

void SubstituirArquivo(const QString &destino, const QByteArray &conteudo)
{
    // Lies beside the target so that the final move stays on one volume. The name is fixed and the
    // handle shares nothing, so a second call for the same target fails at the open while the
    // first is still writing.
    const QString temporario = destino + QStringLiteral(".novo~");
    const std::wstring nome = win::Nativo(temporario);
    HANDLE h = ::CreateFileW(nome.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        Falhar(QStringLiteral("Não foi possível criar"), temporario, ::GetLastError());
    // Closes before deleting, because the handle was opened without delete sharing and the file
    // could not be removed while it is open. It ends in a throw, so the code after a call to it is
    // not reached.
    auto desistir = [&](const QString &passo, DWORD erro) {
        ::CloseHandle(h);
        ::DeleteFileW(nome.c_str());
        Falhar(passo, temporario, erro);
    };
    for (qsizetype feito = 0; feito < conteudo.size();) {
        // WriteFile takes a 32-bit length, so the data goes out in pieces of at most 1 GiB: 2.5
        // GiB takes at least three writes, of 1, 1 and 0.5 GiB.
        const DWORD parte = DWORD(std::min<qsizetype>(conteudo.size() - feito, 1 << 30));
        DWORD escrito = 0;
        if (!::WriteFile(h, conteudo.constData() + feito, parte, &escrito, nullptr))
            desistir(QStringLiteral("Não foi possível gravar"), ::GetLastError());
        // Success with nothing written would repeat forever, so it is reported as a full disk.
        if (escrito == 0)
            desistir(QStringLiteral("Não foi possível gravar"), ERROR_DISK_FULL);
        feito += escrito;
    }
    // Needed before the move: write-through there concerns the move itself, not the data still
    // held in the cache for this file.
    if (!::FlushFileBuffers(h))
        desistir(QStringLiteral("Não foi possível descarregar"), ::GetLastError());
    // The handle is not closed again here; only the temporary file is removed, after the error
    // code has been saved.
    if (!::CloseHandle(h)) {
        const DWORD erro = ::GetLastError();
        ::DeleteFileW(nome.c_str());
        Falhar(QStringLiteral("Não foi possível fechar"), temporario, erro);
    }
    // Write-through: the move is on the disk when the call returns.
    if (!::MoveFileExW(nome.c_str(), win::Nativo(destino).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD erro = ::GetLastError();
        ::DeleteFileW(nome.c_str());
        Falhar(QStringLiteral("Não foi possível substituir"), destino, erro);
    }
}

void RenomearSobre(const QString &origem, const QString &destino)
{
    // Without MOVEFILE_COPY_ALLOWED the system refuses to move across volumes instead of silently
    // copying, which would not be one step. That refusal is what becomes ErroOutroVolume below.
    if (!::MoveFileExW(win::Nativo(origem).c_str(), win::Nativo(destino).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD erro = ::GetLastError();
        const QString texto = QStringLiteral("Não foi possível renomear \"") + origem + QStringLiteral("\" para \"")
                              + destino + QStringLiteral("\": ") + win::Razao(erro);
        if (erro == ERROR_NOT_SAME_DEVICE)
            throw ErroOutroVolume(texto);
        throw comum::Erro(texto);
    }
}

void GuardarAntesDeSubstituir(const QString &origem, const QString &backup)
{
    // A running program cannot be replaced here, only moved away: the file is moved.
    const std::wstring de = win::Nativo(origem), para = win::Nativo(backup);
    // No flags: an existing backup is not replaced, and a move to another volume fails rather than
    // turning into a copy. After success the original name is free until the caller puts the new
    // file there.
    BOOL ok = ::MoveFileExW(de.c_str(), para.c_str(), 0);
    // The path error can concern either side, so the folder is created and the move repeated only
    // when the source is really there.
    if (!ok && ::GetLastError() == ERROR_PATH_NOT_FOUND && QFileInfo::exists(origem)) {
        QDir().mkpath(QFileInfo(backup).absolutePath());
        ok = ::MoveFileExW(de.c_str(), para.c_str(), 0);
    }
    if (!ok) {
        const DWORD erro = ::GetLastError();
        const QString texto = QStringLiteral("Não foi possível guardar \"") + origem + QStringLiteral("\" em \"") + backup
                              + QStringLiteral("\": ") + win::Razao(erro);
        if (erro == ERROR_NOT_SAME_DEVICE)
            throw ErroOutroVolume(texto);
        throw comum::Erro(texto);
    }
}

bool MesmoArquivo(const QString &a, const QString &b)
{
    // Asks only for attributes and shares everything, so files in use by others can still be
    // compared. FILE_FLAG_BACKUP_SEMANTICS lets folders be opened as well.
    auto identidade = [](const QString &caminho, BY_HANDLE_FILE_INFORMATION *info) {
        HANDLE h = ::CreateFileW(win::Nativo(caminho).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        const BOOL ok = ::GetFileInformationByHandle(h, info);
        ::CloseHandle(h);
        return ok != 0;
    };
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (!identidade(a, &ia) || !identidade(b, &ib))
        return false;
    // The 64-bit file index comes in two halves and is unique only within a volume, so the three
    // values must match together.
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh
           && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool AcrescentarAoArquivo(const QString &caminho, const std::function<QByteArray(const QByteArray &)> &conteudo)
{
    // Opened to append only (no plain write access): every write goes to the end of the file.
    HANDLE h = ::CreateFileW(win::Nativo(caminho).c_str(), FILE_APPEND_DATA | GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    char inicio[3];
    DWORD lidos = 0;
    // A failed read is treated like an empty file: the callback gets no bytes and the append goes
    // on.
    if (!::ReadFile(h, inicio, sizeof inicio, &lidos, nullptr))
        lidos = 0;
    const QByteArray bytes = conteudo(QByteArray(inicio, qsizetype(lidos)));
    // Appenders also take turns on a byte far past any end (where no reader locks): wine makes
    // an append a seek and a write, which two writers could interleave. The system releases
    // the lock of a process that dies.
    OVERLAPPED vez = {};
    // The high half alone puts the lock at offset 0x7fffffff00000000. Locks on Windows bar reads
    // and writes of the bytes they cover, so locking real content would disturb readers. The
    // bounded append must use the same offset, or the two would not exclude each other.
    vez.OffsetHigh = 0x7fffffff;
    // Waits until the byte is free. If locking fails the text is still written, and the unlock is
    // skipped.
    const bool travado = ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &vez);
    DWORD escritos = 0;
    const bool gravado = ::WriteFile(h, bytes.constData(), DWORD(bytes.size()), &escritos, nullptr)
                         && escritos == DWORD(bytes.size());
    if (travado)
        ::UnlockFileEx(h, 0, 1, 0, &vez);
    // The close comes first in the expression so that the handle is released even when the write
    // failed.
    return ::CloseHandle(h) && gravado;
}

namespace {

// Tells whether the path still leads to the file behind an open handle, by opening the path anew
// and comparing identities. A missing path, or one that cannot be opened or queried, gives false,
// which makes the bounded append start another round.
bool MesmoArquivoAberto(HANDLE h, const std::wstring &caminho)
{
    HANDLE outro = ::CreateFileW(caminho.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (outro == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION a = {}, b = {};
    const bool iguais = ::GetFileInformationByHandle(h, &a) && ::GetFileInformationByHandle(outro, &b)
                        && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh
                        && a.nFileIndexLow == b.nFileIndexLow;
    ::CloseHandle(outro);
    return iguais;
}

} // namespace

bool AcrescentarAoArquivo(const QString &caminho, const std::function<QByteArray(const QByteArray &)> &conteudo,
                          qint64 limite, const QString &anterior)
{
    if (limite <= 0)
        return AcrescentarAoArquivo(caminho, conteudo);
    const std::wstring nome = win::Nativo(caminho);
    // A round ends in a write, or starts over with a fresh handle after the file was moved, by
    // this process or by another.
    for (int volta = 0; volta < 8; ++volta) {
        HANDLE h = ::CreateFileW(nome.c_str(), FILE_APPEND_DATA | GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        // The same turn as the plain append's, held across the size check and the move.
        OVERLAPPED vez = {};
        vez.OffsetHigh = 0x7fffffff;
        const bool travado = ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &vez);
        // Unlocks explicitly before closing, since the system may release a closed handle's locks
        // only with some delay. Its result is that of the close, which the final return needs.
        const auto fechar = [&] {
            if (travado)
                ::UnlockFileEx(h, 0, 1, 0, &vez);
            return ::CloseHandle(h);
        };
        // Moved aside by another appender while this one waited: the new file is the one.
        if (!MesmoArquivoAberto(h, nome)) {
            fechar();
            continue;
        }
        char inicio[3];
        DWORD lidos = 0;
        if (!::ReadFile(h, inicio, sizeof inicio, &lidos, nullptr))
            lidos = 0;
        // Called under the lock and again in each round that gets this far, because a new file may
        // need an encoding mark that the old one already had.
        const QByteArray bytes = conteudo(QByteArray(inicio, qsizetype(lidos)));
        LARGE_INTEGER tamanho = {};
        // The move is the last condition, so it is tried only when the bound is really passed.
        // With a limit of 1000, 800 plus 200 stays, while 801 plus 200 moves the file. The file
        // can move while h is open because h shares deletion.
        if (::GetFileSizeEx(h, &tamanho) && tamanho.QuadPart > 0 && tamanho.QuadPart + bytes.size() > limite
            && ::MoveFileExW(nome.c_str(), win::Nativo(anterior).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            fechar();
            continue;
        }
        // Within the bound, or the older file cannot be replaced (a reader holds it): the
        // text goes in.
        DWORD escritos = 0;
        const bool gravado = ::WriteFile(h, bytes.constData(), DWORD(bytes.size()), &escritos, nullptr)
                             && escritos == DWORD(bytes.size());
        return fechar() && gravado;
    }
    // Eight rounds were not enough: the text goes in without regard to the bound rather than being
    // dropped.
    return AcrescentarAoArquivo(caminho, conteudo);
}

void CopiarArquivo(const QString &origem, const QString &destino,
                   const std::function<void(const char *, qint64)> &observador)
{
    HANDLE fonte = INVALID_HANDLE_VALUE, alvo = INVALID_HANDLE_VALUE;
    const std::wstring para = win::Nativo(destino);
    // Reads the last error before closing anything, then returns the exception for the caller to
    // throw. The destination is deleted only if this call opened it, and only after its handle is
    // closed.
    auto falha = [&](const QString &quem) {
        const DWORD erro = ::GetLastError();
        if (fonte != INVALID_HANDLE_VALUE)
            ::CloseHandle(fonte);
        if (alvo != INVALID_HANDLE_VALUE) {
            ::CloseHandle(alvo);
            ::DeleteFileW(para.c_str());
        }
        return ErroCopia(quem + QStringLiteral(": ") + win::Razao(erro));
    };
    // Shares reading, writing and deletion, so a source that another process has open can be
    // copied if that process allows reading.
    fonte = ::CreateFileW(win::Nativo(origem).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (fonte == INVALID_HANDLE_VALUE)
        throw falha(origem);
    auto criar = [&] {
        return ::CreateFileW(para.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    alvo = criar();
    // Only a missing folder leads to a second try; other failures, such as denied access, are
    // reported at once.
    if (alvo == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_PATH_NOT_FOUND) {
        QDir().mkpath(QFileInfo(destino).absolutePath());
        alvo = criar();
    }
    if (alvo == INVALID_HANDLE_VALUE)
        throw falha(destino);
    // One buffer per call, not per thread: mingw's runtime frees a thread's own storage before
    // the destructors of its thread_local objects run, which then write into freed memory
    // (the heap of a program that copies on threads that end was found broken under wine).
    QByteArray bloco(256 * 1024, Qt::Uninitialized);
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(fonte, bloco.data(), DWORD(bloco.size()), &n, nullptr))
            throw falha(origem);
        // A successful read of zero bytes marks the end of the file.
        if (n == 0)
            break;
        // Advances by what was really written, so a short write continues inside the block: 100 of
        // 300 bytes leaves 200 from position 100.
        for (DWORD feito = 0; feito < n;) {
            DWORD w = 0;
            if (!::WriteFile(alvo, bloco.constData() + feito, n - feito, &w, nullptr))
                throw falha(destino);
            feito += w;
        }
        // The pointer is good only during the call, because the next read fills the same buffer.
        // An empty source never reaches the observer.
        if (observador)
            observador(bloco.constData(), qint64(n));
    }
    ::CloseHandle(fonte);
    fonte = INVALID_HANDLE_VALUE;
    // The copy is complete only once this close succeeds; otherwise the destination is removed
    // like any other unfinished copy.
    if (!::CloseHandle(alvo)) {
        alvo = INVALID_HANDLE_VALUE;
        const DWORD erro = ::GetLastError();
        ::DeleteFileW(para.c_str());
        throw ErroCopia(destino + QStringLiteral(": ") + win::Razao(erro));
    }
}

std::optional<qint64> EspacoLivre(const QString &caminho)
{
    ULARGE_INTEGER livre;
    // The first output is the space open to the calling user, which a quota can keep below the
    // free total of the volume.
    if (!::GetDiskFreeSpaceExW(win::Nativo(QFileInfo(caminho).absoluteFilePath()).c_str(), &livre, nullptr, nullptr))
        return std::nullopt;
    return qint64(livre.QuadPart);
}

} // namespace plataforma
