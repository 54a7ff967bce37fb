/*
 * Opens the web release database under different TLS and authentication conditions and checks that
 * a refused connection gives a clear error without exposing the password. Config turns a test
 * server's data into a Configuracao, and Abrir tries it and reduces the outcome to a text, so
 * tests compare strings instead of catching exceptions. The two MariaDB servers are started once
 * in initTestCase and shared, so a test that changes one must restore it. The clear-text tests use
 * a simulated server and inspect the bytes it received.
 */
#include "tests/suporte/ambiente_launcher.h"

#include "launcher/nucleo/bancoweb.h"
#include "launcher/nucleo/lancador.h"
#include "tests/suporte/certificados_teste.h"
#include "tests/suporte/servidor_mariadb_teste.h"
#include "tests/suporte/servidor_mysql_simulado.h"

#include <QTest>

using launcher::BancoWeb;
using launcher::Configuracao;
using launcher::Lancador;

// The web release database over TLS: a real server with certificates of the test's own CA,
// one without TLS, and a stand-in that asks for the password in clear.
class TstBancoWeb : public QObject
{
    Q_OBJECT

    teste::Instalacao m_inst;
    ferramentas::ServidorMariaDbTeste m_tls;
    // Constructed with false, this is the server that offers no TLS.
    ferramentas::ServidorMariaDbTeste m_semTls{false};
    ferramentas::CertificadosTeste m_outraCa;

    Configuracao Config(const ferramentas::ServidorMariaDbTeste &s) const
    {
        Configuracao c;
        c.webHost = s.host();
        c.webPorta = s.porta();
        c.webBanco = s.banco();
        c.webUsuario = s.usuario();
        c.webSenha = s.senha();
        c.webArquivoCA = s.arquivoCA();
        return c;
    }

    // The error of opening, empty when it opened.
    static QString Abrir(const Configuracao &c, double *versao = nullptr)
    {
        // Opening and the version query share the try block, so an error from either is returned.
        // versao is written only when both succeed.
        try {
            BancoWeb web(c);
            web.abrir();
            if (versao)
                *versao = web.versaoMaxima(0);
            return QString();
        } catch (const comum::Erro &e) {
            // An error without a message gets a placeholder, since an empty text means success to
            // the callers.
            return e.mensagem().isEmpty() ? QStringLiteral("(erro sem mensagem)") : e.mensagem();
        }
    }

private slots:
    void initTestCase()
    {
        m_tls.iniciar();
        m_semTls.iniciar();
        // A certificate authority that signed neither server's certificate, used as the wrong CA.
        m_outraCa = ferramentas::CertificadosTeste::Criar(m_inst.fora() + "/outra", "outra", "IP:127.0.0.1");
        // The two servers hold different versions, 2.5 here and 3.5 below, so the number read also
        // tells which server answered.
        m_tls.executar("INSERT INTO versoes (programa, versao) VALUES (0, 2.5)");
        m_semTls.executar("INSERT INTO versoes (programa, versao) VALUES (0, 3.5)");
    }

    void certificadoDoServidor_data()
    {
        QTest::addColumn<QString>("ca");   // "servidor", "outra", "" (the system's only)
        QTest::addColumn<bool>("aceito");
        QTest::newRow("a CA do servidor") << "servidor" << true;
        QTest::newRow("outra CA") << "outra" << false;
        QTest::newRow("só as CAs do sistema") << "" << false;
    }

    void certificadoDoServidor()
    {
        QFETCH(QString, ca);
        QFETCH(bool, aceito);
        Configuracao c = Config(m_tls);
        c.webArquivoCA = ca == "servidor" ? m_tls.arquivoCA() : ca == "outra" ? m_outraCa.ca : QString();
        double versao = 0;
        const QString erro = Abrir(c, &versao);
        if (aceito) {
            QCOMPARE(erro, QString());
            QCOMPARE(versao, 2.5);
        } else {
            QVERIFY2(erro.startsWith("conexão segura (TLS) com o servidor WEB recusada, a senha não foi enviada: "),
                     qPrintable(erro));
            // The error text ends up in the log, so it must not carry the password.
            QVERIFY(!erro.contains(m_tls.senha()));
        }
    }

    // A certificate of the right CA issued for another host is refused.
    void nomeDoServidor()
    {
        // The name changes but the CA file in the configuration stays the same, so only the host
        // name can cause the refusal.
        m_tls.trocarCertificado("DNS:outro.exemplo");
        const QString erro = Abrir(Config(m_tls));
        // Restored before the check, because a failing QVERIFY2 leaves the test at once and the
        // shared server would keep the wrong certificate for the tests that follow.
        m_tls.trocarCertificado("IP:127.0.0.1,DNS:localhost");
        QVERIFY2(erro.startsWith("conexão segura (TLS) com o servidor WEB recusada"), qPrintable(erro));
        // Opening again with the same configuration confirms both the restoration and that the
        // name was the cause.
        QCOMPARE(Abrir(Config(m_tls)), QString());
    }

    // TLS is required unless switched off; the switch lets a trusted network's server in.
    void servidorSemTls()
    {
        Configuracao c = Config(m_semTls);
        const QString erro = Abrir(c);
        QVERIFY2(erro.startsWith("conexão segura (TLS) com o servidor WEB recusada, a senha não foi enviada: "),
                 qPrintable(erro));
        QVERIFY(erro.contains("SSL is required"));

        // Same server and credentials; only the switch changes, and the connection now opens and
        // reads 3.5.
        c.webTls = false;
        double versao = 0;
        QCOMPARE(Abrir(c, &versao), QString());
        QCOMPARE(versao, 3.5);
    }

    // What the launcher logs when the server offers no TLS.
    void logDoLauncher()
    {
        m_inst.configBasica();
        m_inst.config("webHost", m_semTls.host());
        m_inst.config("webPorta", QString::number(m_semTls.porta()));
        m_inst.config("webBanco", m_semTls.banco());
        m_inst.config("webUsuario", m_semTls.usuario());
        m_inst.config("webSenha", m_semTls.senha());
        Lancador l(Lancador::Ambiente{m_inst.em("Brelsys_launcher.exe"), {}});
        // The settings must be in the file before this call, and ConectarWeb depends on what it
        // reads. The failure does not come out as an exception: it shows as semConexao and a log
        // line.
        l.LerConfiguracao();
        l.ConectarWeb();
        QVERIFY(l.semConexao);
        QVERIFY2(m_inst.log().contains("][Launcher] : Erro ao conectar no servidor WEB: conexão segura (TLS) com o "
                                       "servidor WEB recusada, a senha não foi enviada: "),
                 qPrintable(m_inst.log()));
        QVERIFY(!m_inst.log().contains(m_semTls.senha()));
    }

    // The server can ask for the clear-text method in its greeting or later, during the
    // authentication exchange. Both moments are tried with TLS required and switched off, because
    // the password must stay back in all four cases.
    void senhaEmTextoAberto_data()
    {
        QTest::addColumn<bool>("naTroca");
        QTest::addColumn<bool>("tls");
        QTest::newRow("pedida no cumprimento, TLS exigido") << false << true;
        QTest::newRow("pedida na troca, TLS exigido") << true << true;
        QTest::newRow("pedida no cumprimento, TLS desligado") << false << false;
        QTest::newRow("pedida na troca, TLS desligado") << true << false;
    }

    // A server that asks for the clear-text method never gets the password.
    void senhaEmTextoAberto()
    {
        QFETCH(bool, naTroca);
        QFETCH(bool, tls);
        using S = ferramentas::ServidorMySqlSimulado;
        S simulado(naTroca ? S::Pedido::NaTroca : S::Pedido::NoCumprimento);
        QVERIFY(simulado.porta() != 0);
        Configuracao c;
        c.webHost = "127.0.0.1";
        c.webPorta = simulado.porta();
        c.webBanco = "brelsys_web";
        c.webUsuario = "loja";
        c.webSenha = "SenhaSecreta-7f3a";
        c.webTls = tls;
        const QString erro = Abrir(c);
        QVERIFY(!erro.isEmpty());
        // Retries until the simulator has counted the connection, which may happen after the
        // client has given up. The received bytes are read only after that.
        QTRY_COMPARE(simulado.conexoes(), 1);
        const QByteArray recebido = simulado.recebido();
        // On failure the bytes are shown in hexadecimal, since the protocol data is binary.
        QVERIFY2(!recebido.contains(c.webSenha.toUtf8()), recebido.toHex().constData());
        if (tls) {
            // Refused on the greeting, which offers no TLS: nothing at all was sent.
            QVERIFY2(erro.startsWith("conexão segura (TLS) com o servidor WEB recusada"), qPrintable(erro));
            QCOMPARE(recebido, QByteArray());
        } else {
            // With TLS off the client may answer the greeting, so received bytes are allowed; the
            // refusal comes from the authentication method instead.
            QVERIFY2(erro.startsWith("o servidor WEB pediu um método de autenticação que enviaria a senha sem "
                                     "proteção; conexão recusada, a senha não foi enviada"),
                     qPrintable(erro));
        }
    }
};

QTEST_GUILESS_MAIN(TstBancoWeb)
#include "tst_bancoweb.moc"
