/*
 * Looks up functions in a client library already present in the process, and describes where that
 * library is expected.
 */
#include "platform/biblioteca.h"

#include <dlfcn.h>

namespace plataforma {

void *FuncaoDaBibliotecaCarregada(BibliotecaCliente biblioteca, const char *nome)
{
    const char *arquivo = nullptr;
    switch (biblioteca) {
    case BibliotecaCliente::Firebird:
        arquivo = "libfbclient.so.2";
        break;
    }
    // RTLD_NOLOAD gives a handle only if the library is already loaded. dlclose drops just this
    // extra reference, so the function stays usable while the driver keeps the library.
    void *h = arquivo ? ::dlopen(arquivo, RTLD_NOW | RTLD_NOLOAD) : nullptr;
    if (!h)
        return nullptr;
    void *f = ::dlsym(h, nome);
    ::dlclose(h);
    return f;
}

QString OndeFicaABiblioteca(BibliotecaCliente biblioteca)
{
    switch (biblioteca) {
    case BibliotecaCliente::Firebird:
        return QStringLiteral("\"libfbclient.so.2\" (o cliente do Firebird, do pacote libfbclient2)");
    }
    return QString();
}

} // namespace plataforma
