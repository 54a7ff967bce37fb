#include "sync/programa.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return sincronizador::ExecutarPrograma(app.arguments(), QCoreApplication::applicationDirPath());
}
