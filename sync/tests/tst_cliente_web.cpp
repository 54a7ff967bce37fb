#include "sync/envio.h"

#include "common/erro.h"
#include "tests/suporte/certificados_teste.h"
#include "tests/suporte/servidor_http_teste.h"

#include <QTemporaryDir>
#include <QTest>

using ferramentas::RequisicaoHttp;
using ferramentas::RespostaHttp;
using sincronizador::ClienteWeb;
using sincronizador::RespostaWeb;

// The synchroniser's HTTP client against the import service's stand-in on loopback.
class TstClienteWeb : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The answer, or the error's message in `erro`.
    static RespostaWeb Postar(ClienteWeb &cliente, QString &erro)
    {
        try {
            return cliente.postar("/api/import_nf/", "{\"a\":\"b\"}");
        } catch (const comum::Erro &e) {
            erro = e.mensagem();
            return {};
        }
    }

private slots:
    // A service with a CA of its own: trusted through "url_base_ca", beside the system's CAs.
    void httpsComCaPropria_data()
    {
        QTest::addColumn<QString>("nomes");
        QTest::addColumn<bool>("comCa");
        QTest::addColumn<bool>("aceito");
        QTest::newRow("com o arquivo de CA") << "IP:127.0.0.1" << true << true;
        QTest::newRow("sem o arquivo de CA") << "IP:127.0.0.1" << false << false;
        QTest::newRow("outro host") << "DNS:outro.exemplo" << true << false;
    }

    void httpsComCaPropria()
    {
        QFETCH(QString, nomes);
        QFETCH(bool, comCa);
        QFETCH(bool, aceito);
#ifdef Q_OS_WIN
        QSKIP("sob o wine: a CA de teste é feita pelo openssl desta máquina, e o wine não confere uma cadeia com um "
              "arquivo de CA");
#endif
        const auto cert = ferramentas::CertificadosTeste::Criar(m_dir.filePath("tls"), "importacao", nomes);
        ferramentas::ServidorHttpTeste https;
        https.usarTls(cert.certificado, cert.chave);
        QVERIFY(https.iniciar());
        https.definirTratador([](const RequisicaoHttp &) { return RespostaHttp{}; });
        ClienteWeb cliente(https.base(), QString(40, 'a'), std::chrono::milliseconds(5000),
                           comCa ? cert.ca : QString());
        QString erro;
        const RespostaWeb r = Postar(cliente, erro);
        if (aceito) {
            QCOMPARE(erro, QString());
            QCOMPARE(r.status, 200);
            QCOMPARE(https.requisicoes().size(), 1);
            QCOMPARE(https.requisicoes().first().cabecalho("Authorization"), "Token " + QByteArray(40, 'a'));
        } else {
            QVERIFY2(erro.startsWith("Falha na conexão com https://127.0.0.1:"), qPrintable(erro));
            QCOMPARE(https.requisicoes().size(), 0);
        }
    }

    // A service that reads the request and closes the connection without answering: the
    // upload fails, and the request went out once (never resent by the client on its own).
    void fechadaSemRespostaNaoRepete()
    {
        ferramentas::ServidorHttpTeste http;
        QVERIFY(http.iniciar());
        http.definirTratador([](const RequisicaoHttp &) {
            RespostaHttp r;
            r.recusar = true;
            return r;
        });
        ClienteWeb cliente(http.base(), QString(40, 'a'), std::chrono::milliseconds(5000));
        for (int vez = 1; vez <= 2; ++vez) {
            QString erro;
            Postar(cliente, erro);
            QVERIFY2(erro.startsWith("Falha na conexão com " + http.base() + "/api/import_nf/: "), qPrintable(erro));
            QCOMPARE(http.requisicoes().size(), vez);
        }
        // An answer after those: on a connection of its own, with the status line as sent.
        http.definirTratador([](const RequisicaoHttp &) {
            RespostaHttp r;
            r.status = 503;
            r.cabecalhos = {{"Retry-After", "7"}};
            r.corpo = "ocupado";
            return r;
        });
        QString erro;
        const RespostaWeb r = Postar(cliente, erro);
        QCOMPARE(erro, QString());
        QCOMPARE(r.linhaStatus, QString("HTTP/1.1 503 Service Unavailable"));
        QCOMPARE(r.tentarDepois, QByteArray("7"));
        QCOMPARE(r.corpo, QByteArray("ocupado"));
        QCOMPARE(http.requisicoes().size(), 3);
        QCOMPARE(http.requisicoes().last().cabecalho("Connection"), QByteArray("close"));
    }
};

QTEST_GUILESS_MAIN(TstClienteWeb)
#include "tst_cliente_web.moc"
