// The program the process tests start, copied under the names they need. Plain C++ and linked
// on its own, so a copy runs from any folder on either system:
//   <program> --dormir N   sleeps N seconds;
//   <program> --neto N     starts a copy of itself that sleeps N seconds, writes that copy's
//                          process id to "<program file>.txt", then sleeps N seconds itself;
//   <program> ARGS...      writes its arguments, one per line, to "<program file>.txt" (through
//                          a temporary file, so the file appears whole).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

std::string ProprioArquivo(const char *argv0)
{
#ifdef _WIN32
    (void)argv0;
    char nome[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, nome, MAX_PATH);
    return nome;
#else
    return argv0;
#endif
}

// The file written whole through a temporary one, so that a reader never sees it half done.
bool GravarSaida(const std::string &saida, const std::string &conteudo)
{
    const std::string temporario = saida + ".tmp";
    FILE *f = std::fopen(temporario.c_str(), "wb");
    if (!f)
        return false;
    const bool escrito = std::fputs(conteudo.c_str(), f) >= 0;
    if (std::fclose(f) != 0 || !escrito)
        return false;
    std::remove(saida.c_str());
    return std::rename(temporario.c_str(), saida.c_str()) == 0;
}

// A copy of this program sleeping `segundos`; its process id, or 0 when it did not start.
long IniciarNeto(const std::string &proprio, const char *segundos)
{
#ifdef _WIN32
    std::string linha = "\"" + proprio + "\" --dormir " + segundos;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(proprio.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return long(pi.dwProcessId);
#else
    const pid_t pid = fork();
    if (pid == 0) {
        execl(proprio.c_str(), proprio.c_str(), "--dormir", segundos, static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid > 0 ? long(pid) : 0;
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--dormir") == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
        return 0;
    }
    const std::string proprio = ProprioArquivo(argv[0]);
    const std::string saida = proprio + ".txt";
    if (argc == 3 && std::strcmp(argv[1], "--neto") == 0) {
        const long neto = IniciarNeto(proprio, argv[2]);
        if (neto == 0 || !GravarSaida(saida, std::to_string(neto) + "\n"))
            return 1;
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
        return 0;
    }
    std::string conteudo;
    for (int i = 1; i < argc; ++i)
        conteudo += std::string(argv[i]) + "\n";
    return GravarSaida(saida, conteudo) ? 0 : 1;
}
