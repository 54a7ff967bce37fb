/*
 * Checks the search for NFC-e files on real temporary folders, from the bottom layer up: listing
 * the XML files, reading the fields of one invoice, finding an invoice by issuer and number, then
 * the same search with remembered identities and listings. The reuse tests count file reads,
 * listings and walks besides checking the path found, so a needless reread fails them just as a
 * wrong answer does. Reuse depends on modification times, so those tests set the folders' times an
 * hour back before they expect a listing to be kept. The slots share no state.
 */
#include "sync/nfce.h"
#include "sync/tests/nfce_exemplo.h"

#include "platform/erro.h"

#include <QRegularExpression>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <QTemporaryDir>
#include <QTest>

using namespace sincronizador;

class TstNfce : public QObject
{
    Q_OBJECT
private slots:
    // The names cover suffixes in any letter case, files at depth, a hidden file, and a name where
    // .xml is not the last suffix and so does not count.
    void listaRecursivoSoXml()
    {
        QTemporaryDir d;
        exemplo::Gravar(d.filePath("a.xml"), "x");
        exemplo::Gravar(d.filePath("202612/B.XML"), "x");
        exemplo::Gravar(d.filePath("202612/fundo/.oculto.Xml"), "x");
        exemplo::Gravar(d.filePath("202612/c.xml.bak"), "x");
        exemplo::Gravar(d.filePath("d.txt"), "x");
        QStringList achados = ListarXmls(d.path());
        // The walk promises no order between names, so the result is sorted first. By character
        // code "202612/B.XML" comes before "202612/fundo/", and both come before "a.xml".
        achados.sort();
        QCOMPARE(achados, QStringList({d.filePath("202612/B.XML"), d.filePath("202612/fundo/.oculto.Xml"),
                                       d.filePath("a.xml")}));
        // A folder that does not exist gives an empty list, not an error.
        QVERIFY(ListarXmls(d.filePath("nao_existe")).isEmpty());
    }

    // A subfolder's files come where the subfolder is met: every folder's files, at any
    // depth, form one unbroken run of the list.
    void subpastaInseridaOndeAparece()
    {
        QTemporaryDir d;
        for (const char *nome : {"1.xml", "sub/2.xml", "sub/x/3.xml", "sub/y.xml", "4.xml", "z/5.xml", "z/6.xml", "7.xml"})
            exemplo::Gravar(d.filePath(nome), "x");
        const QStringList achados = ListarXmls(d.path());
        QCOMPARE(achados.size(), 8);
        for (const QString &pasta : {d.path() + "/sub/", d.path() + "/sub/x/", d.path() + "/z/"}) {
            // A regular expression given to indexOf must match the whole string, hence the
            // trailing ".*". The folder's path is escaped because it may hold characters with a
            // meaning in a pattern.
            const qsizetype primeiro = achados.indexOf(QRegularExpression(QRegularExpression::escape(pasta) + ".*"));
            const qsizetype ultimo = achados.lastIndexOf(QRegularExpression(QRegularExpression::escape(pasta) + ".*"));
            // Both searches give -1 when nothing matches, and the loop below would then read
            // position -1.
            QVERIFY(primeiro >= 0);
            // An order such as sub/2.xml, 4.xml, sub/y.xml gives first 0 and last 2 for "sub/",
            // and fails at position 1.
            for (qsizetype i = primeiro; i <= ultimo; ++i)
                QVERIFY2(achados[i].startsWith(pasta), qPrintable(achados.join('\n')));
        }
    }

    void campos_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("valido");
        QTest::addColumn<QString>("cnpj");
        QTest::addColumn<QString>("cnf");
        QTest::addColumn<QString>("dhEmi");
        QTest::newRow("nfc-e autorizada") << exemplo::Nfce("12345678000199", "00000123") << true << "12345678000199"
                                           << "00000123" << "2026-12-14T10:30:00-03:00";
        // Elements are matched by their local name, whatever the namespace prefix.
        QTest::newRow("prefixos de namespace") << QByteArray("<p:nfeProc xmlns:p=\"u\"><p:NFe><p:infNFe><p:ide><p:cNF>7</p:cNF>"
                                                             "<p:dhEmi>d</p:dhEmi></p:ide><p:emit><p:CNPJ>1</p:CNPJ></p:emit>"
                                                             "</p:infNFe></p:NFe></p:nfeProc>")
                                               << true << "1" << "7" << "d";
        // The first ide holds two cNF and the first one counts. The dhEmi stands in a second ide,
        // which is not looked at, so the date comes out empty.
        QTest::newRow("so o primeiro elemento de cada nome")
            << QByteArray("<nfeProc><NFe><infNFe><ide><cNF>1</cNF><cNF>2</cNF></ide><ide><dhEmi>x</dhEmi></ide>"
                          "<emit><CNPJ>9</CNPJ></emit></infNFe></NFe></nfeProc>")
            << true << "9" << "1" << "";
        // Well-formed XML with another root is still valid: it gives a result whose fields are all
        // empty, unlike the two rows below, which give no result.
        QTest::newRow("outro elemento raiz") << QByteArray("<NFe><infNFe><ide><cNF>1</cNF></ide></infNFe></NFe>") << true << ""
                                             << "" << "";
        QTest::newRow("malformado") << QByteArray("<nfeProc><NFe></nfeProc>") << false << "" << "" << "";
        QTest::newRow("vazio") << QByteArray() << false << "" << "" << "";
    }
    void campos()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, valido);
        QFETCH(QString, cnpj);
        QFETCH(QString, cnf);
        QFETCH(QString, dhEmi);
        const auto c = LerCamposNfce(xml);
        QCOMPARE(c.has_value(), valido);
        // Past this point the optional must hold a value; the rows without one have nothing more
        // to compare.
        if (!c)
            return;
        QCOMPARE(c->cnpj, cnpj);
        QCOMPARE(c->cnf, cnf);
        QCOMPARE(c->dhEmi, dhEmi);
        // No row has an element that is present but empty, so presence can be derived from the
        // expected text. A row with such an element would need a column of its own.
        QCOMPARE(c->cnpjPresente, !cnpj.isEmpty());
        QCOMPARE(c->dhEmiPresente, !dhEmi.isEmpty());
    }

    // Covers a date missing from sound XML, and XML that breaks because NFe is never closed. In
    // both cases the message must name the file, so that the log leads to it.
    void dataEmissaoFaltandoNomeiaArquivo()
    {
        QTemporaryDir d;
        exemplo::Gravar(d.filePath("sem.xml"), "<nfeProc><NFe><infNFe><ide/></infNFe></NFe></nfeProc>");
        exemplo::Gravar(d.filePath("ruim.xml"), "<nfeProc>\n<NFe>\n</nfeProc>");
        for (const char *nome : {"sem.xml", "ruim.xml"}) {
            try {
                LerDataEmissao(d.filePath(nome));
                QFAIL("sem erro");
            } catch (const comum::Erro &e) {
                QVERIFY2(e.mensagem().contains(d.filePath(nome)), qPrintable(e.mensagem()));
            }
        }
        QVERIFY_THROWS_EXCEPTION(comum::Erro, LerDataEmissao(d.filePath("inexistente.xml")));
    }

    void procuraUltimaQueCombina()
    {
        QTemporaryDir d;
        exemplo::Gravar(d.filePath("a/1.xml"), exemplo::Nfce("111", "00000005"));
        exemplo::Gravar(d.filePath("a/2.xml"), exemplo::Nfce("111", "00000006")); // other cNF
        exemplo::Gravar(d.filePath("a/3.xml"), exemplo::Nfce("222", "00000005")); // other CNPJ
        exemplo::Gravar(d.filePath("a/4.xml"), "<nfeProc><NFe>"); // broken: skipped
        exemplo::Gravar(d.filePath("b/1.xml"), exemplo::Nfce("111", "00000005"));
        // Both a/1.xml and b/1.xml match, and which is listed last is up to the file system. The
        // expected path is therefore worked out from the listing's own order.
        const QStringList ordem = ListarXmls(d.path());
        QString ultimo;
        for (const QString &c : ordem) {
            if (c.endsWith("a/1.xml") || c.endsWith("b/1.xml"))
                ultimo = c;
        }
        QCOMPARE(ProcurarNota(d.path(), "111", "00000005"), ultimo);
        // The number is compared as text, zeros included: "5" does not find "00000005".
        QCOMPARE(ProcurarNota(d.path(), "111", "5"), QString());
        QCOMPARE(ProcurarNota(d.path(), "333", "00000005"), QString());
    }

    // The cache answers unchanged files from memory and rereads changed ones, so a search
    // with it finds what a search without it finds.
    void cacheReleSoOQueMudou()
    {
        QTemporaryDir d;
        exemplo::Gravar(d.filePath("1.xml"), exemplo::Nfce("111", "00000001"));
        exemplo::Gravar(d.filePath("2.xml"), "quebrado");
        CacheIdentidades cache;
        QCOMPARE(ProcurarNota(d.path(), "111", "00000001", &cache), d.filePath("1.xml"));
        // The last match wins, so a search has to look at every file: one read for 1.xml and one
        // for the broken 2.xml.
        QCOMPARE(cache.leituras(), 2);
        QCOMPARE(ProcurarNota(d.path(), "111", "00000001", &cache), d.filePath("1.xml"));
        // No new read, not even of 2.xml: that a file could not be parsed is remembered too.
        QCOMPARE(cache.leituras(), 2);

        // Same size, other content and time: reread.
        QFile f(d.filePath("1.xml"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        f.close();
        exemplo::Gravar(d.filePath("1.xml"), exemplo::Nfce("111", "00000009"));
        // The broken file becomes a sound one, so its remembered failure has to be dropped as
        // well.
        exemplo::Gravar(d.filePath("2.xml"), exemplo::Nfce("111", "00000001"));
        QCOMPARE(ProcurarNota(d.path(), "111", "00000001", &cache), d.filePath("2.xml"));
        QCOMPARE(ProcurarNota(d.path(), "111", "00000009", &cache), d.filePath("1.xml"));
        // Two reads from before plus one for each rewritten file; the second of these searches
        // adds none.
        QCOMPARE(cache.leituras(), 4);

        // A remembered identity must not bring back a file that is gone from the folder.
        QVERIFY(QFile::remove(d.filePath("2.xml")));
        QCOMPARE(ProcurarNota(d.path(), "111", "00000001", &cache), QString());
    }

    // Within a pass a folder is listed again only when it (or a subfolder) changed, and
    // never trusted when it changed just before the listing.
    void buscaReusaListagemAteAPastaMudar()
    {
        QTemporaryDir d;
        exemplo::Gravar(d.filePath("202612/1.xml"), exemplo::Nfce("111", "00000001"));
        const auto envelhecer = [&] {
            // The first entry is the access time, the second the modification time.
            const struct timespec antigo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
            for (const QString &p : {d.path(), d.filePath("202612")})
                QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(p).constData(), antigo, 0), 0);
        };
        // Writing the file has just changed the folders, and a listing taken now would not be kept
        // for the next search.
        envelhecer();
        CacheIdentidades cache;
        BuscaNfce busca(cache);
        QCOMPARE(busca.procurar(d.path(), "111", "00000001"), d.filePath("202612/1.xml"));
        QCOMPARE(busca.procurar(d.path(), "111", "00000002"), QString());
        // One listing serves both searches, including the one that finds nothing.
        QCOMPARE(busca.listagens(), 1);

        // This changes the time of 202612 but not of the root, so the subfolders' times have to be
        // checked too.
        exemplo::Gravar(d.filePath("202612/2.xml"), exemplo::Nfce("111", "00000002"));
        QCOMPARE(busca.procurar(d.path(), "111", "00000002"), d.filePath("202612/2.xml"));
        QCOMPARE(busca.listagens(), 2);
        QCOMPARE(busca.procurar(d.path(), "111", "00000002"), d.filePath("202612/2.xml"));
        QCOMPARE(busca.listagens(), 3); // changed just now: listed again

        envelhecer();
        busca.esquecerListagens();
        QVERIFY(QFile::remove(d.filePath("202612/1.xml")));
        // The removal made 202612 recent again. Without this the two searches below would each
        // list the folder, and the count would be 5 instead of 4.
        envelhecer();
        QCOMPARE(busca.procurar(d.path(), "111", "00000001"), QString());
        QCOMPARE(busca.procurar(d.path(), "111", "00000002"), d.filePath("202612/2.xml"));
        QCOMPARE(busca.listagens(), 4);
        QCOMPARE(cache.leituras(), 2); // each file read once
    }

    // A new pass walks the folder again: unchanged, the last listing serves; a file
    // rewritten in place, added or removed makes a new listing.
    void novaPassagemConfereCadaArquivo()
    {
        QTemporaryDir d;
        exemplo::Gravar(d.filePath("202612/1.xml"), exemplo::Nfce("111", "00000001"));
        exemplo::Gravar(d.filePath("202612/2.xml"), exemplo::Nfce("111", "00000002"));
        const auto envelhecer = [&](const QString &p) {
            const struct timespec antigo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
            QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(p).constData(), antigo, 0), 0);
        };
        for (const QString &p : {d.path(), d.filePath("202612")})
            envelhecer(p);
        CacheIdentidades cache;
        BuscaNfce busca(cache);
        QCOMPARE(busca.procurar(d.path(), "111", "00000002"), d.filePath("202612/2.xml"));
        busca.novaPassagem();
        QCOMPARE(busca.procurar(d.path(), "111", "00000001"), d.filePath("202612/1.xml"));
        QCOMPARE(busca.listagens(), 1);
        // The second pass walked the files once, found them unchanged and kept the first listing.
        QCOMPARE(busca.conferencias(), 1);

        // The same size, another invoice number: only the file's time tells.
        exemplo::Gravar(d.filePath("202612/2.xml"), exemplo::Nfce("111", "00000003"));
        // Only the subfolder needs this, since rewriting a file inside it leaves the root's time
        // alone.
        envelhecer(d.filePath("202612"));
        busca.novaPassagem();
        QCOMPARE(busca.procurar(d.path(), "111", "00000003"), d.filePath("202612/2.xml"));
        // The old number must be gone: the new identity of 2.xml replaces the remembered one.
        QCOMPARE(busca.procurar(d.path(), "111", "00000002"), QString());
        QCOMPARE(busca.listagens(), 2);
        // One read of 1.xml and two of 2.xml, before and after its rewrite.
        QCOMPARE(cache.leituras(), 3);

        QVERIFY(QFile::remove(d.filePath("202612/1.xml")));
        for (const QString &p : {d.path(), d.filePath("202612")})
            envelhecer(p);
        busca.novaPassagem();
        QCOMPARE(busca.procurar(d.path(), "111", "00000001"), QString());
        QCOMPARE(busca.listagens(), 3);
    }
};

QTEST_GUILESS_MAIN(TstNfce)
#include "tst_nfce.moc"
