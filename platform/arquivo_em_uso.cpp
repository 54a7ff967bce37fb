#include "platform/arquivo_em_uso.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plataforma {

bool ArquivoEmUso(const QString &caminho)
{
    const QByteArray nativo = QFile::encodeName(caminho);
    const int fd = ::open(nativo.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    const bool livre = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (livre)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return !livre;
}

} // namespace plataforma
