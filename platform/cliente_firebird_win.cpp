#include "platform/cliente_firebird.h"
#include "platform/cliente_firebird_comum.h"
#include "platform/importacao_win.h"
#include "platform/sistema_win.h"

#include <mutex>

// Windows has no symbol interposition: the SQL driver plug-in calls the client library's
// attach through its own import table. That one entry of the loaded driver's table is
// pointed at the function below (once, when the first connection with settings is opened),
// which adds the settings of the calling thread and hands over to the library. When the
// driver or its import cannot be found, nothing is patched and no connection reports its
// settings applied: the caller refuses to use it.
namespace plataforma::cliente_firebird {

namespace {

AnexarFn g_real = nullptr;

std::intptr_t Anexar(std::intptr_t *status, short tamanhoNome, const char *nome, void *conexao, short tamanhoDpb,
                     const char *dpb)
{
    return AnexarComConfiguracao(g_real, status, tamanhoNome, nome, conexao, tamanhoDpb, dpb);
}

} // namespace

// Points the loaded driver's import of the attach call at Anexar, once.
void PrepararDesvio()
{
    static std::mutex trava;
    static bool feito = false;
    const std::lock_guard<std::mutex> guarda(trava);
    if (feito)
        return;
    const HMODULE driver = ::GetModuleHandleW(L"qsqlibase.dll");
    if (!driver)
        return;
    if (!win::DesviarImportacao(driver, "fbclient", "isc_attach_database", reinterpret_cast<void *>(&Anexar),
                                 reinterpret_cast<void **>(&g_real)))
        return;
    feito = true;
}

} // namespace plataforma::cliente_firebird
