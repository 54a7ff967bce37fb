#pragma once

#include <QObject>
#include <functional>

// The request to end that the system sends a program (on Windows the session's end; here
// SIGTERM and SIGINT), delivered on the user-interface thread as an ordinary event.
namespace plataforma {

// Installs the handlers once per process; `acao` receives the signal number. The object
// that receives the event is owned by `dono`.
void AoPedirTermino(QObject *dono, std::function<void(int sinal)> acao);

} // namespace plataforma
