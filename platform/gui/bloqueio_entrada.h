#pragma once

// In place of the system-wide input block of Windows: while blocked, this program swallows
// every keyboard, mouse, wheel and touch event before any window sees it. Events the program
// posts to itself (timers, repaints, programmatic clicks) go on as usual.
namespace plataforma {

void BloquearEntrada(bool bloquear);
bool EntradaBloqueada();

} // namespace plataforma
