#include "platform/biblioteca.h"

#include <windows.h>

namespace plataforma {

void *FuncaoDaBibliotecaCarregada(BibliotecaCliente biblioteca, const char *nome)
{
    const wchar_t *arquivo = nullptr;
    switch (biblioteca) {
    case BibliotecaCliente::Firebird:
        arquivo = L"fbclient.dll";
        break;
    }
    const HMODULE h = arquivo ? ::GetModuleHandleW(arquivo) : nullptr;
    return h ? reinterpret_cast<void *>(::GetProcAddress(h, nome)) : nullptr;
}

} // namespace plataforma
