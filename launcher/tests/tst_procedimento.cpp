#include "tests/suporte/ambiente_launcher.h"

#include "tests/suporte/servidor_firebird_teste.h"
#include "launcher/nucleo/lancador.h"
#include "platform/direitos.h"
#include "tests/suporte/servidor_mariadb_teste.h"
#include "tests/suporte/servidor_http_teste.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

using launcher::Lancador;

// The start procedure from the first step to the program starts, with stand-in programs.
class TstProcedimento : public QObject
{
    Q_OBJECT

    ferramentas::ServidorMariaDbTeste m_mariadb;
    ferramentas::ServidorHttpTeste m_http;
    QTemporaryDir m_xdg;

    void Online(teste::Instalacao &inst)
    {
        inst.configBasica();
        inst.configWeb(m_mariadb);
        inst.config("urlRelease", m_http.base() + "/");
        for (const QString &p : QStringList{"brelsys_downloader.exe", "SERVER/rerezivivar.exe", "PDV/brelsys.exe",
                                 "SERVER/Cambrix.exe", "PDV/devedid_ezid.exe", "Brelsys_launcher.exe"})
            inst.programa(p);
        for (const QString &f : QStringList{"7z.exe", "7z.dll", "BaseDiff.exe"})
            teste::Gravar(inst.em("Ferramentas/" + f), "ferramenta");
    }

    // One start of the launcher: an empty programa means the copy in the root. The object is gone
    // when this returns, so a second call begins from what the first left on disk, as a real
    // restart would.
    static Lancador::Desfecho Rodar(teste::Instalacao &inst, const QString &programa, const QStringList &args = {})
    {
        Lancador l(Lancador::Ambiente{programa.isEmpty() ? inst.em("Brelsys_launcher.exe") : programa, args});
        return l.ProcedimentoInicial(false);
    }

private slots:
    void initTestCase()
    {
        m_mariadb.iniciar();
        QVERIFY(m_http.iniciar());
        QVERIFY(QDir().mkpath(m_xdg.filePath("autostart")));
        // The autostart entry goes to this temporary folder instead of the machine's own, and
        // programasSemConexao reads it from there.
        qputenv("XDG_CONFIG_DIRS", m_xdg.path().toUtf8());
    }

    // Qt Test calls this before each test and each data row. A release or an HTTP handler left
    // from the row before would change what the launcher finds.
    void init()
    {
        m_mariadb.executar("DELETE FROM versoes");
        m_http.definirTratador({});
    }

    // The file name of the running program decides: a name other than the launcher's opens the
    // assistant, and the comparison ignores case.
    void primeiraInicializacao_data()
    {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<bool>("assistente");
        QTest::newRow("instalador baixado") << "Instalador_Brelsys.exe" << true;
        QTest::newRow("nome do launcher") << "Brelsys_launcher.exe" << false;
        QTest::newRow("nome em outra caixa") << "BRELSYS_Launcher.exe" << false;
    }
    void primeiraInicializacao()
    {
        QFETCH(QString, nome);
        QFETCH(bool, assistente);
        teste::Instalacao inst;
        inst.configBasica();
        inst.programa("brelsys_downloader.exe");
        Lancador l(Lancador::Ambiente{inst.em(nome), {}});
        // The spies must exist before the procedure runs, since they record only signals sent
        // after they are connected.
        QSignalSpy mostrar(&l, &Lancador::mostrarInstalacao);
        QSignalSpy bloqueio(&l, &Lancador::bloquearEntrada);
        const Lancador::Desfecho d = l.ProcedimentoInicial(false);
        QCOMPARE(d == Lancador::Desfecho::Assistente, assistente);
        QCOMPARE(mostrar.size(), assistente ? 1 : 0);
        if (assistente) {
            QCOMPARE(l.statusAtual(), QString("Primeira inicialização detectada"));
            QVERIFY(bloqueio.isEmpty());
            // While the assistant waits for the user no program is started, not even the
            // downloader.
            QVERIFY(inst.esperarChamadas(0).isEmpty());
        } else {
            // Input is blocked while the procedure runs and given back at its end.
            QCOMPARE(bloqueio.size(), 2);
            QCOMPARE(bloqueio.first().first().toBool(), true);
            QCOMPARE(bloqueio.last().first().toBool(), false);
            QCOMPARE(inst.esperarChamadas(1), QStringList{"brelsys_downloader.exe"});
        }
    }

    void programasSemConexao_data()
    {
        // tipo goes into installType, and -1 stands for an installation without a type. The
        // combined types add up the simple ones: "pdv" expects d and r, "server" expects c, p, d
        // and r, so "pdv + server" has rerezivivar.exe twice but the downloader once. The names in
        // each list are in byte order, capitals first, with "brelsys.exe" before
        // "brelsys_downloader.exe".
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("pastaMirtana");
        QTest::addColumn<QStringList>("chamadas");
        const QString d = "brelsys_downloader.exe", r = "rerezivivar.exe", p = "brelsys.exe", c = "Cambrix.exe",
                      m = "devedid_ezid.exe";
        QTest::newRow("sem tipo") << -1 << false << QStringList{d};
        QTest::newRow("sem tipo com pasta do terminal") << -1 << true << QStringList{d, m};
        QTest::newRow("server") << 0 << false << QStringList{c, p, d, r};
        QTest::newRow("retaguarda") << 1 << false << QStringList{p, d};
        QTest::newRow("pdv") << 2 << false << QStringList{d, r};
        QTest::newRow("pdv + ret") << 3 << false << QStringList{p, d, r};
        QTest::newRow("pdv + server") << 4 << false << QStringList{c, p, d, r, r};
        QTest::newRow("tudo") << 5 << true << QStringList{c, p, d, m, r, r};
    }
    void programasSemConexao()
    {
        QFETCH(int, tipo);
        QFETCH(bool, pastaMirtana);
        QFETCH(QStringList, chamadas);
        teste::Instalacao inst;
        Online(inst);
        inst.config("webPorta", "1"); // nobody listens there
        inst.config("installType", QString::number(tipo));
        if (pastaMirtana)
            QDir().mkpath(inst.em("PDV/mirtana_module"));

        // Losing the connection is no reason to keep the store closed: the run ends normally and
        // the programs are started all the same.
        QVERIFY(Rodar(inst, QString()) == Lancador::Desfecho::Encerrar);
        QCOMPARE(inst.esperarChamadas(chamadas.size()), chamadas);
        const QString log = inst.log();
        QVERIFY(log.contains("][Launcher] : Erro ao conectar no servidor WEB: "));
        QVERIFY(log.contains("][Launcher] : Sem conexão. Bem vindo!\r\n"));
        QVERIFY(!log.contains(m_mariadb.senha()));
        // The autostart folder is shared by all the rows, so the entry must name the launcher of
        // this installation and not one from an earlier row. The path is quoted because it may
        // contain spaces.
        const QByteArray entrada = teste::Ler(m_xdg.filePath("autostart/Brelsys Launcher.desktop"));
        QVERIFY(entrada.contains("Exec=\"" + inst.em("Brelsys_launcher.exe").toUtf8() + "\""));
    }

    // The release check runs only when the first argument is exactly "-cup" or "-cap" and there is
    // a PDV or Server folder to update. Capitals or a later position do not count.
    void verificacaoSoComArgumento_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("pastas");
        QTest::addColumn<bool>("verifica");
        QTest::newRow("sem argumento") << QStringList{} << true << false;
        QTest::newRow("-cup") << QStringList{"-cup"} << true << true;
        QTest::newRow("-cap") << QStringList{"-cap"} << true << true;
        QTest::newRow("em maiusculas") << QStringList{"-CUP"} << true << false;
        QTest::newRow("so no segundo") << QStringList{"x", "-cup"} << true << false;
        QTest::newRow("sem PDV nem Server") << QStringList{"-cup"} << false << false;
    }
    void verificacaoSoComArgumento()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, pastas);
        QFETCH(bool, verifica);
        teste::Instalacao inst;
        Online(inst);
        inst.config("installType", "2");
        // Installed and pending versions are equal, so the launcher has no reason to replace
        // itself and the argument alone decides about the check.
        inst.config("versaoGeral", "1,2");
        inst.config("versaoGeralUp", "1,2");
        if (!pastas) {
            QDir(inst.em("PDV")).removeRecursively();
            QDir(inst.em("SERVER")).removeRecursively();
        }
        QVERIFY(Rodar(inst, QString(), args) == Lancador::Desfecho::Encerrar);
        const QString log = inst.log();
        QVERIFY(log.contains("][Launcher] : Launcher está na última versão!\r\n"));
        QCOMPARE(log.contains("Verificando se a atualização está disponível..."), verifica);
        QVERIFY(log.contains("][Launcher] : Bem vindo!\r\n"));
        QVERIFY(inst.esperarChamadas(1).contains("brelsys_downloader.exe"));
    }

    void trocaParaARaizComCup_data()
    {
        QTest::addColumn<bool>("jaInstalado");
        QTest::newRow("ja instalado") << true;
        QTest::newRow("primeira vez") << false;
    }
    void trocaParaARaizComCup()
    {
        QFETCH(bool, jaInstalado);
        teste::Instalacao inst;
        Online(inst);
        // Without a launcher in the root the same move counts as a first installation, and the log
        // message differs.
        if (!jaInstalado)
            QFile::remove(inst.em("Brelsys_launcher.exe"));
        const QString baixado = inst.fora() + "/Downloads/Brelsys_launcher.exe";
        teste::Gravar(baixado, teste::Ler(inst.em("PDV/brelsys.exe")) + "# copia baixada\n");

        QVERIFY(Rodar(inst, baixado) == Lancador::Desfecho::Encerrar);
        // The downloaded file is moved, not copied: it is gone from Downloads and found in the
        // root.
        QVERIFY(!QFile::exists(baixado));
        QVERIFY(teste::Ler(inst.em("Brelsys_launcher.exe")).endsWith("# copia baixada\n"));
        // The copy in the root takes over; this run starts nothing else.
        QCOMPARE(inst.esperarChamadas(1), QStringList{"Brelsys_launcher.exe -cup"});
        QVERIFY(inst.log().contains(jaInstalado ? "][Launcher] : Launcher já instalado em " + inst.fora()
                                                      + "/Downloads, Trocando para " + inst.raiz() + "...\r\n"
                                                : QString("][Launcher] : Realizando instalação de launcher...\r\n")));
    }

    // Goes through a whole self-update in two starts: the first replaces the launcher and asks for
    // a restart, the second applies the rest of the release.
    void autoAtualizacaoReiniciaComCapEContinua()
    {
        teste::Instalacao inst;
        Online(inst);
        inst.config("installType", "2");
        inst.config("versaoGeral", "0,91");
        inst.config("versaoGeralUp", "1,2");
        const QByteArray antigo = teste::Ler(inst.em("Brelsys_launcher.exe"));
        // Still a program that can be started, but different from the old one by its last line.
        const QByteArray novo = antigo + "# launcher 1,2\n";
        inst.assinado(inst.em("Update/Brelsys_launcher.exe"), novo);
        inst.assinado(inst.em("Update/PDV/brelsys.exe"), "pdv 1,2");
        const QString srv = inst.fora() + "/srv";
        // The server offers the list that matches the staged files. The list, the manifest made by
        // preparar and the files in Update must agree, or the release would be refused.
        inst.assinado(srv + "/ListaArquivosInstallPDV.txt", "Brelsys_launcher.exe\r\nPDV/brelsys.exe\r\n");
        inst.preparar("InstallPDV.txt", "Estavel/", "1.2", {"Brelsys_launcher.exe", "PDV/brelsys.exe"}, srv);
        m_http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(srv, "//"));
        // Published an hour ago, so the release is already due. Without this row the second start
        // would find no version on the server and hold the release back.
        m_mariadb.executar("INSERT INTO versoes (programa, versao, data_release) VALUES (0, 1.2, NOW() - INTERVAL 1 HOUR)");

        // First start: the launcher replaces itself and restarts with "-cap".
        QVERIFY(Rodar(inst, QString()) == Lancador::Desfecho::Encerrar);
        QCOMPARE(inst.esperarChamadas(1), QStringList{"Brelsys_launcher.exe -cap"});
        QCOMPARE(teste::Ler(inst.em("Brelsys_launcher.exe")), novo);
        // The replaced launcher is kept under the version that was installed, written with a comma
        // as in the ini file.
        QCOMPARE(teste::Ler(inst.em("Backups/0,91/Brelsys_launcher.exe")), antigo);
        QVERIFY(inst.log().contains("][Launcher] : Versão nova do launcher encontrada, atualizando para v1,2.\r\n"));

        // The copy started with "-cap" replaces itself again, goes on and applies the release.
        QFile::remove(inst.chamadas());
        QVERIFY(Rodar(inst, QString(), {"-cap"}) == Lancador::Desfecho::Encerrar);
        const QString log = inst.log();
        QVERIFY(log.contains("][Launcher] : Prosseguindo atualização...\r\n"));
        QVERIFY(log.contains("][Launcher] : Atualização liberada.\r\n"));
        QCOMPARE(teste::Ler(inst.em("PDV/brelsys.exe")), QByteArray("pdv 1,2"));
        const launcher::Versoes v = launcher::LerVersoes(inst.ini());
        QCOMPARE(v.geral, 1.2);
        QCOMPARE(v.geralUp, 1.2);
        QVERIFY(!QFile::exists(inst.em("Update/Brelsys_launcher.exe")));
        QVERIFY(log.endsWith("][Launcher] : Bem vindo!\r\n"));
        // The programs of installType 2, as in the table of programasSemConexao: nothing was
        // restarted this time.
        QCOMPARE(inst.esperarChamadas(2), (QStringList{"brelsys_downloader.exe", "rerezivivar.exe"}));
    }

    // A login refused at log-on ("Too many connections": the server full of the chain's
    // other stores) is tried again within the bounded wait, so the staged release is
    // applied once the server has room, not left for the next day; and the launcher holds
    // no connection once its gating is done.
    void loginRecusadoNaPartidaTentaDeNovo()
    {
        teste::Instalacao inst;
        Online(inst);
        inst.config("esperaConexaoWebMs", "20000");
        inst.config("installType", "2");
        inst.config("versaoGeral", "0,91");
        inst.config("versaoGeralUp", "1,2");
        inst.assinado(inst.em("Update/Brelsys_launcher.exe"), teste::Ler(inst.em("Brelsys_launcher.exe")));
        inst.assinado(inst.em("Update/PDV/brelsys.exe"), "pdv 1,2");
        const QString srv = inst.fora() + "/srv";
        // A file new in the release, fetched while it is applied: the connections are
        // counted then, from the server's side.
        inst.assinado(srv + "/Estavel/PDV/novo.txt", "novo 1,2");
        inst.assinado(srv + "/ListaArquivosInstallPDV.txt", "Brelsys_launcher.exe\r\nPDV/brelsys.exe\r\nPDV/novo.txt\r\n");
        inst.preparar("InstallPDV.txt", "Estavel/", "1.2", {"Brelsys_launcher.exe", "PDV/brelsys.exe", "PDV/novo.txt"},
                      srv);
        int conexoesNaAplicacao = -1;
        m_http.definirTratador([&, srv](const ferramentas::RequisicaoHttp &req) {
            if (req.alvo.endsWith("novo.txt"))
                conexoesNaAplicacao = m_mariadb.conexoesVistasPeloUsuario();
            return ferramentas::ServidorHttpTeste::ServirPasta(srv, "//")(req);
        });
        m_mariadb.executar("INSERT INTO versoes (programa, versao, data_release) VALUES (0, 1.2, NOW() - INTERVAL 1 HOUR)");

        QVERIFY(m_mariadb.ocuparConexoes() > 0);
        Lancador l(Lancador::Ambiente{inst.em("Brelsys_launcher.exe"), {"-cap"}});
        std::unique_ptr<QThread> trabalho(QThread::create([&l] { l.ProcedimentoInicial(false); }));
        // Whatever this test finds, the next ones get the server back and no start running.
        const auto fim = qScopeGuard([&] {
            m_mariadb.liberarConexoes();
            trabalho->wait(60000);
        });
        trabalho->start();
        QTRY_VERIFY_WITH_TIMEOUT(inst.log().contains("Too many connections"), 15000);
        QVERIFY(!inst.log().contains("Sem conexão"));
        m_mariadb.liberarConexoes();
        QVERIFY(trabalho->wait(60000));

        const QString log = inst.log();
        QVERIFY2(log.contains("][Launcher] : Erro ao conectar no servidor WEB: "), qPrintable(log));
        QVERIFY2(!log.contains("Sem conexão"), qPrintable(log));
        QVERIFY2(log.contains("][Launcher] : Atualização liberada.\r\n"), qPrintable(log));
        QCOMPARE(teste::Ler(inst.em("PDV/brelsys.exe")), QByteArray("pdv 1,2"));
        QCOMPARE(teste::Ler(inst.em("PDV/novo.txt")), QByteArray("novo 1,2"));
        QCOMPARE(launcher::LerVersoes(inst.ini()).geral, 1.2);
        QCOMPARE(conexoesNaAplicacao, 0);
        QCOMPARE(m_mariadb.conexoesDoUsuario(), 0);
    }

    // The root reached through a link: the launcher that runs from it does not move onto
    // itself nor restart; a copy outside the root hops there once with "-cup" at most.
    void raizPorLink_data()
    {
        QTest::addColumn<bool>("raizPeloLink");
        QTest::addColumn<bool>("programaPeloLink");
        QTest::newRow("raiz pelo link") << true << false;
        QTest::newRow("programa pelo link") << false << true;
        QTest::newRow("os dois pelo link") << true << true;
    }
    void raizPorLink()
    {
        QFETCH(bool, raizPeloLink);
        QFETCH(bool, programaPeloLink);
        teste::Instalacao inst;
        Online(inst);
        inst.config("installType", "1");
        // A link outside the root that leads to it, so the same launcher file has two different
        // paths.
        const QString link = inst.fora() + "/atalho_raiz";
        QVERIFY(QFile::link(inst.raiz(), link));
        const QByteArray antes = teste::Ler(inst.em("Brelsys_launcher.exe"));
        // This variable tells the launcher where the root is. It goes back to the real path right
        // after the run, before the installation is used again.
        if (raizPeloLink)
            qputenv("VIVIVOZOZA_RAIZ", link.toUtf8());
        // In the first two rows the root and the program are given by different paths. Comparing
        // them as text would make the launcher in the root look like a copy from outside.
        const QString programa = (programaPeloLink ? link : inst.raiz()) + "/Brelsys_launcher.exe";
        QVERIFY(Rodar(inst, programa) == Lancador::Desfecho::Encerrar);
        qputenv("VIVIVOZOZA_RAIZ", inst.raiz().toUtf8());
        QCOMPARE(inst.esperarChamadas(2), (QStringList{"brelsys.exe", "brelsys_downloader.exe"}));
        // Moving the file onto itself could destroy it, so its content is compared and not just
        // its presence.
        QCOMPARE(teste::Ler(inst.em("Brelsys_launcher.exe")), antes);
        QVERIFY(!inst.log().contains("Trocando para"));
    }

    // The counterpart of trocaParaARaizComCup: the copy outside the root was already started with
    // "-cup". Moving and restarting again could go on without end, so it stays where it is and
    // carries on with the programs in the root.
    void umSoSaltoComCup()
    {
        teste::Instalacao inst;
        Online(inst);
        inst.config("installType", "1");
        const QString fora = inst.fora() + "/Downloads/Brelsys_launcher.exe";
        teste::Gravar(fora, "copia baixada");
        QVERIFY(Rodar(inst, fora, {"-cup"}) == Lancador::Desfecho::Encerrar);
        QVERIFY(QFile::exists(fora));
        QCOMPARE(inst.esperarChamadas(2), (QStringList{"brelsys.exe", "brelsys_downloader.exe"}));
        const QString log = inst.log();
        QVERIFY(log.contains("][Launcher] : Launcher já reiniciado com -cup fora de " + inst.raiz()));
        QVERIFY(!log.contains("Trocando para"));
        QVERIFY(log.contains("][Launcher] : Bem vindo!\r\n"));
    }

    // A launcher that cannot replace itself still brings the store up, the downloader
    // first, so that a release that mends it can arrive.
    void autoAtualizacaoFalhaAindaIniciaProgramas_data()
    {
        QTest::addColumn<QString>("falha");
        QTest::newRow("ausente em Update") << "ausente";
        QTest::newRow("assinatura inválida") << "assinatura";
    }
    void autoAtualizacaoFalhaAindaIniciaProgramas()
    {
        QFETCH(QString, falha);
        teste::Instalacao inst;
        Online(inst);
        inst.config("installType", "2");
        inst.config("versaoGeral", "0,91");
        inst.config("versaoGeralUp", "1,2");
        // With this file in place the launcher treats the store as one with the Mirtana module:
        // the release below is prepared from Mirtana.txt for program 2, and devedid_ezid.exe joins
        // the programs started.
        inst.programa("PDV/mirtana_module.exe");
        const QByteArray antigo = teste::Ler(inst.em("Brelsys_launcher.exe"));
        const QString srv = inst.fora() + "/srv";
        inst.assinado(srv + "/ListaArquivosMirtana.txt", "Brelsys_launcher.exe\r\n");
        // In the "ausente" row nothing is staged, yet the manifest below still lists the launcher.
        if (falha == "assinatura")
            inst.assinado(inst.em("Update/Brelsys_launcher.exe"), "novo");
        inst.preparar("Mirtana.txt", "Mirtana/", "1.2", {"Brelsys_launcher.exe"}, srv, 2);
        // Overwritten after preparar has run, so the content no longer matches what was signed.
        if (falha == "assinatura")
            teste::Gravar(inst.em("Update/Brelsys_launcher.exe"), "adulterado");
        m_http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(srv, "//"));
        QVERIFY(Rodar(inst, QString()) == Lancador::Desfecho::Encerrar);
        // The two programs of installType 2 plus devedid_ezid.exe, the same as in a start without
        // any release.
        QCOMPARE(inst.esperarChamadas(3), (QStringList{"brelsys_downloader.exe", "devedid_ezid.exe", "rerezivivar.exe"}));
        // The check of the staged file comes before the replacement, so a refused one leaves the
        // installed launcher as it was.
        QCOMPARE(teste::Ler(inst.em("Brelsys_launcher.exe")), antigo);
        const QString log = inst.log();
        QVERIFY(log.contains("][Launcher] : Falha ao atualizar Launcher! Não será possível prosseguir com o resto da "
                             "atualização.\r\n"));
        QCOMPARE(launcher::LerVersoes(inst.ini()).geral, 0.91);
        // A staged release that cannot be used is discarded, so the downloader fetches it again.
        QCOMPARE(launcher::LerVersoes(inst.ini()).geralUp, 0.91);
    }

    // A release script that cannot run on an existing server database leaves the release
    // pending; the next start resumes it where it stopped. Without a server database the
    // script is skipped and the release confirmed.
    void scriptDaRelease_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::newRow("servidor parado") << "parado";
        QTest::newRow("linha presa por outro programa") << "presa";
        QTest::newRow("instrução com erro") << "erro";
        QTest::newRow("sem banco do servidor") << "sembanco";
    }
    void scriptDaRelease()
    {
        QFETCH(QString, caso);
        // Each row has its own Firebird server, because one of them stops it in the middle of the
        // test.
        ferramentas::ServidorFirebirdTeste fb;
        try {
            fb.iniciar();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        teste::Instalacao inst;
        Online(inst);
        inst.config("installType", "2");
        inst.config("versaoGeral", "0,91");
        inst.config("versaoGeralUp", "1,2");
        inst.config("hostFirebird", fb.host());
        inst.config("senhaFirebird", fb.senha());
        // A short limit for database calls: the row locked by another program would otherwise hold
        // up the start. The elapsed time checked below relies on it.
        inst.config("tempoLimiteBancoMs", "1500");
        const QString base = inst.em("Server/BD/BASE.FDB");
        QDir().mkpath(inst.em("Server/BD"));
        // Without this step the folder exists but has no BASE.FDB, which is how the launcher sees
        // a store without a server database.
        if (caso != "sembanco") {
            fb.criarBanco(base, "create table T (ID integer not null primary key, N integer)");
            fb.consultar(base, "insert into T values (2, 0)");
        }
        const QByteArray launcherAtual = teste::Ler(inst.em("Brelsys_launcher.exe"));
        // The staged launcher equals the installed one byte for byte, so the self-update changes
        // nothing and the run started with "-cap" gets as far as the script.
        inst.assinado(inst.em("Update/Brelsys_launcher.exe"), launcherAtual);
        teste::Gravar(inst.em("Dependencias/Script.fsql"), "velho");
        const QByteArray script = caso == "erro" ? "INSERT INTO T VALUES (1, 0);\r\nUPDATE NAO_EXISTE SET N = 1;\r\nX\r\n"
                                                 : "INSERT INTO T VALUES (1, 0);\r\nUPDATE T SET N = N + 1 WHERE ID = 2;\r\nX\r\n";
        inst.assinado(inst.em("Update/Dependencias/Script.fsql"), script);
        const QString srv = inst.fora() + "/srv";
        inst.assinado(srv + "/ListaArquivosInstallPDV.txt", "Brelsys_launcher.exe\r\nDependencias/Script.fsql\r\n");
        inst.preparar("InstallPDV.txt", "Estavel/", "1.2", {"Brelsys_launcher.exe", "Dependencias/Script.fsql"}, srv);
        m_http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(srv, "//"));
        m_mariadb.executar("INSERT INTO versoes (programa, versao) VALUES (0, 1.2)");

        // Plays another program connected to the same database, under a connection name of its own
        // so that it does not mix with the launcher's.
        QSqlDatabase outro;
        if (caso == "presa") {
            outro = QSqlDatabase::addDatabase("QIBASE", "outro_programa");
            outro.setHostName("127.0.0.1");
            outro.setPort(fb.porta());
            outro.setDatabaseName(base);
            outro.setUserName("SYSDBA");
            outro.setPassword(fb.senha());
            QVERIFY2(outro.open(), qPrintable(outro.lastError().text()));
            QVERIFY(outro.transaction());
            QSqlQuery q(outro);
            // Changes no value, but the open transaction holds the row with ID 2, and the script's
            // update of that row cannot finish until it ends.
            QVERIFY(q.exec("update T set N = N where ID = 2"));
        }
        // Stopped after the database was created: the file is there but nobody answers, which must
        // leave the release pending and not skip the script as in "sembanco".
        if (caso == "parado")
            fb.parar();

        QElapsedTimer t;
        t.start();
        QVERIFY(Rodar(inst, QString(), {"-cap"}) == Lancador::Desfecho::Encerrar);
        // Whatever state the database is in, the store must open in reasonable time.
        QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(inst.esperarChamadas(2).contains("brelsys_downloader.exe"));
        const QString log = inst.log();
        // With no database there is nothing to run the script on, so it is skipped and the new
        // version is confirmed at once.
        if (caso == "sembanco") {
            QCOMPARE(launcher::LerVersoes(inst.ini()).geral, 1.2);
            QVERIFY(log.contains("][Launcher] : Banco do servidor não encontrado, script ignorado: "));
            return;
        }
        // Pending: nothing confirmed, the staged release kept for the next start.
        QCOMPARE(launcher::LerVersoes(inst.ini()).geral, 0.91);
        QCOMPARE(launcher::LerVersoes(inst.ini()).geralUp, 1.2);
        QVERIFY(QFile::exists(inst.em("Update/Dependencias/Script.fsql")));
        QVERIFY(log.contains(" não foi aplicado; a atualização fica pendente para a próxima inicialização.\r\n"));
        if (caso == "parado")
            QVERIFY(log.contains("][Launcher] : Erro ao conectar no banco do servidor: "));
        else
            QVERIFY2(log.contains("][Launcher] : Erro na linha 1: "), qPrintable(log.mid(log.lastIndexOf("Executando Linhas")).left(600)));
        // The faulty instruction would fail again at the next start, so there is no second half
        // for this row.
        if (caso == "erro")
            return;

        // The other program lets go, the server is back: the next start applies the rest.
        if (caso == "presa") {
            // Ends the transaction and frees the row. N stays 0, since the other program had not
            // committed anything.
            QVERIFY(outro.rollback());
            outro.close();
            // removeDatabase expects that no handle to the connection is left. The query went out
            // of scope above, and this assignment drops the last one.
            outro = QSqlDatabase();
            QSqlDatabase::removeDatabase("outro_programa");
        } else {
            fb.reiniciar();
        }
        QFile::remove(inst.chamadas());
        QVERIFY(Rodar(inst, QString(), {"-cap"}) == Lancador::Desfecho::Encerrar);
        QVERIFY2(launcher::LerVersoes(inst.ini()).geral == 1.2, qPrintable(inst.log().mid(inst.log().lastIndexOf("Executando Linhas")).left(600)));
        // In the "presa" row the insert was already done in the first start; running it again
        // would break the primary key, so success means the script resumed at the update. In
        // "parado" both instructions run now.
        const auto linhas = fb.consultar(base, "select ID, N from T order by ID");
        QCOMPARE(linhas.size(), 2); // the insert ran once
        // Row 1 of the ordered result is ID 2. Its N went from 0 to 1, so the update ran once.
        QCOMPARE(linhas[1][1].toInt(), 1);
        // This file beside the script must be gone once the script has finished; if left, it could
        // be taken for a run still in progress.
        QVERIFY(!QFile::exists(inst.em("Dependencias/Script.fsql.andamento")));
    }

    // At every start the launcher moves the trust anchor out of "brelsys.ini" (once) into
    // "Confianca", which users can only read, and sets or mends the folders' rights (here the
    // file modes): users read and run the programs, change only the terminal's data and
    // commands folder and its log, and cannot read the settings with the passwords. A key
    // written afterwards at the old place is not taken; rights changed by hand are mended.
    void direitosEAncoraDeConfianca()
    {
        teste::Instalacao inst;
        Online(inst);
        inst.programa("PDV/mirtana_module.exe");
        QDir().mkpath(inst.em("PDV/mirtana_module/Comandos"));
        teste::Gravar(inst.em("PDV/mirtana_module/Peds.txt"), "");
        QFile::setPermissions(inst.em("brelsys.ini"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ReadOther | QFileDevice::WriteOther);
        const QString chave = QString::fromLatin1(inst.publica.toHex());

        QVERIFY(Rodar(inst, QString()) == Lancador::Desfecho::Encerrar);
        QCOMPARE(teste::Ler(inst.em("Confianca/chavePublicaRelease.txt")), (chave + "\n").toLatin1());
        QCOMPARE(comum::ArquivoIni(inst.ini()).lerTexto(launcher::kSecao, "chavePublicaRelease"), QString());
        QVERIFY2(inst.log().contains("Chave raiz das atualizações (chavePublicaRelease) movida de brelsys.ini para "
                                     "Confianca\\chavePublicaRelease.txt."),
                 qPrintable(inst.log()));
        const QList<QPair<QString, plataforma::AcessoUsuarios>> esperado{
            {"", plataforma::AcessoUsuarios::Leitura},
            {"brelsys_downloader.exe", plataforma::AcessoUsuarios::Leitura},
            {"brelsys.ini", plataforma::AcessoUsuarios::Nenhum},
            {"Confianca", plataforma::AcessoUsuarios::Leitura},
            {"Confianca/chavePublicaRelease.txt", plataforma::AcessoUsuarios::Leitura},
            {"PDV", plataforma::AcessoUsuarios::Leitura},
            {"PDV/mirtana_module", plataforma::AcessoUsuarios::Modificacao},
            {"PDV/mirtana_module/Comandos", plataforma::AcessoUsuarios::Modificacao},
            {"PDV/mirtana_module/Peds.txt", plataforma::AcessoUsuarios::Modificacao},
            {"PDV/logMirtanaModule.txt", plataforma::AcessoUsuarios::Modificacao},
            {"Ferramentas/BaseDiff.exe", plataforma::AcessoUsuarios::Leitura},
        };
        auto conferir = [&]() {
            for (const auto &[rel, acesso] : esperado) {
                const plataforma::Direitos d = plataforma::LerDireitos(rel.isEmpty() ? inst.raiz() : inst.em(rel));
                if (d.usuarios != acesso || d.outros)
                    return rel + ": " + QString::number(int(d.usuarios));
            }
            return QString();
        };
        QCOMPARE(conferir(), QString());
        QVERIFY(inst.log().contains("Direitos ajustados em brelsys.ini: administradores e sistema com controle total, "
                                    "usuários com nenhum acesso."));

        // Someone writes another key at the old place and opens the folders to everyone.
        inst.config("chavePublicaRelease", QString::fromLatin1(ferramentas::GerarChaves().publica.toHex()));
        teste::Gravar(inst.em("Confianca/chavePublicaRelease.txt"), (chave + "\n").toLatin1());
        for (const QString &rel : {QString(), QString("Confianca"), QString("brelsys.ini")})
            QFile::setPermissions(rel.isEmpty() ? inst.raiz() : inst.em(rel), QFileDevice::Permissions(0x7777));
        QCOMPARE(Lancador(Lancador::Ambiente{inst.em("Brelsys_launcher.exe"), {}}).configuracao().chavePublicaRelease, chave);
        QVERIFY(Rodar(inst, QString()) == Lancador::Desfecho::Encerrar);
        QCOMPARE(conferir(), QString());
        QCOMPARE(teste::Ler(inst.em("Confianca/chavePublicaRelease.txt")), (chave + "\n").toLatin1());
    }

    void erroInesperadoAindaIniciaProgramas()
    {
        teste::Instalacao inst;
        Online(inst);
        inst.config("installType", "1");
        inst.programa("PDV/mirtana_module.exe");
        m_mariadb.executar("INSERT INTO versoes (programa, versao) VALUES (2, 0)");
        // Installed, pending and published versions are all 0, so there is nothing to update and
        // the run gets as far as the file check replaced below.
        inst.config("versaoGeral", "0");
        inst.config("versaoGeralUp", "0");
        inst.assinado(inst.fora() + "/srv/ListaArquivosMirtana.txt", "PDV/x.txt\r\n");
        inst.preparar("Mirtana.txt", "Mirtana/", "0", {"PDV/x.txt"}, inst.fora() + "/srv", 2);
        m_http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(inst.fora() + "/srv", "//"));

        // Built here and not through Rodar because the function below has to be replaced before
        // the procedure starts.
        Lancador l(Lancador::Ambiente{inst.em("Brelsys_launcher.exe"), {"-cup"}});
        // Throws from the middle of the procedure. The exception must not leave
        // ProcedimentoInicial: it is logged with its message and the programs are started all the
        // same.
        l.verificarArquivosMirtana = [](Lancador &) { throw comum::Erro("lista ilegível"); };
        QVERIFY(l.ProcedimentoInicial(false) == Lancador::Desfecho::Encerrar);
        QVERIFY(inst.log().contains("][Launcher] : Erro inesperado na inicialização: lista ilegível\r\n"));
        QCOMPARE(inst.esperarChamadas(3), (QStringList{"brelsys.exe", "brelsys_downloader.exe", "devedid_ezid.exe"}));
    }
};

QTEST_GUILESS_MAIN(TstProcedimento)
#include "tst_procedimento.moc"
