/*
 * Runs the launcher's update walk against temporary installations and checks the files, log,
 * versions and HTTP requests it leaves behind. A test fills a Cenario through Preparar, puts
 * signed files in the update folder or on the server, creates a Lancador with Novo and calls
 * VerificarArquivosSistema. Where a manifest is used, it is prepared after the files are in place
 * and loaded with UsarManifestoPreparado before the walk. The HTTP server is shared by the tests,
 * so Preparar resets its request log and handler for each scenario.
 */
#include "tests/suporte/ambiente_launcher.h"

#include "launcher/nucleo/lancador.h"
#include "tests/suporte/banco_firebird_teste.h"
#include "tests/suporte/servidor_http_teste.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using launcher::Lancador;

// The update walk over a real release: files staged in the update folder, files on an HTTP
// server, 7-Zip archives, signatures, and the server database script in Firebird.
class TstAtualizacao : public QObject
{
    Q_OBJECT

    ferramentas::ServidorHttpTeste m_http;

    // One test's own installation, with the two places a release can come from: srv() is the
    // folder the HTTP server publishes, kept outside the installation, and upd() points into the
    // installation's "Update" folder, where files are staged.
    struct Cenario
    {
        teste::Instalacao inst;
        QString srv() const { return inst.fora() + "/srv"; }
        QString upd(const QString &rel) const { return inst.em("Update/" + rel); }
    };

    // Sets up an installation at version 0,91 with 1,2 pending, which is why the tests look for
    // backups under "Backups/0,91". The list is written with CRLF line ends, as Lista() expects
    // when it reads it back. The BaseDiff.exe put in place here is a recorded program whose runs
    // Chamadas() counts.
    void Preparar(Cenario &c, const QStringList &lista)
    {
        c.inst.configBasica();
        c.inst.config("urlRelease", m_http.base() + "/");
        c.inst.config("versaoGeral", "0,91");
        c.inst.config("versaoGeralUp", "1,2");
        teste::Gravar(c.inst.em("ListaArquivosInstallPDV.txt"), lista.join("\r\n").toUtf8() + "\r\n");
        c.inst.programa("Ferramentas/BaseDiff.exe");
        m_http.limparRequisicoes();
        // urlRelease is the server's base plus "/", so targets arrive as
        // "//Estavel/PDV/falta.txt"; the "//" given here is the matching prefix, and that target
        // is served from srv()/Estavel/PDV/falta.txt.
        m_http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(c.srv(), "//"));
    }

    // Sets the type and versions directly on the object, with the same numbers Preparar wrote to
    // the configuration; change both together, or the launcher's fields and the file will
    // disagree.
    static std::unique_ptr<Lancador> Novo(Cenario &c)
    {
        auto l = std::make_unique<Lancador>(Lancador::Ambiente{c.inst.em("Brelsys_launcher.exe"), {}});
        l->tipoInstalacao = 2;
        l->versaoGeral = 0.91;
        l->versaoGeralUp = 1.2;
        return l;
    }

    // 7z runs inside pasta, so entries are stored with relative names: packing "dados" gives
    // "dados/novo.txt", which later extracts to "PDV/dados/novo.txt".
    static void Zip(const QString &zip, const QString &pasta, const QStringList &itens)
    {
        QProcess p;
        p.setWorkingDirectory(pasta);
        p.start("7z", QStringList{"a", "-tzip", zip} + itens);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
    }

    // Reads the list back from disk, so the manifest is prepared from the same entries that the
    // walk will follow.
    static QStringList Lista(const Cenario &c)
    {
        return QString::fromUtf8(teste::Ler(c.inst.em("ListaArquivosInstallPDV.txt"))).split("\r\n", Qt::SkipEmptyParts);
    }

    // Counts whole lines equal to linha in the record of program runs; a run with other arguments
    // is not counted.
    static int Chamadas(const Cenario &c, const QString &linha)
    {
        return QString::fromUtf8(teste::Ler(c.inst.chamadas())).split('\n').count(linha);
    }

private slots:
    void initTestCase() { QVERIFY(m_http.iniciar()); }

    // Takes one release through each route: staged programs and archives, files found only on the
    // server, an entry that must be skipped and a database script. The installed copies hold old
    // content, so both the replacement and the backup can be told apart afterwards.
    void atualizacaoCompleta()
    {
        Cenario c;
        Preparar(c, {"PDV/brelsys.exe", "PDV/Dados.zip", "Server/BD/banco.zip", "config.ini", "PDV/novo.txt",
                     "PDV/BD/BANCO.ZIP", "Dependencias/Extra.fsql", "Dependencias/Script.fsql"});
        // Installed: a running point-of-sale program, an archive, the lower-case database archive.
        QVERIFY(QFile::copy("/bin/sleep", c.inst.em("PDV/brelsys.exe")) || (QDir().mkpath(c.inst.em("PDV")) &&
                QFile::copy("/bin/sleep", c.inst.em("PDV/brelsys.exe"))));
        // Kept because the installed program is about to be replaced; the backup is compared with
        // these bytes.
        const QByteArray sleepBin = teste::Ler("/bin/sleep");
        teste::Gravar(c.inst.em("PDV/Dados.zip"), "zip velho");
        teste::Gravar(c.inst.em("Server/BD/banco.zip"), "zip velho");
        teste::Gravar(c.inst.em("Dependencias/Extra.fsql"), "velho");
        teste::Gravar(c.inst.em("Dependencias/Script.fsql"), "velho");
        QProcess pdv;
        // The copied sleep runs for 30 seconds under the image name brelsys.exe. The test later
        // waits only 5 seconds for it to finish, so it passes only if the launcher ended the
        // process.
        pdv.start(c.inst.em("PDV/brelsys.exe"), {"30"});
        QVERIFY(pdv.waitForStarted());

        // Staged by the downloader, each with its signature.
        c.inst.assinado(c.upd("PDV/brelsys.exe"), "#!/bin/sh\n# novo pdv\n");
        const QString z = c.inst.fora() + "/z";
        teste::Gravar(z + "/dados/novo.txt", "extraido");
        teste::Gravar(z + "/basenovo.FDB", "base nova");
        teste::Gravar(z + "/datpdvnovo.FDB", "pdv novo");
        Zip(c.upd("PDV/Dados.zip"), z, {"dados"});
        Zip(c.upd("Server/BD/banco.zip"), z, {"basenovo.FDB"});
        // Zip leaves an archive without a signature. Handing its own bytes back to assinado keeps
        // the content and adds the signature, so this has to come after Zip.
        c.inst.assinado(c.upd("PDV/Dados.zip"), teste::Ler(c.upd("PDV/Dados.zip")));
        c.inst.assinado(c.upd("Server/BD/banco.zip"), teste::Ler(c.upd("Server/BD/banco.zip")));
        // The list names Extra.fsql, but the staged file is Extra.sql; the checks expect the
        // staged one to be installed under its own name, Extra.sql.
        c.inst.assinado(c.upd("Dependencias/Extra.sql"), "extra novo");
        c.inst.assinado(c.upd("Dependencias/Script.fsql"),
                        "CREATE TABLE T_SCRIPT (ID INTEGER, NOME VARCHAR(20));\r\n"
                        "INSERT INTO T_SCRIPT VALUES (1,\r\n"
                        "\r\n"
                        "  'um');\r\n"
                        "INSERT INTO T_SCRIPT VALUES (3, 'tres');\r\n"
                        "INSERT INTO T_SCRIPT VALUES (4, 'ultima');\r\n");
        // On the server only: a new file and the capitalised database archive.
        c.inst.assinado(c.srv() + "/Estavel/PDV/novo.txt", "baixado");
        Zip(c.srv() + "/Estavel/PDV/BD/BANCO.ZIP", z, {"datpdvnovo.FDB"});
        c.inst.assinado(c.srv() + "/Estavel/PDV/BD/BANCO.ZIP", teste::Ler(c.srv() + "/Estavel/PDV/BD/BANCO.ZIP"));

        ferramentas::BancoFirebirdTeste fb("BASE.FDB");
        // The fixture's connection is closed before its file is copied, so the copy is taken from
        // a database no longer in use here.
        fb.fechar();
        c.inst.config("firebirdEmbutido", "1"); // a fixture file that no server holds
        QDir().mkpath(c.inst.em("Server/BD"));
        QVERIFY(QFile::copy(fb.caminho(), c.inst.em("Server/BD/BASE.FDB")));

        // Must follow the writing of the staged and server files, because the manifest fixes their
        // content: substituicaoFalhaReverteEDescarta changes a file after this step and gets a
        // SHA-256 refusal.
        c.inst.preparar("InstallPDV.txt", "Estavel/", "1.2", Lista(c), c.srv());
        auto l = Novo(c);
        QVERIFY(l->UsarManifestoPreparado(false));
        l->VerificarArquivosSistema("ListaArquivosInstallPDV.txt");

        QVERIFY(l->atualizacaoOk);
        QVERIFY(pdv.waitForFinished(5000)); // ended by image name before the copy
        QCOMPARE(teste::Ler(c.inst.em("PDV/brelsys.exe")), QByteArray("#!/bin/sh\n# novo pdv\n"));
        // Backups keep the relative path below a folder named after the version being left, 0,91.
        QCOMPARE(teste::Ler(c.inst.em("Backups/0,91/PDV/brelsys.exe")), sleepBin);
        QCOMPARE(teste::Ler(c.inst.em("Backups/0,91/PDV/Dados.zip")), QByteArray("zip velho"));
        QCOMPARE(teste::Ler(c.inst.em("PDV/dados/novo.txt")), QByteArray("extraido"));
        // "banco.zip" is not the exact name: extracted into its own folder.
        QCOMPARE(teste::Ler(c.inst.em("Server/BD/basenovo.FDB")), QByteArray("base nova"));
        QVERIFY(QDir(c.inst.em("Server/BD/Update")).isEmpty());
        // "BANCO.ZIP" downloaded new: the new database goes to the "Update" subfolder.
        QCOMPARE(teste::Ler(c.inst.em("PDV/BD/Update/datpdvnovo.FDB")), QByteArray("pdv novo"));
        QCOMPARE(teste::Ler(c.inst.em("PDV/novo.txt")), QByteArray("baixado"));
        QCOMPARE(teste::Ler(c.inst.em("Dependencias/Extra.sql")), QByteArray("extra novo"));
        QVERIFY(!QFile::exists(c.inst.em("config.ini")));

        const QString log = c.inst.log();
        // The file's absence alone would not prove the rule, since no copy of config.ini was
        // supplied; the log line shows that the entry was skipped on purpose.
        QVERIFY(log.contains("][Launcher] : " + c.inst.em("config.ini") + " deve ser pulado para evitar problema.\r\n"));
        QVERIFY(log.contains("][Launcher] : Matando o processo brelsys.exe\r\n"));
        QVERIFY(log.contains("][Launcher] : Extraindo arquivo PDV/Dados.zip\r\n"));
        QVERIFY(log.contains("][Launcher] : Renomeando banco...\r\n"));
        QVERIFY(log.contains("][Launcher] : Linha 3 Processada.\r\n"));
        QVERIFY(log.contains("][Launcher] : Linha 4 Processada.\r\n"));
        // A script that ran to its end leaves neither the pending flag nor the .andamento file
        // beside it.
        QVERIFY(!l->scriptPendente);
        QVERIFY(!QFile::exists(c.inst.em("Dependencias/Script.fsql.andamento")));
        QCOMPARE(Chamadas(c, "BaseDiff.exe -s"), 3);
        // The third database comparison has to be logged before the first script line, so the
        // order of the two steps is checked as well as their results.
        QVERIFY(log.indexOf("Comparando bancos...3.") < log.indexOf("Executando Linhas do Script: "));

        // A separate, named connection reads the database file directly, so the rows are checked
        // without relying on what the launcher reports.
        QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", "verificar");
        db.setDatabaseName(c.inst.em("Server/BD/BASE.FDB"));
        db.setUserName("SYSDBA");
        QVERIFY(db.open());
        {
            // The query lives in its own block so that it is destroyed before the connection is
            // closed and removed; Qt warns about a connection still in use when a query outlives
            // it.
            QSqlQuery q(db);
            QVERIFY(q.exec("SELECT ID, NOME FROM T_SCRIPT ORDER BY ID"));
            QStringList linhas;
            while (q.next())
                linhas << q.value(0).toString() + "=" + q.value(1).toString().trimmed();
            // The statement on the file's last line never runs.
            QCOMPARE(linhas, (QStringList{"1=um", "3=tres"}));
        }
        db.close();
        // Drops the last reference to the connection, which removeDatabase requires.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("verificar");
    }

    // One refused file undoes the whole update: files before and after it in the list return to
    // their old content, the staged release is thrown away and the databases are not compared.
    void substituicaoFalhaReverteEDescarta()
    {
        Cenario c;
        Preparar(c, {"PDV/brelsys.exe", "PDV/ruim.exe", "PDV/depois.exe"});
        for (const QString &nome : QStringList{"brelsys", "ruim", "depois"}) {
            teste::Gravar(c.inst.em("PDV/" + nome + ".exe"), "velho " + nome.toUtf8());
            c.inst.assinado(c.upd("PDV/" + nome + ".exe"), "novo " + nome.toUtf8());
        }
        c.inst.preparar("InstallPDV.txt", "Estavel/", "1.2", Lista(c));
        // "novo ruim" and "NOVO RUIM" are both 9 bytes long, so a size check lets the file through
        // and only the hash can reject it. It is written after the manifest was prepared for that
        // reason.
        teste::Gravar(c.upd("PDV/ruim.exe"), "NOVO RUIM"); // same size, not the manifest's file
        // In no list and no manifest, so its removal shows that the update folder is emptied as a
        // whole, not just of the listed files.
        teste::Gravar(c.upd("avulso.txt"), "x");

        auto l = Novo(c);
        QVERIFY(l->UsarManifestoPreparado(false));
        l->VerificarArquivosSistema("ListaArquivosInstallPDV.txt");

        QVERIFY(!l->atualizacaoOk);
        for (const QString &nome : QStringList{"brelsys", "ruim", "depois"})
            QCOMPARE(teste::Ler(c.inst.em("PDV/" + nome + ".exe")), "velho " + nome.toUtf8());
        const QString log = c.inst.log();
        QVERIFY(log.contains("][Launcher] : Erro ao atualizar arquivo PDV/ruim.exe. Arquivo recusado (SHA-256 diferente do manifesto): Estavel/PDV/ruim.exe\r\n"));
        QVERIFY(log.contains("][Launcher] : Revertendo arquivo PDV/depois.exe...\r\n"));
        const launcher::Versoes v = launcher::LerVersoes(c.inst.ini());
        // The pending version falls from 1.2 back to the installed 0.91, so the discarded release
        // no longer counts as pending.
        QCOMPARE(v.geralUp, 0.91);
        QVERIFY(!QFile::exists(c.upd("avulso.txt")));
        QCOMPARE(Chamadas(c, "BaseDiff.exe -s"), 0);
    }

    // A file new to this machine is fetched into the update folder before anything
    // installed is touched: when it cannot be fetched, the installation stays whole on the
    // old version, the release stays staged, and nothing goes on to the databases.
    void downloadFalhoNaoTocaNaInstalacao()
    {
        Cenario c;
        Preparar(c, {"PDV/brelsys.exe", "PDV/falta.txt", "PDV/depois.exe"});
        teste::Gravar(c.inst.em("PDV/brelsys.exe"), "velho");
        teste::Gravar(c.inst.em("PDV/depois.exe"), "velho");
        c.inst.assinado(c.upd("PDV/brelsys.exe"), "novo");
        c.inst.assinado(c.upd("PDV/depois.exe"), "novo");
        c.inst.assinado(c.srv() + "/Estavel/PDV/falta.txt", "conteudo");
        // Answers as usual except for falta.txt, which is cut at 3, short of the 8 bytes of
        // "conteudo". The folder path is copied into the lambda because the handler stays in
        // m_http, which outlives this scenario.
        m_http.definirTratador([srv = c.srv()](const ferramentas::RequisicaoHttp &req) {
            ferramentas::RespostaHttp r = ferramentas::ServidorHttpTeste::ServirPasta(srv, "//")(req);
            if (req.alvo.endsWith("falta.txt"))
                r.cortarApos = 3;
            return r;
        });

        c.inst.preparar("InstallPDV.txt", "Estavel/", "1.2", Lista(c), c.srv());
        auto l = Novo(c);
        QVERIFY(l->UsarManifestoPreparado(false));
        l->VerificarArquivosSistema("ListaArquivosInstallPDV.txt");

        QVERIFY(!l->atualizacaoOk);
        QCOMPARE(teste::Ler(c.inst.em("PDV/brelsys.exe")), QByteArray("velho"));
        QCOMPARE(teste::Ler(c.inst.em("PDV/depois.exe")), QByteArray("velho"));
        QVERIFY(!QFile::exists(c.inst.em("PDV/falta.txt")));
        // No backup exists either, so the walk failed before it began replacing files, rather than
        // replacing and then reverting them.
        QVERIFY(!QFile::exists(c.inst.em("Backups/0,91/PDV/brelsys.exe")));
        QVERIFY(c.inst.log().contains("][Launcher] : Erro ao baixar arquivo: PDV/falta.txt. Arquivo recusado (Transferência incompleta"));
        // Unlike a refused replacement, a failed download keeps 1.2 pending and the staged files
        // in place, which is what lets the second attempt below work.
        QCOMPARE(launcher::LerVersoes(c.inst.ini()).geralUp, 1.2);
        QCOMPARE(teste::Ler(c.upd("PDV/depois.exe")), QByteArray("novo"));
        QCOMPARE(Chamadas(c, "BaseDiff.exe -s"), 0);

        // The server delivers it now: only that file is fetched, and the release is applied.
        m_http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(c.srv(), "//"));
        m_http.limparRequisicoes();
        // A new Lancador stands for the next start of the program. The manifest is not prepared
        // again: the one left from the first attempt must still be usable.
        auto l2 = Novo(c);
        QVERIFY(l2->UsarManifestoPreparado(false));
        l2->VerificarArquivosSistema("ListaArquivosInstallPDV.txt");
        QVERIFY(l2->atualizacaoOk);
        QCOMPARE(teste::Ler(c.inst.em("PDV/falta.txt")), QByteArray("conteudo"));
        QCOMPARE(teste::Ler(c.inst.em("PDV/depois.exe")), QByteArray("novo"));
        QStringList alvos;
        for (const ferramentas::RequisicaoHttp &r : m_http.requisicoes())
            alvos << QString::fromUtf8(r.alvo);
        // Filtered to the release's PDV folder because loading the manifest may make requests of
        // its own. Only falta.txt may appear; brelsys.exe and depois.exe are already staged.
        QCOMPARE(alvos.filter("/Estavel/PDV/"), QStringList{"//Estavel/PDV/falta.txt"});
    }

    // Four ways for a list entry to point outside the installation: parent folders, backslashes,
    // an absolute path and a drive letter.
    void entradaForaDaRaiz_data()
    {
        QTest::addColumn<QString>("entrada");
        QTest::newRow("sobe com ..") << "PDV/../../fora.txt";
        QTest::newRow("barra invertida") << "..\\fora.txt";
        QTest::newRow("absoluta") << QString("/tmp/fora.txt");
        QTest::newRow("unidade") << "C:\\fora.txt";
    }
    void entradaForaDaRaiz()
    {
        QFETCH(QString, entrada);
        Cenario c;
        // The bad entry comes first, so brelsys.exe keeping its old content shows that the walk
        // did not go past it.
        Preparar(c, {entrada, "PDV/brelsys.exe"});
        teste::Gravar(c.inst.em("PDV/brelsys.exe"), "velho");
        c.inst.assinado(c.upd("PDV/brelsys.exe"), "novo");
        // The file really exists where the first row leads: "Estavel/" plus "PDV/../../fora.txt"
        // resolves to fora.txt at the server's root. A refusal therefore cannot come from a
        // missing file.
        c.inst.assinado(c.srv() + "/fora.txt", "fora");

        auto l = Novo(c);
        // BaixarArquivo returns the error text, empty on success, so a text that is not empty
        // means the entry was refused.
        QVERIFY(!l->BaixarArquivo(entrada, "Estavel/").isEmpty());
        l->VerificarArquivosSistema("ListaArquivosInstallPDV.txt");

        QVERIFY(!QFile::exists(c.inst.fora() + "/fora.txt"));
        // Refused by its path alone, before any request goes out.
        QVERIFY(m_http.requisicoes().isEmpty());
        QCOMPARE(teste::Ler(c.inst.em("PDV/brelsys.exe")), QByteArray("velho")); // the walk stopped there
        QVERIFY(c.inst.log().contains("][Launcher] : Erro ao baixar arquivo: " + entrada + ". "));
    }

    // Without a usable root key nothing is accepted, even though the staged and served files are
    // signed: the manifest, the direct download, the walk and the database check must each leave
    // the installation as it was.
    void semChaveNadaDoServidor()
    {
        Cenario c;
        Preparar(c, {"PDV/brelsys.exe"});
        c.inst.config("chavePublicaRelease", "");
        teste::Gravar(c.inst.em("PDV/brelsys.exe"), "velho");
        c.inst.assinado(c.upd("PDV/brelsys.exe"), "novo");
        c.inst.assinado(c.srv() + "/PDV/novo.exe", "novo");

        c.inst.preparar("InstallPDV.txt", "Estavel/", "1.2", Lista(c));
        auto l = Novo(c);
        QVERIFY(!l->UsarManifestoPreparado(false));
        QVERIFY(!l->BaixarArquivo("PDV/novo.exe", "").isEmpty());
        l->VerificarArquivosSistema("ListaArquivosInstallPDV.txt");
        // Called directly, because the database check must refuse to start BaseDiff by itself, not
        // only when the walk stops before it.
        l->ConferirBases();

        QVERIFY(!QFile::exists(c.inst.em("PDV/novo.exe")));
        QCOMPARE(teste::Ler(c.inst.em("PDV/brelsys.exe")), QByteArray("velho"));
        QVERIFY(c.inst.log().contains("Chave raiz das atualizações (chavePublicaRelease) ausente ou inválida"));
        QCOMPARE(Chamadas(c, "BaseDiff.exe -s"), 0);
    }

    // In test mode staged files are still installed, but no backup is made and a file missing from
    // the update folder is skipped instead of downloaded.
    void modoTestePulaDownloadEBackup()
    {
        Cenario c;
        Preparar(c, {"PDV/brelsys.exe", "PDV/novo.txt"});
        // Has to exist before Novo, since modoTeste is already expected to be set right after
        // construction.
        teste::Gravar(c.inst.em("ModoTeste.txt"), "");
        teste::Gravar(c.inst.em("PDV/brelsys.exe"), "velho");
        c.inst.assinado(c.upd("PDV/brelsys.exe"), "novo");
        c.inst.assinado(c.srv() + "/Estavel/PDV/novo.txt", "novo");

        c.inst.preparar("InstallPDV.txt", "Estavel/", "1.2", Lista(c));
        auto l = Novo(c);
        QVERIFY(l->modoTeste);
        QVERIFY(l->UsarManifestoPreparado(false));
        // Clearing here, after the manifest is loaded, makes the final check cover the walk alone.
        m_http.limparRequisicoes(); // the root file was looked up
        l->VerificarArquivosSistema("ListaArquivosInstallPDV.txt");
        QCOMPARE(teste::Ler(c.inst.em("PDV/brelsys.exe")), QByteArray("novo"));
        QVERIFY(!QFile::exists(c.inst.em("Backups/0,91/PDV/brelsys.exe")));
        QVERIFY(!QFile::exists(c.inst.em("PDV/novo.txt")));
        QVERIFY(c.inst.log().contains("][Launcher] : Modo Teste, Pulando arquivo PDV/novo.txt\r\n"));
        QVERIFY(m_http.requisicoes().isEmpty());
    }
};

// Runs the slots without a GUI application. The class is declared in this source file, so its moc
// output has to be included below it.
QTEST_GUILESS_MAIN(TstAtualizacao)
#include "tst_atualizacao.moc"
