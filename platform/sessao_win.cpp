/*
 * Registers a program to start at log-on through the registry, and creates .lnk shortcuts through
 * the shell's COM objects. CriarAtalho finds the desktop folder, makes the name fit for a file and
 * stops at an existing link, all before it touches COM.
 */
#include "platform/sessao.h"
#include "platform/sistema_win.h"

#include <QFileInfo>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace plataforma {

namespace {

const wchar_t kChaveRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

QString PastaAreaDeTrabalho()
{
    wchar_t pasta[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, pasta)))
        return QString();
    return QDir::fromNativeSeparators(QString::fromWCharArray(pasta));
}

} // namespace

// The machine-wide Run key, opened only when it exists (it is never created).
void GravarInicializacao(const QString &programa, const QString &nome, bool gravar)
{
    HKEY chave = nullptr;
    // KEY_WOW64_64KEY gives a 32-bit build the same key as a 64-bit one instead of the redirected
    // copy. When the key cannot be opened, for want of rights for instance, the call ends
    // silently.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kChaveRun, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &chave) != ERROR_SUCCESS)
        return;
    const std::wstring valor = nome.toStdWString();
    if (gravar) {
        // The size of REG_SZ data is in bytes and includes the terminator: a path of 10 characters
        // is stored as 22 bytes.
        const std::wstring caminho = win::Nativo(programa);
        ::RegSetValueExW(chave, valor.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(caminho.c_str()),
                         DWORD((caminho.size() + 1) * sizeof(wchar_t)));
    } else {
        ::RegDeleteValueW(chave, valor.c_str());
    }
    ::RegCloseKey(chave);
}

// User-account control stays as the machine's administrator set it: the suite never turns it
// off.
void AjustarUAC(int)
{
}

bool CriarAtalho(const QString &alvo, const QString &nome, const QString &descricao)
{
    const QString desktop = PastaAreaDeTrabalho();
    if (desktop.isEmpty())
        return false;
    QString seguro = nome;
    // Windows allows none of these in a file name: "A: B/C" becomes "A_ B_C".
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        seguro.replace(c, QLatin1Char('_'));
    const QString arquivo = desktop + QLatin1Char('/') + seguro + QStringLiteral(".lnk");
    // The link file itself (the toolkit's file checks follow a link to its target).
    if (::GetFileAttributesW(win::Nativo(arquivo).c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    // This fails when the thread already runs COM in the other mode. The link can still be made
    // then, but CoUninitialize must be skipped below, as it would undo an initialisation made
    // elsewhere.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool feito = false;
    IShellLinkW *link = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                     reinterpret_cast<void **>(&link)))) {
        link->SetPath(win::Nativo(alvo).c_str());
        link->SetWorkingDirectory(win::Nativo(QFileInfo(alvo).absolutePath()).c_str());
        link->SetDescription(descricao.toStdWString().c_str());
        IPersistFile *persistente = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&persistente)))) {
            // The link exists only in memory until IPersistFile writes it, so this result alone
            // decides the outcome.
            feito = SUCCEEDED(persistente->Save(win::Nativo(arquivo).c_str(), TRUE));
            persistente->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return feito;
}

} // namespace plataforma
