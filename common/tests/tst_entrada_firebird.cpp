#include "platform/erro.h"
#include "common/firebird.h"
#include "tests/suporte/impostor_firebird.h"
#include "tests/suporte/servidor_firebird_teste.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using ferramentas::ImpostorFirebird;
using ferramentas::ServidorFirebirdTeste;

// The sign-in to a Firebird server: Srp first, the legacy method only for a server that
// needs it and has never signed in with Srp here, against real Firebird 3 servers offering
// each set of methods and against a machine that answers for the host with the legacy
// method alone.
class TstEntradaFirebird : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_raiz;
    int m_conexao = 0;

    // A Firebird 3 server offering `metodos`, with one database.
    static std::unique_ptr<ServidorFirebirdTeste> Servidor(const QString &metodos, QString &banco, QTemporaryDir &pasta)
    {
        auto s = std::make_unique<ServidorFirebirdTeste>();
        s->definirAutenticacao(metodos);
        s->iniciar();
        banco = pasta.filePath(QStringLiteral("b%1.fdb").arg(s->porta()));
        s->criarBanco(banco);
        return s;
    }

    // Opens through the server; the method the server saw, or the error in `erro`.
    QString Abrir(const QString &host, int porta, const QString &banco, const QString &senha, bool exigirSrp,
                  bool exigirCriptografia, QString &erro, QString *cifrada = nullptr)
    {
        comum::EnderecoFirebird e;
        e.host = host;
        e.porta = porta;
        e.arquivo = banco;
        e.exigirSrp = exigirSrp;
        e.exigirCriptografia = exigirCriptografia;
        const QString nome = QStringLiteral("entrada_%1").arg(++m_conexao);
        QString metodo;
        try {
            QSqlDatabase db = comum::AbrirFirebird(nome, e, QStringLiteral("SYSDBA"), senha, std::chrono::milliseconds(10000));
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("select mon$auth_method, rdb$get_context('SYSTEM', 'WIRE_ENCRYPTED') "
                                      "from mon$attachments where mon$attachment_id = current_connection"))
                && q.next()) {
                metodo = q.value(0).toString().trimmed();
                if (cifrada)
                    *cifrada = q.value(1).toString().trimmed();
            }
        } catch (const comum::Erro &x) {
            erro = x.mensagem();
        }
        comum::FecharFirebird(nome);
        return metodo;
    }

private slots:
    // Each case in an installation of its own: nothing recorded for the host yet.
    void init()
    {
        m_raiz = std::make_unique<QTemporaryDir>();
        qputenv("VIVIVOZOZA_RAIZ", m_raiz->path().toUtf8());
    }

    void metodosDoServidor_data()
    {
        QTest::addColumn<QString>("servidor");
        QTest::addColumn<bool>("exigirSrp");
        QTest::addColumn<bool>("exigirCriptografia");
        QTest::addColumn<QString>("metodo");      // as the server saw it; empty: refused
        QTest::addColumn<QString>("registrado");  // for the host afterwards
        QTest::addColumn<QString>("erro");        // a part of the refusal
        QTest::newRow("só Srp") << "Srp" << false << false << "Srp" << "Srp" << QString();
        QTest::newRow("só Srp, criptografia exigida") << "Srp" << false << true << "Srp" << "Srp" << QString();
        QTest::newRow("Srp e legado: Srp") << "Srp, Legacy_Auth" << false << false << "Srp" << "Srp" << QString();
        QTest::newRow("só legado") << "Legacy_Auth" << false << false << "Legacy_Auth" << "Legacy_Auth" << QString();
        QTest::newRow("só legado, Srp exigido") << "Legacy_Auth" << true << false << QString() << QString()
                                                << "a configuração exige Srp";
        QTest::newRow("só legado, criptografia exigida") << "Legacy_Auth" << false << true << QString() << QString()
                                                         << "a configuração exige conexão criptografada";
    }
    void metodosDoServidor()
    {
        QFETCH(QString, servidor);
        QFETCH(bool, exigirSrp);
        QFETCH(bool, exigirCriptografia);
        QFETCH(QString, metodo);
        QFETCH(QString, registrado);
        QFETCH(QString, erro);
        QTemporaryDir pasta;
        QString banco;
        std::unique_ptr<ServidorFirebirdTeste> s;
        try {
            s = Servidor(servidor, banco, pasta);
        } catch (const std::exception &x) {
            QFAIL(x.what());
        }
        QString obtido;
        QString cifrada;
        const QString usado = Abrir(QStringLiteral("127.0.0.1"), s->porta(), banco, s->senha(), exigirSrp,
                                    exigirCriptografia, obtido, &cifrada);
        QVERIFY2(usado.startsWith(metodo), qPrintable(usado + " / " + obtido));
        QVERIFY2(erro.isEmpty() ? obtido.isEmpty() : obtido.contains(erro), qPrintable(obtido));
        QCOMPARE(comum::MetodoRegistrado(QStringLiteral("127.0.0.1")), registrado);
        // Srp encrypts the connection wherever the server can.
        if (metodo == QLatin1String("Srp"))
            QCOMPARE(cifrada, QString("TRUE"));
    }

    // A host that signed in with Srp is refused the legacy method afterwards, whoever answers
    // for it: the real server with the legacy method alone, or an impostor. A host never
    // seen with Srp still gets the legacy method (a store's Firebird 2.5).
    void legadoDepoisDeSrpRecusado()
    {
        QTemporaryDir pasta;
        QString bancoSrp;
        QString bancoLegado;
        std::unique_ptr<ServidorFirebirdTeste> srp;
        std::unique_ptr<ServidorFirebirdTeste> legado;
        try {
            srp = Servidor(QStringLiteral("Srp"), bancoSrp, pasta);
            legado = Servidor(QStringLiteral("Legacy_Auth"), bancoLegado, pasta);
        } catch (const std::exception &x) {
            QFAIL(x.what());
        }
        ImpostorFirebird impostor;
        QVERIFY(impostor.iniciar());

        // Not yet seen with Srp: "localhost" is another host name.
        QString erro;
        QCOMPARE(Abrir(QStringLiteral("localhost"), legado->porta(), bancoLegado, legado->senha(), false, false, erro),
                 QString("Legacy_Auth"));
        QCOMPARE(erro, QString());
        Abrir(QStringLiteral("localhost"), impostor.porta(), bancoLegado, legado->senha(), false, false, erro);
        QVERIFY(QTest::qWaitFor([&] { return impostor.recebeuSenha(); }, 5000));

        // 127.0.0.1 signs in with Srp once; from then on the legacy method is refused, and
        // neither the impostor nor the legacy server receives an attach.
        erro.clear();
        QCOMPARE(Abrir(QStringLiteral("127.0.0.1"), srp->porta(), bancoSrp, srp->senha(), false, false, erro), QString("Srp"));
        QCOMPARE(erro, QString());
        QCOMPARE(comum::MetodoRegistrado(QStringLiteral("127.0.0.1")), QString("Srp"));
        ImpostorFirebird outro;
        QVERIFY(outro.iniciar());
        for (const int porta : {int(outro.porta()), legado->porta()}) {
            erro.clear();
            QCOMPARE(Abrir(QStringLiteral("127.0.0.1"), porta, bancoLegado, legado->senha(), false, false, erro), QString());
            QVERIFY2(erro.contains("este computador já entrou nele com Srp, então o método legado (Legacy_Auth), mais fraco, "
                                   "é recusado e a senha não foi enviada")
                         && erro.contains(comum::ArquivoMetodosFirebird()),
                     qPrintable(erro));
        }
        QVERIFY(outro.pedidosDeConexao() >= 1);
        QVERIFY(!outro.recebeuSenha());
        QCOMPARE(comum::MetodoRegistrado(QStringLiteral("127.0.0.1")), QString("Srp"));
    }
};

QTEST_GUILESS_MAIN(TstEntradaFirebird)
#include "tst_entrada_firebird.moc"
