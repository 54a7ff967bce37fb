/*
 * Finds this process's TCP sockets through its descriptor table in /proc and shuts one down from
 * outside its owner. Listing and ending share one check, so a number reused in between is tested
 * again.
 */
#include "platform/conexoes_rede.h"

#include <QDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace plataforma {

namespace {

bool TcpPara(int fd, int porta)
{
    int tipo = 0;
    socklen_t n = sizeof tipo;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &tipo, &n) != 0 || tipo != SOCK_STREAM)
        return false;
    sockaddr_storage par{};
    socklen_t tam = sizeof par;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&par), &tam) != 0)
        return false;
    if (par.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&par)->sin_port) == porta;
    if (par.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&par)->sin6_port) == porta;
    // Unix-domain stream sockets get this far but have no port to compare.
    return false;
}

} // namespace

QList<int> ConexoesTcpPara(int porta)
{
    QList<int> r;
    // Socket descriptors appear as links to no real path, which QDir lists only with QDir::System.
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &nome : fds) {
        bool ok = false;
        const int fd = nome.toInt(&ok);
        if (ok && TcpPara(fd, porta))
            r.append(fd);
    }
    return r;
}

void AcompanharConexoes(const QString &) {}

bool EncerrarConexao(int conexao, int porta)
{
    if (!TcpPara(conexao, porta))
        return false;
    // Unlike close(), this leaves the descriptor open for its owner to close, so its number is not
    // freed for reuse.
    return ::shutdown(conexao, SHUT_RDWR) == 0;
}

} // namespace plataforma
