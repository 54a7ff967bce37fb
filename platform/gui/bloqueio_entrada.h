#pragma once

// While blocked, this program swallows every keyboard, mouse, wheel and touch event before any
// window sees it; on Windows the system-wide block of the desktop's input is asked for too
// (granted to an elevated program only). Events the program posts to itself (timers,
// repaints, programmatic clicks) go on as usual.
namespace plataforma {

void BloquearEntrada(bool bloquear);
bool EntradaBloqueada();

} // namespace plataforma
