#include "downloader/tela/frmupdate.h"
#include "downloader/nucleo/downloader.h"

#include "common/registro.h"
#include "platform/encerramento.h"
#include "platform/instancia.h"
#include "platform/raiz.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <memory>

namespace {

// Runs one cycle and ends (for a scheduled task): exit code 0, or 1 when the version
// could not be checked or a new version could not be staged.
const QString kUmCiclo = QStringLiteral("-umciclo");

// Two downloaders would stage into the same folders at once.
// Without the lock, *codigo is the exit code.
std::unique_ptr<plataforma::TravaInstancia> TravarInstancia(int *codigo)
{
    const QString raiz = plataforma::RaizInstalacao();
    // Without the installation root there is no installation (nor its log): an error of its
    // own, not a second copy.
    if (!QFileInfo(raiz).isDir()) {
        QTextStream(stderr) << QStringLiteral("Instalação não encontrada: a pasta %1 não existe: encerrando.")
                                   .arg(QDir::toNativeSeparators(raiz))
                            << Qt::endl;
        *codigo = 1;
        return nullptr;
    }
    auto trava = std::make_unique<plataforma::TravaInstancia>(raiz + QLatin1Char('/') + downloader::kArquivoTrava);
    if (!trava->obtida()) {
        const bool emUso = trava->emUso();
        comum::Registro(raiz + QStringLiteral("/log_launcher.txt"), comum::kTagDownloader)
            .gravar(emUso ? QStringLiteral("Outro downloader já está em execução nesta instalação (") + trava->erro()
                                + QStringLiteral("): encerrando.")
                          : QStringLiteral("Não foi possível abrir a trava ")
                                + QDir::toNativeSeparators(raiz + QLatin1Char('/') + downloader::kArquivoTrava)
                                + QStringLiteral(" (") + trava->erro() + QStringLiteral("): encerrando."));
        *codigo = emUso ? 0 : 1;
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
        int codigo = 0;
        const auto trava = TravarInstancia(&codigo);
        if (!trava)
            return codigo;
        downloader::Downloader d;
        const auto r = d.Iniciar();
        d.tmrUpdate().stop();
        return r == downloader::Downloader::Resultado::Falhou ? 1 : 0;
    }

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    plataforma::InstalarEncerramento();
    int codigo = 0;
    const auto trava = TravarInstancia(&codigo);
    if (!trava)
        return codigo;
    downloader::Downloader d;
    downloader::TfrmUpdate frmUpdate(d);
    frmUpdate.FormCreate();
    if (plataforma::EncerramentoPedido())
        return 0;
    app.exec();
    // Ended by SIGTERM or SIGINT (a transfer in progress was abandoned) or by the session.
    return 0;
}
