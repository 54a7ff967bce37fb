#pragma once

#include <cstdint>

// What the Linux and the Windows side of cliente_firebird share: the attach call with this
// thread's settings added to its parameter block. Each side only finds the library's own call
// and puts itself in its place.
namespace plataforma::cliente_firebird {

using AnexarFn = std::intptr_t (*)(std::intptr_t *, short, const char *, void *, short, const char *);

// Hands the attach to `real` with the settings of this thread's ConfiguracaoClienteFirebird
// added (unchanged when there is none). Without `real`, or when the settings cannot be added,
// nothing is sent: the caller sees a failed attach with a message of its own.
std::intptr_t AnexarComConfiguracao(AnexarFn real, std::intptr_t *status, short tamanhoNome, const char *nome,
                                    void *conexao, short tamanhoDpb, const char *dpb);

// Each side's preparation when a configuration is made (Windows points the loaded driver's
// import at its own attach; Linux has nothing to do).
void PrepararDesvio();

} // namespace plataforma::cliente_firebird
