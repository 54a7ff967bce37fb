#include "platform/termino_win.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include <windows.h>

namespace plataforma::win {

namespace {

std::mutex g_trava;
std::vector<void (*)(int)> g_avisos;
std::atomic<unsigned> g_espera_ms{0};
HWND g_janela = nullptr; // under g_trava

void Avisar(int sinal)
{
    // The callbacks run from a copy, without the lock, so one of them may use VigiarTermino or
    // JanelaTermino without a deadlock.
    std::vector<void (*)(int)> avisos;
    {
        std::lock_guard<std::mutex> t(g_trava);
        avisos = g_avisos;
    }
    for (auto *aviso : avisos)
        aviso(sinal);
}

BOOL WINAPI AoControle(DWORD evento)
{
    Avisar(evento == CTRL_C_EVENT ? SIGINT : SIGTERM);
    // After a closed console, a log-off or a shut-down the process ends when this returns.
    if (evento == CTRL_CLOSE_EVENT || evento == CTRL_LOGOFF_EVENT || evento == CTRL_SHUTDOWN_EVENT)
        ::Sleep(g_espera_ms.load());
    // Marks the event as handled; the default handler would end the process at once on Ctrl+C.
    return TRUE;
}

LRESULT CALLBACK AoMensagem(HWND janela, UINT mensagem, WPARAM w, LPARAM l)
{
    if (mensagem == WM_QUERYENDSESSION)
        return TRUE;
    if (mensagem == WM_ENDSESSION) {
        // Zero here means that the end of the session was called off.
        if (w) {
            Avisar(SIGTERM);
            ::Sleep(g_espera_ms.load()); // the session ends when this returns
        }
        return 0;
    }
    return ::DefWindowProcW(janela, mensagem, w, l);
}

void Vigia(HANDLE pronta)
{
    WNDCLASSW classe = {};
    classe.lpfnWndProc = AoMensagem;
    classe.hInstance = ::GetModuleHandleW(nullptr);
    classe.lpszClassName = L"VivivozozaTermino";
    ::RegisterClassW(&classe);
    // A top-level window (not message-only): only those receive the end of the session.
    HWND janela = ::CreateWindowExW(0, classe.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                    classe.hInstance, nullptr);
    {
        std::lock_guard<std::mutex> t(g_trava);
        g_janela = janela;
    }
    ::SetEvent(pronta);
    if (!janela)
        return;
    // A window's messages arrive on the thread that created it, so creation and loop must stay
    // together.
    MSG m;
    while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
    }
}

} // namespace

void VigiarTermino(void (*aviso)(int), unsigned espera_ms)
{
    bool primeira;
    {
        std::lock_guard<std::mutex> t(g_trava);
        // Taken under the same lock as the push_back, so just one caller finds the list empty and
        // starts the watch.
        primeira = g_avisos.empty();
        g_avisos.push_back(aviso);
        // The longest wait wins: 5000 followed by 3000 stays 5000.
        if (espera_ms > g_espera_ms.load())
            g_espera_ms.store(espera_ms);
    }
    if (!primeira)
        return;
    ::SetConsoleCtrlHandler(AoControle, TRUE);
    // Lets this call wait, five seconds at most, until Vigia has set g_janela.
    HANDLE pronta = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread(Vigia, pronta).detach();
    ::WaitForSingleObject(pronta, 5000);
    ::CloseHandle(pronta);
}

void ReafirmarTermino()
{
    {
        std::lock_guard<std::mutex> t(g_trava);
        if (g_avisos.empty())
            return;
    }
    ::SetConsoleCtrlHandler(AoControle, FALSE);
    ::SetConsoleCtrlHandler(AoControle, TRUE);
}

void *JanelaTermino()
{
    std::lock_guard<std::mutex> t(g_trava);
    return g_janela;
}

} // namespace plataforma::win
