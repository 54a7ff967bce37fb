#pragma once

// The requests to end that Windows sends a program, in place of SIGTERM and SIGINT: the
// console's control events (Ctrl+C gives SIGINT; Ctrl+Break, the console closed, log-off and
// shut-down give SIGTERM) and, for programs without a console, the end of the session
// (WM_ENDSESSION to a hidden top-level window of a thread of our own, which gives SIGTERM).
namespace plataforma::win {

// Calls `aviso` with the signal number on a system thread at each request; starts the watch
// once per process, and keeps every `aviso` given. The system ends the process soon after a
// closed console, a log-off or a shut-down: that thread then waits, up to `espera_ms`, for the
// program to end in order.
void VigiarTermino(void (*aviso)(int sinal), unsigned espera_ms);

// Puts the console handler first again: Windows calls the handlers newest first and stops at
// the first that returns TRUE, and a library may install one of its own (the Firebird client
// does, at its first connection), which would take the console's close and the log-off away
// from the program.
void ReafirmarTermino();

// The hidden window that receives the end of the session (for the tests); null before the
// watch started.
void *JanelaTermino();

} // namespace plataforma::win
