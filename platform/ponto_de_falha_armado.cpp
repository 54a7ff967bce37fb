// Linked into the test-only copies of the programs alone (cmake/Testes.cmake): arms the
// crash points of platform/ponto_de_falha.h before main runs.
#include "platform/ponto_de_falha.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

std::string g_alvo;      // a point's name, or empty
long g_alvoNumero = 0;   // the N-th point passed, or 0
std::string g_registro;  // the file of the points passed, or empty
std::atomic<long> g_passados{0};

[[noreturn]] void Morrer()
{
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), 9);
#else
    std::raise(SIGKILL);
#endif
    std::abort();
}

void Passar(const char *ponto)
{
    const long n = ++g_passados;
    if (!g_registro.empty()) {
        if (FILE *f = std::fopen(g_registro.c_str(), "a")) {
            std::fprintf(f, "%ld %s\n", n, ponto);
            std::fclose(f);
        }
    }
    if ((g_alvoNumero > 0 && n == g_alvoNumero) || (!g_alvo.empty() && g_alvo == ponto))
        Morrer();
}

[[maybe_unused]] const bool g_armado = [] {
    if (const char *alvo = std::getenv("MIRTANA_PONTO_DE_FALHA")) {
        char *fim = nullptr;
        const long numero = std::strtol(alvo, &fim, 10);
        if (*alvo != '\0' && fim && *fim == '\0')
            g_alvoNumero = numero;
        else
            g_alvo = alvo;
    }
    if (const char *registro = std::getenv("MIRTANA_PONTOS_PASSADOS"))
        g_registro = registro;
    plataforma::ArmarPontosDeFalha(Passar);
    return true;
}();

} // namespace
