/*
 * Replaces a file as a whole through POSIX calls, and moves files without overwriting. The
 * expected order is Abrir, any number of Escrever, then Concluir, which runs Preparar itself if
 * the caller has not. The steps share the descriptor, the temporary name and the recorded failure.
 * A failed step goes through Falhar, which notes the reason and cleans up; later steps then return
 * false and the first reason stays.
 */
#include "platform/gravacao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plataforma {

namespace {

QByteArray Nativo(const QString &caminho)
{
    return QFile::encodeName(caminho);
}

// A new or renamed entry belongs to the folder's own data, so the folder is opened and flushed
// like a file. The callers below ignore the result, because by then the file already has its new
// name.
bool SincronizarPasta(const QString &pasta)
{
    const int fd = ::open(Nativo(pasta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL; // some file systems cannot flush a folder
    ::close(fd);
    return ok;
}

} // namespace

QString MotivoDoErro(int erro)
{
    switch (erro) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("sem espaço em disco");
    case EACCES:
    case EPERM:
        return QStringLiteral("acesso negado");
    case EROFS:
        return QStringLiteral("disco somente para leitura");
    case ENOENT:
        return QStringLiteral("pasta inexistente");
    case ENOTDIR:
        return QStringLiteral("o caminho não é uma pasta");
    case EIO:
        return QStringLiteral("erro de entrada e saída do disco");
    default:
        return QString::fromLocal8Bit(std::strerror(erro));
    }
}

GravacaoAtomica::GravacaoAtomica(QString destino)
    : m_destino(std::move(destino))
{
}

GravacaoAtomica::~GravacaoAtomica()
{
    Descartar();
}

// Returns false so that a step can end with a single return. The error arrives by value, so the
// close and unlink in Descartar cannot change the reason through errno.
bool GravacaoAtomica::Falhar(int erro)
{
    m_falha = (erro == ENOSPC || erro == EDQUOT) ? FalhaGravacao::SemEspaco : FalhaGravacao::Outra;
    m_motivo = MotivoDoErro(erro);
    Descartar();
    return false;
}

bool GravacaoAtomica::Abrir()
{
    if (m_falha != FalhaGravacao::Nenhuma)
        return false;
    // O_EXCL makes the open fail with EEXIST when the name is taken, so a file already there is
    // never written to. Only that error earns another random name, ten at most; any other ends the
    // attempt at once.
    for (int tentativa = 0; tentativa < 10; ++tentativa) {
        m_temporario = NomeTemporarioPara(m_destino);
        m_fd = ::open(Nativo(m_temporario).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            // The file keeps the permissions it had (a program file stays executable).
            struct stat atual;
            // With no destination yet, stat fails and the new file keeps 0666 less the umask. The
            // mask drops the file type and keeps the permission bits: 0100755 becomes 0755.
            if (::stat(Nativo(m_destino).constData(), &atual) == 0)
                ::fchmod(m_fd, atual.st_mode & 07777);
            return true;
        }
        if (errno != EEXIST) {
            const int erro = errno;
            // The name goes first, or Descartar would unlink a file this object did not create.
            m_temporario.clear();
            return Falhar(erro);
        }
    }
    m_temporario.clear();
    return Falhar(EEXIST);
}

bool GravacaoAtomica::Escrever(const char *dados, qint64 n)
{
    // A call without an open file is recorded as EBADF, unless an earlier failure already holds
    // the reason.
    if (m_fd < 0)
        return m_falha == FalhaGravacao::Nenhuma ? Falhar(EBADF) : false;
    // write may take less than asked: of 10 bytes with 4 written, the pointer moves 4 on and 6
    // remain.
    while (n > 0) {
        const ssize_t escritos = ::write(m_fd, dados, size_t(n));
        if (escritos < 0) {
            if (errno == EINTR)
                continue;
            return Falhar(errno);
        }
        if (escritos == 0)
            return Falhar(ENOSPC);
        dados += escritos;
        n -= escritos;
    }
    return true;
}

bool GravacaoAtomica::Preparar()
{
    if (m_preparada)
        return true;
    if (m_fd < 0)
        return m_falha == FalhaGravacao::Nenhuma ? Falhar(EBADF) : false;
    // Blocks the file system had promised may still be refused at the flush (a full disk on
    // some file systems, quotas on network ones), and the close may report it too.
    if (::fsync(m_fd) != 0)
        return Falhar(errno);
    // The member is emptied before the close, so a failing close does not make Descartar close the
    // same number again.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0)
        return Falhar(errno);
    m_preparada = true;
    return true;
}

bool GravacaoAtomica::Concluir()
{
    if (!Preparar())
        return false;
    if (::rename(Nativo(m_temporario).constData(), Nativo(m_destino).constData()) != 0)
        return Falhar(errno);
    // With the name empty, the destructor has nothing to remove.
    m_temporario.clear();
    m_preparada = false;
    // The rename itself reaches the disk only with its folder.
    SincronizarPasta(QFileInfo(m_destino).absolutePath());
    return true;
}

void GravacaoAtomica::Descartar()
{
    m_preparada = false;
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_temporario.isEmpty())
        ::unlink(Nativo(std::exchange(m_temporario, QString())).constData());
}

bool MoverArquivo(const QString &origem, const QString &destino, QString *motivo)
{
    // link + unlink: never over a file already there.
    if (::link(Nativo(origem).constData(), Nativo(destino).constData()) != 0) {
        // A file system without hard links: a rename, the name checked free just before.
        if ((errno == EPERM || errno == EOPNOTSUPP) && !QFileInfo::exists(destino)
            && ::rename(Nativo(origem).constData(), Nativo(destino).constData()) == 0)
            return true;
        if (motivo)
            *motivo = MotivoDoErro(errno);
        return false;
    }
    if (::unlink(Nativo(origem).constData()) != 0) {
        // The new name is taken back so the file does not stay under two names; errno is saved
        // first because that unlink may overwrite it.
        const int erro = errno;
        ::unlink(Nativo(destino).constData());
        if (motivo)
            *motivo = MotivoDoErro(erro);
        return false;
    }
    SincronizarPasta(QFileInfo(destino).absolutePath());
    SincronizarPasta(QFileInfo(origem).absolutePath());
    return true;
}

} // namespace plataforma
