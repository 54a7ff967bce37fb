/*
 * Exercises ArquivoIni against real files in a temporary directory. Reading cases write raw bytes,
 * open them and compare what the getters return, including the caller's default when a key is
 * missing or its text does not convert. Writing cases compare the whole file afterwards, so
 * comments, blank lines and other sections must survive a change. The functions ending in _data
 * supply the rows for the function of the same name, and rows that share a file name replace or
 * remove what the row before left.
 */
#include "platform/erro.h"
#include "common/ini.h"
#include "common/texto.h"

#include <QTemporaryDir>
#include <QTest>

using namespace comum;

// m_dir lives as long as the test object and deletes its contents when destroyed, so no case
// cleans up after itself.
class TstIni : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The bytes go to disk as given, which leaves the encoding and line ends under the control of
    // each case.
    QString Criar(const QString &nome, const QByteArray &conteudo)
    {
        const QString arq = m_dir.filePath(nome);
        GravarArquivo(arq, conteudo);
        return arq;
    }

private slots:
    void leitura_data()
    {
        QTest::addColumn<QByteArray>("conteudo");
        QTest::addColumn<QString>("secao");
        QTest::addColumn<QString>("chave");
        QTest::addColumn<QString>("esperado");
        // modoTeste stands in both sections with different values (1 and 9), so a lookup that
        // ignored the section would be caught.
        const QByteArray base = "; comentario\r\n[CONFIG]\r\nmodoTeste=1\r\n  timeOut = 5000  \r\n"
                                "versao=\"0,91\"\r\nvazio=\r\n[outra]\r\nmodoTeste=9\r\n";
        QTest::newRow("chave exata") << base << "CONFIG" << "modoTeste" << "1";
        QTest::newRow("secao e chave sem caixa") << base << "config" << "MODOTESTE" << "1";
        QTest::newRow("espacos em volta") << base << "CONFIG" << "timeout" << "5000";
        QTest::newRow("aspas removidas") << base << "CONFIG" << "versao" << "0,91";
        // A key with nothing after the equals sign exists: the result is empty text, not the
        // default that the absent key below gives.
        QTest::newRow("valor vazio") << base << "CONFIG" << "vazio" << "";
        QTest::newRow("outra secao") << base << "OUTRA" << "modoteste" << "9";
        QTest::newRow("chave ausente da o padrao") << base << "CONFIG" << "naoha" << "padrao";
        QTest::newRow("secao ausente da o padrao") << base << "nada" << "modoTeste" << "padrao";
        QTest::newRow("utf-16 com marca") << CodificarTexto(QString::fromUtf8("[config]\r\nnome=Açaí\r\n"), Codificacao::Utf16LE)
                                          << "CONFIG" << "nome" << QString::fromUtf8("Açaí");
        // The second letter is written \x61 because a plain "a" after \xE7 would be taken as a
        // further hex digit of that escape.
        QTest::newRow("1252") << QByteArray("[config]\r\nnome=A\xE7\x61\xED\r\n") << "CONFIG" << "nome" << QString::fromUtf8("Açaí");
    }
    void leitura()
    {
        QFETCH(QByteArray, conteudo);
        QFETCH(QString, secao);
        QFETCH(QString, chave);
        QFETCH(QString, esperado);
        const ArquivoIni ini(Criar("leitura.ini", conteudo));
        QCOMPARE(ini.lerTexto(secao, chave, "padrao"), esperado);
    }

    void tiposComPadrao_data()
    {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<int>("inteiro");
        QTest::addColumn<bool>("booleano");
        QTest::addColumn<double>("decimal");
        // Defaults used below: integer 77, boolean true, decimal 0.93.
        QTest::newRow("zero") << "0" << 0 << false << 0.0;
        QTest::newRow("um") << "1" << 1 << true << 1.0;
        QTest::newRow("qualquer outro numero e verdadeiro") << "-2" << -2 << true << -2.0;
        // The comma makes it a decimal but not an integer, so lerInteiro falls back to 77 while
        // lerDecimal gives 0.91.
        QTest::newRow("decimal regional") << "0,91" << 77 << true << 0.91;
        QTest::newRow("decimal com ponto nao vale em pt_BR") << "0.91" << 77 << true << 0.93;
        // With group separators accepted this would read as 1500; both numeric getters must give
        // their defaults instead.
        QTest::newRow("milhar nao e numero") << "1.500" << 77 << true << 0.93;
        QTest::newRow("texto") << "sim" << 77 << true << 0.93;
        // For the typed getters an empty value counts as no value, although lerTexto returns it as
        // empty text.
        QTest::newRow("vazio") << "" << 77 << true << 0.93;
    }
    void tiposComPadrao()
    {
        QFETCH(QString, valor);
        QFETCH(int, inteiro);
        QFETCH(bool, booleano);
        QFETCH(double, decimal);
        const ArquivoIni ini(Criar("tipos.ini", CodificarWindows1252("[config]\r\nk=" + valor + "\r\n")));
        QCOMPARE(ini.lerInteiro("config", "k", 77), inteiro);
        QCOMPARE(ini.lerBool("config", "k", true), booleano);
        QCOMPARE(ini.lerDecimal("config", "k", 0.93), decimal);
    }

    void arquivoAusenteDaPadroes()
    {
        const ArquivoIni ini(m_dir.filePath("naoexiste.ini"));
        QCOMPARE(ini.lerInteiro("CONFIG", "timeOut", 10000), 10000);
        QCOMPARE(ini.lerBool("CONFIG", "bSenhaGaveta", true), true);
        // Having just returned a default for timeOut does not make the key exist.
        QVERIFY(!ini.existeChave("CONFIG", "timeOut"));
    }

    void gravacao_data()
    {
        QTest::addColumn<QByteArray>("antes");
        QTest::addColumn<QString>("secao");
        QTest::addColumn<QString>("chave");
        QTest::addColumn<QByteArray>("depois");
        const QByteArray base = "[config]\r\n; manter\r\nrelease=10\r\nversaoGeralUp=0,91\r\n\r\n[outra]\r\nx=1\r\n";
        // The line stays where it was but takes the caller's spelling of the key; the section
        // header keeps its own.
        QTest::newRow("substitui no lugar, sem caixa")
            << base << "CONFIG" << "VersaoGeralUp"
            << QByteArray("[config]\r\n; manter\r\nrelease=10\r\nVersaoGeralUp=NOVO\r\n\r\n[outra]\r\nx=1\r\n");
        // The new key goes after the last key, ahead of the blank line that separates the
        // sections.
        QTest::newRow("chave nova no fim da secao")
            << base << "config" << "installType"
            << QByteArray("[config]\r\n; manter\r\nrelease=10\r\nversaoGeralUp=0,91\r\ninstallType=NOVO\r\n\r\n[outra]\r\nx=1\r\n");
        QTest::newRow("secao nova no fim do arquivo")
            << QByteArray("[outra]\r\nx=1\r\n") << "CONFIG" << "promo1"
            << QByteArray("[outra]\r\nx=1\r\n[CONFIG]\r\npromo1=NOVO\r\n");
        QTest::newRow("arquivo novo") << QByteArray() << "CONFIG" << "promo1" << QByteArray("[CONFIG]\r\npromo1=NOVO\r\n");
    }
    void gravacao()
    {
        QFETCH(QByteArray, antes);
        QFETCH(QString, secao);
        QFETCH(QString, chave);
        QFETCH(QByteArray, depois);
        const QString arq = m_dir.filePath("gravacao.ini");
        // Rows share this name, and the "arquivo novo" row needs the file to be absent, not just
        // empty.
        QFile::remove(arq);
        if (!antes.isEmpty())
            GravarArquivo(arq, antes);
        ArquivoIni ini(arq);
        ini.gravarTexto(secao, chave, "NOVO");
        QCOMPARE(LerArquivo(arq), depois);
        // A second object reads the file back, so the written line is also shown to parse.
        QCOMPARE(ArquivoIni(arq).lerTexto(secao, chave), QString("NOVO"));
    }

    void gravacaoMantemACodificacao()
    {
        const QString arq = Criar("utf16.ini", CodificarTexto(QString::fromUtf8("[config]\r\nnome=Açaí\r\n"), Codificacao::Utf16LE));
        // The new value has letters outside ASCII, so mixing encodings within the file would
        // garble it.
        ArquivoIni(arq).gravarTexto("config", "outro", QString::fromUtf8("Maçã"));
        const TextoLido lido = LerArquivoTexto(arq);
        QCOMPARE(int(lido.codificacao), int(Codificacao::Utf16LE));
        QCOMPARE(lido.texto, QString::fromUtf8("[config]\r\nnome=Açaí\r\noutro=Maçã\r\n"));
    }

    // Written as is, "servidor\r\nsenhaFirebird=x" would add a second key. The rows cover CR LF,
    // LF alone and CR alone.
    void gravacaoRecusaQuebraDeLinha_data()
    {
        QTest::addColumn<QString>("secao");
        QTest::addColumn<QString>("chave");
        QTest::addColumn<QString>("valor");
        QTest::newRow("valor com outra chave") << "config" << "hostFirebird" << "servidor\r\nsenhaFirebird=x";
        QTest::newRow("valor com outra secao") << "config" << "release" << "Beta\n[CONFIG]\nmodoTeste=1";
        QTest::newRow("chave") << "config" << "a\rb" << "1";
        QTest::newRow("secao") << "config]\n[outra" << "a" << "1";
    }
    void gravacaoRecusaQuebraDeLinha()
    {
        QFETCH(QString, secao);
        QFETCH(QString, chave);
        QFETCH(QString, valor);
        const QByteArray antes("[config]\r\nrelease=Estavel\r\n");
        const QString arq = Criar("quebra.ini", antes);
        QVERIFY_THROWS_EXCEPTION(Erro, ArquivoIni(arq).gravarTexto(secao, chave, valor));
        // The refusal has to come before the file is touched.
        QCOMPARE(LerArquivo(arq), antes);
    }

    void gravacaoVeAlteracaoDeOutroProcesso()
    {
        const QString arq = Criar("compartilhado.ini", "[config]\r\na=1\r\n");
        ArquivoIni launcher(arq);
        ArquivoIni(arq).gravarTexto("config", "b", "2"); // another program writes meanwhile
        // This object was created when the file held only a=1. Writing must start from the current
        // content, or b=2 would be lost.
        launcher.gravarTexto("config", "a", "3");
        QCOMPARE(LerArquivo(arq), QByteArray("[config]\r\na=3\r\nb=2\r\n"));
    }
};

QTEST_GUILESS_MAIN(TstIni)
#include "tst_ini.moc"
