/*
 * Starts the Qt core application, installs shutdown handling and returns the result of
 * ExecutarPrograma as exit code.
 */
#include "platform/encerramento.h"
#include "sync/programa.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    plataforma::InstalarEncerramento();
    return sincronizador::ExecutarPrograma(app.arguments(), QCoreApplication::applicationDirPath());
}
