/*
 * Hooks the launcher's failure points so that a crash test can kill the process at a chosen one,
 * after logging each point reached.
 */
#include "launcher/tests/pontos_de_falha.h"

#include "launcher/nucleo/diario.h"

#include <QByteArray>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace teste {

namespace {

int g_alvo = 0;
int g_passos = 0;
QByteArray g_registro;

void Passo(const char *passo)
{
    ++g_passos;
    if (!g_registro.isEmpty()) {
        if (FILE *f = std::fopen(g_registro.constData(), "a")) {
            std::fprintf(f, "%d %s\n", g_passos, passo);
            std::fclose(f);
        }
    }
    if (g_passos == g_alvo)
        ::kill(::getpid(), SIGKILL);
}

} // namespace

void InstalarPontosDeFalha()
{
    // An unset variable reads as 0, which the counter, already 1 at the first point, does not
    // match, so nothing is killed.
    g_alvo = qEnvironmentVariableIntValue("BRELSYS_FALHA_PASSO");
    g_registro = qgetenv("BRELSYS_FALHA_REGISTRO");
    launcher::ganchoPontoDeFalha = Passo;
}

} // namespace teste
