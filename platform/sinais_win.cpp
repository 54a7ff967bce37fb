/*
 * Keeps a list of receivers and posts each request reported by win::VigiarTermino to them as a
 * queued call.
 */
#include "platform/sinais.h"
#include "platform/termino_win.h"

#include <QMetaObject>
#include <QPointer>

#include <mutex>
#include <vector>

namespace plataforma {

namespace {

struct Destino
{
    // Becomes null once dono is destroyed along with this child; the entry is then passed over.
    QPointer<QObject> receptor;
    std::function<void(int)> acao;
};

std::mutex g_trava;
std::vector<Destino> g_destinos;

// On the system's thread: each request goes to the user-interface thread as an event.
void AoPedido(int sinal)
{
    std::lock_guard<std::mutex> t(g_trava);
    for (const Destino &d : g_destinos) {
        if (QObject *r = d.receptor.data()) {
            // A copy travels with the queued call, which runs later, without g_trava held.
            auto acao = d.acao;
            QMetaObject::invokeMethod(r, [acao, sinal] { acao(sinal); }, Qt::QueuedConnection);
        }
    }
}

} // namespace

void AoPedirTermino(QObject *dono, std::function<void(int)> acao)
{
    auto *receptor = new QObject(dono);
    {
        std::lock_guard<std::mutex> t(g_trava);
        g_destinos.push_back({receptor, std::move(acao)});
    }
    win::VigiarTermino(AoPedido, 5000);
}

} // namespace plataforma
