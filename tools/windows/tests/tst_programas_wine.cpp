#include "tests/suporte/ambiente_launcher.h"

#include "common/firebird.h"
#include "launcher/instalacao/nucleo/instalacao.h"

#include "tests/suporte/servidor_firebird_teste.h"
#include "tests/suporte/servidor_http_teste.h"
#include "tests/suporte/servidor_mariadb_teste.h"
#include "tests/suporte/servidor_mysql_simulado.h"

#include <QDate>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTime>

#include <memory>
#include <stdexcept>

namespace {

// A connection of the PDV's own to a database of the test server (SYSDBA), closed and
// removed when it goes out of scope.
struct ConexaoPdv
{
    QString nome;
    QSqlDatabase db;
    ConexaoPdv(const QString &nomeConexao, int porta, const QString &banco, const QString &senha)
        : nome(nomeConexao)
        , db(QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nomeConexao))
    {
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(porta);
        db.setDatabaseName(banco);
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setPassword(senha);
    }
    ~ConexaoPdv()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(nome);
    }
};

} // namespace

// The packed Windows programs under wine, against peers of this machine on 127.0.0.1: the web
// release database (MariaDB, without TLS: wine's certificate chain engine refuses a CA file),
// the release server over plain HTTP, and stand-ins for the programs the launcher starts (a
// small Windows program that records its name and arguments). Started by ./run test-windows
// with the package (MIRTANA_PACOTE_WINDOWS), the stand-in (MIRTANA_CHAMADA_WINDOWS) and the
// wine prefix (WINEPREFIX).
class TstProgramasWine : public QObject
{
    Q_OBJECT

    QString m_pacote;
    QString m_chamada;

    // A path of this machine as the Windows programs see it (wine's drive Z:).
    static QString Windows(const QString &caminho)
    {
        return QStringLiteral("Z:") + QFileInfo(caminho).absoluteFilePath().replace(QLatin1Char('/'), QLatin1Char('\\'));
    }

    static void CopiarArvore(const QString &de, const QString &para)
    {
        QDirIterator it(de, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString origem = it.next();
            const QString destino = para + QLatin1Char('/') + QDir(de).relativeFilePath(origem);
            QDir().mkpath(QFileInfo(destino).absolutePath());
            QFile::remove(destino);
            QVERIFY2(QFile::copy(origem, destino), qPrintable(destino));
        }
    }

    // The installation of a store: the package in the root, the stand-ins in place of the
    // programs that are not under test.
    void Instalar(teste::Instalacao &inst, const QStringList &substitutos)
    {
        // The root's programs only: a terminal in "PDV" makes the machine take the terminal's
        // release.
        CopiarArvore(m_pacote, inst.raiz());
        QDir(inst.em("PDV")).removeRecursively();
        for (const QString &p : substitutos) {
            QDir().mkpath(QFileInfo(inst.em(p)).absolutePath());
            QFile::remove(inst.em(p));
            QVERIFY2(QFile::copy(m_chamada, inst.em(p)), qPrintable(p));
        }
    }

    void WebOnline(teste::Instalacao &inst, const ferramentas::ServidorMariaDbTeste &mariadb,
                   const ferramentas::ServidorHttpTeste &http)
    {
        inst.configBasica();
        inst.config("tempoLimiteHttpMs", "30000");
        inst.config("webHost", mariadb.host());
        inst.config("webTls", "0");
        inst.config("webPorta", QString::number(mariadb.porta()));
        inst.config("webBanco", mariadb.banco());
        inst.config("webUsuario", mariadb.usuario());
        inst.config("webSenha", mariadb.senha());
        inst.config("urlRelease", http.base() + "/");
    }

    // Starts a Windows program under wine, its output in a file beside the installation (a
    // program it leaves running would hold a pipe open).
    // With `raizDestaMaquina`, the installation root is named as this machine names it (wine
    // reaches it on drive Z:, the working folder's), so that paths under it are also paths a
    // server of this machine opens.
    static void Iniciar(QProcess &p, const teste::Instalacao &inst, const QString &programa, const QStringList &args,
                        bool raizDestaMaquina = false)
    {
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        amb.insert("VIVIVOZOZA_RAIZ", raizDestaMaquina ? inst.raiz() : Windows(inst.raiz()));
        amb.insert("MIRTANA_CHAMADAS", Windows(inst.chamadas()));
        amb.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(amb);
        p.setStandardOutputFile(inst.fora() + "/wine.log", QIODevice::Append);
        p.setStandardErrorFile(inst.fora() + "/wine.log", QIODevice::Append);
        p.setWorkingDirectory(QFileInfo(programa).absolutePath());
        p.start("wine", QStringList{programa} + args);
    }

    // QtTest keeps about the first thousand characters of a message: the ends of the log and
    // of wine's output (where a crash is told), and the programs started.
    static QString Diagnostico(const teste::Instalacao &inst)
    {
        const QString wine = QString::fromUtf8(teste::Ler(inst.fora() + "/wine.log"));
        const qsizetype queda = wine.indexOf("Unhandled");
        return inst.log().right(500) + "\n== chamadas\n" + QString::fromUtf8(teste::Ler(inst.chamadas())).right(150)
               + "\n== wine\n" + (queda >= 0 ? wine.mid(queda, 200) : wine.right(200));
    }

    // The programs started, and the log's lines about them (QtTest cuts long messages).
    static QString Chamadas(const teste::Instalacao &inst)
    {
        QStringList linhas;
        for (const QString &l : inst.log().split(QStringLiteral("\r\n"))) {
            if (l.contains(QLatin1String("Execu")) || l.contains(QLatin1String("Erro")) || l.contains(QLatin1String("Compar"))
                || l.contains(QLatin1String("Modifica")) || l.contains(QLatin1String("Iniciando")))
                linhas << l.mid(l.indexOf(QLatin1String("] : ")) + 4);
        }
        return QString::fromUtf8(teste::Ler(inst.chamadas())) + QStringLiteral("\n== log\n") + linhas.join('\n');
    }

    static QByteArray ValorRun(const QString &nome)
    {
        QProcess reg;
        reg.start("wine", {"reg", "query", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "/v", nome});
        reg.waitForFinished(60000);
        return reg.readAllStandardOutput();
    }

    // The PDV's database on a Firebird 3 server of this machine, the import service's
    // stand-in, and the synchroniser's settings for them, as in a store: the database named
    // "C:\Vivivozoza\PDV\BD\DATPDV.FDB" on the server "127.0.0.1/<port>".
    struct LojaFirebird
    {
        ferramentas::ServidorFirebirdTeste fb;
        ferramentas::ServidorHttpTeste web;
        teste::Instalacao inst;
        QString banco;
        QString usuario = QStringLiteral("SYSDBA");
        QString senha;

        explicit LojaFirebird(bool legado)
        {
            if (legado) {
                usuario = QStringLiteral("LEGADO");
                senha = QStringLiteral("lg2senha");
                fb.aceitarAcessoLegado(usuario, senha);
            }
            fb.iniciar();
            if (!legado)
                senha = fb.senha();
            if (!web.iniciar())
                throw std::runtime_error("servidor HTTP não iniciou");
            web.definirTratador([](const ferramentas::RequisicaoHttp &) { return ferramentas::RespostaHttp{}; });
            banco = inst.em("PDV/BD/DATPDV.FDB");
            QDir().mkpath(QFileInfo(banco).path());
            fb.criarBanco(banco,
                          "create table cupom (id integer not null primary key, nfce_num integer, chave_nfce varchar(44),"
                          " data date, hora time, cancelado integer default 0, offline integer default 0,"
                          " web_ex integer default 0);"
                          "create table emitente (cnpj varchar(20));"
                          "create table WEB_FECHAMENTOS (codigo integer, json blob sub_type text, ex integer default 0,"
                          " erro_envio varchar(200))");
            if (legado) {
                for (const char *tabela : {"cupom", "emitente", "WEB_FECHAMENTOS"})
                    fb.consultar(banco, QStringLiteral("grant all on %1 to %2").arg(tabela, usuario));
            }
            fb.consultar(banco, "insert into emitente values ('12.345.678/0001-99')");
        }

        // An invoice of the PDV, its file with a product name with accents (UTF-8).
        void nota(int numero)
        {
            const QString chave = QStringLiteral("3526121234567800019965001%1").arg(numero, 19, 10, QLatin1Char('0'));
            fb.consultar(banco,
                         "insert into cupom (id, nfce_num, chave_nfce, data, hora, cancelado, offline, web_ex)"
                         " values (?, ?, ?, ?, ?, 0, 0, 0)",
                         {numero, numero, chave, QDate(2026, 12, 14), QTime(10, 0)});
            teste::Gravar(inst.em("PDV/NFCe/Transmitidas/202612/" + chave + "-nfe.xml"),
                          QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nfeProc versao=\"4.00\"><NFe><infNFe>"
                                         "<ide><cNF>%1</cNF><dhEmi>2026-12-14T10:30:00-03:00</dhEmi></ide>"
                                         "<emit><CNPJ>12345678000199</CNPJ></emit><det><prod><xProd>SUCO DE MAÇÃ "
                                         "&amp; AÇAÍ</xProd></prod></det></infNFe></NFe></nfeProc>\n")
                              .arg(numero, 8, 10, QLatin1Char('0'))
                              .toUtf8());
        }

        int webEx(int numero)
        {
            const auto linhas = fb.consultar(banco, "select web_ex from cupom where nfce_num = ?", {numero});
            return linhas.isEmpty() ? -1 : linhas[0][0].toInt();
        }

        void configurar(const QString &pasta, const QString &extra = QString()) const
        {
            teste::Gravar(pasta + "/mirtana_sync.ini",
                          ("[config]\r\nbanco=" + fb.host() + ":C:\\Vivivozoza\\PDV\\BD\\DATPDV.FDB\r\nusuario=" + usuario
                           + "\r\nsenha=" + senha + "\r\nurl_base=" + web.base() + "\r\ntoken=" + QString(40, 'a')
                           + "\r\nespera_envio_ms=0\r\n" + extra)
                              .toUtf8());
        }

        QString log() const { return QString::fromLatin1(teste::Ler(inst.em("PDV/log_mirtanasync.txt"))); }
        // The log's end, for a failure's message.
        QString fim() const { return log().right(4000).replace(QChar(0), QStringLiteral("\\0")); }
    };

    // A 64-bit DLL that is no Firebird client where a store's Firebird and the wizard put
    // theirs, for as long as it lives.
    struct ClienteFalsoNoSistema
    {
        QString arquivo = qEnvironmentVariable("WINEPREFIX") + "/drive_c/windows/system32/fbclient.dll";
        bool posto = false;
        explicit ClienteFalsoNoSistema(const QString &dll)
        {
            posto = !QFile::exists(arquivo) && QFile::copy(dll, arquivo);
        }
        ~ClienteFalsoNoSistema()
        {
            if (posto)
                QFile::remove(arquivo);
        }
    };

private slots:
    void initTestCase()
    {
        m_pacote = qEnvironmentVariable("MIRTANA_PACOTE_WINDOWS");
        m_chamada = qEnvironmentVariable("MIRTANA_CHAMADA_WINDOWS");
        if (!QFileInfo(m_pacote + "/Brelsys_launcher.exe").isFile() || !QFileInfo(m_chamada).isFile())
            QSKIP("sem o pacote do Windows (MIRTANA_PACOTE_WINDOWS) ou o programa substituto (MIRTANA_CHAMADA_WINDOWS)");
        if (qEnvironmentVariable("WINEPREFIX").isEmpty())
            QSKIP("sem WINEPREFIX");
    }

    // The web database unreachable (nobody listens), or a server that asks for the password
    // in clear (the client library's options must refuse it before the password leaves): the
    // launcher says so, starts the downloader and the synchroniser, registers itself for the
    // log-on start in the machine's Run key, and ends.
    void inicioSemBancoWeb_data()
    {
        QTest::addColumn<bool>("pedeSenhaAberta");
        QTest::newRow("ninguem escuta") << false;
        QTest::newRow("servidor pede a senha aberta") << true;
    }
    void inicioSemBancoWeb()
    {
        QFETCH(bool, pedeSenhaAberta);
        ferramentas::ServidorMySqlSimulado simulado(ferramentas::ServidorMySqlSimulado::Pedido::NoCumprimento);
        teste::Instalacao inst;
        Instalar(inst, {"brelsys_downloader.exe", "PDV/devedid_ezid.exe"});
        inst.configBasica();
        inst.config("webHost", "127.0.0.1");
        inst.config("webTls", "0");
        inst.config("webPorta", pedeSenhaAberta ? QString::number(simulado.porta()) : QString("1"));
        inst.config("webBanco", "brelsys_web");
        inst.config("webUsuario", "brelsys");
        inst.config("webSenha", "senha-que-nao-sai");
        QDir().mkpath(inst.em("PDV/mirtana_module"));

        QProcess p;
        Iniciar(p, inst, inst.em("Brelsys_launcher.exe"), {});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList esperadas{"brelsys_downloader.exe", "devedid_ezid.exe"};
        QVERIFY2(inst.esperarChamadas(2, 60000) == esperadas, qPrintable(Diagnostico(inst)));
        const QString log = inst.log();
        QVERIFY2(log.contains("][Launcher] : Sem conexão. Bem vindo!\r\n"), qPrintable(Diagnostico(inst)));
        QVERIFY(!log.contains("senha-que-nao-sai"));
        if (pedeSenhaAberta) {
            QVERIFY2(log.contains("o servidor WEB pediu um método de autenticação que enviaria a senha sem proteção"),
                     qPrintable(Diagnostico(inst)));
            QVERIFY(simulado.conexoes() >= 1);
            QVERIFY(!simulado.recebido().contains("senha-que-nao-sai"));
        }
        const QByteArray run = ValorRun("Brelsys Launcher");
        QVERIFY2(run.contains(Windows(inst.em("Brelsys_launcher.exe")).toUtf8()), run.constData());
    }

    // A complete update from the release server: the launcher downloaded to another folder
    // moves into the root and hands over with "-cup"; that one finds a new launcher in the
    // staged release, replaces itself and restarts with "-cap"; the new one checks the
    // signed manifest, downloads the missing tool, applies the release and starts the programs.
    void atualizacaoCompleta()
    {
        ferramentas::ServidorMariaDbTeste mariadb(false);
        mariadb.iniciar();
        ferramentas::ServidorHttpTeste http;
        QVERIFY(http.iniciar());
        teste::Instalacao inst;
        Instalar(inst, {"brelsys_downloader.exe", "SERVER/rerezivivar.exe", "PDV/brelsys.exe"});
        WebOnline(inst, mariadb, http);
        inst.config("installType", "2");
        inst.config("versaoGeral", "0,91");
        inst.config("versaoGeralUp", "1,2");
        const QByteArray antigo = teste::Ler(inst.em("Brelsys_launcher.exe"));
        // Bytes after the image do not change what Windows runs.
        const QByteArray novo = antigo + "# launcher 1,2\n";
        inst.assinado(inst.em("Update/Brelsys_launcher.exe"), novo);
        inst.assinado(inst.em("Update/PDV/brelsys.exe"), "pdv 1,2");
        // The release as the downloader staged it, and the same signed manifest on the server,
        // which also covers the tool the installation lacks.
        const QString srv = inst.fora() + "/srv";
        inst.assinado(srv + "/ListaArquivosInstallPDV.txt", "Brelsys_launcher.exe\r\nPDV/brelsys.exe\r\n");
        inst.assinado(srv + "/Estavel/Brelsys_launcher.exe", novo);
        inst.assinado(srv + "/Estavel/PDV/brelsys.exe", "pdv 1,2");
        QFile::remove(inst.em("Ferramentas/7z.dll"));
        const QByteArray setezipDll = teste::Ler(m_pacote + "/Ferramentas/7z.dll");
        teste::Gravar(srv + "/Ferramentas/7z.dll", setezipDll);
        inst.publicarRaiz(srv);
        teste::Gravar(inst.em("Confianca/Raiz.1.txt"), teste::Ler(srv + "/" + launcher::CaminhoRaizRemota(1)));
        launcher::Manifesto m;
        m.versaoTexto = "1.2";
        m.programa = 0;
        m.lista = "InstallPDV.txt";
        m.pasta = "Estavel/";
        m.expira = QDateTime::currentDateTimeUtc().addDays(30);
        for (const char *remoto : {"ListaArquivosInstallPDV.txt", "Estavel/Brelsys_launcher.exe",
                                   "Estavel/PDV/brelsys.exe", "Ferramentas/7z.dll"})
            teste::Instalacao::Incluir(m, remoto, srv + "/" + remoto);
        // The tools and the suite's programs of the installation, which the launcher checks
        // before it runs them.
        inst.Complementar(m, srv);
        const QByteArray manifesto = inst.Assinado(m);
        teste::Gravar(srv + "/Estavel/" + launcher::NomeManifesto("InstallPDV.txt"), manifesto);
        teste::Gravar(inst.em("Update/" + launcher::NomeManifesto("InstallPDV.txt")), manifesto);
        http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(srv, "//"));
        mariadb.executar("INSERT INTO versoes (programa, versao, data_release) VALUES (0, 1.2, NOW() - INTERVAL 1 HOUR)");
        const QString baixado = inst.fora() + "/Downloads/Brelsys_launcher.exe";
        CopiarArvore(m_pacote, inst.fora() + "/Downloads");

        QElapsedTimer t;
        t.start();
        QProcess p;
        Iniciar(p, inst, baixado, {});
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(QTest::qWaitFor([&] { return inst.log().endsWith("][Launcher] : Bem vindo!\r\n"); }, 150000),
                 qPrintable(Diagnostico(inst)));
        const QStringList esperadas{"brelsys_downloader.exe", "rerezivivar.exe"};
        QVERIFY2(inst.esperarChamadas(2, 60000) == esperadas, qPrintable(Diagnostico(inst)));
        qInfo("atualização completa sob o wine em %lld ms", qint64(t.elapsed()));

        const QString log = inst.log();
        // The downloaded copy moved into the root (the hop with "-cup"); its last lines and the
        // next launcher's first ones may share the log at the same moment, so they are not
        // looked for.
        QVERIFY(!QFile::exists(baixado));
        // The launcher that keeps its log open through the update walk reads the file's encoding
        // mark first; its lines must still go to the end, not over the log's first bytes.
        static const QRegularExpression linhaInteira(QStringLiteral("^\\[\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\]\\["));
        QVERIFY2(linhaInteira.match(log.section(QLatin1Char('\n'), 0, 0)).hasMatch(), qPrintable(log.left(200)));
        QVERIFY(log.contains("][Launcher] : Versão nova do launcher encontrada, atualizando para v1,2.\r\n"));
        QVERIFY(log.contains("][Launcher] : Prosseguindo atualização...\r\n"));
        QVERIFY(log.contains("][Launcher] : Atualização liberada.\r\n"));
        QCOMPARE(teste::Ler(inst.em("Brelsys_launcher.exe")), novo);
        QCOMPARE(teste::Ler(inst.em("PDV/brelsys.exe")), QByteArray("pdv 1,2"));
        QCOMPARE(teste::Ler(inst.em("Ferramentas/7z.dll")), setezipDll);
        QVERIFY(!QFile::exists(inst.em("Update/Brelsys_launcher.exe")));
        const launcher::Versoes v = launcher::LerVersoes(inst.ini());
        QCOMPARE(v.geral, 1.2);
        QCOMPARE(v.geralUp, 1.2);
        QVERIFY(!log.contains(mariadb.senha()));
    }

    // The packed launcher under wine applies a staged release whose script runs on the back
    // office's database "C:\Vivivozoza\Server\BD\BASE.FDB" on a Firebird 3 server of this
    // machine, while the PDV keeps a connection to it. The release's manifest covers the
    // database comparison tool the launcher runs first, as a maker's release does. With a row
    // held by the PDV the script waits only so long: the files go back and the release stays
    // pending; once the PDV lets go (its connection still open), the next start compares the
    // databases again, runs the rest of the script (LOJA_VERSOES records the version once) and
    // confirms the release.
    void scriptDaReleaseNoServidor()
    {
        // The launcher's own exit code is checked: it ended in a page fault at its exit, its heap
        // damaged by a thread-local buffer's destructor on the thread that checks staged files.
        teste::Instalacao inst;
        ferramentas::ServidorFirebirdTeste fb;
        try {
            fb.iniciar();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        ferramentas::ServidorMariaDbTeste mariadb(false);
        mariadb.iniciar();
        ferramentas::ServidorHttpTeste http;
        QVERIFY(http.iniciar());
        Instalar(inst, {"brelsys_downloader.exe", "SERVER/rerezivivar.exe", "PDV/brelsys.exe", "Ferramentas/BaseDiff.exe"});
        WebOnline(inst, mariadb, http);
        inst.config("installType", "2");
        inst.config("versaoGeral", "0,91");
        inst.config("versaoGeralUp", "1,2");
        inst.config("hostFirebird", fb.host());
        inst.config("senhaFirebird", fb.senha());
        inst.config("tempoLimiteBancoMs", "1500");
        const QString base = inst.em("Server/BD/BASE.FDB");
        QDir().mkpath(inst.em("Server/BD"));
        fb.apelidar(Windows(base).replace('\\', '/'), base);
        fb.criarBanco(base, "create table T (ID integer not null primary key, N integer, NOME varchar(40));"
                            "create table LOJA_VERSOES (VERSAO varchar(20), APLICADA timestamp)");
        fb.consultar(base, "insert into T values (2, 0, 'caixa')");
        inst.assinado(inst.em("Update/Brelsys_launcher.exe"), teste::Ler(inst.em("Brelsys_launcher.exe")));
        teste::Gravar(inst.em("Dependencias/Script.fsql"), "velho");
        // The script as the back office's scripts are written: Windows-1252, CR LF.
        const QByteArray script = QStringLiteral("INSERT INTO T VALUES (1, 0, 'Promoção de maçã');\r\n"
                                                 "UPDATE T SET N = N + 1 WHERE ID = 2;\r\n"
                                                 "INSERT INTO LOJA_VERSOES (VERSAO, APLICADA)\r\n"
                                                 "VALUES ('1.2', CURRENT_TIMESTAMP);\r\nX\r\n")
                                      .toLatin1();
        inst.assinado(inst.em("Update/Dependencias/Script.fsql"), script);
        const QString srv = inst.fora() + "/srv";
        inst.assinado(srv + "/ListaArquivosInstallPDV.txt", "Brelsys_launcher.exe\r\nDependencias/Script.fsql\r\n");
        inst.preparar("InstallPDV.txt", "Estavel/", "1.2", {"Brelsys_launcher.exe", "Dependencias/Script.fsql"}, srv);
        http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(srv, "//"));
        mariadb.executar("INSERT INTO versoes (programa, versao) VALUES (0, 1.2)");

        // The PDV's connection, and a row it holds.
        ConexaoPdv conexao(QStringLiteral("pdv_wine"), fb.porta(), base, fb.senha());
        QSqlDatabase &pdv = conexao.db;
        QVERIFY2(pdv.open(), qPrintable(pdv.lastError().text()));
        QVERIFY(pdv.transaction());
        {
            QSqlQuery q(pdv);
            QVERIFY(q.exec("update T set N = N where ID = 2"));
        }

        const auto rodar = [&] {
            QProcess p;
            Iniciar(p, inst, inst.em("Brelsys_launcher.exe"), {"-cap"});
            const bool fim = p.waitForFinished(120000);
            return fim && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };
        const auto comparacoes = [&] { return QString::fromUtf8(teste::Ler(inst.chamadas())).count("BaseDiff.exe -s\n"); };
        QElapsedTimer t;
        t.start();
        QVERIFY2(rodar(), qPrintable("1ª inicialização\n" + Chamadas(inst) + QString::fromUtf8(teste::Ler(inst.fora() + "/wine.log"))));
        QVERIFY2(t.elapsed() < 60000, qPrintable(QString::number(t.elapsed())));
        QString log = inst.log();
        QVERIFY2(launcher::LerVersoes(inst.ini()).geral == 0.91, qPrintable(Diagnostico(inst)));
        QCOMPARE(launcher::LerVersoes(inst.ini()).geralUp, 1.2);
        QVERIFY(QFile::exists(inst.em("Update/Dependencias/Script.fsql")));
        QCOMPARE(teste::Ler(inst.em("Dependencias/Script.fsql")), QByteArray("velho"));
        QVERIFY2(comparacoes() == 3, qPrintable(Chamadas(inst)));
        QVERIFY2(log.contains(" não foi aplicado; a atualização fica pendente para a próxima inicialização.\r\n"),
                 qPrintable(Diagnostico(inst)));
        QVERIFY2(log.contains("][Launcher] : Erro na linha 1: "), qPrintable(Diagnostico(inst)));
        QVERIFY(!log.contains("Execução recusada"));
        QCOMPARE(fb.consultar(base, "select count(*) from LOJA_VERSOES").value(0).value(0).toInt(), 0);

        QVERIFY(pdv.rollback());
        QFile::remove(inst.chamadas());
        QVERIFY2(rodar(), qPrintable("2ª inicialização\n" + Chamadas(inst) + QString::fromUtf8(teste::Ler(inst.fora() + "/wine.log"))));
        QVERIFY2(launcher::LerVersoes(inst.ini()).geral == 1.2, qPrintable(Diagnostico(inst)));
        QVERIFY2(comparacoes() == 3, qPrintable(Chamadas(inst)));
        QCOMPARE(teste::Ler(inst.em("Dependencias/Script.fsql")), script);
        QSqlQuery q(pdv);
        QVERIFY(q.exec("select ID, N, NOME from T order by ID"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(2).toString(), QString("Promoção de maçã"));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toInt(), 1);
        QVERIFY(!q.next());
        QVERIFY(q.exec("select VERSAO from LOJA_VERSOES"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString("1.2"));
        QVERIFY(!q.next());
        QVERIFY(!inst.log().contains(fb.senha()));
        QVERIFY(!inst.log().contains(mariadb.senha()));
    }

    // The chain's adjustments by the packed launcher under wine, at the start of a machine with
    // the order terminal: the store's CNPJ from the back office's database on a Firebird 3 server
    // of this machine (kept formatted), its row in the web database, the extra payment forms
    // inserted there while the PDV keeps a connection to it, and appended to the terminal's
    // "Formas.txt" (Windows-1252), its switches written; then the programs start.
    void ajustesDaRedeNoServidor()
    {
        teste::Instalacao inst;
        ferramentas::ServidorFirebirdTeste fb;
        try {
            fb.iniciar();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        ferramentas::ServidorMariaDbTeste mariadb(false);
        mariadb.iniciar();
        mariadb.executar("CREATE TABLE mirtana_lojas (id INT AUTO_INCREMENT PRIMARY KEY, cnpj VARCHAR(20), "
                         "formas_adc VARCHAR(200), promo_a1 BOOLEAN, promo_a2 BOOLEAN, att_cafe BOOLEAN)");
        mariadb.executar("INSERT INTO mirtana_lojas (cnpj, formas_adc, promo_a1, promo_a2, att_cafe) VALUES (?, ?, ?, ?, ?)",
                         {"11222333000181", QStringLiteral("PIX;;VALE REFEIÇÃO"), true, false, true});
        ferramentas::ServidorHttpTeste http;
        QVERIFY(http.iniciar());
        Instalar(inst, {"brelsys_downloader.exe", "PDV/devedid_ezid.exe", "PDV/mirtana_module.exe"});
        WebOnline(inst, mariadb, http);
        inst.config("installType", "2");
        inst.config("hostFirebird", fb.host());
        inst.config("senhaFirebird", fb.senha());
        inst.config("tempoLimiteBancoMs", "5000");
        const QString base = inst.em("Server/BD/BASE.FDB");
        QDir().mkpath(inst.em("Server/BD"));
        fb.apelidar(Windows(base).replace('\\', '/'), base);
        fb.criarBanco(base, "create table C000004 (CODIGO integer, CNPJ varchar(20));"
                            "create table C000014 (CODIGO varchar(10), FORMAPGTO varchar(40), TIPO integer)");
        fb.consultar(base, "insert into C000004 values (1, '11.222.333/0001-81')");
        const QString formas = inst.em("PDV/mirtana_module/Formas.txt");
        const QString config = inst.em("PDV/mirtana_module/MirtanaConfig.ini");
        teste::Gravar(formas, comum::CodificarWindows1252("Dinheiro;0\r\nCartão de Crédito;2\r\n"));
        teste::Gravar(config, "[CONFIG]\r\nsenhaDesconto=1\r\npromo1=0\r\n");

        ConexaoPdv conexao(QStringLiteral("pdv_wine_rede"), fb.porta(), base, fb.senha());
        QSqlDatabase &pdv = conexao.db;
        QVERIFY2(pdv.open(), qPrintable(pdv.lastError().text()));

        QProcess p;
        Iniciar(p, inst, inst.em("Brelsys_launcher.exe"), {});
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, qPrintable(Diagnostico(inst)));
        const QStringList esperadas{"brelsys_downloader.exe", "devedid_ezid.exe"};
        QVERIFY2(inst.esperarChamadas(2, 60000) == esperadas, qPrintable(Chamadas(inst)));
        const QString log = inst.log();
        QVERIFY2(log.contains("][Launcher] : Modificações encontradas.\r\n"), qPrintable(Diagnostico(inst)));
        QVERIFY2(!log.contains("Erro ao processar configurações do cliente"), qPrintable(Diagnostico(inst)));
        QSqlQuery q(pdv);
        QVERIFY(q.exec("select CODIGO, FORMAPGTO, TIPO from C000014 order by CODIGO"));
        QStringList linhas;
        while (q.next())
            linhas << q.value(0).toString() + "|" + q.value(1).toString() + "|" + q.value(2).toString();
        QCOMPARE(linhas, (QStringList{"000100|PIX|10", QStringLiteral("000102|VALE REFEIÇÃO|10")}));
        QCOMPARE(teste::Ler(formas),
                 comum::CodificarWindows1252(QStringLiteral("Dinheiro;0\r\nCartão de Crédito;2\r\nPIX\r\nVALE REFEIÇÃO\r\n")));
        const comum::ArquivoIni ini(config);
        QCOMPARE(ini.lerTexto("CONFIG", "promo1"), QString("1"));
        QCOMPARE(ini.lerTexto("CONFIG", "promo2"), QString("0"));
        QCOMPARE(ini.lerTexto("CONFIG", "att_cafe"), QString("1"));
        QCOMPARE(ini.lerTexto("CONFIG", "senhaDesconto"), QString("1"));
        QVERIFY(!log.contains(fb.senha()));
        QVERIFY(!log.contains(mariadb.senha()));
    }

    // The packed synchroniser's whole pass under wine, as the Linux program makes it, against
    // the PDV's database on a Firebird 3 server of this machine (signed in with Srp, or with
    // the legacy method a Firebird 2.5 server has) and the import service's stand-in: the
    // invoices and the closing reach the service byte for byte as the Linux program sends
    // them, and are marked sent. The system folder holds a false "fbclient.dll" meanwhile:
    // the synchroniser loads the client beside it (without that one it takes the false one and
    // fails). The legacy user has no Srp account: it signs in only by the legacy method.
    void passadaDoSincronizadorComFirebird_data()
    {
        QTest::addColumn<bool>("legado");
        QTest::newRow("Srp") << false;
        QTest::newRow("acesso legado") << true;
    }
    void passadaDoSincronizadorComFirebird()
    {
        QFETCH(bool, legado);
        std::unique_ptr<LojaFirebird> loja;
        try {
            loja = std::make_unique<LojaFirebird>(legado);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        LojaFirebird &l = *loja;
        CopiarArvore(m_pacote + "/PDV", l.inst.em("PDV"));
        l.nota(1);
        l.nota(2);
        l.fb.consultar(l.banco, "insert into WEB_FECHAMENTOS (codigo, json, ex) values (7, ?, 0)",
                       {QStringLiteral("{\"caixa\":1,\"operador\":\"João Conceição\",\"total\":\"R$ 1.234,56\"}")});
        const auto marcas = [&] {
            QStringList m;
            for (const auto &linha : l.fb.consultar(l.banco, "select nfce_num, web_ex from cupom order by nfce_num"))
                m << linha[0].toString() + "=" + linha[1].toString();
            for (const auto &linha : l.fb.consultar(l.banco, "select codigo, ex from WEB_FECHAMENTOS"))
                m << "f" + linha[0].toString() + "=" + linha[1].toString();
            return m.join(' ');
        };

        // The Linux program first, on the same rows: what it sends is what the service expects.
        const QString linux = l.inst.fora() + "/linux";
        QDir().mkpath(linux);
        QVERIFY(QFile::copy(PROGRAMA_SYNC, linux + "/mirtana_sync"));
        l.configurar(linux);
        QProcess lp;
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        amb.insert("VIVIVOZOZA_RAIZ", l.inst.raiz());
        lp.setProcessEnvironment(amb);
        lp.start(linux + "/mirtana_sync", {"--uma-vez"});
        QVERIFY(lp.waitForFinished(60000));
        QVERIFY2(lp.exitCode() == 0, qPrintable(QString::fromLatin1(teste::Ler(linux + "/log_mirtanasync.txt"))));
        QCOMPARE(marcas(), QString("1=1 2=1 f7=1"));
        const QList<ferramentas::RequisicaoHttp> esperadas = l.web.requisicoes();
        QCOMPARE(esperadas.size(), 3);
        l.fb.consultar(l.banco, "update cupom set web_ex = 0");
        l.fb.consultar(l.banco, "update WEB_FECHAMENTOS set ex = 0");
        l.web.limparRequisicoes();

        const ClienteFalsoNoSistema falso(l.inst.em("PDV/libwinpthread-1.dll"));
        QVERIFY2(falso.posto, qPrintable(falso.arquivo));
        l.configurar(l.inst.em("PDV"), "limite_banco_ms=5000\r\n");
        QProcess p;
        Iniciar(p, l.inst, l.inst.em("PDV/devedid_ezid.exe"), {"--uma-vez"}, true);
        QVERIFY(p.waitForFinished(120000));
        const QString log = l.log();
        QVERIFY2(p.exitCode() == 0, qPrintable(log + QString::fromUtf8(teste::Ler(l.inst.fora() + "/wine.log"))));
        QCOMPARE(marcas(), QString("1=1 2=1 f7=1"));
        const QList<ferramentas::RequisicaoHttp> recebidas = l.web.requisicoes();
        QCOMPARE(recebidas.size(), esperadas.size());
        for (int i = 0; i < recebidas.size(); ++i) {
            QCOMPARE(recebidas[i].alvo, esperadas[i].alvo);
            QCOMPARE(recebidas[i].corpo, esperadas[i].corpo);
        }
        QVERIFY(recebidas[2].corpo.contains("João Conceição"));
        // The log as on Linux, in Windows-1252.
        QVERIFY2(log.contains("Nota numero 1 enviada.\r\n") && log.contains("Nota numero 2 enviada.\r\n")
                     && log.contains("Fechamento numero 7 enviado.\r\n"),
                 qPrintable(log));
        QVERIFY(!log.contains(l.senha));
    }

    // The running synchroniser under wine through the server's restart (its connection is
    // lost; the next pass opens a new one) and through a frozen server (every wait on it is
    // bounded by "limite_banco_ms"; after it wakes, the next passes upload again).
    void sincronizadorComServidorReiniciadoECongelado()
    {
        std::unique_ptr<LojaFirebird> loja;
        try {
            loja = std::make_unique<LojaFirebird>(false);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        LojaFirebird &l = *loja;
        CopiarArvore(m_pacote + "/PDV", l.inst.em("PDV"));
        l.configurar(l.inst.em("PDV"), "limite_banco_ms=1500\r\nintervalo_ms=200\r\n");
        l.nota(1);
        QProcess p;
        struct Encerrar
        {
            QProcess &p;
            ferramentas::ServidorFirebirdTeste &fb;
            ~Encerrar()
            {
                try {
                    fb.descongelar();
                } catch (const std::exception &) {
                }
                p.kill();
                p.waitForFinished(10000);
            }
        } encerrar{p, l.fb};
        Iniciar(p, l.inst, l.inst.em("PDV/devedid_ezid.exe"), {}, true);
        QVERIFY2(QTest::qWaitFor([&] { return l.webEx(1) == 1; }, 60000), qPrintable(l.fim()));

        l.fb.reiniciar();
        l.nota(2);
        QVERIFY2(QTest::qWaitFor([&] { return l.webEx(2) == 1; }, 60000), qPrintable(l.fim()));
        QVERIFY2(l.log().contains("Conexão com o banco de dados restabelecida.\r\n"), qPrintable(l.fim()));

        // Frozen: each pass gives up within the limit; its summary line says so.
        const qsizetype antes = l.log().count("Passagem interrompida");
        QElapsedTimer t;
        t.start();
        l.fb.congelar();
        QVERIFY2(QTest::qWaitFor([&] { return l.log().count("Passagem interrompida") >= antes + 2; }, 60000),
                 qPrintable(l.fim()));
        const qint64 duasPassagens = t.elapsed();
        qInfo("duas passagens com o servidor congelado em %lld ms", duasPassagens);
        QVERIFY2(duasPassagens < 20000, qPrintable(l.fim()));
        QCOMPARE(p.state(), QProcess::Running);
        l.fb.descongelar();
        l.nota(3);
        QVERIFY2(QTest::qWaitFor([&] { return l.webEx(3) == 1; }, 60000), qPrintable(l.fim()));
        QCOMPARE(l.webEx(2), 1);
    }

    // The installer wizard under wine through to its end, against the Linux Firebird 3 server
    // (with Srp, or with the legacy sign-in alone as a Firebird 2.5 server has) and the release
    // server: the Windows test program tst_assistente (its case instalacaoAteOFim) drives the
    // real wizard's controls, finding the IBASE driver (QT_PLUGIN_PATH) and the kit's
    // fbclient.dll (WINEPATH) as the packed programs find theirs beside them. A client machine
    // checks the server machine by connecting to its database; the machine with the server takes
    // the company from the CNPJ lookup. Then this side checks what the installation did: the
    // installer run with its switches, the databases pointed and filled, the files, the settings,
    // the sign-in method recorded, and the start procedure after it.
    void assistenteAteOFim_data()
    {
        QTest::addColumn<QString>("botao");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("legado");
        QTest::newRow("PDV + RET, Srp") << "btn_i_pdvret" << 3 << false;
        QTest::newRow("PDV + RET, acesso legado") << "btn_i_pdvret" << 3 << true;
        QTest::newRow("Tudo, Srp") << "btn_i_tudo" << 5 << false;
    }
    void assistenteAteOFim()
    {
        QFETCH(QString, botao);
        QFETCH(int, tipo);
        QFETCH(bool, legado);
        const QString programa = qEnvironmentVariable("MIRTANA_ASSISTENTE_WINDOWS");
        const QString qt = qEnvironmentVariable("MIRTANA_QT_WINDOWS");
        const QString dependencias = qEnvironmentVariable("MIRTANA_DEPENDENCIAS_WINDOWS");
        if (!QFileInfo(programa).isFile() || !QFileInfo(qt + "/bin").isDir() || !QFileInfo(dependencias + "/bin").isDir())
            QSKIP("sem tst_assistente.exe (MIRTANA_ASSISTENTE_WINDOWS), o Qt (MIRTANA_QT_WINDOWS) ou as dependências "
                  "(MIRTANA_DEPENDENCIAS_WINDOWS) do Windows");
        ferramentas::ServidorFirebirdTeste fb;
        // A Firebird 2.5 server has the legacy method alone; SYSDBA then has a legacy password.
        if (legado)
            fb.definirAutenticacao("Legacy_Auth");
        try {
            fb.iniciar();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        teste::Instalacao inst;
        inst.configBasica();
        inst.config("hostFirebird", fb.host());
        inst.config("senhaFirebird", fb.senha());
        inst.config("tempoLimiteConexaoMs", "15000");
        inst.config("tempoLimiteBancoMs", "15000");
        // The databases of the machines, named as the Windows programs name them.
        const QString base = inst.em("Server/BD/BASE.FDB");
        const QString pdv = inst.em("PDV/BD/DATPDV.FDB");
        for (const QString &b : {base, pdv}) {
            QDir().mkpath(QFileInfo(b).path());
            fb.apelidar(Windows(b).replace('\\', '/'), b);
        }
        fb.criarBanco(base, "CREATE TABLE C000004 (CODIGO INTEGER, FILIAL VARCHAR(80), CNPJ VARCHAR(20), "
                            "FANTASIA VARCHAR(80), TELEFONE VARCHAR(20), BAIRRO VARCHAR(60), ENDERECO VARCHAR(80), "
                            "ENDERECO_NUMERO VARCHAR(10), NUMERO VARCHAR(10), COMPLEMENTO VARCHAR(60), UF VARCHAR(2), "
                            "CEP VARCHAR(10), CIDADE VARCHAR(60));"
                            "INSERT INTO C000004 (CODIGO, FILIAL) VALUES (1, 'EMPRESA MODELO')");
        fb.criarBanco(pdv, "CREATE TABLE PARAMETROS (ID INTEGER, BANCO_HOST VARCHAR(40));"
                           "INSERT INTO PARAMETROS (ID, BANCO_HOST) VALUES (1, 'localhost')");
        // The tools the installation looks for first.
        for (const char *f : {"Ferramentas/7z.exe", "Ferramentas/7z.dll", "Ferramentas/BaseDiff.exe"})
            teste::Gravar(inst.em(f), "ferramenta");

        // The install type's release: the Firebird installer and the back office's programs are
        // stand-ins that record their calls.
        const QString srv = inst.fora() + "/srv";
        const QString lista = launcher::NomeListaDoTipo(tipo);
        const QByteArray substituto = teste::Ler(m_chamada);
        inst.assinado(srv + "/ListaArquivos" + lista, "Dependencias/Firebird.exe\r\nServer/ini/com.ini\r\nPDV/brelsys.exe\r\n"
                                                      "SERVER/rerezivivar.exe\r\nSERVER/Cambrix.exe\r\n");
        for (const char *f : {"Dependencias/Firebird.exe", "PDV/brelsys.exe", "SERVER/rerezivivar.exe", "SERVER/Cambrix.exe"})
            inst.assinado(srv + "/Estavel/" + f, substituto);
        inst.assinado(srv + "/Estavel/Server/ini/com.ini", "001-001 C:\\Vivivozoza\\Server\r\n");
        inst.publicar(srv, lista, "Estavel/", "1");
        ferramentas::ServidorHttpTeste http;
        QVERIFY(http.iniciar());
        const auto arquivos = ferramentas::ServidorHttpTeste::ServirPasta(srv);
        http.definirTratador([arquivos](const ferramentas::RequisicaoHttp &r) {
            if (!r.alvo.startsWith("/v1/cnpj/"))
                return arquivos(r);
            ferramentas::RespostaHttp resposta;
            resposta.corpo = QStringLiteral(R"({"nome":"SUCOS DO VALE LTDA","cnpj":"11.222.333/0001-81","telefone":"(11) 3333-4444",)"
                                            R"("fantasia":"Vivivozoza Centro","bairro":"Sé","logradouro":"Praça da Sé","numero":"100",)"
                                            R"("cep":"01.001-000","municipio":"São Paulo","uf":"SP","complemento":"Loja 2"})")
                                 .toUtf8();
            return resposta;
        });
        inst.config("urlRelease", http.base() + "/");
        inst.config("urlConsultaCnpj", http.base());

        // The Windows test program with the Windows Qt's libraries and plug-ins, and the
        // dependencies' (the IBASE driver and the Firebird client among them).
        QProcess p;
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        amb.insert("VIVIVOZOZA_RAIZ", Windows(inst.raiz()));
        amb.insert("MIRTANA_CHAMADAS", Windows(inst.chamadas()));
        amb.insert("WINEPATH", Windows(qt + "/bin") + ";" + Windows(dependencias + "/bin"));
        // Wine hands a Windows program this machine's QT_ variables only under the name WINEQT_...
        amb.insert("WINEQT_PLUGIN_PATH", Windows(qt + "/plugins") + ";" + Windows(dependencias + "/plugins"));
        amb.insert("MIRTANA_ASSISTENTE_HOST", fb.host());
        amb.insert("MIRTANA_ASSISTENTE_TIPO", botao);
        amb.insert("MIRTANA_ASSISTENTE_CNPJ", "11222333000181");
        p.setProcessEnvironment(amb);
        const QString saida = inst.fora() + "/assistente.log";
        p.setStandardOutputFile(saida);
        p.setStandardErrorFile(inst.fora() + "/wine.log");
        p.setWorkingDirectory(inst.fora());
        QElapsedTimer t;
        t.start();
        p.start("wine", {programa, "-o", "-,tap", "instalacaoAteOFim"});
        QVERIFY(p.waitForFinished(300000));
        qInfo("assistente sob o wine em %lld ms", qint64(t.elapsed()));
        const QString relatorio = QString::fromUtf8(teste::Ler(saida));
        QVERIFY2(p.exitCode() == 0 && relatorio.contains("ok 2 - instalacaoAteOFim()") && !relatorio.contains("# SKIP"),
                 qPrintable(relatorio + "\n== wine\n" + QString::fromUtf8(teste::Ler(inst.fora() + "/wine.log")).right(2000)
                            + "\n== log\n" + inst.log().right(3000)));

        const QString log = inst.log();
        const bool cliente = tipo == 1 || tipo == 2 || tipo == 3;
        QStringList passos{"Iniciando instalação...",
                           "Download de arquivos concluído, instalando dependências...",
                           "Instalando dependência Dependencias/Firebird.exe",
                           "Dependências instaladas.",
                           "Configurando o sistema...",
                           cliente ? "Apontando PDV para o servidor..." : "Configurando servidor...",
                           "Verifique as configurações.",
                           "Criando atalhos...",
                           "Atalhos Criados",
                           "Instalação concluída",
                           "Verificando arquivos do sistema...",
                           "Sem conexão. Bem vindo!"};
        qsizetype onde = 0;
        for (const QString &passo : passos) {
            onde = log.indexOf("][Launcher] : " + passo + "\r\n", onde);
            QVERIFY2(onde >= 0, qPrintable(passo + "\n" + log.right(3000)));
        }
        // No step failed (the web database is not set here: the start procedure goes on without it).
        QStringList erros = log.split("\r\n").filter("Erro");
        erros.removeIf([](const QString &l) { return l.contains("servidor WEB não configurada"); });
        QVERIFY2(erros.isEmpty(), qPrintable(erros.join('\n')));
        QVERIFY(!log.contains(fb.senha()));
        // The installer ran waited for, with its switches; the back office's programs started.
        const QStringList chamadas = QString::fromUtf8(teste::Ler(inst.chamadas())).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(!chamadas.isEmpty() && chamadas.first() == "Firebird.exe " + launcher::instalacao::ParametrosDependencia().join(' '),
                 qPrintable(chamadas.join('\n')));
        QVERIFY2(chamadas.contains("brelsys.exe") && chamadas.contains("rerezivivar.exe"), qPrintable(chamadas.join('\n')));
        const QString pdvHost = fb.consultar(pdv, "SELECT BANCO_HOST FROM PARAMETROS").value(0).value(0).toString();
        const QList<QVariantList> empresa = fb.consultar(base, "SELECT FILIAL, CNPJ, CIDADE, CEP FROM C000004");
        if (cliente) {
            QCOMPARE(pdvHost, fb.host());
            QCOMPARE(teste::Ler(inst.em("Server/ini/com.ini")),
                     "001-001 C:\\Vivivozoza\\Server\r\n999-002 " + fb.host().toUtf8() + "\r\n");
            QCOMPARE(empresa.value(0).value(0).toString(), QString("EMPRESA MODELO"));
        } else {
            QCOMPARE(pdvHost, QString("localhost"));
            QCOMPARE(empresa.value(0).value(0).toString(), QString("SUCOS DO VALE LTDA"));
            QCOMPARE(empresa.value(0).value(1).toString(), QString("11.222.333/0001-81"));
            QCOMPARE(empresa.value(0).value(2).toString(), QString("São Paulo"));
            QCOMPARE(empresa.value(0).value(3).toString(), QString("01001000"));
        }
        const comum::ArquivoIni ini(inst.ini());
        QCOMPARE(ini.lerTexto("config", "installType"), QString::number(tipo));
        QCOMPARE(ini.lerTexto("config", "release"), QString("Estavel"));
        // The sign-in method the server took, kept for the next connection.
        QCOMPARE(comum::ArquivoIni(inst.em("firebird_entrada.ini")).lerTexto("hosts", "127.0.0.1"),
                 QString(legado ? comum::kMetodoLegado : comum::kMetodoSrp));
    }

    // The synchroniser under wine, connected to the Firebird server (its client loaded and its
    // connection open), ends in order when its console is closed and when the session ends,
    // as on Linux at SIGTERM: falhas_win delivers each as Windows does.
    void sincronizadorEncerraEmOrdem_data()
    {
        QTest::addColumn<QString>("falha");
        QTest::newRow("console fechado") << "fechar-console";
        QTest::newRow("fim da sessão") << "fim-sessao";
    }

    void sincronizadorEncerraEmOrdem()
    {
        QFETCH(QString, falha);
        const QString falhasWin = qEnvironmentVariable("MIRTANA_FALHAS_WINDOWS");
        if (!QFile::exists(falhasWin))
            QSKIP("sem falhas_win.exe (MIRTANA_FALHAS_WINDOWS)");
        std::unique_ptr<LojaFirebird> loja;
        try {
            loja = std::make_unique<LojaFirebird>(false);
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        LojaFirebird &l = *loja;
        CopiarArvore(m_pacote + "/PDV", l.inst.em("PDV"));
        l.configurar(l.inst.em("PDV"), "intervalo_ms=200\r\n");
        l.nota(1);
        QProcess p;
        struct Encerrar
        {
            QProcess &p;
            ~Encerrar()
            {
                p.kill();
                p.waitForFinished(10000);
            }
        } encerrar{p};
        Iniciar(p, l.inst, l.inst.em("PDV/devedid_ezid.exe"), {}, true);
        QVERIFY2(QTest::qWaitFor([&] { return l.webEx(1) == 1; }, 60000), qPrintable(l.fim()));
        QProcess f;
        f.start("wine", {falhasWin, falha, "devedid_ezid.exe"});
        QVERIFY(f.waitForFinished(60000));
        const QByteArray saida = f.readAllStandardOutput();
        QVERIFY2(saida.contains(" ordem "), saida.constData());
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(l.log().contains("Sincronizador encerrado.\r\n"), qPrintable(l.fim()));
    }

    // One cycle of the downloader: the web database names version 2, the release server holds
    // it signed; the files and the manifest are staged in "Update" and the version recorded.
    void cicloDoDownloader()
    {
        ferramentas::ServidorMariaDbTeste mariadb(false);
        mariadb.iniciar();
        mariadb.executar("INSERT INTO versoes (programa, versao, cancelado) VALUES (0, 2, 0)");
        ferramentas::ServidorHttpTeste http;
        QVERIFY(http.iniciar());
        teste::Instalacao inst;
        Instalar(inst, {});
        WebOnline(inst, mariadb, http);
        inst.config("installType", "2");
        inst.config("versaoGeralUp", "1");
        const QString srv = inst.fora() + "/srv";
        QByteArray grande(3 * 1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < grande.size(); ++i)
            grande[i] = char(i * 7 + i / 4096);
        inst.assinado(srv + "/ListaArquivosInstallPDV.txt", "PDV/um.exe\r\nPDV/grande.bin\r\n");
        inst.assinado(srv + "/Estavel/PDV/um.exe", "um");
        inst.assinado(srv + "/Estavel/PDV/grande.bin", grande);
        inst.publicar(srv, "InstallPDV.txt", "Estavel/", "2");
        http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(srv, "//"));

        QProcess p;
        Iniciar(p, inst, inst.em("brelsys_downloader.exe"), {"-umciclo"});
        QVERIFY(p.waitForFinished(180000));
        QVERIFY2(p.exitCode() == 0, qPrintable(Diagnostico(inst)));
        QCOMPARE(teste::Ler(inst.em("Update/PDV/um.exe")), QByteArray("um"));
        QVERIFY(teste::Ler(inst.em("Update/PDV/grande.bin")) == grande);
        QVERIFY(QFile::exists(inst.em("Update/" + launcher::NomeManifesto("InstallPDV.txt"))));
        QCOMPARE(comum::ArquivoIni(inst.ini()).lerTexto(launcher::kSecao, "versaoGeralUp"), QString("2"));
    }
};

QTEST_GUILESS_MAIN(TstProgramasWine)
#include "tst_programas_wine.moc"
