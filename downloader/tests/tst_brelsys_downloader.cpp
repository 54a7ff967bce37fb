/*
 * Runs the built downloader as a child process and judges it from outside, by its exit code, lock
 * file, log and update folder; the last test builds the form in the test process instead. Tests
 * with an installation write its settings before the downloader starts. As the child runs at its
 * own pace, they wait for a sign of progress, such as a log line or an HTTP request, before the
 * next step.
 */
#include "tests/suporte/ambiente_launcher.h"

#include "downloader/tela/frmupdate.h"
#include "tests/suporte/servidor_mariadb_teste.h"
#include "tests/suporte/servidor_http_teste.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>

using downloader::Downloader;

// The program and its never-shown form.
class TstBrelsysDownloader : public QObject
{
    Q_OBJECT

    static void SemBancoWeb(teste::Instalacao &inst)
    {
        // A closed port on loopback refuses the connection at once, so the version check fails
        // quickly and no MariaDB server is needed.
        inst.configBasica();
        inst.config("webHost", "127.0.0.1");
        inst.config("webPorta", "1"); // nobody listens there
        inst.config("webBanco", "brelsys_web");
        inst.config("webUsuario", "brelsys");
    }

    // A program started in the background, ended by the test if still running.
    struct Processo : QProcess
    {
        ~Processo() override
        {
            // A failed QVERIFY leaves the test function at once, so a child still running is ended
            // here.
            if (state() != QProcess::NotRunning) {
                kill();
                waitForFinished(5000);
            }
        }
    };

    // True only when the program handles the signal itself: a process killed by the signal's
    // default action is reported as CrashExit, which gives false, as do another exit code and an
    // end after 5 s.
    static bool EncerraComSinal(QProcess &p, int sinal)
    {
        QDeadlineTimer prazo(5000);
        ::kill(pid_t(p.processId()), sinal);
        return p.waitForFinished(5000) && !prazo.hasExpired() && p.exitStatus() == QProcess::NormalExit
               && p.exitCode() == 0;
    }

private slots:
    // Only one downloader per installation; the one running ends on SIGTERM at once.
    void umDownloaderPorInstalacao()
    {
        teste::Instalacao inst;
        SemBancoWeb(inst);
        Processo primeiro;
        primeiro.start(PROGRAMA_DOWNLOADER, {});
        QVERIFY(primeiro.waitForStarted(10000));
        const QString trava = inst.em(downloader::kArquivoTrava);
        // The lock file holds its owner's process id. Waiting for it keeps the second program from
        // racing the first for the lock.
        QVERIFY(QTest::qWaitFor([&] { return teste::Ler(trava).trimmed().toLongLong() == primeiro.processId(); }, 30000));
        QVERIFY(QTest::qWaitFor([&] { return inst.log().contains("Versão Atual:"); }, 30000));

        QProcess segundo;
        segundo.start(PROGRAMA_DOWNLOADER, {"-umciclo"});
        QVERIFY(segundo.waitForFinished(30000));
        // Finding the lock taken counts as a normal end, code 0; the single start line in the log
        // is the first program's.
        QCOMPARE(segundo.exitCode(), 0);
        QCOMPARE(inst.log().count("][Downloader] : Outro downloader já está em execução nesta instalação"), 1);
        QCOMPARE(inst.log().count("Downloader thread inicializada."), 1);

        QVERIFY(EncerraComSinal(primeiro, SIGTERM));
    }

    // Without the installation root there is no installation: an error, not a second copy.
    void semPastaDaInstalacaoTerminaComErro()
    {
        QTemporaryDir base;
        // Only named, not created: the program must report the missing root and must not create
        // it.
        const QString raiz = base.filePath("Vivivozoza");
        QProcess p;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert("VIVIVOZOZA_RAIZ", raiz);
        p.setProcessEnvironment(ambiente);
        p.start(PROGRAMA_DOWNLOADER, {"-umciclo"});
        QVERIFY(p.waitForFinished(30000));
        const QString saida = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(saida.contains("Instalação não encontrada: a pasta " + raiz + " não existe"), qPrintable(saida));
        QVERIFY(!QFileInfo::exists(raiz));
    }

    // SIGTERM or SIGINT while a file is on its way: the transfer is abandoned, the program
    // ends with exit code 0 within 5 s, and the release staged before stays in "Update".
    void sinalNoMeioDoDownload_data()
    {
        QTest::addColumn<int>("sinal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void sinalNoMeioDoDownload()
    {
        QFETCH(int, sinal);
        ferramentas::ServidorMariaDbTeste mariadb;
        mariadb.iniciar();
        mariadb.executar("INSERT INTO versoes (programa, versao, cancelado) VALUES (0, 2, 0)");
        ferramentas::ServidorHttpTeste http;
        QVERIFY(http.iniciar());
        teste::Instalacao inst;
        inst.configBasica();
        // Longer than the 30 s the handler may hold the request, so a prompt end comes from the
        // signal and not from a stalled transfer.
        inst.config("tempoLimiteHttpMs", "60000");
        inst.configWeb(mariadb);
        inst.config("urlRelease", http.base() + "/");
        inst.config("installType", "2");
        inst.config("versaoGeralUp", "1");
        inst.assinado(inst.em("Update/anterior.exe"), "release 1");
        const QString srv = inst.fora() + "/srv";
        // The order matters: "um.exe" is fetched before "lento.exe" blocks, so the signal arrives
        // with the release partly staged.
        inst.assinado(srv + "/ListaArquivosInstallPDV.txt", "PDV/um.exe\r\nPDV/lento.exe\r\n");
        inst.assinado(srv + "/Estavel/PDV/um.exe", "um");
        inst.assinado(srv + "/Estavel/PDV/lento.exe", "lento");
        inst.publicar(srv, "InstallPDV.txt", "Estavel/", "2");
        // Shared with the handler, which waits on one flag while the test waits on the other.
        auto liberar = std::make_shared<std::atomic<bool>>(false);
        auto pedido = std::make_shared<std::atomic<bool>>(false);
        http.definirTratador([srv, liberar, pedido](const ferramentas::RequisicaoHttp &req) {
            if (req.alvo.endsWith("lento.exe")) {
                pedido->store(true);
                // Bounds the wait, so a test that stops early does not leave the handler blocked
                // for good.
                QDeadlineTimer prazo(30000);
                while (!liberar->load() && !prazo.hasExpired())
                    QThread::msleep(20);
            }
            return ferramentas::ServidorHttpTeste::ServirPasta(srv, "//")(req);
        });

        Processo p;
        p.start(PROGRAMA_DOWNLOADER, {});
        QVERIFY(p.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([&] { return pedido->load(); }, 30000));
        // Kept and checked only after the handler is released; a QVERIFY here could leave the test
        // with the request still held.
        const bool encerrou = EncerraComSinal(p, sinal);
        liberar->store(true);
        QVERIFY(encerrou);
        QCOMPARE(teste::Ler(inst.em("Update/anterior.exe")), QByteArray("release 1"));
        QVERIFY(!QFileInfo::exists(inst.em("Update/PDV")));
        // Still 1, so a later cycle sees version 2 as new and fetches it.
        QCOMPARE(comum::ArquivoIni(inst.ini()).lerTexto(launcher::kSecao, "versaoGeralUp"), QString("1"));
        QVERIFY(!inst.log().contains("Downlaod concluído"));
    }

    // With "-umciclo" the program ends by itself after one cycle and its exit code tells how the
    // cycle went.
    void umCicloETermina()
    {
        teste::Instalacao inst;
        SemBancoWeb(inst);
        QProcess p;
        p.start(PROGRAMA_DOWNLOADER, {"-umciclo"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1); // the version could not be checked
        const QString log = inst.log();
        QCOMPARE(log.count("][Downloader] : Downloader thread inicializada.\r\n"), 1);
        QCOMPARE(log.count("][Downloader] : Conectando ao servidor WEB...\r\n"), 1);
        // The failed check leaves the web version at its initial 0, and with no "versaoGeralUp" in
        // the settings the staged one is kVersaoInicial, 0.93, logged with a decimal comma.
        QVERIFY(log.contains("][Downloader] : Verificação de versão realizada. Versão Baixada: v0,93, Versão Web: v0, "
                             "Versão Atual: v0,93\r\n"));
    }

    void formularioNuncaMostrado()
    {
        teste::Instalacao inst;
        SemBancoWeb(inst);
        Downloader d;
        downloader::TfrmUpdate frmUpdate(d);
        frmUpdate.FormCreate();
        QCoreApplication::processEvents();
        QVERIFY(!frmUpdate.isVisible());
        QCOMPARE(frmUpdate.windowTitle(), QString("Brelsys - Downloader"));
        // A tool window has no taskbar entry.
        QCOMPARE(frmUpdate.windowType(), Qt::Tool);
        // Holds even for a drawn wait of 0: the cycle then runs inside FormCreate and starts the
        // timer again at its end.
        QVERIFY(d.tmrUpdate().isActive());
        QVERIFY(inst.log().contains("][Downloader] : Downloader thread inicializada.\r\n"));
    }
};

// The form is a QWidget and needs the QApplication that QTEST_MAIN creates; QTEST_GUILESS_MAIN
// would not do.
QTEST_MAIN(TstBrelsysDownloader)
#include "tst_brelsys_downloader.moc"
