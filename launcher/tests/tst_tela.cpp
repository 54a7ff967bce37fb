/*
 * Checks the launcher's window and the launcher program as built. The window test runs in process:
 * it logs messages and emits signals on the launcher object, then reads the label, the progress
 * bar and the current tab. The other tests copy the executable into a test installation, run it as
 * a child process configured through environment variables, and judge it by its exit code, its log
 * and the list of programs it started.
 */
#include "tests/suporte/ambiente_launcher.h"

#include "launcher/tela/frmprincipal.h"
#include "launcher/nucleo/lancador.h"
#include "tests/suporte/servidor_mariadb_teste.h"

#include <QDeadlineTimer>
#include <csignal>

#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>

using launcher::Lancador;
using launcher::Tfrmprincipal;

class TstTela : public QObject
{
    Q_OBJECT

private slots:
    void statusEProgresso()
    {
        teste::Instalacao inst;
        // Declared before the window that is built on it, so it is destroyed after the window.
        Lancador l(Lancador::Ambiente{inst.em("Brelsys_launcher.exe"), {}});
        Tfrmprincipal f(l);
        auto *rotulo = f.findChild<QLabel *>("lbl_display");
        auto *barra = f.findChild<QProgressBar *>("barradeProgresso");
        QVERIFY(rotulo && barra && f.findChild<QLabel *>("img_logo") && f.findChild<QWidget *>("tabprincipal"));
        QCOMPARE(f.tabctrl()->currentWidget()->objectName(), QString("tabprincipal"));

        l.RegistrarLog("Baixando arquivo PDV/brelsys.exe");
        l.RegistrarLog("só no arquivo", true);
        // Polls with the event loop running, so the label need not change within the RegistrarLog
        // call.
        QTRY_COMPARE(rotulo->text(), QString("Baixando arquivo PDV/brelsys.exe"));

        emit l.progressoTransferencia(0, 4000);
        QCOMPARE(barra->value(), 0);
        emit l.progressoTransferencia(1000, 4000);
        // The ratio is compared because the bar's own scale is free: 1000 of 4000 must show as a
        // quarter, whatever the maximum.
        QCOMPARE(double(barra->value()) / barra->maximum(), 0.25);

        // A transfer whose length is never told: busy while it runs, full at its end.
        emit l.progressoTransferencia(500, -1);
        // A QProgressBar whose minimum and maximum are both 0 shows the busy animation.
        QCOMPARE(barra->maximum(), 0);
        emit l.fimTransferencia();
        // Needed before the next comparison, which a bar still busy would pass as 0 == 0.
        QVERIFY(barra->maximum() > 0);
        QCOMPARE(barra->value(), barra->maximum());

        l.RegistrarLog("Bem vindo!");
        QTRY_COMPARE(barra->value(), barra->maximum());

        emit l.mostrarInstalacao();
        QCOMPARE(f.tabctrl()->currentWidget()->objectName(), QString("tabinstalacao"));
    }

    // The launcher as built, copied into the installation and started there, with autostart
    // entries going to a folder of the test's own.
    static bool IniciarLauncher(const teste::Instalacao &inst, const QTemporaryDir &xdg, QProcess &p)
    {
        // QFile::copy does not overwrite, so this fails if the installation already has a
        // launcher.
        if (!QFile::copy(PROGRAMA_LAUNCHER, inst.em("Brelsys_launcher.exe")))
            return false;
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        amb.insert("VIVIVOZOZA_RAIZ", inst.raiz());
        amb.insert("XDG_CONFIG_DIRS", xdg.path());
        p.setProcessEnvironment(amb);
        // start() does not report a failure here; a launcher that could not run shows up in the
        // caller's later checks.
        p.start(inst.em("Brelsys_launcher.exe"), {});
        return true;
    }

    void programaTerminaSozinho()
    {
        teste::Instalacao inst;
        inst.configBasica();
        inst.programa("brelsys_downloader.exe");
        QTemporaryDir xdg;
        QProcess p;
        QVERIFY(IniciarLauncher(inst, xdg, p));
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(inst.esperarChamadas(1), QStringList{"brelsys_downloader.exe"});
        // No configWeb call was made here, so the greeting comes with "Sem conexão", unlike in
        // raizPorLinkSemReinicio.
        QVERIFY(inst.log().contains("][Launcher] : Sem conexão. Bem vindo!\r\n"));
    }

    // SIGTERM or SIGINT in the wait before the programs start: the launcher ends within 5 s
    // with exit code 0 and starts nothing.
    void sinalEncerraOLauncher_data()
    {
        QTest::addColumn<int>("sinal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void sinalEncerraOLauncher()
    {
        QFETCH(int, sinal);
        teste::Instalacao inst;
        inst.configBasica();
        // A wait of 60 s is far beyond the 5 s allowed after the signal, so an exit in time is not
        // just the wait running out.
        inst.config("esperaMs", "60000");
        inst.programa("brelsys_downloader.exe");
        QTemporaryDir xdg;
        QProcess p;
        QVERIFY(IniciarLauncher(inst, xdg, p));
        // This log line marks that start-up is over; a signal sent sooner would test another
        // moment.
        QVERIFY(QTest::qWaitFor([&] { return inst.log().contains("Sem conexão. Bem vindo!"); }, 20000));
        QDeadlineTimer prazo(5000);
        ::kill(pid_t(p.processId()), sinal);
        QVERIFY(p.waitForFinished(5000));
        QVERIFY(!prazo.hasExpired());
        // A process killed by an unhandled signal is reported as CrashExit, so the launcher has to
        // catch the signal and leave by itself.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(inst.esperarChamadas(0).isEmpty());
    }

    // The installation root reached through a link: the launcher running from it starts the
    // store once, without moving onto itself and restarting.
    void raizPorLinkSemReinicio()
    {
        ferramentas::ServidorMariaDbTeste mariadb;
        mariadb.iniciar();
        teste::Instalacao inst;
        inst.configBasica();
        inst.configWeb(mariadb);
        inst.programa("brelsys_downloader.exe");
        for (const QString &f : QStringList{"7z.exe", "7z.dll", "BaseDiff.exe"})
            teste::Gravar(inst.em("Ferramentas/" + f), "ferramenta");
        QVERIFY(QFile::copy(PROGRAMA_LAUNCHER, inst.em("Brelsys_launcher.exe")));
        // The link lies outside the root. Both the root variable and the program's path go through
        // it, so the launcher is given only the linked name of its folder.
        const QString link = inst.fora() + "/raiz_por_link";
        QVERIFY(QFile::link(inst.raiz(), link));
        QTemporaryDir xdg;
        QProcess p;
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        amb.insert("VIVIVOZOZA_RAIZ", link);
        amb.insert("XDG_CONFIG_DIRS", xdg.path());
        p.setProcessEnvironment(amb);
        p.start(link + "/Brelsys_launcher.exe", {});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        // The whole list is compared, so a second start of the downloader would fail here.
        QCOMPARE(inst.esperarChamadas(1), QStringList{"brelsys_downloader.exe"});
        const QString log = inst.log();
        QVERIFY2(log.contains("][Launcher] : Bem vindo!\r\n"), qPrintable(log));
        QVERIFY(!log.contains("Trocando para"));
        // A restarted launcher would log its check again, so a count of 1 means a single run.
        QCOMPARE(log.count("Verificando arquivos do sistema..."), 1);
    }
};

// The window test creates widgets, which need the QApplication that this macro sets up.
QTEST_MAIN(TstTela)
#include "tst_tela.moc"
