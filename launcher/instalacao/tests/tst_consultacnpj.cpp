/*
 * Runs ConsultarCnpj against servers on loopback and checks the list it returns, the request it
 * sends and the comum::Erro it raises. Tests that need an ordinary answer first call Responder,
 * which sets what the shared m_http will reply, then make the lookup and inspect the recorded
 * requests. That server starts once in initTestCase, and its record is cleared before each test
 * row, so the request counts hold per row. The replies that do not end come from a separate
 * hostile server, created inside its own test.
 */
#include "platform/erro.h"
#include "launcher/instalacao/nucleo/consultacnpj.h"
#include "tests/suporte/prazo.h"
#include "tests/suporte/servidor_http_hostil.h"
#include "tests/suporte/servidor_http_teste.h"

#include <QElapsedTimer>

#include <QTest>

using namespace launcher::instalacao;
using ferramentas::RespostaHttp;

// The CNPJ lookup against a real HTTP server on loopback.
class TstConsultaCnpj : public QObject
{
    Q_OBJECT

    ferramentas::ServidorHttpTeste m_http;

    // A full answer, with two keys, "status" and "atividade", that the expected list leaves out.
    // The rows of falhas_data edit this text by exact replacement, so its spelling and spacing
    // must stay in step with them: a replacement that matches nothing would leave a valid answer,
    // and the row would fail because no error is raised.
    static QByteArray Completa()
    {
        return QStringLiteral(R"({"status":"OK","nome":"SUCOS DO VALE LTDA","cnpj":"11.222.333/0001-81",)"
                              R"("telefone":"(11) 3333-4444","fantasia":"Vivivozoza Centro","bairro":"Sé",)"
                              R"("logradouro":"Praça da Sé","numero":"100","cep":"01.001-000",)"
                              R"("municipio":"São Paulo","uf":"SP","complemento":"Loja 2","atividade":[]})")
            .toUtf8();
    }

    // Sets the same reply for whatever request comes. The handler captures by copy because it runs
    // after this method has returned, when the parameters are gone.
    void Responder(int status, const QByteArray &corpo, bool recusar = false)
    {
        m_http.definirTratador([=](const ferramentas::RequisicaoHttp &) {
            RespostaHttp r;
            r.status = status;
            r.corpo = corpo;
            r.recusar = recusar;
            // The target lies on this same server, where the handler would answer 301 again, so
            // following the redirect leads to no usable answer either.
            if (status == 301)
                r.cabecalhos << qMakePair(QByteArray("Location"), QByteArray("/v1/cnpj/outro"));
            r.cabecalhos << qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8"));
            return r;
        });
    }

private slots:
    void initTestCase() { QVERIFY(m_http.iniciar()); }
    void init() { m_http.limparRequisicoes(); }

    void respostaCompleta_data()
    {
        // Both spellings of the base must give the same request target: the extra slash may not
        // turn into "//v1/cnpj/...".
        QTest::addColumn<QString>("base");
        QTest::newRow("base sem barra") << QString();
        QTest::newRow("base com barra") << QStringLiteral("/");
    }
    void respostaCompleta()
    {
        QFETCH(QString, base);
        Responder(200, Completa());
        const QStringList v = ConsultarCnpj(m_http.base() + base, QStringLiteral("11222333000181"), 5000);
        // Order matters as much as content, since callers pick fields by position: "SP" stands at
        // index 9 here and is read as value(Uf) in emClaroParaOutraMaquina.
        QCOMPARE(v, (QStringList{"SUCOS DO VALE LTDA", "11.222.333/0001-81", "(11) 3333-4444", "Vivivozoza Centro",
                                 "Sé", "Praça da Sé", "100", "01.001-000", "São Paulo", "SP", "Loja 2"}));
        QCOMPARE(m_http.requisicoes().size(), 1);
        QCOMPARE(m_http.requisicoes().first().metodo, QByteArray("GET"));
        QCOMPARE(m_http.requisicoes().first().alvo, QByteArray("/v1/cnpj/11222333000181"));
    }

    void falhas_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<bool>("recusar");
        QTest::addColumn<bool>("semServidor");
        // The comma goes together with the key, so the text stays valid JSON and the failure can
        // come only from the missing "uf". The next two variants also stay valid JSON and change
        // just the type of one value.
        QByteArray semUf = Completa();
        semUf.replace("\"uf\":\"SP\",", "");
        QByteArray numeroInteiro = Completa();
        numeroInteiro.replace("\"numero\":\"100\"", "\"numero\":100");
        QByteArray nulo = Completa();
        nulo.replace("\"complemento\":\"Loja 2\"", "\"complemento\":null");
        // The body is complete on purpose, as in the 301 row: the status alone has to make the
        // lookup fail.
        QTest::newRow("erro do servidor") << 500 << Completa() << false << false;
        QTest::newRow("cnpj desconhecido") << 404 << QByteArray(R"({"status":"ERROR"})") << false << false;
        QTest::newRow("sucesso sem conteúdo") << 204 << QByteArray() << false << false;
        QTest::newRow("redirecionamento") << 301 << Completa() << false << false;
        QTest::newRow("conexão fechada sem resposta") << 200 << QByteArray() << true << false;
        QTest::newRow("ninguém escuta") << 200 << QByteArray() << false << true;
        QTest::newRow("lista em vez de objeto") << 200 << QByteArray("[1,2]") << false << false;
        QTest::newRow("não é JSON") << 200 << QByteArray("<html>ok</html>") << false << false;
        QTest::newRow("sem a chave uf") << 200 << semUf << false << false;
        QTest::newRow("número em vez de texto") << 200 << numeroInteiro << false << false;
        QTest::newRow("valor nulo") << 200 << nulo << false << false;
    }
    void falhas()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, corpo);
        QFETCH(bool, recusar);
        QFETCH(bool, semServidor);
        Responder(status, corpo, recusar);
        // Port 1 on loopback stands for an address where nobody listens; in that row the reply
        // prepared above is not used.
        const QString base = semServidor ? QStringLiteral("http://127.0.0.1:1") : m_http.base();
        bool falhou = false;
        try {
            ConsultarCnpj(base, QStringLiteral("11222333000181"), 5000);
        } catch (const comum::Erro &e) {
            // An error without text does not count, since the message is what the caller has to
            // show. An exception of another type is not caught here and leaves the test.
            falhou = !e.mensagem().isEmpty();
        }
        QVERIFY(falhou);
    }

    // Plain HTTP to another machine is refused before any request, naming the setting,
    // unless the setting that says so allows it. (0.0.0.0 is not a loopback address, yet
    // Linux delivers its connections here: the stand-in sees what would have gone out.)
    void emClaroParaOutraMaquina_data()
    {
        // The column "consulta" says whether the request is expected to reach the server; when it
        // is false, an error is expected instead.
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("permitir");
        QTest::addColumn<bool>("consulta");
        QTest::newRow("outra máquina: recusada") << "0.0.0.0" << false << false;
        QTest::newRow("outra máquina, permitida por nome") << "0.0.0.0" << true << true;
        QTest::newRow("esta máquina") << "127.0.0.1" << false << true;
    }
    void emClaroParaOutraMaquina()
    {
        QFETCH(QString, host);
        QFETCH(bool, permitir);
        QFETCH(bool, consulta);
        Responder(200, Completa());
        // Built from the host of the row and not from m_http.base(), so that the same listening
        // server is addressed under different names.
        const QString base = QStringLiteral("http://%1:%2").arg(host).arg(m_http.porta());
        QString erro;
        try {
            // In the refused row the call throws before the comparison takes place. value() gives
            // an empty string for a list that is too short, which fails the comparison instead of
            // reading out of range.
            QCOMPARE(ConsultarCnpj(base, QStringLiteral("11222333000181"), 5000, permitir).value(Uf), QString("SP"));
        } catch (const comum::Erro &e) {
            erro = e.mensagem();
        }
        // Counted on the server's side: a refusal that came after the request had gone out would
        // show as 1 here.
        QCOMPARE(m_http.requisicoes().size(), consulta ? 1 : 0);
        if (!consulta)
            QVERIFY2(erro.contains("\"urlConsultaCnpj\"") && erro.contains("permitirConsultaCnpjSemTls=1"), qPrintable(erro));
        else
            QCOMPARE(erro, QString());
    }

    // A lookup service that never ends its answer: bounded in bytes and in the whole
    // exchange's time, each an error that names what tripped. The peer gives up by itself
    // after 10 s or 256 MB, so a lookup without the bounds fails the checks of time and bytes.
    void respostaSemFimLimitada_data()
    {
        using Modo = ferramentas::ServidorHttpHostil::Modo;
        // The mode travels as an int, so the enum needs no metatype for the column; the test casts
        // it back.
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("erro");
        QTest::newRow("cabeçalhos sem fim") << int(Modo::CabecalhosSemFim) << "Resposta HTTP inválida: mais de 100 linhas de cabeçalho";
        QTest::newRow("linha de cabeçalho sem fim") << int(Modo::LinhaSemFim)
                                                    << "Resposta HTTP inválida: cabeçalho com mais de 65536 bytes";
        QTest::newRow("gotejamento") << int(Modo::Gotejamento) << "Prazo total da transferência esgotado";
        QTest::newRow("100 Continue sem fim") << int(Modo::ContinueSemFim)
                                              << "Resposta HTTP inválida: mais de 10 respostas intermediárias (1xx)";
        QTest::newRow("corpo sem fim") << int(Modo::CorpoSemFim)
                                       << "Tamanho maior que o esperado (65536 bytes): transferência interrompida";
    }
    void respostaSemFimLimitada()
    {
        QFETCH(int, modo);
        QFETCH(QString, erro);
        // A new peer per row, so its byte count and closed state belong to this lookup alone.
        ferramentas::ServidorHttpHostil par{static_cast<ferramentas::ServidorHttpHostil::Modo>(modo)};
        QVERIFY(par.iniciar());
        QElapsedTimer t;
        t.start();
        QString obtido;
        try {
            ConsultarCnpj(par.base(), QStringLiteral("11222333000181"), 1500);
        } catch (const comum::Erro &e) {
            obtido = e.mensagem();
        }
        const qint64 ms = t.elapsed();
        // If the lookup returned normally, the text would still be empty and differ from the
        // expected message, so no separate flag is needed.
        QCOMPARE(obtido, erro);
        // The limit, the second for the largest reply, and slack for a loaded machine.
        QVERIFY2(ms < 2500 + teste::Prazo(1500), qPrintable(QString::number(ms)));
        // The peer may notice the closed connection a little after the lookup has returned, hence
        // the wait before its byte count is read.
        QVERIFY(QTest::qWaitFor([&] { return par.clienteFechou(); }, teste::Prazo(5000)));
        // Far above the 65536 bytes the lookup accepts, because data the peer has sent can still
        // sit unread in the system's socket buffers, yet well below the 256 MB at which the peer
        // stops by itself.
        QVERIFY2(par.enviados() < 32 * 1024 * 1024, qPrintable(QString::number(par.enviados())));
    }

    void enderecoNaoConfigurado()
    {
        bool falhou = false;
        try {
            // With no address there is nothing to contact: the error has to name the setting to
            // fill in, and the server must have seen no request.
            ConsultarCnpj(QString(), QStringLiteral("11222333000181"), 5000);
        } catch (const comum::Erro &e) {
            falhou = e.mensagem().contains(QStringLiteral("urlConsultaCnpj"));
        }
        QVERIFY(falhou);
        QVERIFY(m_http.requisicoes().isEmpty());
    }
};

// Runs on a core application, so no display is needed. The class with Q_OBJECT lives in this
// source file, which is why its moc output is included below.
QTEST_GUILESS_MAIN(TstConsultaCnpj)
#include "tst_consultacnpj.moc"
