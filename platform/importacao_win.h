#pragma once

// Windows only: taking over a call that a loaded module imports from a DLL, by pointing that
// module's import table entry at our own function (there is no symbol interposition on Windows).
#include <windows.h>

namespace plataforma::win {

// The import table entry of `modulo` for `funcao` of a DLL whose name starts with `dll`
// (without regard to case); nullptr when the module does not import it by name.
void **EntradaImportada(HMODULE modulo, const char *dll, const char *funcao);

// Points `modulo`'s import of `funcao` from `dll` at `nova`; false when there is no such import
// or its page cannot be written. The function it pointed at goes to `*anterior` (when given)
// before the entry changes, so that `nova` can call it from the first call on.
bool DesviarImportacao(HMODULE modulo, const char *dll, const char *funcao, void *nova, void **anterior = nullptr);

} // namespace plataforma::win
