#include "platform/soquete.h"
#include "platform/erro.h"

#include <winsock2.h>

#include "platform/sistema_win.h"


namespace plataforma {

void AmpliarRecepcao(qintptr soquete, int bytes)
{
    ::setsockopt(SOCKET(soquete), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&bytes), sizeof bytes);
}

int AguardarLeitura(qintptr soquete, int ms)
{
    WSAPOLLFD p{SOCKET(soquete), POLLRDNORM, 0};
    const int r = ::WSAPoll(&p, 1, ms);
    if (r == SOCKET_ERROR)
        return ::WSAGetLastError() == WSAEINTR ? 0 : -1;
    return r > 0 ? 1 : 0;
}

qint64 ReceberDoSoquete(qintptr soquete, char *destino, qint64 max)
{
    const int n = ::recv(SOCKET(soquete), destino, int(qMin<qint64>(max, 1 << 30)), 0);
    if (n >= 0)
        return n;
    const int erro = ::WSAGetLastError();
    if (erro == WSAEWOULDBLOCK || erro == WSAEINTR)
        return -1;
    if (erro == WSAECONNRESET || erro == WSAECONNABORTED)
        return 0;
    throw comum::Erro(win::Razao(DWORD(erro)));
}

} // namespace plataforma
