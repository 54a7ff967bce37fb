/*
 * Signals cross into normal code through a pipe: the handler sets the flag and writes one byte,
 * and a detached thread blocked on the other end does what a handler may not. That thread queues
 * the quit on the application, then counts down the grace time.
 */
#include "platform/encerramento.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace plataforma {

namespace {

std::atomic<bool> g_pedido{false};
int g_tubo[2] = {-1, -1};

extern "C" void AoSinal(int)
{
    // The interrupted code may be about to read errno from its own failed call.
    const int erroSalvo = errno;
    g_pedido.store(true);
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_tubo[1], &c, 1);
    errno = erroSalvo;
}

void Instalar(int sinal)
{
    struct sigaction acao = {};
    acao.sa_handler = AoSinal;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    ::sigaction(sinal, &acao, nullptr);
}

bool NossoTratador(int sinal)
{
    struct sigaction atual = {};
    ::sigaction(sinal, nullptr, &atual);
    return atual.sa_handler == AoSinal;
}

void Vigiar(std::chrono::milliseconds carencia)
{
    char c;
    for (;;) {
        const ssize_t n = ::read(g_tubo[0], &c, 1);
        if (n == 1)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        // The pipe cannot be read: the watcher ends and leaves the process running.
        return;
    }
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Queued, so it runs on the application's thread; `pedido` goes out before the loop is
        // told to exit.
        QMetaObject::invokeMethod(app, [] {
            emit AvisoEncerramento::instancia().pedido();
            QCoreApplication::exit(0);
        }, Qt::QueuedConnection);
    }
    std::this_thread::sleep_for(carencia);
    // Still running: a wait that cannot be interrupted is abandoned with the process.
    std::_Exit(0);
}

} // namespace

AvisoEncerramento &AvisoEncerramento::instancia()
{
    static AvisoEncerramento aviso;
    return aviso;
}

void InstalarEncerramento(std::chrono::milliseconds carencia)
{
    if (g_tubo[0] >= 0)
        return;
    if (::pipe2(g_tubo, O_CLOEXEC) != 0)
        return;
    // Created before the handlers exist, so the object belongs to the installing thread. The pipe
    // also comes first, since the handler writes to it.
    AvisoEncerramento::instancia();
    Instalar(SIGTERM);
    Instalar(SIGINT);
    std::thread(Vigiar, carencia).detach();
}

void ReafirmarEncerramento()
{
    if (g_tubo[0] < 0)
        return;
    for (int sinal : {SIGTERM, SIGINT}) {
        if (!NossoTratador(sinal))
            Instalar(sinal);
    }
}

bool EncerramentoPedido()
{
    return g_pedido.load();
}

} // namespace plataforma
