/*
 * Brings up the order terminal and runs it until its window closes or a signal ends it. The
 * TTerminal is built first because it gives the data folder, the log and the catalogue that the
 * later steps use. The instance lock must be held before the terminal is assembled, and the hook
 * that handles signals must be in the options passed to that assembly. Exit codes tell the
 * outcomes apart: 2 for a second copy, 1 for a failed start, 0 after a termination signal,
 * otherwise the event loop's own code.
 */
#include "platform/erro.h"
#include "terminal/core/catalogos.h"
#include "terminal/core/terminal.h"
#include "terminal/tela/principal/frmmirtana.h"
#include "platform/instancia.h"
#include "platform/sinais.h"
#include "terminal/tela/pdvlink/montagem.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextStream>

#include <QDir>
#include <QTimer>

#include <cstdlib>

namespace {

// Payment types with a zero count are left out: counts of 0, 3 and 1 list just types 1 and 2, as
// "caption (3), caption (1)".
QString Resumo(const mirtana::TTerminal &t)
{
    const mirtana::TCatalogo &c = t.catalogo;
    QStringList tipos;
    for (int tipo = 0; tipo < c.QtdFormasPorTipo.size(); ++tipo) {
        if (c.QtdFormasPorTipo.at(tipo) != 0)
            tipos << QStringLiteral("%1 (%2)").arg(mirtana::LegendaTipoForma(tipo)).arg(c.QtdFormasPorTipo.at(tipo));
    }
    return QStringLiteral("Pasta de dados: %1\n"
                          "Classes: %2\nBatidos: %3\nFrutas: %4\nExtras: %5\nFrutas padrão: %6\n"
                          "Formas de pagamento: %7 — %8\nSenhas de supervisor: %9\nClientes: %10\n"
                          "Modo teste: %11   Offline: %12   Quendal: %13")
        .arg(t.pastas.PastaDados)
        .arg(c.ListaClasses.size())
        .arg(c.ListaBatidos.size())
        .arg(c.ListaFrutas.size())
        .arg(c.ListaExtras.size())
        .arg(c.ListaBatidoFrutas.size())
        .arg(c.ListaFormas.size())
        .arg(tipos.join(QStringLiteral(", ")))
        .arg(c.ListaSenhas.size())
        .arg(c.ListaClientes.size())
        .arg(t.config.modoTeste ? QStringLiteral("sim") : QStringLiteral("não"))
        .arg(t.config.forcaOffline ? QStringLiteral("sim") : QStringLiteral("não"))
        .arg(t.bQuendal ? QStringLiteral("sim") : QStringLiteral("não"));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    mirtana::TTerminal terminal(QCoreApplication::applicationDirPath());
    // One terminal per installation: a second one would restore and sell the same open order.
    // The lock goes with the process, also when it is killed.
    QDir().mkpath(terminal.pastas.PastaDados);
    // The lock file lies in the data folder, so the folder is created first. The object must stay
    // a named local of main: a temporary would be destroyed at the end of this statement.
    const plataforma::TravaInstancia trava(terminal.pastas.PastaDados + QStringLiteral("mirtana_module.lock"));
    if (!trava.obtida()) {
        const QString texto = QStringLiteral("O terminal já está aberto.");
        terminal.log(texto + QStringLiteral(" Segunda cópia encerrada (") + trava.erro() + QLatin1Char(')'));
        QTextStream(stderr) << texto << Qt::endl;
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            QMessageBox aviso(QMessageBox::Information, QStringLiteral("Mirtana Module"), texto);
            // The box closes itself after ten seconds, so the process still ends with nobody at
            // the screen. With the box as context object, the timer call is dropped if the box is
            // dismissed and destroyed earlier.
            QTimer::singleShot(10000, &aviso, &QMessageBox::accept);
            aviso.exec();
        }
        return 2;
    }
    mirtana::TOpcoesTerminal opcoes;
    opcoes.antesDaPartida = [&terminal, argc](mirtana::TfrmMirtana &principal, mirtana::TControladorPDV &pdv) {
        // Asked to end (shutdown, service stop, Ctrl+C): the open order stays in its journal
        // and the program ends at once, sending nothing more, whatever dialog is open.
        plataforma::AoPedirTermino(&principal, [&terminal, &pdv](int sinal) {
            pdv.EncerrarPorSinal();
            terminal.log(QStringLiteral("Encerrado pelo sinal %1; o pedido em aberto fica guardado.").arg(sinal));
            // Skips destructors and exit handlers and does not unwind nested dialog loops, so the
            // controller call and the log line must come before it.
            std::_Exit(0);
        });
        terminal.log(QStringLiteral("Terminal iniciado: ") + QCoreApplication::applicationFilePath()
                     + (argc > 1 ? QStringLiteral(" ") + QCoreApplication::arguments().mid(1).join(QLatin1Char(' ')) : QString()));
    };
    // Declared outside the try because the main window is used until main returns; being declared
    // after the terminal, it is destroyed before it.
    mirtana::TTerminalMontado montado;
    try {
        montado = mirtana::MontarTerminal(terminal, opcoes);
    } catch (const mirtana::ErroEncerramento &e) {
        // This case is only logged, with no message box, unlike the one below.
        terminal.log(QStringLiteral("Aplicação encerrada: ") + e.mensagem());
        return 1;
    } catch (const comum::Erro &e) {
        QTextStream(stderr) << e.mensagem() << Qt::endl;
        QMessageBox::critical(nullptr, QStringLiteral("Mirtana Module"), e.mensagem());
        return 1;
    }
    mirtana::TfrmMirtana &principal = *montado.tela;
    // The start-up on the console and in the log, a line each.
    const QString resumo = Resumo(terminal);
    QTextStream(stdout) << "Catálogo carregado\n" << resumo << Qt::endl;
    terminal.log(QStringLiteral("Catálogo carregado"));
    for (const QString &linha : resumo.split(QLatin1Char('\n')))
        terminal.log(linha);
    // Set before showing: changing window flags on a visible widget hides it.
    principal.setWindowFlag(Qt::FramelessWindowHint);
    principal.showFullScreen();
    const int codigo = app.exec();
    terminal.log(QStringLiteral("Terminal encerrado (código %1).").arg(codigo));
    return codigo;
}
