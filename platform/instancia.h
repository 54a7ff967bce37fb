#pragma once

#include <QString>

// One running copy of a program per installation: an exclusive lock on a file (on Windows the
// file held open without sharing it for writing). The lock goes with the process, also when it
// is killed, so a crash never blocks the next start.
namespace plataforma {

class TravaInstancia
{
public:
    // Takes the lock on `arquivo` (created when missing) without waiting.
    explicit TravaInstancia(const QString &arquivo);
    ~TravaInstancia();
    TravaInstancia(const TravaInstancia &) = delete;
    TravaInstancia &operator=(const TravaInstancia &) = delete;

    // False when another process holds it (or the file cannot be opened: erro() tells).
    bool obtida() const { return m_fd != -1; }
    // Not obtained because another process holds it (not because the file could not be
    // opened, e.g. its folder is missing).
    bool emUso() const { return m_emUso; }
    QString erro() const { return m_erro; }

private:
    qintptr m_fd = -1; // the descriptor here, the file's handle on Windows
    QString m_erro;
    bool m_emUso = false;
};

} // namespace plataforma
