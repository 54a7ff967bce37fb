/*
 * Forwards TCP connections from one loopback port to another and drops a share of them partway
 * through the data coming back from the server. iniciar() opens the listening socket and starts
 * one thread, which runs laco() until the destructor sets m_parar and joins it. Each round of
 * laco() polls the sockets, accepts new clients, moves bytes through one queue per direction, then
 * closes the links that are done. Whether and where a link is cut is drawn when it is accepted,
 * from a generator seeded in the constructor.
 */
#include "tools/frota/proxy_cortes.h"

#include "common/sorteio.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <list>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace frota {

namespace {

void SemBloqueio(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

struct Ligacao
{
    int cliente = -1;
    int servidor = -1;
    bool conectado = false;
    QByteArray paraServidor; // bytes waiting to be written to each side
    QByteArray paraCliente;
    qint64 entregues = 0;    // bytes from the server passed to the client
    qint64 corteEm = -1;     // cut after this many bytes; -1: never
    bool fimCliente = false; // that side closed its half
    bool fimServidor = false;
    bool encerrar = false;
};

// Moves what `de` has into `fila` (up to 256 KB waiting); false at its end or an error.
bool Ler(int de, QByteArray &fila)
{
    // A full queue counts as success with nothing read, so the sender is held back by TCP instead
    // of being taken for closed. The test comes before the read, so a queue of 262143 bytes can
    // still grow by 65536, to 327679.
    if (fila.size() >= 256 * 1024)
        return true;
    char bloco[64 * 1024];
    const ssize_t n = ::read(de, bloco, sizeof bloco);
    if (n > 0) {
        fila.append(bloco, qsizetype(n));
        return true;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
}

// Sends from the front of `fila` and keeps what the socket did not take; false on a real send
// error. With a `limite`, the total in `contador` never passes it: limit 1000, 900 already sent
// and 500 queued sends at most 100.
bool Escrever(int para, QByteArray &fila, qint64 *contador = nullptr, qint64 limite = -1)
{
    if (fila.isEmpty())
        return true;
    qsizetype quanto = fila.size();
    if (contador && limite >= 0)
        quanto = qsizetype(qMin<qint64>(quanto, qMax<qint64>(0, limite - *contador)));
    if (quanto == 0)
        return true;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE could
    // end the whole process.
    const ssize_t n = ::send(para, fila.constData(), size_t(quanto), MSG_NOSIGNAL);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    fila.remove(0, qsizetype(n));
    if (contador)
        *contador += n;
    return true;
}

} // namespace

ProxyCortes::ProxyCortes(quint16 portaDestino, quint64 semente)
    : m_destino(portaDestino)
    , m_semente(semente)
{
}

ProxyCortes::~ProxyCortes()
{
    m_parar = true;
    // The thread polls m_escuta, so it has to finish before the socket is closed. It is not
    // joinable if iniciar() was not called or failed.
    if (m_linha.joinable())
        m_linha.join();
    if (m_escuta >= 0)
        ::close(m_escuta);
}

bool ProxyCortes::iniciar()
{
    m_escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_escuta < 0)
        return false;
    int sim = 1;
    ::setsockopt(m_escuta, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    sockaddr_in end = {};
    end.sin_family = AF_INET;
    end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_escuta, reinterpret_cast<sockaddr *>(&end), sizeof end) != 0 || ::listen(m_escuta, 1024) != 0)
        return false;
    // The port was left at 0 in bind, so the system picked a free one; this reads back which.
    socklen_t tam = sizeof end;
    ::getsockname(m_escuta, reinterpret_cast<sockaddr *>(&end), &tam);
    m_porta = ntohs(end.sin_port);
    // laco() accepts until there is nothing left, which would block on the last call without this.
    SemBloqueio(m_escuta);
    m_linha = std::thread([this] { laco(); });
    return true;
}

void ProxyCortes::laco()
{
    comum::Sorteio sorteio(m_semente);
    // A list keeps its elements in place, so the pointers in `donos` stay valid when accepting
    // adds links in the same round.
    std::list<Ligacao> ligacoes;
    std::vector<pollfd> fds;
    std::vector<Ligacao *> donos;
    while (!m_parar) {
        fds.clear();
        donos.clear();
        fds.push_back({m_escuta, POLLIN, 0});
        donos.push_back(nullptr);
        for (Ligacao &l : ligacoes) {
            short c = 0, s = 0;
            if (!l.fimCliente && l.paraServidor.size() < 256 * 1024)
                c |= POLLIN;
            if (!l.paraCliente.isEmpty())
                c |= POLLOUT;
            if (!l.conectado)
                s |= POLLOUT;
            else {
                if (!l.fimServidor && l.paraCliente.size() < 256 * 1024)
                    s |= POLLIN;
                if (!l.paraServidor.isEmpty())
                    s |= POLLOUT;
            }
            fds.push_back({l.cliente, c, 0});
            donos.push_back(&l);
            fds.push_back({l.servidor, s, 0});
            donos.push_back(&l);
        }
        // The 100 ms timeout bounds how long an idle loop takes to notice m_parar.
        if (::poll(fds.data(), nfds_t(fds.size()), 100) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            for (;;) {
                const int c = ::accept4(m_escuta, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (c < 0)
                    break;
                const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                sockaddr_in end = {};
                end.sin_family = AF_INET;
                end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                end.sin_port = htons(m_destino);
                if (s < 0 || (::connect(s, reinterpret_cast<sockaddr *>(&end), sizeof end) != 0 && errno != EINPROGRESS)) {
                    ::close(c);
                    if (s >= 0)
                        ::close(s);
                    continue;
                }
                Ligacao l;
                l.cliente = c;
                l.servidor = s;
                const double fracao = m_fracao;
                const qint64 tamanho = m_tamanhoCorte;
                // With a fraction of 0.25, draws below 250000 get a cut. For a size of 1000000 the
                // cut point is then drawn between 100000 and 900000 bytes, so it falls inside a
                // transfer of that size.
                if (fracao > 0 && tamanho > 0 && double(sorteio.uniforme(0, 999999)) < fracao * 1e6)
                    l.corteEm = sorteio.uniforme(tamanho / 10, tamanho * 9 / 10);
                ligacoes.push_back(std::move(l));
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            Ligacao &l = *donos[i];
            const short ev = fds[i].revents;
            if (!ev || l.encerrar)
                continue;
            const bool doCliente = fds[i].fd == l.cliente;
            // A non-blocking connect reports its end through these events, and SO_ERROR tells
            // success from failure.
            if (!doCliente && !l.conectado && (ev & (POLLOUT | POLLERR | POLLHUP))) {
                int erro = 0;
                socklen_t tam = sizeof erro;
                ::getsockopt(l.servidor, SOL_SOCKET, SO_ERROR, &erro, &tam);
                if (erro != 0) {
                    l.encerrar = true;
                    continue;
                }
                l.conectado = true;
            }
            if (doCliente) {
                if ((ev & (POLLIN | POLLHUP)) && !l.fimCliente && !Ler(l.cliente, l.paraServidor))
                    l.fimCliente = true;
                if ((ev & POLLOUT) && !Escrever(l.cliente, l.paraCliente, &l.entregues, l.corteEm))
                    l.encerrar = true;
            } else if (l.conectado) {
                if ((ev & (POLLIN | POLLHUP)) && !l.fimServidor && !Ler(l.servidor, l.paraCliente))
                    l.fimServidor = true;
                if ((ev & POLLOUT) && !Escrever(l.servidor, l.paraServidor))
                    l.encerrar = true;
            }
            if (ev & POLLERR)
                l.encerrar = true;
            // Escrever stops exactly at corteEm, so equality is reached; bytes still queued are
            // discarded. `encerrar` skips the link's other entry in this round, so a cut is
            // counted once.
            if (l.corteEm >= 0 && l.entregues >= l.corteEm) {
                // The link drops: both sides closed at once, mid-transfer.
                l.encerrar = true;
                ++m_cortadas;
            }
        }
        for (auto it = ligacoes.begin(); it != ligacoes.end();) {
            Ligacao &l = *it;
            // The client's end of data is passed on after its queued bytes have gone out, while
            // the server can still answer.
            if (l.conectado && l.fimCliente && l.paraServidor.isEmpty())
                ::shutdown(l.servidor, SHUT_WR);
            const bool acabou = l.encerrar || (l.fimServidor && l.paraCliente.isEmpty());
            if (acabou) {
                ::close(l.cliente);
                ::close(l.servidor);
                it = ligacoes.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (Ligacao &l : ligacoes) {
        ::close(l.cliente);
        ::close(l.servidor);
    }
}

} // namespace frota
