#include "platform/arquivo_em_uso.h"
#include "platform/sistema_win.h"

namespace plataforma {

namespace {

bool Compartilhamento(DWORD erro)
{
    return erro == ERROR_SHARING_VIOLATION || erro == ERROR_LOCK_VIOLATION;
}

} // namespace

bool ArquivoEmUso(const QString &caminho)
{
    const std::wstring nome = win::Nativo(caminho);
    // An open that shares nothing fails while any other process has the file open.
    HANDLE h = ::CreateFileW(nome.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD erro = h == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    // A file we may read but not write is tested with an exclusive open for reading.
    if (erro == ERROR_ACCESS_DENIED) {
        h = ::CreateFileW(nome.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        erro = h == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    }
    if (h != INVALID_HANDLE_VALUE)
        ::CloseHandle(h);
    return Compartilhamento(erro);
}

} // namespace plataforma
