#include "ambiente_teste.h"

#include "launcher/nucleo/lancador.h"
#include "tools/mariadb_teste/servidor_mariadb_teste.h"
#include "tools/servidor_http/servidor_http_teste.h"

#include <QSignalSpy>
#include <QTest>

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
        inst.config("webHost", m_mariadb.host());
        inst.config("webPorta", QString::number(m_mariadb.porta()));
        inst.config("webBanco", m_mariadb.banco());
        inst.config("webUsuario", m_mariadb.usuario());
        inst.config("webSenha", m_mariadb.senha());
        inst.config("urlRelease", m_http.base() + "/");
        for (const QString &p : {"brelsys_downloader.exe", "SERVER/rerezivivar.exe", "PDV/brelsys.exe",
                                 "SERVER/Cambrix.exe", "PDV/devedid_ezid.exe", "Brelsys_launcher.exe"})
            inst.programa(p);
        for (const QString &f : {"7z.exe", "7z.dll", "BaseDiff.exe"})
            teste::Gravar(inst.em("Ferramentas/" + f), "ferramenta");
    }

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
        qputenv("XDG_CONFIG_DIRS", m_xdg.path().toUtf8());
    }

    void init()
    {
        m_mariadb.executar("DELETE FROM versoes");
        m_http.definirTratador({});
    }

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
        QSignalSpy mostrar(&l, &Lancador::mostrarInstalacao);
        QSignalSpy bloqueio(&l, &Lancador::bloquearEntrada);
        const Lancador::Desfecho d = l.ProcedimentoInicial(false);
        QCOMPARE(d == Lancador::Desfecho::Assistente, assistente);
        QCOMPARE(mostrar.size(), assistente ? 1 : 0);
        if (assistente) {
            QCOMPARE(l.statusAtual(), QString("Primeira inicialização detectada"));
            QVERIFY(bloqueio.isEmpty());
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

        QVERIFY(Rodar(inst, QString()) == Lancador::Desfecho::Encerrar);
        QCOMPARE(inst.esperarChamadas(chamadas.size()), chamadas);
        const QString log = inst.log();
        QVERIFY(log.contains("][Launcher] : Erro ao conectar no servidor WEB: "));
        QVERIFY(log.contains("][Launcher] : Sem conexão. Bem vindo!\r\n"));
        QVERIFY(!log.contains(m_mariadb.senha()));
        const QByteArray entrada = teste::Ler(m_xdg.filePath("autostart/Brelsys Launcher.desktop"));
        QVERIFY(entrada.contains("Exec=\"" + inst.em("Brelsys_launcher.exe").toUtf8() + "\""));
    }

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
        if (!jaInstalado)
            QFile::remove(inst.em("Brelsys_launcher.exe"));
        const QString baixado = inst.fora() + "/Downloads/Brelsys_launcher.exe";
        teste::Gravar(baixado, teste::Ler(inst.em("PDV/brelsys.exe")) + "# copia baixada\n");

        QVERIFY(Rodar(inst, baixado) == Lancador::Desfecho::Encerrar);
        QVERIFY(!QFile::exists(baixado));
        QVERIFY(teste::Ler(inst.em("Brelsys_launcher.exe")).endsWith("# copia baixada\n"));
        // The copy in the root takes over; this run starts nothing else.
        QCOMPARE(inst.esperarChamadas(1), QStringList{"Brelsys_launcher.exe -cup"});
        QVERIFY(inst.log().contains(jaInstalado ? "][Launcher] : Launcher já instalado em " + inst.fora()
                                                      + "/Downloads, Trocando para " + inst.raiz() + "...\r\n"
                                                : QString("][Launcher] : Realizando instalação de launcher...\r\n")));
    }

    void autoAtualizacaoReiniciaComCapEContinua()
    {
        teste::Instalacao inst;
        Online(inst);
        inst.config("installType", "2");
        inst.config("versaoGeral", "0,91");
        inst.config("versaoGeralUp", "1,2");
        const QByteArray antigo = teste::Ler(inst.em("Brelsys_launcher.exe"));
        const QByteArray novo = antigo + "# launcher 1,2\n";
        inst.assinado(inst.em("Update/Brelsys_launcher.exe"), novo);
        inst.assinado(inst.em("Update/PDV/brelsys.exe"), "pdv 1,2");
        const QString srv = inst.fora() + "/srv";
        inst.assinado(srv + "/ListaArquivosInstallPDV.txt", "Brelsys_launcher.exe\r\nPDV/brelsys.exe\r\n");
        inst.preparar("InstallPDV.txt", "Estavel/", "1.2", {"Brelsys_launcher.exe", "PDV/brelsys.exe"}, srv);
        m_http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(srv, "//"));
        m_mariadb.executar("INSERT INTO versoes (programa, versao, data_release) VALUES (0, 1.2, NOW() - INTERVAL 1 HOUR)");

        // First start: the launcher replaces itself and restarts with "-cap".
        QVERIFY(Rodar(inst, QString()) == Lancador::Desfecho::Encerrar);
        QCOMPARE(inst.esperarChamadas(1), QStringList{"Brelsys_launcher.exe -cap"});
        QCOMPARE(teste::Ler(inst.em("Brelsys_launcher.exe")), novo);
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
        QCOMPARE(inst.esperarChamadas(2), (QStringList{"brelsys_downloader.exe", "rerezivivar.exe"}));
    }

    void erroInesperadoAindaIniciaProgramas()
    {
        teste::Instalacao inst;
        Online(inst);
        inst.config("installType", "1");
        inst.programa("PDV/mirtana_module.exe");
        m_mariadb.executar("INSERT INTO versoes (programa, versao) VALUES (2, 0)");
        inst.config("versaoGeral", "0");
        inst.config("versaoGeralUp", "0");
        inst.assinado(inst.fora() + "/srv/ListaArquivosMirtana.txt", "PDV/x.txt\r\n");
        inst.preparar("Mirtana.txt", "Mirtana/", "0", {"PDV/x.txt"}, inst.fora() + "/srv", 2);
        m_http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(inst.fora() + "/srv", "//"));

        Lancador l(Lancador::Ambiente{inst.em("Brelsys_launcher.exe"), {"-cup"}});
        l.verificarArquivosMirtana = [](Lancador &) { throw comum::Erro("lista ilegível"); };
        QVERIFY(l.ProcedimentoInicial(false) == Lancador::Desfecho::Encerrar);
        QVERIFY(inst.log().contains("][Launcher] : Erro inesperado na inicialização: lista ilegível\r\n"));
        QCOMPARE(inst.esperarChamadas(3), (QStringList{"brelsys.exe", "brelsys_downloader.exe", "devedid_ezid.exe"}));
    }
};

QTEST_GUILESS_MAIN(TstProcedimento)
#include "tst_procedimento.moc"
