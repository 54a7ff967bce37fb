#pragma once

// Only in the launcher built for the crash tests: with BRELSYS_FALHA_PASSO=N in the
// environment the process kills itself (SIGKILL) at the N-th point of an apply; every point
// passed is appended to the file BRELSYS_FALHA_REGISTRO, one "<n> <step>" line each.
namespace teste {

void InstalarPontosDeFalha();

} // namespace teste
