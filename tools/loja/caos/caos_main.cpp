// ./run loja caos [minutos] [semente]: the whole store under random faults for the given
// minutes, then a quiet period and the checker. Prints the seed first; the same seed repeats
// the same schedule of faults. Exits 1 when an invariant broke, keeping the run's folder.
// ./run loja caos --windows [minutos] [semente]: the same on the Windows store (--windows
// build-windows --windows-prefixo PREFIX), the kills and ends in their Windows form.

#include "tools/loja/caos/caos.h"
#include "tools/loja/caos/verificador.h"

#include "common/texto.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

#include <csignal>

namespace {

// One stream for every message, made at the first call. It buffers, so text appears when a caller
// flushes it, with Qt::endl or Qt::flush.
QTextStream &Saida()
{
    static QTextStream s(stdout);
    return s;
}

} // namespace

int main(int argc, char *argv[])
{
    // Every program of the store runs without a screen of its own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QCommandLineParser linha;
    linha.setApplicationDescription(QStringLiteral("A loja inteira sob falhas aleatórias, com verificação no fim."));
    linha.addHelpOption();
    const QCommandLineOption pasta(QStringLiteral("pasta"), QStringLiteral("pasta da execução"), QStringLiteral("pasta"));
    const QCommandLineOption programas(QStringLiteral("programas"), QStringLiteral("programas compilados"), QStringLiteral("pasta"));
    const QCommandLineOption catalogo(QStringLiteral("catalogo"), QStringLiteral("catálogo do PDV"), QStringLiteral("pasta"));
    const QCommandLineOption minutos(QStringLiteral("minutos"), QStringLiteral("duração da janela de falhas"), QStringLiteral("min"), QStringLiteral("10"));
    const QCommandLineOption semente(QStringLiteral("semente"), QStringLiteral("semente do plano de falhas"), QStringLiteral("n"));
    const QCommandLineOption disco(QStringLiteral("disco-mb"), QStringLiteral("tamanho do disco da instalação (0: sem disco próprio)"),
                                   QStringLiteral("mb"), QStringLiteral("600"));
    const QCommandLineOption soPlano(QStringLiteral("plano"), QStringLiteral("só imprime o plano de falhas da semente"));
    // The Windows store: the package's programs under wine in the store's prefix, the
    // attendant built for Windows, and the faults in their Windows form through falhas_win.
    const QCommandLineOption windows(QStringLiteral("windows"), QStringLiteral("compilação para Windows (build-windows)"),
                                     QStringLiteral("pasta"));
    const QCommandLineOption prefixoWin(QStringLiteral("windows-prefixo"), QStringLiteral("prefixo do wine da loja"), QStringLiteral("pasta"));
    const QCommandLineOption verificar(QStringLiteral("verificar"), QStringLiteral("verifica de novo uma execução guardada"));
    linha.addOptions({pasta, programas, catalogo, minutos, semente, disco, soPlano, verificar, windows, prefixoWin});
    // process() ends the program by itself on --help or an option it does not know, so nothing
    // below runs with a command line that was not understood.
    linha.process(app);
    // Checks a kept folder again without starting the store. It comes before the seed is drawn, so
    // it prints the table alone, and it needs no option besides --pasta.
    if (linha.isSet(verificar)) {
        const ferramentas::RelatorioCaos rel = ferramentas::Verificar(ferramentas::LerExecucao(linha.value(pasta)));
        Saida() << rel.tabela() << Qt::flush;
        return rel.ok() ? 0 : 1;
    }

    // Without --semente the seed is drawn from 1 to 999999999, as bounded() leaves its upper end
    // out. A text that is no number becomes 0, and the run goes on with seed 0.
    const quint64 s = linha.isSet(semente) ? linha.value(semente).toULongLong()
                                           : QRandomGenerator::system()->bounded(1u, 1000000000u);
    // Flushed at once, so the seed is already on the screen if the run is cut short later.
    Saida() << "semente " << s << Qt::endl;
    // Read as a decimal number, so parts of a minute work: 0.5 gives 30000 ms, and the default of
    // 10 gives 600000.
    const qint64 janela = qint64(linha.value(minutos).toDouble() * 60000);
    // Showing the plan touches no folder, so this comes before the check of the required options.
    // --windows still counts here, since it adds events to the plan.
    if (linha.isSet(soPlano)) {
        for (const auto &ev : ferramentas::GerarPlano(s, janela, linha.isSet(windows)))
            Saida() << ferramentas::LinhaDoPlano(ev) << '\n';
        Saida().flush();
        return 0;
    }
    // Exit code 2 stands for a run that could not be set up, apart from 1 for a broken invariant
    // and 3 for an interrupted run.
    if (!linha.isSet(pasta) || !linha.isSet(programas) || !linha.isSet(catalogo)) {
        Saida() << "Informe --pasta, --programas e --catalogo." << Qt::endl;
        return 2;
    }
    // The run kills programs that may be at the other end of a pipe or socket. With SIGPIPE
    // ignored, a write to one of them fails with an error instead of ending this process.
    std::signal(SIGPIPE, SIG_IGN);
    // Ctrl+C ends the run early but still ends every program and unmounts the file system.
    std::signal(SIGINT, [](int) { ferramentas::Caos::Interromper(); });
    std::signal(SIGTERM, [](int) { ferramentas::Caos::Interromper(); });

    ferramentas::OpcoesCaos op;
    op.semente = s;
    op.janelaMs = janela;
    op.tamanhoDiscoMb = linha.value(disco).toLongLong();
    // The store's files and the run's records are kept side by side under --pasta, so removing the
    // records below leaves the store's folder alone.
    op.loja.pasta = QDir(linha.value(pasta)).filePath(QStringLiteral("loja"));
    op.loja.programas = linha.value(programas);
    op.loja.catalogo = linha.value(catalogo);
    op.loja.intervaloSyncMs = 3000;
    op.loja.esperaEnvioMs = 20;
    op.loja.esperaLauncherMs = 200;
    op.loja.limiteHttpMs = 4000;
    op.loja.esperaPdvMs = 4000;
    op.registro = QDir(linha.value(pasta)).filePath(QStringLiteral("registro"));
    op.atendente = QDir(op.loja.programas).filePath(QStringLiteral("atendente"));
    if (linha.isSet(windows)) {
        const QDir w(linha.value(windows));
        if (!linha.isSet(prefixoWin)) {
            Saida() << "A loja do Windows pede --windows-prefixo." << Qt::endl;
            return 2;
        }
        op.loja.windows.pacote = w.filePath(QStringLiteral("pacote"));
        op.loja.windows.atendente = w.filePath(QStringLiteral("atendente"));
        op.loja.windows.comparacao = w.filePath(QStringLiteral("bin/chamada.exe"));
        op.loja.windows.prefixo = linha.value(prefixoWin);
        op.windows.falhasWin = w.filePath(QStringLiteral("bin/falhas_win.exe"));
        // The faults must use the store's own prefix: wine programs see each other's processes
        // only within one prefix, so with another they would find nothing to end.
        op.windows.prefixo = op.loja.windows.prefixo;
        // The four files are looked for before the old records are removed below, so a missing
        // Windows build does not cost the records kept in that folder.
        for (const QString &f : {op.loja.windows.pacote + QStringLiteral("/Brelsys_launcher.exe"),
                                 op.loja.windows.atendente + QStringLiteral("/atendente.exe"), op.loja.windows.comparacao,
                                 op.windows.falhasWin}) {
            if (!QFile::exists(f)) {
                Saida() << "Falta " << f << " (./run loja caos --windows prepara a compilação para Windows)." << Qt::endl;
                return 2;
            }
        }
    }
    op.saida = [](const QString &t) { Saida() << t << Qt::endl; };
    // Records of an earlier run in the same folder would mix with this one's and be checked as if
    // they were its own.
    QDir(op.registro).removeRecursively();
    // The programs' run-time folder, inside the run's.
    const QString execucao = QDir(linha.value(pasta)).filePath(QStringLiteral("execucao"));
    QDir().mkpath(execucao);
    // The XDG rules ask that the run-time folder be open to its owner alone (mode 0700), and
    // programs may refuse one with wider permissions.
    QFile::setPermissions(execucao, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Child processes inherit the environment as it is when they start, so this has to come before
    // the store is started.
    qputenv("XDG_RUNTIME_DIR", execucao.toUtf8());

    ferramentas::Caos caos(op);
    // An exception ends with 2 and without a check: a store that could not be set up has no
    // invariants to judge.
    try {
        caos.executar();
    } catch (const std::exception &e) {
        Saida() << "A loja não pôde ser montada: " << QString::fromUtf8(e.what()) << Qt::endl;
        return 2;
    }
    ferramentas::EntradasVerificacao ent;
    ent.registro = op.registro;
    ent.pastaPdv = QDir(op.loja.pasta).filePath(QStringLiteral("pdv"));
    ent.raiz = QDir(op.loja.pasta).filePath(QStringLiteral("raiz"));
    ent.pastaRelease = QDir(op.loja.pasta).filePath(QStringLiteral("release"));
    ent.falhas = caos.falhas();
    ent.fim = caos.fim;
    // The state at the end goes to the checker in memory and also into the records, so that the
    // kept folder holds it too.
    ferramentas::GravarFim(caos.fim, op.registro);
    const ferramentas::RelatorioCaos rel = ferramentas::Verificar(ent);
    // The minutes are printed as they were typed, the calm in seconds with one decimal: 12345 ms
    // gives 12.3.
    QString resultado = QStringLiteral("semente %1, janela de falhas %2 min, calma %3 s%4\n")
                            .arg(s)
                            .arg(linha.value(minutos))
                            .arg(caos.quietoMs() / 1000.0, 0, 'f', 1)
                            .arg(caos.avisoDisco().isEmpty() ? QString() : QStringLiteral(" (") + caos.avisoDisco() + QLatin1Char(')'))
                        + (caos.avisoCorte().isEmpty() ? QString() : QStringLiteral(" (") + caos.avisoCorte() + QLatin1Char(')'));
    resultado += rel.tabela();
    Saida() << resultado;
    // Both files are written before the exit code is chosen, so an interrupted or broken run
    // leaves them too. This one has the text of the screen, the next one the figures under a line
    // with the seed.
    comum::GravarArquivo(QDir(op.registro).filePath(QStringLiteral("resultado.txt")), resultado.toUtf8());
    comum::GravarArquivo(QDir(op.registro).filePath(QStringLiteral("figuras.txt")),
                         (QStringLiteral("semente %1, %2 min\n").arg(s).arg(linha.value(minutos)) + rel.figuras().join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // Asked before rel.ok(), so an interrupted run exits 3 even when an invariant broke; the table
    // printed above still shows which.
    if (ferramentas::Caos::Interrompido()) {
        Saida() << "\nExecução interrompida antes do fim da janela: o resultado vale só até ali." << Qt::endl;
        return 3;
    }
    if (!rel.ok()) {
        Saida() << "\nINVARIANTE QUEBRADA. Semente " << s << "; a execução fica em " << linha.value(pasta)
                << " (registro/, loja/raiz-final/, loja/pdv/)." << Qt::endl;
        return 1;
    }
    Saida() << "\nTodas as invariantes mantidas (semente " << s << ")." << Qt::endl;
    return 0;
}
