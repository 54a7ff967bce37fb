#include "platform/instancia.h"
#include "platform/sistema_win.h"

namespace plataforma {

TravaInstancia::TravaInstancia(const QString &arquivo)
{
    // Others may read the file (it names the holder) but not open it for writing: a second
    // start meets a sharing violation. The system closes the handle when the process dies.
    HANDLE h = ::CreateFileW(win::Nativo(arquivo).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD erro = ::GetLastError();
        m_emUso = erro == ERROR_SHARING_VIOLATION;
        m_erro = m_emUso ? QStringLiteral("em uso por outro processo") : win::Razao(erro);
        return;
    }
    // The holder's process id, for whoever looks at the file.
    const QByteArray pid = QByteArray::number(qint64(::GetCurrentProcessId())) + '\n';
    DWORD escrito = 0;
    if (::SetFilePointer(h, 0, nullptr, FILE_BEGIN) == 0 && ::SetEndOfFile(h))
        ::WriteFile(h, pid.constData(), DWORD(pid.size()), &escrito, nullptr);
    m_fd = reinterpret_cast<qintptr>(h);
}

TravaInstancia::~TravaInstancia()
{
    if (m_fd != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_fd));
}

} // namespace plataforma
