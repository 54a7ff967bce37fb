#pragma once

// What the Windows side of this folder shares: native paths and the system's error texts.
#include <QDir>
#include <QString>

#include <windows.h>

namespace plataforma::win {

inline std::wstring Nativo(const QString &caminho)
{
    return QDir::toNativeSeparators(caminho).toStdWString();
}

// The reason in the system's words; a full disk is "sem espaço em disco", as on Linux.
inline QString Razao(DWORD erro)
{
    if (erro == ERROR_DISK_FULL || erro == ERROR_HANDLE_DISK_FULL)
        return QStringLiteral("sem espaço em disco");
    wchar_t *texto = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                         | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, erro, 0, reinterpret_cast<wchar_t *>(&texto), 0, nullptr);
    QString r = n ? QString::fromWCharArray(texto, int(n)).trimmed() : QStringLiteral("erro %1").arg(erro);
    if (texto)
        ::LocalFree(texto);
    return r;
}

} // namespace plataforma::win
