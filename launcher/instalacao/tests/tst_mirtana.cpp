/*
 * Checks what AplicarModificacoesMirtana and VerificarArquivosMirtana leave behind in a store's
 * installation: payment forms in a text file and a Firebird table, switches in an ini file, and
 * messages in the log. NovaLoja builds an installation with its own Firebird file, Cadastrar puts
 * the store's row in the MariaDB table, and Aplicar runs the adjustments as one start of the
 * launcher would. The MariaDB server and its table are shared by the whole class and must be up
 * before NovaLoja writes the web settings. The rows are deleted before each test, while each store
 * is built anew.
 */
#include "common/ini.h"
#include "common/texto.h"
#include "launcher/instalacao/nucleo/mirtana.h"
#include "launcher/nucleo/lancador.h"
#include "tests/suporte/ambiente_launcher.h"
#include "tests/suporte/banco_firebird_teste.h"
#include "tests/suporte/prazo.h"
#include "tests/suporte/servidor_mariadb_teste.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

using launcher::Lancador;
using namespace launcher::instalacao;

// The chain-store adjustments against the web database on MariaDB and the server
// database as an embedded Firebird file.
class TstMirtana : public QObject
{
    Q_OBJECT

    ferramentas::ServidorMariaDbTeste m_mariadb;

    // One store: the installation folder and the Firebird database linked into it. Both live as
    // long as this object, so a test must keep it until its last check.
    struct Loja
    {
        teste::Instalacao inst;
        ferramentas::BancoFirebirdTeste base;

        QString formas() const { return inst.em("PDV/mirtana_module/Formas.txt"); }
        QString config() const { return inst.em("PDV/mirtana_module/MirtanaConfig.ini"); }
        // CODIGO is text, so the order is alphabetical; the zero-padded codes, such as "000100"
        // and "000102", still come out in numeric order.
        QList<QVariantList> c000014()
        {
            return base.consultar("SELECT CODIGO, FORMAPGTO, TIPO FROM C000014 ORDER BY CODIGO");
        }
    };

    // Builds a store that has not been adjusted yet. The CNPJ goes into C000004 exactly as given,
    // so a test can choose the formatted or the plain spelling; the web row is left to Cadastrar.
    std::unique_ptr<Loja> NovaLoja(const QString &cnpjServidor)
    {
        auto loja = std::make_unique<Loja>();
        teste::Instalacao &inst = loja->inst;
        inst.configBasica();
        inst.configWeb(m_mariadb);
        inst.config("firebirdEmbutido", "1"); // a fixture file that no server holds
        loja->base.executarScript("CREATE TABLE C000004 (CODIGO INTEGER, CNPJ VARCHAR(20));"
                                  "CREATE TABLE C000014 (CODIGO VARCHAR(10), FORMAPGTO VARCHAR(40), TIPO INTEGER)");
        loja->base.executar("INSERT INTO C000004 (CODIGO, CNPJ) VALUES (1, ?)", {cnpjServidor});
        QDir().mkpath(inst.em("Server/BD"));
        // A link and not a copy: the code under test opens the installation's path while the tests
        // query the original, and both must see the same data. The folder has to exist before the
        // link is made.
        QFile::link(loja->base.caminho(), inst.em("Server/BD/BASE.FDB"));
        teste::Gravar(loja->formas(), comum::CodificarWindows1252("Dinheiro;0\r\nCartão de Crédito;2\r\n"));
        // Just one of the three switches is there beforehand, so a run has to replace promo1 and
        // add promo2 and att_cafe. The key senhaDesconto is there to show that unrelated settings
        // survive.
        teste::Gravar(loja->config(), "[CONFIG]\r\nsenhaDesconto=1\r\npromo1=0\r\n");
        return loja;
    }

    // Adds a store's row to the web table. The tests pass the CNPJ as digits only, even where the
    // store's own database holds it formatted.
    void Cadastrar(const QString &cnpj, const QString &formas, bool a1, bool a2, bool cafe)
    {
        m_mariadb.executar("INSERT INTO mirtana_lojas (cnpj, formas_adc, promo_a1, promo_a2, att_cafe) "
                           "VALUES (?, ?, ?, ?, ?)",
                           {cnpj, formas, a1, a2, cafe});
    }

    // Builds a new Lancador per call, so calling it twice on one store stands for two separate
    // starts.
    static void Aplicar(Loja &loja)
    {
        Lancador l(Lancador::Ambiente{loja.inst.em("Brelsys_launcher.exe"), {}});
        AplicarModificacoesMirtana(l);
    }

private slots:
    void initTestCase()
    {
        m_mariadb.iniciar();
        m_mariadb.executar("CREATE TABLE mirtana_lojas (id INT AUTO_INCREMENT PRIMARY KEY, cnpj VARCHAR(20), "
                           "formas_adc VARCHAR(200), promo_a1 BOOLEAN, promo_a2 BOOLEAN, att_cafe BOOLEAN)");
    }

    // Most tests use the same CNPJ, so a row left from an earlier one would be found by the "loja
    // sem linha" case, which needs the table empty.
    void init() { m_mariadb.executar("DELETE FROM mirtana_lojas"); }

    // A Firebird server that accepts the connection and never answers (the system completes
    // the connections; nothing here reads them): the start goes on once "tempoLimiteBancoMs"
    // has passed, with the reason in the log, instead of after the client library's minutes.
    void servidorFirebirdMudo_data()
    {
        QTest::addColumn<bool>("script");
        QTest::newRow("modificações Mirtana") << false;
        QTest::newRow("script do servidor") << true;
    }

    void servidorFirebirdMudo()
    {
        QFETCH(bool, script);
        QTcpServer mudo;
        // Port 0 lets the system pick a free port, which is read back below for both the setting
        // and the expected log text.
        QVERIFY(mudo.listen(QHostAddress::LocalHost, 0));
        auto loja = NovaLoja("12345678000199");
        // Overrides the embedded mode set by NovaLoja; otherwise the linked file would be opened
        // directly and the silent server would not be contacted. No web row is registered, so the
        // wait has to arise without one.
        loja->inst.config("firebirdEmbutido", "0");
        loja->inst.config("hostFirebird", QString("127.0.0.1/%1").arg(mudo.serverPort()));
        loja->inst.config("tempoLimiteBancoMs", "1500");
        const QString arquivoScript = loja->inst.em("Dependencias/Script.fsql");
        teste::Gravar(arquivoScript, "UPDATE C000004 SET CODIGO = 2;\r\n");
        Lancador l(Lancador::Ambiente{loja->inst.em("Brelsys_launcher.exe"), {}});
        QElapsedTimer t;
        t.start();
        // The script call reports its failure by returning false. The adjustments return nothing,
        // so there the elapsed time and the log are the evidence.
        if (script)
            QVERIFY(!l.AplicarScriptServidor(arquivoScript));
        else
            AplicarModificacoesMirtana(l);
        const qint64 ms = t.elapsed();
        // The lower bound shows that the limit was really waited out, not that the connection
        // failed at once; it sits 100 ms under 1500 to allow for timer rounding.
        QVERIFY2(ms >= 1400 && ms < 1500 + teste::Prazo(4000), qPrintable(QString::number(ms)));
        QVERIFY2(loja->inst.log().contains(QString("Servidor Firebird 127.0.0.1 (porta %1) não respondeu em 1500 ms")
                                               .arg(mudo.serverPort())),
                 qPrintable(loja->inst.log()));
    }

    // "PIX;;VALE" for a store whose CNPJ is kept formatted; a second start adds nothing.
    void formasESwitches()
    {
        auto loja = NovaLoja("11.222.333/0001-81");
        Cadastrar("11222333000181", "PIX;;VALE", true, false, true);
        // Another store's row, whose form "OUTRA" must not turn up in this store's file or table.
        Cadastrar("99888777000166", "OUTRA", false, false, false);
        Aplicar(*loja);

        // The code is 100 plus the position in the list, and the empty entry still takes up its
        // position: PIX at 0 gives 000100, the gap at 1 is skipped, VALE at 2 gives 000102.
        const QList<QVariantList> esperado{{"000100", "PIX", 10}, {"000102", "VALE", 10}};
        QCOMPARE(loja->c000014(), esperado);
        // Compared as bytes: the accented line must keep its Windows-1252 encoding, and new forms
        // are appended as a bare name without ";type".
        const QByteArray formas = comum::CodificarWindows1252("Dinheiro;0\r\nCartão de Crédito;2\r\nPIX\r\nVALE\r\n");
        QCOMPARE(teste::Ler(loja->formas()), formas);
        const comum::ArquivoIni ini(loja->config());
        QCOMPARE(ini.lerTexto("CONFIG", "promo1"), QString("1"));
        QCOMPARE(ini.lerTexto("CONFIG", "promo2"), QString("0"));
        QCOMPARE(ini.lerTexto("CONFIG", "att_cafe"), QString("1"));
        QCOMPARE(ini.lerTexto("CONFIG", "senhaDesconto"), QString("1"));
        QVERIFY(loja->inst.log().contains("][Launcher] : Modificações encontradas.\r\n"));

        // The second start is compared with the exact bytes left by the first, so rewriting the
        // file in another order or layout would also fail.
        const QByteArray configAntes = teste::Ler(loja->config());
        Aplicar(*loja);
        QCOMPARE(loja->c000014(), esperado);
        QCOMPARE(teste::Ler(loja->formas()), formas);
        QCOMPARE(teste::Ler(loja->config()), configAntes);
        QVERIFY(!loja->inst.log().contains("Erro"));
    }

    // A form the PDV already lists (name and type) is not listed again; the database row
    // of another start is not inserted again.
    void formaJaPresente()
    {
        auto loja = NovaLoja("11222333000181");
        // The file and the table are checked independently of each other. PIX is already in the
        // file but not in the table, and VALE the other way round, so each must be added only
        // where it is missing. PIXEL begins with PIX and must still count as a different form.
        teste::Gravar(loja->formas(), "Dinheiro;0\r\nPIX;5\r\n");
        loja->base.executar("INSERT INTO C000014 (CODIGO, FORMAPGTO, TIPO) VALUES ('000101', 'VALE', 10)");
        Cadastrar("11222333000181", "PIX;VALE;PIXEL", false, false, false);
        Aplicar(*loja);
        QCOMPARE(teste::Ler(loja->formas()), QByteArray("Dinheiro;0\r\nPIX;5\r\nVALE\r\nPIXEL\r\n"));
        QCOMPARE(loja->c000014(), (QList<QVariantList>{{"000100", "PIX", 10}, {"000101", "VALE", 10}, {"000102", "PIXEL", 10}}));
    }

    void semAlteracao_data()
    {
        QTest::addColumn<bool>("cadastrada");
        QTest::addColumn<int>("webPorta"); // 0: the test server
        QTest::addColumn<bool>("erro");
        QTest::newRow("loja sem linha") << false << 0 << false;
        QTest::newRow("servidor WEB fora do ar") << true << 1 << true;
    }
    void semAlteracao()
    {
        QFETCH(bool, cadastrada);
        QFETCH(int, webPorta);
        QFETCH(bool, erro);
        auto loja = NovaLoja("11222333000181");
        if (cadastrada)
            Cadastrar("11222333000181", "PIX", true, true, true);
        // With 0 the settings from NovaLoja stay in force. Port 1 makes the connection fail
        // although the store does have a row.
        if (webPorta)
            loja->inst.config("webPorta", QString::number(webPorta));
        const QByteArray formas = teste::Ler(loja->formas()), config = teste::Ler(loja->config());
        Aplicar(*loja);
        QCOMPARE(teste::Ler(loja->formas()), formas);
        QCOMPARE(teste::Ler(loja->config()), config);
        QVERIFY(loja->c000014().isEmpty());
        const QString log = loja->inst.log();
        QVERIFY(log.contains("][Launcher] : Procurando por modificações especiais Mirtana...\r\n"));
        QVERIFY(!log.contains("Modificações encontradas."));
        // Both directions are tested: a store without a row is a normal case and must not log an
        // error, while an unreachable server must.
        QCOMPARE(log.contains("][Launcher] : Erro ao processar configurações do cliente: "), erro);
        // The text of a connection error ends up in the log, and it must not carry the database
        // password along.
        QVERIFY(!log.contains(m_mariadb.senha()));
    }

    // An empty list of forms must not add a blank line to "Formas.txt", and the switches must be
    // written as 0 even though the ini file does not exist beforehand.
    void todosFalsosSemFormas()
    {
        auto loja = NovaLoja("11222333000181");
        QFile::remove(loja->config());
        Cadastrar("11222333000181", "", false, false, false);
        const QByteArray formas = teste::Ler(loja->formas());
        Aplicar(*loja);
        QCOMPARE(teste::Ler(loja->formas()), formas);
        const comum::ArquivoIni ini(loja->config());
        for (const char *chave : {"promo1", "promo2", "att_cafe"})
            QCOMPARE(ini.lerTexto("CONFIG", chave), QString("0"));
    }

    // An error during the forms leaves the switches as they were.
    void erroNasFormas()
    {
        auto loja = NovaLoja("11222333000181");
        // Without the table the insertion of PIX fails. "Formas.txt" must then stay unchanged too,
        // so the file may not be written ahead of the database.
        loja->base.executar("DROP TABLE C000014");
        Cadastrar("11222333000181", "PIX", true, true, true);
        const QByteArray formas = teste::Ler(loja->formas()), config = teste::Ler(loja->config());
        Aplicar(*loja);
        QCOMPARE(teste::Ler(loja->formas()), formas);
        QCOMPARE(teste::Ler(loja->config()), config);
        // Exactly one message: the failure ends the whole run instead of being reported again for
        // the switches.
        QCOMPARE(loja->inst.log().count("][Launcher] : Erro ao processar configurações do cliente: "), 1);
    }

    // The chain update: its folder, the chain's script, then the adjustments.
    void verificarArquivos()
    {
        auto loja = NovaLoja("11222333000181");
        Cadastrar("11222333000181", "PIX", true, true, true);
        // Removes the folder NovaLoja made, along with "Formas.txt" and the ini file, so the
        // update has to create it again.
        QDir(loja->inst.em("PDV/mirtana_module")).removeRecursively();
        teste::Gravar(loja->inst.em("ListaArquivosMirtana.txt"), "");
        teste::Gravar(loja->inst.em("PDV/SQL MIRTANA.fsql"),
                      "INSERT INTO C000014 (CODIGO, FORMAPGTO, TIPO) VALUES ('1', 'DINHEIRO', 0);\r\n\r\n");
        Lancador l(Lancador::Ambiente{loja->inst.em("Brelsys_launcher.exe"), {}});
        VerificarArquivosMirtana(l);
        // Stays true although the adjustments fail further on: their error is logged and does not
        // mark the update as failed.
        QVERIFY(l.atualizacaoOk);
        QVERIFY(QFileInfo(loja->inst.em("PDV/mirtana_module")).isDir());
        QCOMPARE(loja->c000014().value(0), (QVariantList{"1", "DINHEIRO", 0}));
        // The folder was new: no "Formas.txt" to add to, so the adjustments end in their message.
        QVERIFY(loja->inst.log().contains("][Launcher] : Erro ao processar configurações do cliente: "));
        // The one row is the script's. With "Formas.txt" missing, PIX must not be left in the
        // table either.
        QCOMPARE(loja->c000014().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstMirtana)
#include "tst_mirtana.moc"
