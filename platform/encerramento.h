#pragma once

#include <QObject>
#include <chrono>

// Orderly end on SIGTERM and SIGINT (the service manager's stop, Ctrl+C). The signal only
// raises a flag and wakes a watcher thread; the watcher asks the main event loop to quit
// (every nested loop too, so a request in progress is abandoned) and, when the program is
// still running after the grace time, ends the process with exit code 0 anyway.
namespace plataforma {

// Installs the handlers and starts the watcher. Call once, after the QCoreApplication
// exists.
void InstalarEncerramento(std::chrono::milliseconds carencia = std::chrono::milliseconds(4000));

// Installs the handlers again when a library replaced them (the Firebird client installs
// its own at its first connection, which would swallow the signal).
void ReafirmarEncerramento();

// True once SIGTERM or SIGINT arrived. Safe from any thread.
bool EncerramentoPedido();

// Emits `pedido` on the main thread when the signal arrives.
class AvisoEncerramento : public QObject
{
    Q_OBJECT
public:
    static AvisoEncerramento &instancia();
signals:
    void pedido();
};

} // namespace plataforma
