#include "sync/envio.h"

#include "platform/erro.h"
#include "tests/suporte/certificados_teste.h"
#include "tests/suporte/prazo.h"
#include "tests/suporte/servidor_http_hostil.h"
#include "tests/suporte/servidor_http_teste.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using ferramentas::RequisicaoHttp;
using ferramentas::ServidorHttpHostil;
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

    // A service that never ends its answer: the headers in count and bytes, the interim
    // answers, and the whole exchange's time are bounded, each an error that names what
    // tripped; an endless body is cut at its bound, the status kept. The peer gives up by
    // itself after 10 s or 256 MB, so a client without the bounds fails the time and byte
    // checks instead of hanging.
    void respostaSemFimLimitada_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("erro");
        QTest::newRow("cabeçalhos sem fim") << int(ServidorHttpHostil::Modo::CabecalhosSemFim)
                                            << "Resposta HTTP inválida: mais de 100 linhas de cabeçalho";
        QTest::newRow("linha de cabeçalho sem fim") << int(ServidorHttpHostil::Modo::LinhaSemFim)
                                                    << "Resposta HTTP inválida: cabeçalho com mais de 65536 bytes";
        QTest::newRow("gotejamento") << int(ServidorHttpHostil::Modo::Gotejamento) << "sem resposta em 1500 ms";
        QTest::newRow("100 Continue sem fim") << int(ServidorHttpHostil::Modo::ContinueSemFim)
                                              << "Resposta HTTP inválida: mais de 10 respostas intermediárias (1xx)";
        QTest::newRow("corpo sem fim") << int(ServidorHttpHostil::Modo::CorpoSemFim) << QString();
    }
    void respostaSemFimLimitada()
    {
        QFETCH(int, modo);
        QFETCH(QString, erro);
        ServidorHttpHostil par{static_cast<ServidorHttpHostil::Modo>(modo)};
        QVERIFY(par.iniciar());
        ClienteWeb cliente(par.base(), QString(40, 'a'), std::chrono::milliseconds(1500));
        QElapsedTimer t;
        t.start();
        QString obtido;
        const RespostaWeb r = Postar(cliente, obtido);
        const qint64 ms = t.elapsed();
        QVERIFY2(ms < 1500 + teste::Prazo(1500), qPrintable(QString::number(ms)));
        if (erro.isEmpty()) {
            QCOMPARE(obtido, QString());
            QCOMPARE(r.status, 200);
            QCOMPARE(r.corpo.size(), sincronizador::kMaxCorpoResposta);
            QVERIFY2(r.aviso.contains("com corpo de mais de 4194304 bytes"), qPrintable(r.aviso));
        } else {
            QVERIFY2(obtido.startsWith("Falha na conexão com " + par.base() + "/api/import_nf/: ") && obtido.endsWith(erro),
                     qPrintable(obtido));
        }
        // What the system buffers on loopback aside, the client stopped reading at its bound.
        QVERIFY(QTest::qWaitFor([&] { return par.clienteFechou(); }, teste::Prazo(5000)));
        QVERIFY2(par.enviados() < 32 * 1024 * 1024, qPrintable(QString::number(par.enviados())));
        QCOMPARE(par.conexoes(), 1);
    }
};

QTEST_GUILESS_MAIN(TstClienteWeb)
#include "tst_cliente_web.moc"
