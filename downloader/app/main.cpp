#include "downloader/tela/frmupdate.h"
#include "downloader/nucleo/downloader.h"

#include <QApplication>
#include <QCoreApplication>
#include <memory>

namespace {

// Runs one cycle and ends (for a scheduled task): exit code 0, or 1 when the version
// could not be checked or a new version could not be staged.
const QString kUmCiclo = QStringLiteral("-umciclo");

} // namespace

int main(int argc, char **argv)
{
    bool umCiclo = false;
    for (int i = 1; i < argc; ++i)
        umCiclo = umCiclo || QString::fromLocal8Bit(argv[i]) == kUmCiclo;

    if (umCiclo) {
        QCoreApplication app(argc, argv);
        downloader::Downloader d;
        const auto r = d.Iniciar();
        d.tmrUpdate().stop();
        return r == downloader::Downloader::Resultado::Falhou ? 1 : 0;
    }

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    downloader::Downloader d;
    downloader::TfrmUpdate frmUpdate(d);
    frmUpdate.FormCreate();
    return app.exec();
}
