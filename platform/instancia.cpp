#include "platform/instancia.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plataforma {

TravaInstancia::TravaInstancia(const QString &arquivo)
{
    const int fd = ::open(QFile::encodeName(arquivo).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_erro = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_emUso = errno == EWOULDBLOCK;
        m_erro = m_emUso ? QStringLiteral("em uso por outro processo") : QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return;
    }
    // The holder's process id, for whoever looks at the file.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t n = ::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
    }
    m_fd = fd;
}

TravaInstancia::~TravaInstancia()
{
    if (m_fd != -1)
        ::close(int(m_fd));
}

} // namespace plataforma
