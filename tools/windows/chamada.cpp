// A stand-in for a program the launcher starts under wine: appends "<its file name> <arguments>"
// as one line to the file that MIRTANA_CHAMADAS names, and ends. No toolkit, linked statically,
// so that a copy runs under any name from any folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <windows.h>

int main(int argc, char **argv)
{
    const char *arquivo = std::getenv("MIRTANA_CHAMADAS");
    if (!arquivo)
        return 2;
    char caminho[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, caminho, MAX_PATH);
    const char *nome = std::strrchr(caminho, '\\');
    std::string linha = nome ? nome + 1 : caminho;
    for (int i = 1; i < argc; ++i)
        linha += std::string(" ") + argv[i];
    linha += "\n";
    // Several programs may be started at once: the line goes in one append.
    FILE *f = std::fopen(arquivo, "ab");
    if (!f)
        return 1;
    const bool ok = std::fwrite(linha.data(), 1, linha.size(), f) == linha.size();
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
