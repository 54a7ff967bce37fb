/*
 * Checks the HTTP test server over real loopback connections. Each test starts a server of its
 * own, installs a handler, sends a request and then compares what the client received, or what the
 * server recorded, with what the handler was meant to do. Most requests go through Qt's network
 * access manager, with Esperar turning the asynchronous reply into a blocking call. The test of a
 * cut answer reads a plain socket instead, because there the exact bytes matter.
 */
#include "tests/suporte/servidor_http_teste.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace ferramentas;

// The access manager is shared by the tests, while each server lives inside one test, so the
// requests recorded in one never show up in another.
class TstServidorHttpTeste : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_rede;

    // Runs a nested event loop until the reply finishes, then returns the same pointer, so that
    // the caller can put the call straight into a unique_ptr, which owns the reply from there on.
    QNetworkReply *Esperar(QNetworkReply *r)
    {
        QEventLoop laco;
        connect(r, &QNetworkReply::finished, &laco, &QEventLoop::quit);
        laco.exec();
        return r;
    }

private slots:
    void registraEResponde()
    {
        ServidorHttpTeste s;
        QVERIFY(s.iniciar());
        // The access manager reports a 500 as an error but still exposes the body, so both status
        // and body can be compared with what the handler set.
        s.definirTratador([](const RequisicaoHttp &) {
            RespostaHttp r;
            r.status = 500;
            r.corpo = "falhou";
            return r;
        });
        QNetworkRequest pedido(QUrl(s.base() + "/api/import_nf/"));
        pedido.setRawHeader("Authorization", "Token abc");
        pedido.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        std::unique_ptr<QNetworkReply> r(Esperar(m_rede.post(pedido, QByteArray("{\"a\":1}"))));
        QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
        QCOMPARE(r->readAll(), QByteArray("falhou"));
        const auto reqs = s.requisicoes();
        QCOMPARE(reqs.size(), 1);
        QCOMPARE(reqs[0].metodo, QByteArray("POST"));
        QCOMPARE(reqs[0].alvo, QByteArray("/api/import_nf/"));
        // The name is looked up in lower case although it was set as "Authorization": HTTP header
        // names do not depend on case.
        QCOMPARE(reqs[0].cabecalho("authorization"), QByteArray("Token abc"));
        QCOMPARE(reqs[0].corpo, QByteArray("{\"a\":1}"));
    }

    void servePastaECorta()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("rel/Sub Pasta"));
        QFile f(dir.filePath("rel/Sub Pasta/a.bin"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 1 << 20 is 1048576 bytes, the length the cut answer must still announce further down.
        const QByteArray dados(1 << 20, 'x');
        f.write(dados);
        f.close();

        ServidorHttpTeste s;
        QVERIFY(s.iniciar());
        const auto pasta = ServidorHttpTeste::ServirPasta(dir.filePath("rel"));
        s.definirTratador(pasta);
        std::unique_ptr<QNetworkReply> ok(Esperar(m_rede.get(QNetworkRequest(QUrl(s.base() + "/Sub%20Pasta/a.bin")))));
        QCOMPARE(ok->error(), QNetworkReply::NoError);
        QCOMPARE(ok->readAll(), dados);

        // The path climbs out of the served folder and comes back to a file that does exist, so
        // the 404 cannot be put down to a missing file on disk.
        std::unique_ptr<QNetworkReply> fora(Esperar(m_rede.get(QNetworkRequest(QUrl(s.base() + "/../rel/Sub%20Pasta/a.bin")))));
        QCOMPARE(fora->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

        // Wraps the folder handler, held by copy, and changes only the cut: the headers still
        // describe the whole file while the body stops early.
        s.definirTratador([pasta](const RequisicaoHttp &req) {
            RespostaHttp r = pasta(req);
            r.cortarApos = 1000;
            return r;
        });
        // A raw client: the network access manager sends a request again when the
        // connection closes early, which would hide what the server did.
        QTcpSocket cliente;
        cliente.connectToHost(QHostAddress::LocalHost, s.porta());
        QVERIFY(cliente.waitForConnected(5000));
        cliente.write("GET /Sub%20Pasta/a.bin HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray recebido;
        // Ends when the server closes the connection or when 5 seconds pass without data. The read
        // after the loop picks up bytes still buffered when the state changed.
        while (cliente.state() == QAbstractSocket::ConnectedState && cliente.waitForReadyRead(5000))
            recebido += cliente.readAll();
        recebido += cliente.readAll();
        const qsizetype fimCab = recebido.indexOf("\r\n\r\n");
        QVERIFY(fimCab > 0);
        QVERIFY(recebido.left(fimCab).contains("Content-Length: 1048576"));
        // The 4 is the blank line that ends the headers ("\r\n\r\n"). What remains is body, so the
        // limit of 1000 counts body bytes and not header bytes.
        QCOMPARE(recebido.size() - fimCab - 4, 1000);
    }

    // Ranges as a file server answers them: 206 with Content-Range for the same version,
    // the whole file when If-Range names another one, 416 beyond the end.
    void servePastaComRange_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<QString>("ifRange"); // "etag", "data", "outra" or empty
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::newRow("sem Range") << QByteArray() << "" << 200 << QByteArray("0123456789") << QByteArray();
        // The file has ten bytes, at offsets 0 to 9. An open range from 4 therefore runs to 9 and
        // returns six bytes, with the total size after the slash.
        QTest::newRow("do meio ao fim") << QByteArray("bytes=4-") << "" << 206 << QByteArray("456789")
                                        << QByteArray("bytes 4-9/10");
        QTest::newRow("intervalo") << QByteArray("bytes=2-4") << "" << 206 << QByteArray("234") << QByteArray("bytes 2-4/10");
        QTest::newRow("If-Range com a ETag") << QByteArray("bytes=7-") << "etag" << 206 << QByteArray("789")
                                             << QByteArray("bytes 7-9/10");
        QTest::newRow("If-Range com a data") << QByteArray("bytes=7-") << "data" << 206 << QByteArray("789")
                                             << QByteArray("bytes 7-9/10");
        // A validator that does not match turns the range off: a client that joined the tail of
        // one version to the head of another would end up with a broken file.
        QTest::newRow("If-Range de outra versão") << QByteArray("bytes=7-") << "outra" << 200
                                                  << QByteArray("0123456789") << QByteArray();
        // Offset 10 is the first one past the last byte, so nothing can be returned and
        // Content-Range gives only the size.
        QTest::newRow("além do fim") << QByteArray("bytes=10-") << "" << 416 << QByteArray() << QByteArray("bytes */10");
    }
    void servePastaComRange()
    {
        QFETCH(QByteArray, range);
        QFETCH(QString, ifRange);
        QFETCH(int, status);
        QFETCH(QByteArray, corpo);
        QFETCH(QByteArray, contentRange);
        QTemporaryDir dir;
        QFile f(dir.filePath("a.bin"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("0123456789");
        f.close();
        ServidorHttpTeste s;
        QVERIFY(s.iniciar());
        s.definirTratador(ServidorHttpTeste::ServirPasta(dir.path()));
        // A plain request first, to obtain the validators (ETag and Last-Modified) that the
        // If-Range rows send back.
        std::unique_ptr<QNetworkReply> primeiro(Esperar(m_rede.get(QNetworkRequest(QUrl(s.base() + "/a.bin")))));
        const QByteArray etag = primeiro->rawHeader("ETag");
        QCOMPARE(etag, ServidorHttpTeste::EtagDoArquivo(dir.filePath("a.bin")));
        QNetworkRequest pedido(QUrl(s.base() + "/a.bin"));
        if (!range.isEmpty())
            pedido.setRawHeader("Range", range);
        // The last case is a well-formed ETag, quotes included, standing for another version of
        // the file.
        if (!ifRange.isEmpty())
            pedido.setRawHeader("If-Range", ifRange == "etag"   ? etag
                                            : ifRange == "data" ? primeiro->rawHeader("Last-Modified")
                                                                : QByteArray("\"outra\""));
        std::unique_ptr<QNetworkReply> r(Esperar(m_rede.get(pedido)));
        QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        // The body of a 416 is left unchecked; its row gives an empty one only to fill the column.
        if (status != 416)
            QCOMPARE(r->readAll(), corpo);
        // rawHeader returns an empty array for a header that is not there, so the rows answered
        // with 200 also check that Content-Range is absent.
        QCOMPARE(r->rawHeader("Content-Range"), contentRange);
    }

    void recusa()
    {
        ServidorHttpTeste s;
        QVERIFY(s.iniciar());
        s.definirTratador([](const RequisicaoHttp &) {
            RespostaHttp r;
            r.recusar = true;
            return r;
        });
        // A refused request gets no HTTP answer at all. The status attribute is then an invalid
        // variant, which toInt() turns into 0, and only the reply's error tells of the failure.
        std::unique_ptr<QNetworkReply> r(Esperar(m_rede.get(QNetworkRequest(QUrl(s.base() + "/x")))));
        QVERIFY(r->error() != QNetworkReply::NoError);
        QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 0);
    }
};

// No window is needed, but the nested loops and the network classes need the core application this
// macro creates.
QTEST_GUILESS_MAIN(TstServidorHttpTeste)
#include "tst_servidor_http_teste.moc"
