#pragma once

// A function of a client library that a SQL driver plug-in has already loaded into this
// program, found at run time: the programs do not need the library to start (on Windows the
// suite's own Firebird client lies beside them; a program without it still starts and says
// what is missing), and once a driver works with it they reach the same copy.
#include <QString>

namespace plataforma {

enum class BibliotecaCliente { Firebird };

// The function `nome` of the loaded library; nullptr when the library is not loaded or has
// no such function.
void *FuncaoDaBibliotecaCarregada(BibliotecaCliente biblioteca, const char *nome);

// The client library a driver needs and where the system looks for it, in words for the
// store's IT person: the file's name and the folders it is expected in.
QString OndeFicaABiblioteca(BibliotecaCliente biblioteca);

} // namespace plataforma
