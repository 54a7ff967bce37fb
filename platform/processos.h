#pragma once

#include <QString>
#include <QStringList>

// Starting and ending programs. Arguments always travel as a list, never through a shell.
namespace plataforma {

enum class Janela { Oculta = 0, Normal = 1 };

// The elevated start of the store machines; here a detached start with the same arguments.
// Does not wait. True when the program was started.
bool ExecutarComoAdministrador(const QString &programa, const QStringList &argumentos = {});

// Starts the program and, with `esperar`, waits for it to end (without a time limit, as
// the installers and the database tools may take long). True when the process was created.
bool ExecutarProcesso(const QString &programa, Janela janela, bool esperar,
                      const QStringList &argumentos = {});

// How a program started with a time limit ended.
enum class FimProcesso { Terminou, NaoIniciou, TempoEsgotado };

// Starts the program and waits at most `tempoLimiteMs` for it to end; past that the program
// is ended by force (its process group here, its job object on Windows, so a tool's own
// helpers do not outlive it).
FimProcesso ExecutarProcessoAte(const QString &programa, Janela janela, int tempoLimiteMs,
                                const QStringList &argumentos = {}, int *codigoSaida = nullptr);

// Ends by force every process whose executable file name is `nomeImagem` (compared
// without regard to case, like Windows image names); the calling process is spared.
// Returns how many processes were signalled.
int EncerrarProcessosPorNome(const QString &nomeImagem);

// Ends this process with `codigo` once the program has closed and written all of its own:
// here as a return from main does; on Windows without the libraries' detach routines, one of
// which keeps the launcher's process from ending after its window was shown (seen under wine:
// every thread but the main one gone, the main one waiting in the process's end for good).
[[noreturn]] void EncerrarEsteProcesso(int codigo);

// Whether a file can be started on this machine (an executable file with a native binary
// or script header); programs made only for Windows cannot.
bool ExecutavelAqui(const QString &caminho);

} // namespace plataforma
