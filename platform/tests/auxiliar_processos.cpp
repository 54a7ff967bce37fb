// The program the process tests start, copied under the names they need. Plain C++ and linked
// on its own, so a copy runs from any folder on either system:
//   <program> --dormir N   sleeps N seconds;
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

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--dormir") == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
        return 0;
    }
    const std::string saida = ProprioArquivo(argv[0]) + ".txt";
    const std::string temporario = saida + ".tmp";
    FILE *f = std::fopen(temporario.c_str(), "wb");
    if (!f)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "%s\n", argv[i]);
    if (std::fclose(f) != 0)
        return 1;
    std::remove(saida.c_str());
    return std::rename(temporario.c_str(), saida.c_str()) == 0 ? 0 : 1;
}
