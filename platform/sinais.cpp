/*
 * Carries SIGTERM and SIGINT from the handler through a socket pair to a QSocketNotifier, which
 * calls the given function from the event loop.
 */
#include "platform/sinais.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plataforma {

namespace {

// The handler writes to the first, the notifier reads from the second; -1 means not created yet.
int g_par[2] = {-1, -1};

// Only what is safe in a signal handler: the number goes through a socket to the event loop.
void AoSinal(int sinal)
{
    const unsigned char n = static_cast<unsigned char>(sinal);
    [[maybe_unused]] const ssize_t r = ::write(g_par[0], &n, 1);
}

} // namespace

void AoPedirTermino(QObject *dono, std::function<void(int)> acao)
{
    if (g_par[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_par) != 0)
        return;
    ::fcntl(g_par[0], F_SETFL, O_NONBLOCK);
    auto *aviso = new QSocketNotifier(g_par[1], QSocketNotifier::Read, dono);
    QObject::connect(aviso, &QSocketNotifier::activated, dono, [acao](QSocketDescriptor, QSocketNotifier::Type) {
        unsigned char n = 0;
        if (::read(g_par[1], &n, 1) == 1)
            acao(n);
    });
    // Installed last, once AoSinal has a socket to write to; SA_RESTART lets interrupted system
    // calls resume.
    struct sigaction sa = {};
    sa.sa_handler = AoSinal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

} // namespace plataforma
