#pragma once

#include <QString>
#include <QStringList>

namespace sincronizador {

// Switch that runs one pass and ends (scheduled tasks, tests).
inline const QString kOpcaoUmaPassada = QStringLiteral("--uma-vez");
// In the installation root: held while a synchroniser runs.
inline const QString kArquivoTrava = QStringLiteral("mirtana_sync.lock");

// The program: settings from "mirtana_sync.ini" in pastaPrograma, connection to the PDV
// database, a pass at once and then one every interval after the previous pass ended.
// Needs a QCoreApplication. Returns the exit code: 1 when the database cannot be reached
// or the settings lack what the upload needs; 0 when another synchroniser already runs in
// the installation (logged) and when ended by SIGTERM or SIGINT.
int ExecutarPrograma(const QStringList &argumentos, const QString &pastaPrograma);

} // namespace sincronizador
