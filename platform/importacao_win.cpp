#include "platform/importacao_win.h"

#include <cstring>

namespace plataforma::win {

void **EntradaImportada(HMODULE modulo, const char *dll, const char *funcao)
{
    auto *base = reinterpret_cast<unsigned char *>(modulo);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return nullptr;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0)
        return nullptr;
    for (auto *imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); imp->Name; ++imp) {
        const char *nome = reinterpret_cast<const char *>(base + imp->Name);
        if (::_strnicmp(nome, dll, std::strlen(dll)) != 0 || !imp->OriginalFirstThunk)
            continue;
        auto *nomes = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + imp->OriginalFirstThunk);
        auto *enderecos = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk);
        for (; nomes->u1.AddressOfData; ++nomes, ++enderecos) {
            if (IMAGE_SNAP_BY_ORDINAL(nomes->u1.Ordinal))
                continue;
            const auto *porNome = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + nomes->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(porNome->Name), funcao) == 0)
                return reinterpret_cast<void **>(&enderecos->u1.Function);
        }
    }
    return nullptr;
}

bool DesviarImportacao(HMODULE modulo, const char *dll, const char *funcao, void *nova, void **anterior)
{
    void **entrada = EntradaImportada(modulo, dll, funcao);
    if (!entrada)
        return false;
    DWORD antes = 0;
    if (!::VirtualProtect(entrada, sizeof(void *), PAGE_READWRITE, &antes))
        return false;
    if (anterior)
        *anterior = *entrada;
    *entrada = nova;
    ::VirtualProtect(entrada, sizeof(void *), antes, &antes);
    ::FlushInstructionCache(::GetCurrentProcess(), entrada, sizeof(void *));
    return true;
}

} // namespace plataforma::win
