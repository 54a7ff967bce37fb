#include "platform/soquete.h"
#include "platform/erro.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace plataforma {

void AmpliarRecepcao(qintptr soquete, int bytes)
{
    ::setsockopt(int(soquete), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

int AguardarLeitura(qintptr soquete, int ms)
{
    pollfd p{int(soquete), POLLIN, 0};
    const int r = ::poll(&p, 1, ms);
    // A signal cut the wait short; the caller can simply ask again.
    if (r < 0 && errno == EINTR)
        return 0;
    // A hang-up or socket error also counts as 1, so the next read reports it.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

qint64 ReceberDoSoquete(qintptr soquete, char *destino, qint64 max)
{
    const ssize_t n = ::recv(int(soquete), destino, size_t(max), 0);
    if (n >= 0)
        return n;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return -1;
    if (errno == ECONNRESET)
        return 0;
    throw comum::Erro(QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace plataforma
