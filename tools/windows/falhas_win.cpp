// The faults of a store's Windows machine, as Windows itself makes them, for the runs of the
// store under faults (./run loja caos --windows) and the tests of the programs' answers. No
// toolkit, linked statically, run under wine beside the store's programs (the processes it
// sees are those of its own wine server, so an image name never reaches another machine's).
//   falhas_win terminar IMAGEM           TerminateProcess of every process of that file name
//                                        (what Task Manager's "End task" and taskkill /F do)
//   falhas_win fim-sessao IMAGEM [ms]    the end of the session (log-off) as Windows brings it:
//                                        WM_QUERYENDSESSION and WM_ENDSESSION to each top-level
//                                        window of the process, CTRL_LOGOFF_EVENT to its console
//                                        handlers; the process ended after `ms` (default 5000)
//   falhas_win fechar-console IMAGEM     the console closed: CTRL_CLOSE_EVENT to its handlers;
//                                        the process ended after 5 s, as Windows does
//   falhas_win logon                     the log-on start: every command of the Run keys
//                                        (the machine's and the user's) started as Explorer does
//   falhas_win segurar ARQUIVO MS        the file held open for MS ms without sharing (as a
//                                        program that reads it with an exclusive open); prints
//                                        "segurando" once it holds it
//   falhas_win segurar-novos PASTA MS TOTAL [PADRAO]
//                                        for TOTAL ms, every file that appears in PASTA (whose
//                                        name matches PADRAO, "*" and "?" as in the shell;
//                                        default every name) held open without sharing for MS ms
// Each command prints one line per process: "<pid> <how it ended> <ms>", where how is "ordem"
// (it ended by itself within the time), "terminado" (ended by TerminateProcess) or "falhou".
// Exit code 0 when at least one process was found (or the file held), 1 when none, 2 on usage.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <tlhelp32.h>

namespace {

std::wstring Largo(const char *texto)
{
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, texto, -1, nullptr, 0);
    std::wstring w(size_t(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1)
        ::MultiByteToWideChar(CP_UTF8, 0, texto, -1, w.data(), n);
    return w;
}

std::vector<DWORD> Processos(const std::wstring &imagem)
{
    std::vector<DWORD> pids;
    HANDLE lista = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (lista == INVALID_HANDLE_VALUE)
        return pids;
    PROCESSENTRY32W p = {};
    p.dwSize = sizeof p;
    for (BOOL ok = ::Process32FirstW(lista, &p); ok; ok = ::Process32NextW(lista, &p)) {
        if (p.th32ProcessID != ::GetCurrentProcessId() && ::lstrcmpiW(p.szExeFile, imagem.c_str()) == 0)
            pids.push_back(p.th32ProcessID);
    }
    ::CloseHandle(lista);
    return pids;
}

ULONGLONG Agora()
{
    return ::GetTickCount64();
}

struct Alvo
{
    DWORD pid;
    HANDLE processo;
};

std::vector<Alvo> Abrir(const std::wstring &imagem, DWORD acesso)
{
    std::vector<Alvo> alvos;
    for (DWORD pid : Processos(imagem)) {
        if (HANDLE h = ::OpenProcess(acesso | SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid))
            alvos.push_back({pid, h});
    }
    return alvos;
}

// Waits for each process up to the limit, ends what is left, prints each one's end.
void Concluir(const std::vector<Alvo> &alvos, ULONGLONG inicio, DWORD limiteMs)
{
    for (const Alvo &a : alvos) {
        const ULONGLONG passado = Agora() - inicio;
        const DWORD resta = passado >= limiteMs ? 0 : DWORD(limiteMs - passado);
        const char *como = "ordem";
        if (::WaitForSingleObject(a.processo, resta) != WAIT_OBJECT_0) {
            como = ::TerminateProcess(a.processo, 1) ? "terminado" : "falhou";
            ::WaitForSingleObject(a.processo, 5000);
        }
        std::printf("%lu %s %llu\n", static_cast<unsigned long>(a.pid), como, Agora() - inicio);
        ::CloseHandle(a.processo);
    }
    std::fflush(stdout);
}

int Terminar(const std::wstring &imagem)
{
    const std::vector<Alvo> alvos = Abrir(imagem, 0);
    const ULONGLONG inicio = Agora();
    for (const Alvo &a : alvos) {
        const bool ok = ::TerminateProcess(a.processo, 1);
        ::WaitForSingleObject(a.processo, 5000);
        std::printf("%lu %s %llu\n", static_cast<unsigned long>(a.pid), ok ? "terminado" : "falhou", Agora() - inicio);
        ::CloseHandle(a.processo);
    }
    std::fflush(stdout);
    return alvos.empty() ? 1 : 0;
}

// The console's control event, delivered as the console host delivers it: a thread of the
// process at the system's control routine, which calls the handlers the program installed.
void EventoDeConsole(const Alvo &a, DWORD evento)
{
    FARPROC endereco = ::GetProcAddress(::GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine");
    if (!endereco)
        endereco = ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine");
    LPTHREAD_START_ROUTINE rotina = nullptr;
    static_assert(sizeof rotina == sizeof endereco);
    std::memcpy(&rotina, &endereco, sizeof rotina);
    if (!rotina)
        return;
    if (HANDLE t = ::CreateRemoteThread(a.processo, nullptr, 0, rotina, reinterpret_cast<void *>(uintptr_t(evento)), 0, nullptr))
        ::CloseHandle(t);
}

struct Janelas
{
    DWORD pid;
    std::vector<HWND> lista;
};

BOOL CALLBACK ColherJanela(HWND janela, LPARAM l)
{
    auto *j = reinterpret_cast<Janelas *>(l);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(janela, &pid);
    if (pid == j->pid)
        j->lista.push_back(janela);
    return TRUE;
}

// What the system does at a log-off for one process: every top-level window asked, then told;
// the console's handlers get the log-off event.
void FimDeSessao(const Alvo &a)
{
    Janelas j{a.pid, {}};
    ::EnumWindows(ColherJanela, reinterpret_cast<LPARAM>(&j));
    for (HWND w : j.lista) {
        DWORD_PTR r = 0;
        ::SendMessageTimeoutW(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &r);
    }
    EventoDeConsole(a, CTRL_LOGOFF_EVENT);
    // WM_ENDSESSION is answered only once the program is done (its window procedure returns
    // when the session may end): each window is told from a thread of its own.
    for (HWND w : j.lista) {
        std::thread([w] {
            DWORD_PTR r = 0;
            ::SendMessageTimeoutW(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 30000, &r);
        }).detach();
    }
}

int Sessao(const std::wstring &imagem, DWORD limiteMs, bool console)
{
    const std::vector<Alvo> alvos = Abrir(imagem, PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION
                                                      | PROCESS_VM_WRITE | PROCESS_VM_READ);
    const ULONGLONG inicio = Agora();
    for (const Alvo &a : alvos) {
        if (console)
            EventoDeConsole(a, CTRL_CLOSE_EVENT);
        else
            FimDeSessao(a);
    }
    Concluir(alvos, inicio, limiteMs);
    return alvos.empty() ? 1 : 0;
}

int Logon()
{
    const wchar_t *chave = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    int iniciados = 0;
    for (HKEY raiz : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY k = nullptr;
        if (::RegOpenKeyExW(raiz, chave, 0, KEY_READ | KEY_WOW64_64KEY, &k) != ERROR_SUCCESS)
            continue;
        for (DWORD i = 0;; ++i) {
            wchar_t nome[256];
            DWORD tamNome = 256;
            wchar_t valor[2048];
            DWORD tamValor = sizeof valor - sizeof(wchar_t);
            DWORD tipo = 0;
            if (::RegEnumValueW(k, i, nome, &tamNome, nullptr, &tipo, reinterpret_cast<BYTE *>(valor), &tamValor) != ERROR_SUCCESS)
                break;
            if (tipo != REG_SZ && tipo != REG_EXPAND_SZ)
                continue;
            valor[tamValor / sizeof(wchar_t)] = L'\0';
            wchar_t expandido[4096];
            if (!::ExpandEnvironmentStringsW(valor, expandido, 4096))
                continue;
            // A value naming a program with spaces and no quotes is taken whole, as Explorer
            // does when that file exists.
            std::wstring linha = expandido;
            if (!linha.empty() && linha.front() != L'"' && ::GetFileAttributesW(linha.c_str()) != INVALID_FILE_ATTRIBUTES)
                linha = L"\"" + linha + L"\"";
            STARTUPINFOW si = {};
            si.cb = sizeof si;
            PROCESS_INFORMATION pi = {};
            if (::CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
                std::printf("%lu %ls\n", static_cast<unsigned long>(pi.dwProcessId), nome);
                ::CloseHandle(pi.hThread);
                ::CloseHandle(pi.hProcess);
                ++iniciados;
            } else {
                std::printf("0 %ls falhou %lu\n", nome, static_cast<unsigned long>(::GetLastError()));
            }
        }
        ::RegCloseKey(k);
    }
    std::fflush(stdout);
    return iniciados > 0 ? 0 : 1;
}

HANDLE AbrirSemPartilha(const std::wstring &arquivo)
{
    return ::CreateFileW(arquivo.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int Segurar(const std::wstring &arquivo, DWORD ms)
{
    const ULONGLONG inicio = Agora();
    HANDLE h = INVALID_HANDLE_VALUE;
    // The file may be taken by its writer at this moment: tried again within the time.
    while ((h = AbrirSemPartilha(arquivo)) == INVALID_HANDLE_VALUE && Agora() - inicio < ms)
        ::Sleep(5);
    if (h == INVALID_HANDLE_VALUE) {
        std::printf("falhou %lu\n", static_cast<unsigned long>(::GetLastError()));
        return 1;
    }
    std::printf("segurando\n");
    std::fflush(stdout);
    ::Sleep(ms);
    ::CloseHandle(h);
    return 0;
}

// A name against a pattern of "*" (any run) and "?" (any one character), case aside.
bool Casa(const wchar_t *nome, const wchar_t *padrao)
{
    if (*padrao == L'\0')
        return *nome == L'\0';
    if (*padrao == L'*')
        return Casa(nome, padrao + 1) || (*nome != L'\0' && Casa(nome + 1, padrao));
    if (*nome == L'\0')
        return false;
    if (*padrao != L'?' && ::towlower(*padrao) != ::towlower(*nome))
        return false;
    return Casa(nome + 1, padrao + 1);
}

int SegurarNovos(const std::wstring &pasta, DWORD ms, DWORD total, const std::wstring &padrao)
{
    struct Preso
    {
        std::wstring nome;
        HANDLE h;
        ULONGLONG ate;
    };
    std::vector<std::wstring> vistos;
    std::vector<Preso> presos;
    auto conhecido = [&](const std::wstring &n) {
        for (const auto &v : vistos)
            if (v == n)
                return true;
        return false;
    };
    // What is there at the start is not new.
    auto listar = [&](bool segurar) {
        WIN32_FIND_DATAW d;
        HANDLE busca = ::FindFirstFileW((pasta + L"\\*").c_str(), &d);
        if (busca == INVALID_HANDLE_VALUE)
            return;
        do {
            if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            const std::wstring nome = d.cFileName;
            if (conhecido(nome) || !Casa(nome.c_str(), padrao.c_str()))
                continue;
            if (!segurar) {
                vistos.push_back(nome);
                continue;
            }
            HANDLE h = AbrirSemPartilha(pasta + L"\\" + nome);
            if (h == INVALID_HANDLE_VALUE)
                continue; // its writer holds it still; tried again at the next look
            vistos.push_back(nome);
            presos.push_back({nome, h, Agora() + ms});
            std::printf("segurando %ls\n", nome.c_str());
            std::fflush(stdout);
        } while (::FindNextFileW(busca, &d));
        ::FindClose(busca);
    };
    listar(false);
    // From here a file that appears is new.
    std::printf("pronto\n");
    std::fflush(stdout);
    const ULONGLONG fim = Agora() + total;
    int segurados = 0;
    while (Agora() < fim || !presos.empty()) {
        if (Agora() < fim) {
            const size_t antes = presos.size();
            listar(true);
            segurados += int(presos.size() - antes);
        }
        for (size_t i = 0; i < presos.size();) {
            if (Agora() >= presos[i].ate) {
                ::CloseHandle(presos[i].h);
                presos.erase(presos.begin() + long(i));
            } else {
                ++i;
            }
        }
        // Names that went away may come again (the same answer's name for another request).
        for (size_t i = 0; i < vistos.size();) {
            bool preso = false;
            for (const auto &p : presos)
                preso = preso || p.nome == vistos[i];
            if (!preso && ::GetFileAttributesW((pasta + L"\\" + vistos[i]).c_str()) == INVALID_FILE_ATTRIBUTES)
                vistos.erase(vistos.begin() + long(i));
            else
                ++i;
        }
        ::Sleep(2);
    }
    std::printf("segurados %d\n", segurados);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string comando = argc > 1 ? argv[1] : "";
    if (comando == "terminar" && argc == 3)
        return Terminar(Largo(argv[2]));
    if (comando == "fim-sessao" && (argc == 3 || argc == 4))
        return Sessao(Largo(argv[2]), argc == 4 ? DWORD(std::atol(argv[3])) : 5000, false);
    if (comando == "fechar-console" && argc == 3)
        return Sessao(Largo(argv[2]), 5000, true);
    if (comando == "logon" && argc == 2)
        return Logon();
    if (comando == "segurar" && argc == 4)
        return Segurar(Largo(argv[2]), DWORD(std::atol(argv[3])));
    if (comando == "segurar-novos" && (argc == 5 || argc == 6))
        return SegurarNovos(Largo(argv[2]), DWORD(std::atol(argv[3])), DWORD(std::atol(argv[4])), argc == 6 ? Largo(argv[5]) : L"*");
    std::fprintf(stderr, "uso: falhas_win terminar|fim-sessao|fechar-console IMAGEM | logon | segurar ARQUIVO MS | "
                         "segurar-novos PASTA MS TOTAL [PADRAO]\n");
    return 2;
}
