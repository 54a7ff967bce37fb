/*
 * Drives Instalacao step by step, then as a complete run and as runs that stop early, and judges
 * the result by what is left behind: log lines, database rows, com.ini, shortcuts and the record
 * of started programs. Each test makes a fresh installation root and a Lancador for it, and sets
 * tipoInstalacao before any step that depends on it. The Firebird and HTTP servers, the template
 * databases and the redirected home directory are shared by the class, so init resets the HTTP
 * handler and the desktop between tests.
 */
#include "launcher/instalacao/nucleo/consultacnpj.h"
#include "launcher/instalacao/nucleo/instalacao.h"
#include "tests/suporte/servidor_firebird_teste.h"
#include "launcher/nucleo/lancador.h"
#include "tests/suporte/ambiente_launcher.h"
#include "tests/suporte/servidor_http_teste.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QTest>
#include <algorithm>

using launcher::Lancador;
using namespace launcher::instalacao;

// The installation steps against a Firebird server of its own on loopback and an HTTP
// release server.
class TstInstalacao : public QObject
{
    Q_OBJECT

    ferramentas::ServidorFirebirdTeste m_fb;
    ferramentas::ServidorHttpTeste m_http;
    // Stands in for the home directory, so shortcuts land in a folder that can be listed and
    // wiped.
    QTemporaryDir m_casa;

    // Same order as the list ConsultarCnpj returns: name, CNPJ, telephone, trade name, district,
    // street, number, CEP, city, UF, complement. ConfigurarSistema takes it by position.
    static QStringList Empresa()
    {
        return {"SUCOS DO VALE LTDA", "11.222.333/0001-81", "(11) 3333-4444", "Vivivozoza Centro", "Sé",
                "Praça da Sé", "100", "01.001-000", "São Paulo", "SP", "Loja 2"};
    }

    QTemporaryDir m_modelos;

    // Both databases are created once through the server and copied for each test.
    void CriarModelos()
    {
        // The company row has only CODIGO and FILIAL filled, and BANCO_HOST starts as 'localhost',
        // so a step that did not run can be told from one that did.
        m_fb.criarBanco(m_modelos.filePath("BASE.FDB"),
                        "CREATE TABLE C000004 (CODIGO INTEGER, FILIAL VARCHAR(80), CNPJ VARCHAR(20), "
                        "FANTASIA VARCHAR(80), TELEFONE VARCHAR(20), BAIRRO VARCHAR(60), ENDERECO VARCHAR(80), "
                        "ENDERECO_NUMERO VARCHAR(10), NUMERO VARCHAR(10), COMPLEMENTO VARCHAR(60), UF VARCHAR(2), "
                        "CEP VARCHAR(10), CIDADE VARCHAR(60));"
                        "INSERT INTO C000004 (CODIGO, FILIAL) VALUES (1, 'EMPRESA MODELO')");
        m_fb.criarBanco(m_modelos.filePath("DATPDV.FDB"),
                        "CREATE TABLE PARAMETROS (ID INTEGER, BANCO_HOST VARCHAR(40));"
                        "INSERT INTO PARAMETROS (ID, BANCO_HOST) VALUES (1, 'localhost')");
    }

    // An installation root whose server and point-of-sale databases this server holds.
    void Bancos(teste::Instalacao &inst)
    {
        inst.configBasica();
        inst.config("hostFirebird", m_fb.host());
        inst.config("senhaFirebird", m_fb.senha());
        QDir().mkpath(inst.em("Server/BD"));
        QDir().mkpath(inst.em("PDV/BD"));
        // QFile::copy neither creates folders nor overwrites, hence the mkpath calls first and a
        // new root for each test. Working on copies keeps the templates unchanged.
        QVERIFY(QFile::copy(m_modelos.filePath("BASE.FDB"), inst.em("Server/BD/BASE.FDB")));
        QVERIFY(QFile::copy(m_modelos.filePath("DATPDV.FDB"), inst.em("PDV/BD/DATPDV.FDB")));
    }

    QString Desktop() const { return m_casa.filePath("Desktop"); }

private slots:
    void initTestCase()
    {
        // Starting the server and creating the databases report failure by exception; QFAIL turns
        // that into a failed initTestCase, after which Qt Test skips the tests.
        try {
            m_fb.iniciar();
            CriarModelos();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY(m_http.iniciar());
        // Shortcuts go to this desktop.
        qputenv("HOME", m_casa.path().toUtf8());
        // Keeps the desktop folder configured for the user running the tests from being used in
        // place of the one under the temporary home.
        qputenv("XDG_CONFIG_HOME", m_casa.filePath("config").toUtf8());
        qunsetenv("XDG_DESKTOP_DIR");
        QVERIFY(QDir().mkpath(Desktop()));
    }

    void init()
    {
        m_http.definirTratador({});
        // The shortcut tests compare the full folder listing, so a file left by an earlier test
        // would fail them.
        QDir(Desktop()).removeRecursively();
        QDir().mkpath(Desktop());
    }

    void testeDoHost_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("conecta");
        QTest::newRow("servidor no ar") << "ok" << true;
        QTest::newRow("senha errada") << "senha" << false;
        QTest::newRow("porta sem servidor") << "porta" << false;
        QTest::newRow("host que aceita e não responde") << "mudo" << false;
    }
    void testeDoHost()
    {
        QFETCH(QString, caso);
        QFETCH(bool, conecta);
        teste::Instalacao inst;
        Bancos(inst);
        // Short enough for the silent host to give up quickly, and far below the 10000 ms allowed
        // further down.
        inst.config("tempoLimiteConexaoMs", "1500");
        if (caso == "senha")
            inst.config("senhaFirebird", "errada");
        // Declared outside the branches because it must keep listening while TestarHost runs; the
        // system accepts the connection although nothing here reads it.
        QTcpServer mudo; // listens, never answers
        QString host = m_fb.host();
        if (caso == "porta") {
            QTcpServer livre;
            QVERIFY(livre.listen(QHostAddress::LocalHost));
            host = "127.0.0.1/" + QString::number(livre.serverPort());
        } else if (caso == "mudo") {
            QVERIFY(mudo.listen(QHostAddress::LocalHost));
            host = "127.0.0.1/" + QString::number(mudo.serverPort());
        }
        Lancador l(Lancador::Ambiente{inst.fora() + "/Instalador.exe", {}});
        Instalacao instalacao(l);
        QElapsedTimer relogio;
        relogio.start();
        QCOMPARE(instalacao.TestarHost(host), conecta);
        // Holds for each row: success, refusal, wrong password and silence must all come back
        // within this bound.
        QVERIFY(relogio.elapsed() < 10000);
        if (!conecta) {
            // The reason is in the log and on the status line.
            QVERIFY(!l.statusAtual().isEmpty());
            // Failures are logged with the launcher's prefix, and the Firebird password must not
            // appear in that text.
            QVERIFY(inst.log().contains("][Launcher] : "));
            QVERIFY(!inst.log().contains(m_fb.senha()));
        }
        if (caso == "mudo") {
            QVERIFY(l.statusAtual().contains("não respondeu"));
            mudo.close(); // lets the abandoned attempt end
            // It ends by closing its connection, which then leaves Qt's list.
            QVERIFY(QTest::qWaitFor(
                [] {
                    // connectionNames lists the connections of the whole process, so the prefix
                    // singles out those of the host test. Waiting here keeps the abandoned attempt
                    // from running on into later tests.
                    const QStringList nomes = QSqlDatabase::connectionNames();
                    return std::none_of(nomes.begin(), nomes.end(), [](const QString &n) { return n.startsWith("teste_host_"); });
                },
                15000));
        }
    }

    void configuracaoPorTipo_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("pdv");
        QTest::addColumn<bool>("retaguarda");
        QTest::addColumn<bool>("servidor");
        // Types 1 and 3 point the Retaguarda, 2 and 3 point the PDV, and 0, 4 and 5 fill in the
        // company row. Types 4 and 5 leave BANCO_HOST at 'localhost' even though their names
        // include the PDV.
        QTest::newRow("Server") << 0 << false << false << true;
        QTest::newRow("Retaguarda") << 1 << false << true << false;
        QTest::newRow("PDV") << 2 << true << false << false;
        QTest::newRow("PDV + RET") << 3 << true << true << false;
        QTest::newRow("PDV + SERVER") << 4 << false << false << true;
        QTest::newRow("Tudo") << 5 << false << false << true;
    }
    void configuracaoPorTipo()
    {
        QFETCH(int, tipo);
        QFETCH(bool, pdv);
        QFETCH(bool, retaguarda);
        QFETCH(bool, servidor);
        teste::Instalacao inst;
        Bancos(inst);
        // An existing line must survive, since the new one is added after it.
        teste::Gravar(inst.em("Server/ini/com.ini"), "001-001 C:\\Vivivozoza\\Server\r\n");
        Lancador l(Lancador::Ambiente{inst.fora() + "/Instalador.exe", {}});
        l.tipoInstalacao = tipo;
        Instalacao instalacao(l);
        instalacao.ConfigurarSistema({Empresa(), "SERVIDOR01"});

        const QString pdvHost =
            m_fb.consultar(inst.em("PDV/BD/DATPDV.FDB"), "SELECT BANCO_HOST FROM PARAMETROS").value(0).value(0).toString();
        // A type that does not point the PDV must leave the template's value, not an empty one.
        QCOMPARE(pdvHost, pdv ? QString("SERVIDOR01") : QString("localhost"));

        // For type 1 the file ends with the old line followed by "999-002 SERVIDOR01"; for type 2
        // it stays byte for byte the same.
        QCOMPARE(teste::Ler(inst.em("Server/ini/com.ini")),
                 QByteArray("001-001 C:\\Vivivozoza\\Server\r\n") + (retaguarda ? "999-002 SERVIDOR01\r\n" : ""));

        const QList<QVariantList> empresa = m_fb.consultar(
            inst.em("Server/BD/BASE.FDB"), "SELECT CODIGO, FILIAL, CNPJ, FANTASIA, TELEFONE, BAIRRO, ENDERECO, "
                                           "ENDERECO_NUMERO, NUMERO, COMPLEMENTO, UF, CEP, CIDADE FROM C000004");
        // Still one row: the company data goes into the existing record, which keeps CODIGO 1.
        QCOMPARE(empresa.size(), 1);
        // The house number goes to both ENDERECO_NUMERO and NUMERO. The CEP loses its punctuation,
        // "01.001-000" becoming "01001000", while the CNPJ keeps its own. For the other types the
        // row is still the template's, with nulls after FILIAL.
        const QVariantList esperado = servidor
            ? QVariantList{1, "SUCOS DO VALE LTDA", "11.222.333/0001-81", "Vivivozoza Centro", "(11) 3333-4444", "Sé",
                           "Praça da Sé", "100", "100", "Loja 2", "SP", "01001000", "São Paulo"}
            : QVariantList{1, "EMPRESA MODELO", {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
        // Compared as text, so a null column matches an empty QVariant and the integer 1 matches
        // whatever numeric type the driver returns.
        for (int i = 0; i < esperado.size(); ++i)
            QCOMPARE(empresa[0][i].toString(), esperado[i].toString());
        QVERIFY(!inst.log().contains("Erro"));
    }

    // Each failing step is reported with its follow-up line and the others still run.
    void passosComErro()
    {
        teste::Instalacao inst;
        inst.configBasica();
        inst.config("hostFirebird", m_fb.host());
        inst.config("senhaFirebird", m_fb.senha());
        // No databases and no com.ini.
        Lancador l(Lancador::Ambiente{inst.fora() + "/Instalador.exe", {}});
        // Type 3 runs both pointing steps. Each finds its target absent, the database for one and
        // com.ini for the other, so the follow-up line is expected exactly twice.
        l.tipoInstalacao = 3;
        Instalacao(l).ConfigurarSistema({Empresa(), "SERVIDOR01"});
        const QString log = inst.log();
        QVERIFY(log.contains("][Launcher] : Erro ao apontar PDV: "));
        QVERIFY(log.contains("][Launcher] : Erro ao apontar Retaguarda: "));
        QCOMPARE(log.count("][Launcher] : A instalação continuará normalmente\r\n"), 2);
        // The database error text is copied into the log, so the password is checked here as well.
        QVERIFY(!log.contains(m_fb.senha()));
    }

    void instalarDuasVezesRepeteLinhaDoComIni()
    {
        teste::Instalacao inst;
        teste::Gravar(inst.em("Server/ini/com.ini"), "001-001 X\r\n");
        Lancador l(Lancador::Ambiente{inst.fora() + "/Instalador.exe", {}});
        l.tipoInstalacao = 1;
        Instalacao instalacao(l);
        // An empty company list is enough here because type 1 does not write the company row.
        instalacao.ConfigurarSistema({{}, "SRV"});
        instalacao.ConfigurarSistema({{}, "SRV"});
        // The line is appended without looking for an equal one, so two runs with the same host
        // leave it twice after the original line.
        QCOMPARE(teste::Ler(inst.em("Server/ini/com.ini")), QByteArray("001-001 X\r\n999-002 SRV\r\n999-002 SRV\r\n"));
    }

    void dependencias()
    {
        teste::Instalacao inst;
        // All four programs exist on disk, so one that is missing from the calls was left out by
        // the selection and not for want of a file.
        for (const QString &p : QStringList{"Dependencias/Firebird.exe", "Dependencias/Outro.exe", "PDV/brelsys.exe",
                                 "dependencias/minusculo.exe"})
            inst.programa(p);
        Lancador l(Lancador::Ambiente{inst.fora() + "/Instalador.exe", {}});
        // Only paths starting with "Dependencias/" are run, and the match is case sensitive: the
        // lower-case folder and the PDV program are passed over.
        Instalacao(l).InstalarDependencias({"PDV/brelsys.exe", "Dependencias/Firebird.exe",
                                            "dependencias/minusculo.exe", "Dependencias/Outro.exe"});
        // The expected switches come from the same function the installer uses, so the comparison
        // shows they were passed on but not what they are. The check of /COMPONENTS below pins
        // that part of their content.
        const QString args = ParametrosDependencia().join(' ');
        // In list order, each waited for, with the same switches.
        QCOMPARE(QString::fromUtf8(teste::Ler(inst.chamadas())),
                 "Firebird.exe " + args + "\nOutro.exe " + args + "\n");
        QVERIFY(args.contains("/COMPONENTS=ServerComponent\\SuperServerComponent,ServerComponent,DevAdminComponent,"
                              "ClientComponent"));
        QVERIFY(inst.log().contains("][Launcher] : Instalando dependência Dependencias/Firebird.exe\r\n"));
    }

    void atalhos_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QStringList>("atalhos");
        // Names are listed in sorted order, because they are compared with a listing sorted by
        // name.
        QTest::newRow("Server") << 0 << QStringList{"Brelsys PDV.desktop"};
        QTest::newRow("Retaguarda") << 1 << QStringList{"Brelsys PDV.desktop"};
        QTest::newRow("PDV") << 2 << QStringList{"RereZivivar.desktop"};
        QTest::newRow("Tudo") << 5 << QStringList{"Brelsys PDV.desktop", "RereZivivar.desktop"};
    }
    void atalhos()
    {
        QFETCH(int, tipo);
        QFETCH(QStringList, atalhos);
        teste::Instalacao inst;
        Lancador l(Lancador::Ambiente{inst.fora() + "/Instalador.exe", {}});
        l.tipoInstalacao = tipo;
        Instalacao(l).CriarAtalhos();
        // Compares the whole folder, so an extra shortcut fails the test as surely as a missing
        // one.
        QCOMPARE(QDir(Desktop()).entryList(QDir::Files, QDir::Name), atalhos);
        if (atalhos.contains("RereZivivar.desktop")) {
            const QByteArray e = teste::Ler(Desktop() + "/RereZivivar.desktop");
            QVERIFY(e.contains("Comment=Sistema Gerencial Brelsys Legacy"));
            // The target is built from the root of this installation, so each root gets shortcuts
            // to its own programs.
            QVERIFY(e.contains(inst.raiz().toUtf8() + "/SERVER/rerezivivar.exe"));
        }
    }

    // From the file list to the start procedure after the installation.
    void instalacaoCompleta()
    {
        teste::Instalacao inst;
        Bancos(inst);
        const QString servidor = inst.fora() + "/servidor";
        // A shell script served under the installer's name. When started it appends its own file
        // name and its arguments to the calls file, which shows that the downloaded program was
        // really executed.
        const QByteArray instalador = "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"" + inst.chamadas().toUtf8() + "\"\n";
        // The list for type 3 lies in the server root and names paths relative to the installation
        // root; the files themselves are served from below "Estavel/".
        inst.assinado(servidor + "/ListaArquivosInstallPDVRet.txt",
                      "Dependencias/Firebird.exe\r\nServer/ini/com.ini\r\nPDV/brelsys.exe\r\n");
        inst.assinado(servidor + "/Estavel/Dependencias/Firebird.exe", instalador);
        inst.assinado(servidor + "/Estavel/Server/ini/com.ini", "001-001 X\r\n");
        inst.assinado(servidor + "/Estavel/PDV/brelsys.exe", "pdv");
        inst.publicar(servidor, "InstallPDVRet.txt", "Estavel/", "1");
        // From here on the handler serves the folder as it is on disk, so the files written above
        // are what the installation downloads.
        m_http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(servidor));
        inst.config("urlRelease", m_http.base() + "/");
        for (const QString &f : QStringList{"7z.exe", "7z.dll", "BaseDiff.exe"})
            teste::Gravar(inst.em("Ferramentas/" + f), "ferramenta");

        Lancador l(Lancador::Ambiente{inst.fora() + "/Instalador.exe", {}});
        l.tipoInstalacao = 3;
        Instalacao instalacao(l);
        // The spies are attached before the start so that no signal is missed. IniciaInstalacao
        // returns before the work is done; QSignalSpy::wait runs the event loop and succeeds only
        // on an emission that comes while it waits.
        QSignalSpy status(&instalacao, &Instalacao::mostrarStatus);
        QSignalSpy terminada(&instalacao, &Instalacao::terminada);
        QSignalSpy fim(&l, &Lancador::concluido);
        instalacao.IniciaInstalacao({Empresa(), "SERVIDOR01"});
        QVERIFY(terminada.wait(30000));
        QCOMPARE(terminada.first().first().toBool(), true);
        QCOMPARE(status.size(), 1);
        // The launcher's own start procedure follows the installation, so concluido must arrive
        // after terminada. The log is read only then, because its last expected line belongs to
        // that procedure.
        QVERIFY(fim.wait(30000));

        const QString log = inst.log();
        const QStringList passos{"Iniciando instalação...",
                                 "Download de arquivos concluído, instalando dependências...",
                                 "Instalando dependência Dependencias/Firebird.exe",
                                 "Dependências instaladas.",
                                 "Configurando o sistema...",
                                 "Apontando PDV para o servidor...",
                                 "Apontando Retaguarda para o servidor...",
                                 "Verifique as configurações.",
                                 "Criando atalhos...",
                                 "Atalhos Criados",
                                 "Instalação concluída",
                                 "Verificando arquivos do sistema..."};
        // Each search starts at the previous hit, so the lines must appear in this order, though
        // others may lie between them. The prefix and the line end make each match a whole
        // message.
        qsizetype onde = 0;
        for (const QString &p : passos) {
            onde = log.indexOf("][Launcher] : " + p + "\r\n", onde);
            QVERIFY2(onde >= 0, qPrintable(p));
        }
        QVERIFY(!log.contains("Primeira inicialização detectada"));
        // Only the program name is compared, the text before the first space; the switches are
        // covered by the dependencias test.
        QCOMPARE(QString::fromUtf8(teste::Ler(inst.chamadas())).section(' ', 0, 0), QString("Firebird.exe"));
        // The first line comes from the downloaded file and the second from the pointing step, so
        // the download has to come before the configuration.
        QCOMPARE(teste::Ler(inst.em("Server/ini/com.ini")), QByteArray("001-001 X\r\n999-002 SERVIDOR01\r\n"));
        QCOMPARE(m_fb.consultar(inst.em("PDV/BD/DATPDV.FDB"), "SELECT BANCO_HOST FROM PARAMETROS").value(0).value(0),
                 QVariant("SERVIDOR01"));
        QCOMPARE(QDir(Desktop()).entryList(QDir::Files, QDir::Name),
                 (QStringList{"Brelsys PDV.desktop", "RereZivivar.desktop"}));
        // Opened after both signals so that it reads the values finally stored. The release is
        // kept as "Estavel", without the slash used when publishing.
        const comum::ArquivoIni ini(inst.ini());
        QCOMPARE(ini.lerTexto("config", "installType"), QString("3"));
        QCOMPARE(ini.lerTexto("config", "release"), QString("Estavel"));
    }

    void interrupcoes_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<bool>("lista");
        QTest::addColumn<QString>("mensagem");
        // Each row stops the run at a later point: before any download, at the file list, and at a
        // file that the list names but the server folder does not contain.
        QTest::newRow("sem tipo") << -1 << true << "Nenhuma instalação válida selecionada.";
        QTest::newRow("listagem indisponível") << 0 << false
                                               << "Não foi possível baixar listagem de arquivos para a instalação.";
        QTest::newRow("arquivo indisponível") << 0 << true << "Ocorreu um erro no download dos arquivos, abortando.";
    }
    void interrupcoes()
    {
        QFETCH(int, tipo);
        QFETCH(bool, lista);
        QFETCH(QString, mensagem);
        teste::Instalacao inst;
        inst.configBasica();
        const QString servidor = inst.fora() + "/servidor";
        if (lista)
            inst.assinado(servidor + "/ListaArquivosInstallServer.txt", "Server/rerezivivar.exe\r\n");
        // Published in every row, so what differs between them is the type and the presence of the
        // list.
        inst.publicar(servidor, "InstallServer.txt", "Estavel/", "1");
        m_http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(servidor));
        inst.config("urlRelease", m_http.base() + "/");
        for (const QString &f : QStringList{"7z.exe", "7z.dll", "BaseDiff.exe"})
            teste::Gravar(inst.em("Ferramentas/" + f), "ferramenta");

        Lancador l(Lancador::Ambiente{inst.fora() + "/Instalador.exe", {}});
        l.tipoInstalacao = tipo;
        // ExecutarInstalacao does the work before returning, so its result and the final status
        // line can be checked at once, even on a temporary object.
        QVERIFY(!Instalacao(l).ExecutarInstalacao({Empresa(), QString()}));
        QCOMPARE(l.statusAtual(), mensagem);
        // The removal of root files is checked only for the runs with a valid type, which got as
        // far as asking the server for something.
        if (tipo >= 0) {
            // Only the files directly in the root go; its folders stay.
            QVERIFY(QDir(inst.raiz()).entryList(QDir::Files).isEmpty());
            QVERIFY(QFileInfo(inst.em("Ferramentas/7z.exe")).isFile());
        }
    }
};

QTEST_GUILESS_MAIN(TstInstalacao)
#include "tst_instalacao.moc"
