/*
 * Starts the launcher: it joins the start procedure, the full-screen window and the installation
 * assistant, then runs the event loop until something asks it to quit. The window and the
 * assistant both work on one shared launcher object, whose signals block input and end the
 * program. Once the loop ends, input is released and the procedure gets a limited wait before the
 * process is closed.
 */
#include "launcher/tela/frmprincipal.h"
#include "launcher/app/respostas.h"
#include "platform/erro.h"
#include "launcher/instalacao/assistente/assistente.h"
#include "launcher/instalacao/nucleo/mirtana.h"
#include "launcher/nucleo/lancador.h"
#include "platform/encerramento.h"
#include "platform/processos.h"
#include "platform/gui/bloqueio_entrada.h"

#include <QApplication>

#include <cstdlib>

namespace {

// argc is a reference because QApplication keeps one to it for its whole life.
int Executar(int &argc, char **argv)
{
    QApplication app(argc, argv);
    plataforma::InstalarEncerramento();
    // Lets a queued signal carry the outcome between threads.
    qRegisterMetaType<launcher::Lancador::Desfecho>();
    QStringList argumentos = app.arguments().mid(1);
    const QString arquivoRespostas = launcher::ExtrairOpcaoRespostas(argumentos);
    // Declared before the window and the assistant, which hold references to it, so it is
    // destroyed after them.
    launcher::Lancador lancador({QCoreApplication::applicationFilePath(), argumentos});
    lancador.verificarArquivosMirtana = launcher::instalacao::VerificarArquivosMirtana;
    lancador.aplicarModificacoesMirtana = launcher::instalacao::AplicarModificacoesMirtana;
    launcher::Tfrmprincipal janela(lancador);
    launcher::Assistente assistente(*janela.tabctrl(), lancador);
    QObject::connect(&assistente, &launcher::Assistente::sairSolicitado, &app, &QCoreApplication::quit);
    if (!arquivoRespostas.isEmpty()) {
        try {
            launcher::ResponderAssistente(lancador, assistente, *janela.tabctrl(), launcher::LerRespostas(arquivoRespostas));
        } catch (const comum::Erro &e) {
            // An error in the answers is logged and the start goes on without them.
            lancador.RegistrarLog(e.mensagem(), true);
        }
    }

    // With app as context, the block runs in the GUI thread even if the signal comes from another.
    QObject::connect(&lancador, &launcher::Lancador::bloquearEntrada, &app, [](bool bloquear) {
        plataforma::BloquearEntrada(bloquear);
    });
    QObject::connect(&lancador, &launcher::Lancador::concluido, &app, [](launcher::Lancador::Desfecho d) {
        plataforma::BloquearEntrada(false);
        if (d == launcher::Lancador::Desfecho::Encerrar)
            QCoreApplication::quit();
    });

    janela.showFullScreen();
    // Started only after the connections above, so no signal is missed.
    lancador.IniciarProcedimentos(false);
    app.exec();
    // Ended from outside (SIGTERM, SIGINT): input is never left blocked, and the start
    // procedure, which checks the request between its steps, gets a moment to stop.
    plataforma::BloquearEntrada(false);
    // If the procedure is still running, leaving at once skips the destructors of objects it may
    // be using.
    if (!lancador.AguardarProcedimento(3000))
        std::_Exit(0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const int codigo = Executar(argc, argv);
    // Everything of the program's own has been closed and written by now.
    plataforma::EncerrarEsteProcesso(codigo);
}
