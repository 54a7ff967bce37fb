#include "platform/encerramento.h"
#include "platform/termino_win.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <windows.h>

namespace plataforma {

namespace {

std::atomic<bool> g_pedido{false};
HANDLE g_evento = nullptr;

void AoPedido(int)
{
    g_pedido.store(true);
    ::SetEvent(g_evento);
}

void Vigiar(std::chrono::milliseconds carencia)
{
    ::WaitForSingleObject(g_evento, INFINITE);
    if (QCoreApplication *app = QCoreApplication::instance()) {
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
    if (g_evento)
        return;
    g_evento = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_evento)
        return;
    AvisoEncerramento::instancia();
    std::thread(Vigiar, carencia).detach();
    win::VigiarTermino(AoPedido, unsigned(carencia.count()) + 1000);
}

// A library's console handler, installed after ours, would be called first.
void ReafirmarEncerramento()
{
    win::ReafirmarTermino();
}

bool EncerramentoPedido()
{
    return g_pedido.load();
}

} // namespace plataforma
