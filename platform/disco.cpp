#include "platform/disco.h"
#include "platform/erro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace plataforma {

namespace {

// The nearest part of the path that exists.
QByteArray Existente(const QString &caminho)
{
    QString c = QDir::cleanPath(QFileInfo(caminho).absoluteFilePath());
    // With only /a present, /a/b/c becomes /a/b and then /a; the length test stops the walk at the
    // root.
    while (!QFileInfo::exists(c) && c.size() > 1)
        c = QFileInfo(c).absolutePath();
    return QFile::encodeName(c);
}

void Sincronizar(const QString &pasta, bool sistemaInteiro)
{
    const int fd = ::open(Existente(pasta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw comum::Erro("Não foi possível abrir " + pasta + ": " + DescricaoErroSistema(errno));
    const int r = sistemaInteiro ? ::syncfs(fd) : ::fsync(fd);
    const int erro = errno;
    ::close(fd);
    if (r != 0)
        throw comum::Erro("Não foi possível gravar no disco " + pasta + ": " + DescricaoErroSistema(erro));
}

} // namespace

qint64 EspacoLivreNaPasta(const QString &pasta)
{
    struct statvfs s;
    if (::statvfs(Existente(pasta).constData(), &s) != 0)
        return -1;
    // f_bavail leaves out the blocks reserved for root and counts in f_frsize units: 1000 blocks
    // of 4096 give 4096000 bytes.
    return qint64(s.f_bavail) * qint64(s.f_frsize);
}

void SincronizarDisco(const QString &pasta)
{
    Sincronizar(pasta, true);
}

void SincronizarPasta(const QString &pasta)
{
    Sincronizar(pasta, false);
}

void SincronizarArquivo(const QString &arquivo)
{
    const int fd = ::open(QFile::encodeName(arquivo).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw comum::Erro("Não foi possível abrir " + arquivo + ": " + DescricaoErroSistema(errno));
    const int r = ::fsync(fd);
    const int erro = errno;
    ::close(fd);
    if (r != 0 && erro != EINVAL)
        throw comum::Erro("Não foi possível gravar no disco " + arquivo + ": " + DescricaoErroSistema(erro));
}

bool MesmoSistemaDeArquivos(const QString &a, const QString &b)
{
    struct stat sa, sb;
    if (::stat(Existente(a).constData(), &sa) != 0 || ::stat(Existente(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev;
}

QString DescricaoErroSistema(int codigo)
{
    if (codigo == ENOSPC || codigo == EDQUOT)
        return QStringLiteral("sem espaço em disco");
    return QString::fromLocal8Bit(std::strerror(codigo));
}

bool ReservarEspacoNoArquivo(int descritor, qint64 tamanho)
{
    // posix_fallocate returns its error instead of setting errno, and lengthens a file shorter
    // than `tamanho`.
    const int erro = ::posix_fallocate(descritor, 0, tamanho);
    return erro != ENOSPC && erro != EDQUOT;
}

} // namespace plataforma
