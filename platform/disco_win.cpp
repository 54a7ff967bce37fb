#include "platform/disco.h"
#include "platform/erro.h"
#include "platform/sistema_win.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <io.h>

namespace plataforma {

namespace {

// The nearest part of the path that exists.
QString Existente(const QString &caminho)
{
    QString c = QDir::cleanPath(QFileInfo(caminho).absoluteFilePath());
    while (!QFileInfo::exists(c) && c.size() > 3)
        c = QFileInfo(c).absolutePath();
    return c;
}

// Errors by which the system says it does not flush this kind of handle (a folder on some
// file systems, a volume without administrator rights): nothing more can be asked of it.
bool SemDescarga(DWORD erro)
{
    return erro == ERROR_INVALID_FUNCTION || erro == ERROR_ACCESS_DENIED || erro == ERROR_INVALID_PARAMETER
        || erro == ERROR_NOT_SUPPORTED || erro == ERROR_INVALID_HANDLE;
}

[[noreturn]] void Falhar(const QString &passo, const QString &pasta, DWORD erro)
{
    throw comum::Erro(passo + pasta + QStringLiteral(": ") + win::Razao(erro));
}

// FlushFileBuffers on a handle opened on `alvo` (a folder, or a volume as "\\.\C:").
// False when the system does not flush such a handle for this program.
bool Descarregar(const std::wstring &alvo, bool pasta, const QString &nome)
{
    const HANDLE h = ::CreateFileW(alvo.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   pasta ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD erro = ::GetLastError();
        if (SemDescarga(erro))
            return false;
        Falhar(QStringLiteral("Não foi possível abrir "), nome, erro);
    }
    const BOOL ok = ::FlushFileBuffers(h);
    const DWORD erro = ::GetLastError();
    ::CloseHandle(h);
    if (ok)
        return true;
    if (SemDescarga(erro))
        return false;
    Falhar(QStringLiteral("Não foi possível gravar no disco "), nome, erro);
}

std::wstring Volume(const QString &caminho)
{
    const std::wstring nativo = win::Nativo(Existente(caminho));
    wchar_t volume[MAX_PATH + 1] = {};
    if (!::GetVolumePathNameW(nativo.c_str(), volume, MAX_PATH))
        return {};
    wchar_t guid[64] = {};
    if (::GetVolumeNameForVolumeMountPointW(volume, guid, 64))
        return guid;
    return volume;
}

} // namespace

qint64 EspacoLivreNaPasta(const QString &pasta)
{
    ULARGE_INTEGER livre;
    if (!::GetDiskFreeSpaceExW(win::Nativo(Existente(pasta)).c_str(), &livre, nullptr, nullptr))
        return -1;
    return qint64(livre.QuadPart);
}

// Windows flushes a whole volume only for administrators ("\\.\C:" opened for writing); a
// program without that right gets the folder flushed where the file system allows it (NTFS
// writes the folder's entries), and otherwise relies on what every step of an update already
// does here: files written through a flushed handle and renamed with a write-through move.
void SincronizarDisco(const QString &pasta)
{
    const std::wstring volume = Volume(pasta);
    if (volume.size() >= 2 && volume.rfind(L"\\\\?\\Volume", 0) == 0) {
        std::wstring dispositivo = volume;
        if (dispositivo.back() == L'\\')
            dispositivo.pop_back();
        if (Descarregar(dispositivo, false, pasta))
            return;
    }
    SincronizarPasta(pasta);
}

void SincronizarPasta(const QString &pasta)
{
    Descarregar(win::Nativo(Existente(pasta)), true, pasta);
}

void SincronizarArquivo(const QString &arquivo)
{
    const HANDLE h = ::CreateFileW(win::Nativo(arquivo).c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return; // in use or read-only: its write-through move is what Windows offers
    const BOOL ok = ::FlushFileBuffers(h);
    const DWORD erro = ::GetLastError();
    ::CloseHandle(h);
    if (!ok && !SemDescarga(erro))
        Falhar(QStringLiteral("Não foi possível gravar no disco "), arquivo, erro);
}

bool MesmoSistemaDeArquivos(const QString &a, const QString &b)
{
    const std::wstring va = Volume(a), vb = Volume(b);
    return !va.empty() && ::_wcsicmp(va.c_str(), vb.c_str()) == 0;
}

QString DescricaoErroSistema(int codigo)
{
    if (codigo == ENOSPC)
        return QStringLiteral("sem espaço em disco");
    return QString::fromLocal8Bit(std::strerror(codigo));
}

bool ReservarEspacoNoArquivo(int descritor, qint64 tamanho)
{
    if (descritor < 0)
        return true;
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(descritor));
    if (h == INVALID_HANDLE_VALUE)
        return true;
    FILE_ALLOCATION_INFO info;
    info.AllocationSize.QuadPart = tamanho;
    if (::SetFileInformationByHandle(h, FileAllocationInfo, &info, sizeof info))
        return true;
    const DWORD erro = ::GetLastError();
    return erro != ERROR_DISK_FULL && erro != ERROR_HANDLE_DISK_FULL;
}

} // namespace plataforma
