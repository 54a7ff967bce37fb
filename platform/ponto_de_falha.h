#pragma once

// Named points where the crash tests end a program at once, as a power cut or a kill would.
// In the programs as shipped a point does nothing. The test-only copy of a program (made by
// mirtana_copia_com_pontos_de_falha in cmake/Testes.cmake) links the armed side, which reads
// from the environment:
//   MIRTANA_PONTO_DE_FALHA  a point's name: the process kills itself (SIGKILL) the first time
//                           it passes that point; a number N: at the N-th point it passes;
//   MIRTANA_PONTOS_PASSADOS a file: every point passed is appended to it, one "<n> <name>"
//                           line each, before the kill.
namespace plataforma {

void PontoDeFalha(const char *ponto);

// The armed side's hook; null in the programs as shipped.
using GanchoPontoDeFalha = void (*)(const char *ponto);
void ArmarPontosDeFalha(GanchoPontoDeFalha gancho);

} // namespace plataforma
