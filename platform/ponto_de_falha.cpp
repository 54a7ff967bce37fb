#include "platform/ponto_de_falha.h"

#include <atomic>

namespace plataforma {

namespace {

std::atomic<GanchoPontoDeFalha> g_gancho{nullptr};

} // namespace

void PontoDeFalha(const char *ponto)
{
    if (const GanchoPontoDeFalha gancho = g_gancho.load(std::memory_order_acquire))
        gancho(ponto);
}

void ArmarPontosDeFalha(GanchoPontoDeFalha gancho)
{
    g_gancho.store(gancho, std::memory_order_release);
}

} // namespace plataforma
