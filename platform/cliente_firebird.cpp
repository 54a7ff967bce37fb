#include "platform/cliente_firebird.h"
#include "platform/cliente_firebird_comum.h"

#include <dlfcn.h>

namespace plataforma::cliente_firebird {

namespace {

AnexarFn Real()
{
    // The driver plug-in loaded the library; find that copy, never a second one.
    static const AnexarFn real = [] {
        for (const char *nome : {"libfbclient.so.2", "libfbclient.so"}) {
            if (void *h = ::dlopen(nome, RTLD_NOW | RTLD_NOLOAD))
                return reinterpret_cast<AnexarFn>(::dlsym(h, "isc_attach_database"));
        }
        return static_cast<AnexarFn>(nullptr);
    }();
    return real;
}

} // namespace

// The program's own attach call takes the library's place (below): nothing to point.
void PrepararDesvio() {}

} // namespace plataforma::cliente_firebird

// Takes the library's place for every caller in this program (the executable exports it,
// see CMakeLists.txt), adds the settings of this thread, then hands over to the library.
extern "C" __attribute__((visibility("default"))) intptr_t isc_attach_database(intptr_t *status, short tamanhoNome,
                                                                                 const char *nome, void *conexao,
                                                                                 short tamanhoDpb, const char *dpb)
{
    using namespace plataforma::cliente_firebird;
    return AnexarComConfiguracao(Real(), status, tamanhoNome, nome, conexao, tamanhoDpb, dpb);
}
