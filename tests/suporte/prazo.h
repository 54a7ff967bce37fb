#pragma once

#include <QtGlobal>

#include <algorithm>

namespace teste {

// A bound on a wait for a peer (a program, a server, a window), stretched by the factor in
// MIRTANA_FATOR_ESPERA: built with the sanitizers everything runs several times slower, and
// ./run test-asan sets it. Only waits stretch; what the test asserts stays the same.
inline int Prazo(int ms)
{
    static const int fator = std::max(1, qEnvironmentVariableIntValue("MIRTANA_FATOR_ESPERA"));
    return ms * fator;
}

} // namespace teste
