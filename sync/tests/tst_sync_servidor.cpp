#include "tests/suporte/impostor_firebird.h"
#include "tests/suporte/servidor_firebird_teste.h"
#include "sync/programa.h"
#include "sync/sincronizador.h"
#include "sync/tests/nfce_exemplo.h"
#include "tests/suporte/prazo.h"
#include "tests/suporte/servidor_http_teste.h"

#include "platform/erro.h"
#include "common/ini.h"
#include "common/texto.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <atomic>
#include <csignal>

using namespace sincronizador;

namespace {

const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

QString Chave(int numero)
{
    return QStringLiteral("3526121234567800019965001%1").arg(numero, 19, 10, QLatin1Char('0'));
}

} // namespace

// The synchroniser beside the PDV as a store runs them: one Firebird server holding the
// PDV database, both connected through it; the server restarted, a row held by the PDV,
// the program ended by signals and started twice.
class TstSyncServidor : public QObject
{
    Q_OBJECT

    ferramentas::ServidorFirebirdTeste m_fb;
    ferramentas::ServidorHttpTeste m_web;
    QTemporaryDir m_raiz;
    QTemporaryDir m_programa;
    QString m_banco;
    int m_proximoId = 1;

    QString programa() const { return m_programa.filePath("devedid_ezid.exe"); }
    QString bancoNoServidor() const { return m_fb.host() + QLatin1Char(':') + m_banco; }

    void nota(int numero)
    {
        m_fb.consultar(m_banco,
                       "insert into cupom (id, nfce_num, chave_nfce, data, hora, cancelado, offline, web_ex)"
                       " values (?, ?, ?, ?, ?, 0, 0, 0)",
                       {m_proximoId++, numero, Chave(numero), QDate(2026, 12, 14), QTime(10, 0)});
        exemplo::Gravar(m_raiz.filePath("PDV/NFCe/Transmitidas/202612/" + Chave(numero) + "-nfe.xml"),
                        exemplo::Nfce("12345678000199", QString::number(numero).rightJustified(8, '0')));
    }

    int webEx(int numero)
    {
        const auto linhas = m_fb.consultar(m_banco, "select web_ex from cupom where nfce_num = ?", {numero});
        return linhas.isEmpty() ? -1 : linhas[0][0].toInt();
    }

    int enviadas(int numero) const
    {
        int n = 0;
        const QByteArray id = "\"nd_id\":\"" + QString::number(numero).rightJustified(8, '0').toUtf8() + "\"";
        for (const auto &r : m_web.requisicoes())
            n += r.corpo.contains(id) ? 1 : 0;
        return n;
    }

    Configuracao configuracao() const
    {
        Configuracao c;
        c.banco = bancoNoServidor();
        c.usuario = QStringLiteral("SYSDBA");
        c.senha = m_fb.senha();
        c.urlBase = m_web.base();
        c.token = kToken;
        c.esperaEnvio = std::chrono::milliseconds(0);
        c.limiteHttp = std::chrono::milliseconds(5000);
        c.limiteBanco = std::chrono::milliseconds(1500);
        return c;
    }

    QString log() const
    {
        const QString arquivo = m_programa.filePath("log_mirtanasync.txt");
        return QFile::exists(arquivo) ? comum::LerArquivoTexto(arquivo).texto : QString();
    }

    void configurarPrograma(int esperaEnvioMs)
    {
        comum::ArquivoIni ini(m_programa.filePath(kArquivoConfiguracao));
        ini.gravarTexto("config", "banco", bancoNoServidor());
        ini.gravarTexto("config", "senha", m_fb.senha());
        ini.gravarTexto("config", "url_base", m_web.base());
        ini.gravarTexto("config", "token", kToken);
        ini.gravarTexto("config", "espera_envio_ms", QString::number(esperaEnvioMs));
    }

    // A program started by a test, ended by it if still running (a lock left held would
    // fail the next test).
    struct Processo : QProcess
    {
        ~Processo() override
        {
            if (state() != QProcess::NotRunning) {
                kill();
                waitForFinished(5000);
            }
        }
    };

    bool esperarNoLog(const QString &texto, int vezes = 1, int prazoMs = 60000) const
    {
        return QTest::qWaitFor([&] { return log().count(texto) >= vezes; }, prazoMs);
    }

private slots:
    void initTestCase()
    {
        qputenv("VIVIVOZOZA_RAIZ", m_raiz.path().toUtf8());
        try {
            m_fb.iniciar();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY(m_web.iniciar());
        m_web.definirTratador([](const ferramentas::RequisicaoHttp &) { return ferramentas::RespostaHttp{}; });
        m_banco = m_raiz.filePath("PDV/BD/DATPDV.FDB");
        QDir().mkpath(QFileInfo(m_banco).path());
        m_fb.criarBanco(m_banco,
                        "create table cupom (id integer not null primary key, nfce_num integer, chave_nfce varchar(44),"
                        " data date, hora time, cancelado integer default 0, offline integer default 0,"
                        " web_ex integer default 0);"
                        "create table emitente (cnpj varchar(20));"
                        "create table WEB_FECHAMENTOS (codigo integer, json blob sub_type text, ex integer default 0,"
                        " erro_envio varchar(200))");
        m_fb.consultar(m_banco, "insert into emitente values ('12.345.678/0001-99')");
        // The program keeps its settings and log in its own folder, as in the store.
        QVERIFY(QFile::copy(PROGRAMA_SYNC, programa()));
    }

    void init()
    {
        QFile::remove(m_programa.filePath("log_mirtanasync.txt"));
        m_web.limparRequisicoes();
    }

    void enderecoDoBanco_data()
    {
        QTest::addColumn<QString>("banco");
        QTest::addColumn<bool>("embutido");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("porta");
        QTest::addColumn<QString>("arquivo");
        QTest::addColumn<bool>("embutidoEsperado");
        const QString raiz = QDir::fromNativeSeparators(qEnvironmentVariable("VIVIVOZOZA_RAIZ"));
        QTest::newRow("caminho só: o servidor local") << "C:\\Vivivozoza\\PDV\\BD\\DATPDV.FDB" << false << "localhost"
                                                      << 3050 << raiz + "/PDV/BD/DATPDV.FDB" << false;
        QTest::newRow("arquivo local pedido") << "C:\\Vivivozoza\\PDV\\BD\\DATPDV.FDB" << true << "localhost" << 3050
                                              << raiz + "/PDV/BD/DATPDV.FDB" << true;
        QTest::newRow("servidor e porta") << "127.0.0.1/3051:C:\\Vivivozoza\\x.fdb" << false << "127.0.0.1" << 3051
                                          << raiz + "/x.fdb" << false;
        QTest::newRow("outro servidor") << "caixa2:C:\\Vivivozoza\\x.fdb" << false << "caixa2" << 3050
                                        << "C:\\Vivivozoza\\x.fdb" << false;
    }
    void enderecoDoBanco()
    {
        QFETCH(QString, banco);
        QFETCH(bool, embutido);
        const comum::EnderecoFirebird e = InterpretarBanco(banco, embutido);
        QTEST(e.embutido, "embutidoEsperado");
        if (!e.embutido) {
            QTEST(e.host, "host");
            QTEST(e.porta, "porta");
        }
        QTEST(e.arquivo, "arquivo");
    }

    // The PDV keeps its connection through the server the whole time; the synchroniser's is
    // lost when the server restarts and is opened again at its next pass.
    void servidorReiniciadoReconectaNaPassadaSeguinte()
    {
        Sincronizador s(configuracao(), m_programa.path());
        s.conectar();
        nota(1);
        s.executarPasse();
        QVERIFY2(webEx(1) == 1, qPrintable(log()));

        m_fb.parar();
        QElapsedTimer t;
        t.start();
        s.executarPasse();
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(log().contains("Erro ao conectar ao banco de dados"), qPrintable(log()));

        m_fb.reiniciar();
        nota(2);
        s.executarPasse();
        QCOMPARE(webEx(2), 1);
        QVERIFY2(log().contains("Conexão com o banco de dados restabelecida."), qPrintable(log()));
        QCOMPARE(enviadas(2), 1);
    }

    // A row that the PDV holds in an open transaction is waited for only so long; the
    // invoice is marked at a later pass, once the PDV let go.
    void linhaPresaPeloPdvEsperaLimitada()
    {
        nota(3);
        QSqlDatabase pdv = QSqlDatabase::addDatabase("QIBASE", "pdv");
        {
            pdv.setHostName("127.0.0.1");
            pdv.setPort(m_fb.porta());
            pdv.setDatabaseName(m_banco);
            pdv.setUserName("SYSDBA");
            pdv.setPassword(m_fb.senha());
            QVERIFY2(pdv.open(), qPrintable(pdv.lastError().text()));
            QVERIFY(pdv.transaction());
            QSqlQuery q(pdv);
            QVERIFY2(q.exec("update cupom set hora = hora where nfce_num = 3"), qPrintable(q.lastError().text()));
        }
        Sincronizador s(configuracao(), m_programa.path());
        s.conectar();
        QElapsedTimer t;
        t.start();
        s.executarPasse();
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(enviadas(3), 1);
        QVERIFY(pdv.rollback());
        QCOMPARE(webEx(3), 0);

        s.executarPasse();
        QCOMPARE(webEx(3), 1);
        pdv.close();
        pdv = QSqlDatabase();
        QSqlDatabase::removeDatabase("pdv");
    }

    // A server that accepts the connection and never answers (the system completes the
    // connections; nothing reads them): opening gives up at "limite_banco_ms", and so does
    // the pass that tries again.
    void servidorMudoLimitaCadaEspera()
    {
        QTcpServer mudo;
        QVERIFY(mudo.listen(QHostAddress::LocalHost, 0));
        Configuracao c = configuracao();
        c.banco = QStringLiteral("127.0.0.1/%1:%2").arg(mudo.serverPort()).arg(m_banco);
        Sincronizador s(c, m_programa.path());
        QElapsedTimer t;
        t.start();
        QVERIFY_THROWS_EXCEPTION(comum::Erro, s.conectar());
        qint64 ms = t.elapsed();
        QVERIFY2(ms >= 1400 && ms < 1500 + teste::Prazo(4000), qPrintable(QString::number(ms)));
        t.restart();
        s.executarPasse();
        ms = t.elapsed();
        QVERIFY2(ms >= 1400 && ms < 1500 + teste::Prazo(4000), qPrintable(QString::number(ms)));
        QVERIFY2(log().contains(QStringLiteral("Servidor Firebird 127.0.0.1 (porta %1) não respondeu em 1500 ms")
                                    .arg(mudo.serverPort())),
                 qPrintable(log()));
    }

    // The program does not end when the database does not answer at start: it logs why and
    // tries again at each pass.
    void programaSegueSemBancoNaPartida()
    {
        QTcpServer mudo;
        QVERIFY(mudo.listen(QHostAddress::LocalHost, 0));
        configurarPrograma(0);
        comum::ArquivoIni ini(m_programa.filePath(kArquivoConfiguracao));
        ini.gravarTexto("config", "banco", QStringLiteral("127.0.0.1/%1:%2").arg(mudo.serverPort()).arg(m_banco));
        ini.gravarTexto("config", "limite_banco_ms", "1000");
        ini.gravarTexto("config", "intervalo_ms", "100");
        Processo p;
        p.start(programa(), {});
        QVERIFY(p.waitForStarted(10000));
        QVERIFY2(esperarNoLog("não respondeu em 1000 ms", 3, teste::Prazo(30000)), qPrintable(log()));
        QCOMPARE(p.state(), QProcess::Running);
        configurarPrograma(0);
    }

    // The program against a busy import service: the first 503 (Retry-After: 2) ends the
    // pass, so nothing else reaches the service inside those 2 s (not the other invoices, not
    // the closing); right after it everything goes, within the backoff's short first bound.
    void servicoOcupadoPausaOProgramaInteiro()
    {
        m_fb.consultar(m_banco, "update cupom set web_ex = 1");
        m_fb.consultar(m_banco, "update WEB_FECHAMENTOS set ex = 1");
        for (int n : {91, 92, 93})
            nota(n);
        m_fb.consultar(m_banco, "insert into WEB_FECHAMENTOS (codigo, json, ex) values (91, '{}', 0)");
        QMutex mutex;
        QElapsedTimer relogio;
        QList<qint64> chegadas;
        m_web.definirTratador([&](const ferramentas::RequisicaoHttp &) {
            QMutexLocker trava(&mutex);
            if (chegadas.isEmpty())
                relogio.start();
            chegadas << relogio.elapsed();
            ferramentas::RespostaHttp r;
            if (chegadas.size() == 1) {
                r.status = 503;
                r.cabecalhos = {{"Retry-After", "2"}};
            }
            return r;
        });
        configurarPrograma(0);
        comum::ArquivoIni ini(m_programa.filePath(kArquivoConfiguracao));
        ini.gravarTexto("config", "intervalo_ms", "100");
        ini.gravarTexto("config", "primeira_passagem_max_ms", "0");
        ini.gravarTexto("config", "atraso_repeticao_ms", "300");
        Processo p;
        p.start(programa(), {});
        QVERIFY(p.waitForStarted(10000));
        QVERIFY2(QTest::qWaitFor([&] { return webEx(91) == 1 && webEx(92) == 1 && webEx(93) == 1; }, teste::Prazo(30000)),
                 qPrintable(log()));
        QVERIFY(QTest::qWaitFor([&] {
            return m_fb.consultar(m_banco, "select ex from WEB_FECHAMENTOS where codigo = 91")[0][0].toInt() == 1;
        }, teste::Prazo(10000)));
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
        m_web.definirTratador([](const ferramentas::RequisicaoHttp &) { return ferramentas::RespostaHttp{}; });

        QMutexLocker trava(&mutex);
        QCOMPARE(chegadas.size(), 5);
        QVERIFY2(chegadas[1] >= 2000, qPrintable(QString::number(chegadas[1])));
        // Back within the first backoff's bound after the Retry-After (plus a pass's work).
        QVERIFY2(chegadas[1] < 2000 + teste::Prazo(2000), qPrintable(QString::number(chegadas[1])));
        QVERIFY(log().contains("Passagem interrompida (HTTP/1.1 503 Service Unavailable): "));
        QVERIFY(log().contains("Serviço de importação indisponível: nada será enviado a ele nos próximos 2 s."));
    }

    // The server freezes (SIGSTOP) while the pass marks an invoice the service accepted: the
    // pass ends within the limit (the cancel, unanswered, gives way to ending the connection
    // after 1 s); after SIGCONT the next pass opens a new connection and uploads the invoice
    // again, since its mark was never written.
    void servidorCongeladoNoMeioDaPassada()
    {
        nota(8);
        Sincronizador s(configuracao(), m_programa.path());
        s.conectar();
        QElapsedTimer t;
        std::atomic<qint64> congeladoEm{-1};
        m_web.definirTratador([&](const ferramentas::RequisicaoHttp &req) {
            if (congeladoEm < 0 && req.corpo.contains("\"nd_id\":\"00000008\"")) {
                m_fb.congelar();
                congeladoEm = t.elapsed();
            }
            return ferramentas::RespostaHttp{};
        });
        struct Descongelar
        {
            TstSyncServidor *t;
            ~Descongelar()
            {
                t->m_web.definirTratador([](const ferramentas::RequisicaoHttp &) { return ferramentas::RespostaHttp{}; });
                try {
                    t->m_fb.descongelar();
                } catch (const std::exception &) {
                }
            }
        } descongelar{this};
        t.start();
        s.executarPasse();
        const qint64 fim = t.elapsed();
        QVERIFY(congeladoEm >= 0);
        // The limit (1500 ms), the cancel's second, and slack for a loaded machine.
        QVERIFY2(fim - congeladoEm < 2500 + teste::Prazo(3000),
                 qPrintable(QString::number(fim - congeladoEm)));
        m_fb.descongelar();
        QCOMPARE(webEx(8), 0);
        s.executarPasse();
        QVERIFY2(webEx(8) == 1, qPrintable(log()));
        QCOMPARE(enviadas(8), 2);
    }

    // SIGTERM or SIGINT in the wait between two uploads: the program ends at once with
    // exit code 0; the invoice not yet sent stays pending.
    void sinalEncerraOPrograma_data()
    {
        QTest::addColumn<int>("sinal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void sinalEncerraOPrograma()
    {
        QFETCH(int, sinal);
        const int a = 100 + sinal * 2;
        const int b = a + 1;
        nota(a);
        nota(b);
        configurarPrograma(60000);
        Processo p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(programa(), {});
        QVERIFY(p.waitForStarted(10000));
        QVERIFY2(esperarNoLog(QStringLiteral("Nota numero %1 enviada.").arg(a)), qPrintable(log()));
        QDeadlineTimer prazo(5000);
        ::kill(pid_t(p.processId()), sinal);
        QVERIFY(p.waitForFinished(5000));
        QVERIFY(!prazo.hasExpired());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(webEx(a), 1);
        QCOMPARE(webEx(b), 0);
        QCOMPARE(enviadas(b), 0);
        m_fb.consultar(m_banco, "update cupom set web_ex = 1 where nfce_num = ?", {b});
    }

    // The token never goes in clear to another machine: an "http://" service address whose
    // host is not a loopback one stops the program at start, naming the setting, before any
    // request; only the setting that says so lets it through, and then every pass says that
    // the token travels in clear. (0.0.0.0 is not a loopback address, yet Linux delivers its
    // connections to this machine: the stand-in sees what would have gone out.)
    void tokenNaoVaiEmClaro_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("permitir");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<bool>("enviou");
        QTest::addColumn<bool>("aviso");
        QTest::newRow("outra máquina: recusado") << "0.0.0.0" << "" << 1 << false << false;
        QTest::newRow("outra máquina, permitido por nome") << "0.0.0.0" << "1" << 0 << true << true;
        QTest::newRow("esta máquina") << "127.0.0.1" << "" << 0 << true << false;
        QTest::newRow("localhost") << "localhost" << "" << 0 << true << false;
    }
    void tokenNaoVaiEmClaro()
    {
        QFETCH(QString, host);
        QFETCH(QString, permitir);
        QFETCH(int, codigo);
        QFETCH(bool, enviou);
        QFETCH(bool, aviso);
        static int ultimo = 300;
        const int numero = ++ultimo;
        nota(numero);
        configurarPrograma(0);
        comum::ArquivoIni ini(m_programa.filePath(kArquivoConfiguracao));
        ini.gravarTexto("config", "url_base", QStringLiteral("http://%1:%2").arg(host).arg(m_web.porta()));
        if (!permitir.isEmpty())
            ini.gravarTexto("config", "permitir_token_sem_tls", permitir);
        QProcess p;
        p.start(programa(), {kOpcaoUmaPassada});
        QVERIFY(p.waitForFinished(60000));
        const QString erro = QString::fromLocal8Bit(p.readAllStandardError());
        ini.gravarTexto("config", "permitir_token_sem_tls", "0");
        configurarPrograma(0);
        QVERIFY2(p.exitCode() == codigo, qPrintable(log() + erro));
        QCOMPARE(enviadas(numero) > 0, enviou);
        QCOMPARE(webEx(numero), enviou ? 1 : 0);
        if (!enviou) {
            QCOMPARE(m_web.requisicoes().size(), 0);
            for (const QString &texto : {erro, log()})
                QVERIFY2(texto.contains("\"url_base\"") && texto.contains("permitir_token_sem_tls=1"), qPrintable(texto));
            m_fb.consultar(m_banco, "update cupom set web_ex = 1 where nfce_num = ?", {numero});
        }
        QCOMPARE(log().count("Aviso: o token vai sem criptografia para http://0.0.0.0:"), aviso ? 1 : 0);
        QVERIFY(!log().contains(kToken));
    }

    // The program signs in to the store's server with Srp; a machine that answers for that
    // host afterwards offering the legacy method alone gets no password hash: the program
    // ends (a single pass) with the reason in its log.
    void impostorDepoisDeSrpNaoRecebeSenha()
    {
        configurarPrograma(0);
        QProcess real;
        real.start(programa(), {kOpcaoUmaPassada});
        QVERIFY(real.waitForFinished(60000));
        QVERIFY2(real.exitCode() == 0, qPrintable(log()));
        QCOMPARE(comum::MetodoRegistrado("127.0.0.1"), QString("Srp"));

        ferramentas::ImpostorFirebird impostor;
        QVERIFY(impostor.iniciar());
        comum::ArquivoIni ini(m_programa.filePath(kArquivoConfiguracao));
        ini.gravarTexto("config", "banco", QStringLiteral("127.0.0.1/%1:%2").arg(impostor.porta()).arg(m_banco));
        QProcess p;
        p.start(programa(), {kOpcaoUmaPassada});
        QVERIFY(p.waitForFinished(60000));
        configurarPrograma(0);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(impostor.pedidosDeConexao() >= 1);
        QVERIFY(!impostor.recebeuSenha());
        QVERIFY2(log().contains("este computador já entrou nele com Srp, então o método legado (Legacy_Auth), mais fraco, "
                                "é recusado e a senha não foi enviada"),
                 qPrintable(log()));
    }

    // One synchroniser per installation; a killed one does not block the next start.
    void umSincronizadorPorInstalacao()
    {
        configurarPrograma(0);
        Processo primeiro;
        primeiro.start(programa(), {});
        QVERIFY(primeiro.waitForStarted(10000));
        const QString trava = m_raiz.filePath(kArquivoTrava);
        QVERIFY2(QTest::qWaitFor([&] { return comum::LerArquivo(trava).trimmed().toLongLong() == primeiro.processId(); },
                                 60000),
                 qPrintable(log()));

        QProcess segundo;
        segundo.start(programa(), {kOpcaoUmaPassada});
        QVERIFY(segundo.waitForFinished(60000));
        QCOMPARE(segundo.exitCode(), 0);
        QCOMPARE(log().count("Outro sincronizador já está em execução nesta instalação"), 1);

        primeiro.kill();
        QVERIFY(primeiro.waitForFinished(10000));
        nota(7);
        QProcess terceiro;
        terceiro.start(programa(), {kOpcaoUmaPassada});
        QVERIFY(terceiro.waitForFinished(60000));
        QCOMPARE(terceiro.exitCode(), 0);
        QCOMPARE(log().count("Outro sincronizador já está em execução nesta instalação"), 1);
        QCOMPARE(webEx(7), 1);
    }
};

QTEST_GUILESS_MAIN(TstSyncServidor)
#include "tst_sync_servidor.moc"
