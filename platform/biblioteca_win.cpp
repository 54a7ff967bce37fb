#include "platform/biblioteca.h"

#include <QCoreApplication>
#include <QDir>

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

QString OndeFicaABiblioteca(BibliotecaCliente biblioteca)
{
    switch (biblioteca) {
    case BibliotecaCliente::Firebird:
        // The driver plug-in imports it: Windows looks in the program's folder (where the
        // package puts the suite's own client), then the system folders and the PATH.
        return QStringLiteral("\"fbclient.dll\" (o cliente do Firebird de 64 bits), procurado na pasta do programa "
                              "\"%1\", onde o pacote o instala, e depois nas pastas do sistema e do PATH")
            .arg(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    }
    return QString();
}

} // namespace plataforma
