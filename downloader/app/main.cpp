#include "downloader/tela/frmupdate.h"
#include "downloader/nucleo/downloader.h"

#include "common/registro.h"
#include "platform/encerramento.h"
#include "platform/instancia.h"
#include "platform/raiz.h"

#include <QApplication>
#include <QCoreApplication>
#include <memory>

namespace {

// Runs one cycle and ends (for a scheduled task): exit code 0, or 1 when the version
// could not be checked or a new version could not be staged.
const QString kUmCiclo = QStringLiteral("-umciclo");

// Two downloaders would stage into the same folders at once.
std::unique_ptr<plataforma::TravaInstancia> TravarInstancia()
{
    const QString raiz = plataforma::RaizInstalacao();
    auto trava = std::make_unique<plataforma::TravaInstancia>(raiz + QLatin1Char('/') + downloader::kArquivoTrava);
    if (!trava->obtida()) {
        comum::Registro(raiz + QStringLiteral("/log_launcher.txt"), comum::kTagDownloader)
            .gravar(QStringLiteral("Outro downloader já está em execução nesta instalação (") + trava->erro()
                    + QStringLiteral("): encerrando."));
        return nullptr;
    }
    return trava;
}

} // namespace

int main(int argc, char **argv)
{
    bool umCiclo = false;
    for (int i = 1; i < argc; ++i)
        umCiclo = umCiclo || QString::fromLocal8Bit(argv[i]) == kUmCiclo;

    if (umCiclo) {
        QCoreApplication app(argc, argv);
        plataforma::InstalarEncerramento();
        const auto trava = TravarInstancia();
        if (!trava)
            return 0;
        downloader::Downloader d;
        const auto r = d.Iniciar();
        d.tmrUpdate().stop();
        return r == downloader::Downloader::Resultado::Falhou ? 1 : 0;
    }

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    plataforma::InstalarEncerramento();
    const auto trava = TravarInstancia();
    if (!trava)
        return 0;
    downloader::Downloader d;
    downloader::TfrmUpdate frmUpdate(d);
    frmUpdate.FormCreate();
    if (plataforma::EncerramentoPedido())
        return 0;
    app.exec();
    // Ended by SIGTERM or SIGINT (a transfer in progress was abandoned) or by the session.
    return 0;
}
