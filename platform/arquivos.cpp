/*
 * Replaces, renames, keeps, copies and appends to files through plain POSIX calls. Replacing,
 * renaming, keeping and copying turn errno into an exception whose text comes from Razao, while
 * appending, comparing and measuring space answer false or an empty optional. The durable path is
 * write, fsync, close, rename, then fsync of the folder, and that order is what makes it survive a
 * power cut. The bounded append adds an flock and a check that the path still names the locked
 * file, so processes coordinate through the file itself and no state is kept between calls.
 */
#include "platform/arquivos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plataforma {

namespace {

QString Razao(int erro)
{
    // A used-up quota (EDQUOT) reads as a full disk, since for the user both mean that no more
    // fits.
    if (erro == ENOSPC || erro == EDQUOT)
        return QStringLiteral("sem espaço em disco");
    return QString::fromLocal8Bit(std::strerror(erro));
}

[[noreturn]] void Falhar(const QString &passo, const QString &caminho, int erro)
{
    // Takes the error as a value because cleanup calls made before the throw may overwrite errno.
    throw comum::Erro(passo + QStringLiteral(" \"") + caminho + QStringLiteral("\": ") + Razao(erro));
}

// The folder's entry of a rename reaches the disk only when the folder itself is flushed.
void DescarregarPasta(const QString &arquivo)
{
    const QByteArray pasta = QFile::encodeName(QFileInfo(arquivo).absolutePath());
    const int fd = ::open(pasta.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        Falhar(QStringLiteral("Não foi possível abrir a pasta de"), arquivo, errno);
    const int r = ::fsync(fd);
    // Saved before the close, which may set errno itself.
    const int erro = errno;
    ::close(fd);
    // Some file systems cannot flush a folder (EINVAL): their renames are as safe as they get.
    if (r != 0 && erro != EINVAL)
        Falhar(QStringLiteral("Não foi possível descarregar a pasta de"), arquivo, erro);
}

} // namespace

void SubstituirArquivo(const QString &destino, const QByteArray &conteudo)
{
    // The temporary file sits in the same folder as the target, so the final rename stays on one
    // volume and can be a single step. The name is fixed, so two simultaneous calls for one target
    // would share it; callers must not overlap on the same path.
    const QString temporario = destino + QStringLiteral(".novo~");
    const QByteArray nome = QFile::encodeName(temporario);
    const int fd = ::open(nome.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        Falhar(QStringLiteral("Não foi possível criar"), temporario, errno);
    // Gives up while the descriptor is still open: closes it, removes the temporary file and
    // throws. It never returns, which the write loop relies on after a failed write.
    auto desistir = [&](const QString &passo, int erro) {
        ::close(fd);
        ::unlink(nome.constData());
        Falhar(passo, temporario, erro);
    };
    // write may take only part of the data, so the loop resumes at the count already written. With
    // 10000 bytes and a first write of 4096, the second starts at 4096 and asks for 5904.
    for (qsizetype feito = 0; feito < conteudo.size();) {
        const ssize_t n = ::write(fd, conteudo.constData() + feito, size_t(conteudo.size() - feito));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing sets no errno, so it is reported as a full disk instead of
        // looping forever.
        if (n <= 0)
            desistir(QStringLiteral("Não foi possível gravar"), n < 0 ? errno : ENOSPC);
        feito += n;
    }
    // Must come before the rename: otherwise the new name could reach the disk ahead of the data
    // and leave an empty file after a power cut.
    if (::fsync(fd) != 0)
        desistir(QStringLiteral("Não foi possível descarregar"), errno);
    // Does not go through desistir, which would close the same descriptor a second time.
    if (::close(fd) != 0) {
        const int erro = errno;
        ::unlink(nome.constData());
        Falhar(QStringLiteral("Não foi possível fechar"), temporario, erro);
    }
    if (std::rename(nome.constData(), QFile::encodeName(destino).constData()) != 0) {
        const int erro = errno;
        ::unlink(nome.constData());
        Falhar(QStringLiteral("Não foi possível substituir"), destino, erro);
    }
    // A failure here throws after the rename, when the new content is already in place under the
    // target name.
    DescarregarPasta(destino);
}

void RenomearSobre(const QString &origem, const QString &destino)
{
    if (std::rename(QFile::encodeName(origem).constData(), QFile::encodeName(destino).constData()) != 0) {
        const int erro = errno;
        const QString texto = QStringLiteral("Não foi possível renomear \"") + origem + QStringLiteral("\" para \"")
                              + destino + QStringLiteral("\": ") + Razao(erro);
        // Gets its own type so that a caller can tell it apart and copy instead.
        if (erro == EXDEV)
            throw ErroOutroVolume(texto);
        throw comum::Erro(texto);
    }
}

void GuardarAntesDeSubstituir(const QString &origem, const QString &backup)
{
    const QByteArray de = QFile::encodeName(origem), para = QFile::encodeName(backup);
    auto falhar = [&](int erro) {
        const QString texto = QStringLiteral("Não foi possível guardar \"") + origem + QStringLiteral("\" em \"") + backup
                              + QStringLiteral("\": ") + Razao(erro);
        if (erro == EXDEV)
            throw ErroOutroVolume(texto);
        throw comum::Erro(texto);
    };
    // A hard link leaves both names on the same file; the later rename over the original only
    // detaches that name, and the old content lives on under the backup. A taken backup name fails
    // with EEXIST, which is not among the codes that lead to the move below, so nothing is
    // overwritten.
    int r = ::link(de.constData(), para.constData());
    // ENOENT can mean a missing source or a missing backup folder. Only when the source exists is
    // the folder created and the link tried once more.
    if (r != 0 && errno == ENOENT && QFileInfo::exists(origem)) {
        QDir().mkpath(QFileInfo(backup).absolutePath());
        r = ::link(de.constData(), para.constData());
    }
    if (r == 0)
        return;
    // File systems without second names (or at their limit of names per file): a move.
    if (errno != EPERM && errno != EMLINK && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS)
        falhar(errno);
    if (std::rename(de.constData(), para.constData()) != 0)
        falhar(errno);
}

bool MesmoArquivo(const QString &a, const QString &b)
{
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    // Inode numbers repeat across file systems, so the device must match too. stat follows
    // symbolic links, so a link and its target count as the same file.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool AcrescentarAoArquivo(const QString &caminho, const std::function<QByteArray(const QByteArray &)> &conteudo)
{
    const int fd = ::open(QFile::encodeName(caminho).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    char inicio[3];
    // pread leaves the file offset alone, and O_APPEND places the write at the end anyway. An
    // empty file or a failed read hands the callback an empty array.
    const ssize_t lidos = ::pread(fd, inicio, sizeof inicio, 0);
    const QByteArray bytes = conteudo(QByteArray(inicio, lidos > 0 ? qsizetype(lidos) : 0));
    // A partial write counts as failure and is not continued, because a second write could land
    // after another process's text.
    const bool gravado = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    return ::close(fd) == 0 && gravado;
}

bool AcrescentarAoArquivo(const QString &caminho, const std::function<QByteArray(const QByteArray &)> &conteudo,
                          qint64 limite, const QString &anterior)
{
    // Zero or a negative bound means no bound, and then no lock is taken.
    if (limite <= 0)
        return AcrescentarAoArquivo(caminho, conteudo);
    const QByteArray nome = QFile::encodeName(caminho);
    // A few rounds at most: each one ends in a write or in a file moved aside by this process
    // or another (then the new file is opened).
    for (int volta = 0; volta < 8; ++volta) {
        const int fd = ::open(nome.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        // Appenders with a bound take turns; the lock goes with the descriptor (and the process).
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat aberto = {}, atual = {};
        if (::fstat(fd, &aberto) != 0) {
            ::close(fd);
            return false;
        }
        // Moved aside by another appender while this one waited: the new file is the one.
        if (::stat(nome.constData(), &atual) != 0 || atual.st_ino != aberto.st_ino || atual.st_dev != aberto.st_dev) {
            ::close(fd);
            continue;
        }
        char inicio[3];
        const ssize_t lidos = ::pread(fd, inicio, sizeof inicio, 0);
        const QByteArray bytes = conteudo(QByteArray(inicio, lidos > 0 ? qsizetype(lidos) : 0));
        // The size was read under the lock. With a limit of 1000, a file of 900 and a text of 200,
        // 1100 is over and the file moves aside. An empty file is never moved, so a text longer
        // than the limit still goes in.
        if (aberto.st_size > 0 && aberto.st_size + bytes.size() > limite) {
            const bool movido = ::rename(nome.constData(), QFile::encodeName(anterior).constData()) == 0;
            if (movido) {
                // The new name survives a power cut with the folder flushed.
                const int pasta = ::open(QFile::encodeName(QFileInfo(caminho).absolutePath()).constData(),
                                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (pasta >= 0) {
                    ::fsync(pasta);
                    ::close(pasta);
                }
                ::close(fd);
                // The next round creates the new file and calls the callback again with its first
                // bytes, now probably none, so the callback must bear being called more than once.
                continue;
            }
            // The older file cannot be replaced: the text still goes in, past the bound.
        }
        const bool gravado = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
        return ::close(fd) == 0 && gravado;
    }
    // After eight rounds without a write the text is appended without the bound, so that it is not
    // lost.
    return AcrescentarAoArquivo(caminho, conteudo);
}

void CopiarArquivo(const QString &origem, const QString &destino,
                   const std::function<void(const char *, qint64)> &observador)
{
    const QByteArray de = QFile::encodeName(origem), para = QFile::encodeName(destino);
    int fonte = -1, alvo = -1;
    // Builds the exception for the caller to throw. errno is read first because the cleanup may
    // change it, and the destination is removed only if it was opened here.
    auto falha = [&](const QString &quem) {
        const QString erro = Razao(errno);
        if (fonte >= 0)
            ::close(fonte);
        if (alvo >= 0) {
            ::close(alvo);
            ::unlink(para.constData());
        }
        return ErroCopia(quem + QStringLiteral(": ") + erro);
    };
    fonte = ::open(de.constData(), O_RDONLY | O_CLOEXEC);
    if (fonte < 0)
        throw falha(origem);
    alvo = ::open(para.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (alvo < 0 && errno == ENOENT) {
        QDir().mkpath(QFileInfo(destino).absolutePath());
        alvo = ::open(para.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    if (alvo < 0)
        throw falha(destino);
    // One buffer per call, not per thread: mingw's runtime frees a thread's own storage before
    // the destructors of its thread_local objects run, which then write into freed memory
    // (the heap of a program that copies on threads that end was found broken under wine).
    QByteArray bloco(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fonte, bloco.data(), size_t(bloco.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw falha(origem);
        if (n == 0)
            break;
        // A block may need several writes; the source is not read again until the whole block is
        // out.
        for (ssize_t feito = 0; feito < n;) {
            const ssize_t w = ::write(alvo, bloco.constData() + feito, size_t(n - feito));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                throw falha(destino);
            feito += w;
        }
        // The observer sees a block only after it was written, and the buffer is reused by the
        // next read, so it must copy what it wants to keep.
        if (observador)
            observador(bloco.constData(), n);
    }
    ::close(fonte);
    fonte = -1;
    // Some file systems report a failed write only at close, so the copy counts as good only after
    // this.
    if (::close(alvo) != 0) {
        alvo = -1;
        const QString erro = Razao(errno);
        ::unlink(para.constData());
        throw ErroCopia(destino + QStringLiteral(": ") + erro);
    }
}

std::optional<qint64> EspacoLivre(const QString &caminho)
{
    struct statvfs s;
    if (::statvfs(QFile::encodeName(caminho).constData(), &s) != 0)
        return std::nullopt;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000.
    return qint64(s.f_bavail) * qint64(s.f_frsize);
}

} // namespace plataforma
