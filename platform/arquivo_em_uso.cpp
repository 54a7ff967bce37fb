#include "platform/arquivo_em_uso.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plataforma {

bool ArquivoEmUso(const QString &caminho)
{
    const QByteArray nativo = QFile::encodeName(caminho);
    int fd = ::open(nativo.constData(), O_RDWR | O_CLOEXEC);
    // A file we may read but not write (permission denied, read-only medium) is not in use:
    // the lock test is then made on a read-only open.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open(nativo.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool livre = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (livre)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return !livre;
}

} // namespace plataforma
