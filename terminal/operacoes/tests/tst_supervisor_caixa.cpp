/*
 * Checks the supervisor password and the till operations without a window or a PDV. A scripted
 * screen supplies what the user would type or answer and records notices and questions, while a
 * recording sender keeps the requests in the order they were sent. Each test sets the script,
 * calls one or more operations and compares both records. The refusal test also replaces the
 * clock, so that minutes of waiting pass at once.
 */
#include "terminal/operacoes/caixa.h"

#include "common/relogio.h"
#include "common/texto.h"

#include <QTemporaryDir>
#include <QTest>
#include <deque>

using namespace mirtana;

namespace {

// 1234 and 4321.
const QString kDigesto1234 = QStringLiteral("81DC9BDB52D04DC20036DBD8313ED055");
const QString kDigesto4321 = QStringLiteral("D93591BDF7860E1E4EE2FCA799911215");

// Stands in for the dialogs. Passwords and confirmations are queues consumed from the front, one
// per dialog, so a test can script several rounds of one operation; the coupon number and the
// movement are fixed values returned on each call.
class TelaCaixa : public ITelaCaixa
{
public:
    QStringList senhas; // what each password dialog returns; with none left it is cancelled
    std::deque<int> respostas;
    QString cupom;
    TMovimentoCaixa movimento;
    QStringList avisos;
    QStringList perguntas;
    int dialogosSenha = 0;
    bool encerrada = false;

    std::optional<QString> PedirSenhaSupervisor() override
    {
        ++dialogosSenha;
        if (senhas.empty())
            return std::nullopt;
        return senhas.takeFirst();
    }
    void ExibirAviso(const QString &t) override { avisos << t; }
    int ExibirConfirmacao(const QString &t) override
    {
        perguntas << t;
        // With no answer scripted the reply is 7, which is not the 6 that means yes, so an
        // unexpected question stops the operation instead of letting it through.
        if (respostas.empty())
            return 7;
        const int r = respostas.front();
        respostas.pop_front();
        return r;
    }
    QString PedirNumeroCupom() override { return cupom; }
    TMovimentoCaixa PedirSangriaSuprimento() override { return movimento; }
    void EncerrarAplicacao() override { encerrada = true; }
};

} // namespace

class TstSupervisorCaixa : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TTerminal> m_terminal;
    TelaCaixa m_tela;
    QStringList m_enviados;
    // A request is recorded as "type:text", so opening the drawer, type 0 without text, reads
    // "0:".
    EnvioComando m_enviar = [this](int tipo, const QString &texto) { m_enviados << QString::number(tipo) + ":" + texto; };

private slots:
    // Runs before each test function and each data row. A new terminal brings fresh settings and a
    // fresh wrong-password streak, so one test's wrong tries cannot lock out the next; only the
    // folder m_dir is shared between tests.
    void init()
    {
        m_terminal = std::make_unique<TTerminal>(m_dir.path());
        m_terminal->catalogo.ListaSenhas = {kDigesto4321, kDigesto1234};
        m_tela = TelaCaixa();
        m_enviados.clear();
    }

    void digesto()
    {
        QCOMPARE(DigestoSenha("1234"), kDigesto1234);
        QVERIFY(SenhaConfere("1234", m_terminal->catalogo.ListaSenhas)); // listed on the second line
        // The same digest in lower case must be refused: the comparison is exact.
        QVERIFY(!SenhaConfere("1234", {kDigesto1234.toLower()}));
        QVERIFY(!SenhaConfere("", m_terminal->catalogo.ListaSenhas));
    }

    // A wrong password reopens the dialog instead of ending the operation, so the second entry
    // still opens the drawer, with one notice and no "Não autorizado.".
    void senhaErradaDepoisCerta()
    {
        m_tela.senhas = {QString("9999"), QString("1234")};
        AbrirGaveta(*m_terminal, m_tela, m_enviar);
        QCOMPARE(m_tela.avisos, QStringList{"Senha incorreta!"});
        QCOMPARE(m_tela.dialogosSenha, 2);
        QCOMPARE(m_enviados, QStringList{"0:"});
    }

    // Five wrong passwords in a row refuse every try for 30 s, then 60 s after the next five,
    // and so on; a right password ends the streak. Every wrong try is logged, never the
    // digits typed.
    void bloqueioDepoisDeCincoErradas()
    {
        // The folder is shared, and an earlier test has already logged a wrong password there;
        // without this the exact counts at the end would be off.
        QFile::remove(m_dir.filePath("logMirtanaModule.txt"));
        qint64 agora = QDateTime(QDate(2026, 12, 14), QTime(10, 0)).toMSecsSinceEpoch();
        comum::Relogio::definir([&agora] { return QDateTime::fromMSecsSinceEpoch(agora); });
        struct Restaurar
        {
            // A failing QCOMPARE returns from the test at once, so the real clock is put back by a
            // destructor. Declared after `agora`, it runs before the variable the fake clock
            // refers to goes away.
            ~Restaurar() { comum::Relogio::restaurar(); }
        } restaurar;
        const QString incorreta = QStringLiteral("Senha incorreta!");
        // One press of the drawer button with a fresh script and empty records; the terminal is
        // kept, so the streak and the rounds carry over from call to call.
        const auto tentar = [&](const QStringList &senhas) {
            m_tela.senhas = senhas;
            m_tela.avisos.clear();
            m_tela.dialogosSenha = 0;
            m_enviados.clear();
            AbrirGaveta(*m_terminal, m_tela, m_enviar);
        };
        const QStringList cincoErradas{"1", "22", "333", "4444", "55555"};

        // Four wrong and the right one: no refusal, the streak ends.
        tentar(QStringList(cincoErradas.mid(0, 4)) << "1234");
        QCOMPARE(m_enviados, QStringList{"0:"});
        for (const qint64 segundos : {30, 60, 120}) {
            // The right password is sixth in the queue but is not asked for: the fifth wrong one
            // starts the refusal, so five dialogs open. The notices are five times "Senha
            // incorreta!", then the refusal, then "Não autorizado." from Autorizar.
            tentar(cincoErradas + QStringList{"1234"});
            QCOMPARE(m_tela.dialogosSenha, 5);
            QCOMPARE(m_tela.avisos, QStringList(5, incorreta) << QStringLiteral("Senhas incorretas demais. Tente novamente em %1 s.").arg(segundos)
                                                             << QString::fromUtf8("Não autorizado."));
            QVERIFY(m_enviados.isEmpty());
            // Still refused a moment before the end, without a dialog.
            agora += segundos * 1000 - 500;
            // With 500 ms left the wait is shown rounded up to 1 s. This refused password never
            // reaches RegistrarTentativa, so it does not end the streak and the next round still
            // doubles.
            tentar({"1234"});
            QCOMPARE(m_tela.dialogosSenha, 0);
            QCOMPARE(m_tela.avisos.first(), QStringLiteral("Senhas incorretas demais. Tente novamente em 1 s."));
            QVERIFY(m_enviados.isEmpty());
            // Lands exactly on the end of the refusal, where 0 ms remain and the next round may
            // open dialogs again.
            agora += 500;
        }
        // Over: the right password goes through and the next streak starts at 30 s again.
        tentar({"1234"});
        QCOMPARE(m_enviados, QStringList{"0:"});
        tentar(cincoErradas);
        QVERIFY(m_tela.avisos.contains(QStringLiteral("Senhas incorretas demais. Tente novamente em 30 s.")));

        const QString log = comum::LerArquivoTexto(m_dir.filePath("logMirtanaModule.txt")).texto;
        // Four before the first right password, five in each of the three rounds and five in the
        // last streak. The refused presses log a different line, which this text does not match.
        QCOMPARE(log.count("Senha de supervisor incorreta ("), 4 + 5 * 3 + 5);
        // One for each refusal started: 30, 60 and 120 s, then 30 s again after the reset.
        QCOMPARE(log.count("Novas tentativas recusadas por "), 4);
        QVERIFY2(log.contains("Senha de supervisor incorreta (5 seguida(s)). Novas tentativas recusadas por 60 s."), qPrintable(log));
        // Only the longer passwords are looked for; a short one such as "1" also occurs in the
        // logged counts.
        QVERIFY(!log.contains("4444") && !log.contains("55555"));
    }

    void senhaCancelada()
    {
        AbrirGaveta(*m_terminal, m_tela, m_enviar);
        // Two notices: the first from the password dialog's cancellation, the second from
        // Autorizar, which reports any failed authorisation.
        QCOMPARE(m_tela.avisos, (QStringList{QString::fromUtf8("Operação cancelada."), QString::fromUtf8("Não autorizado.")}));
        QVERIFY(m_enviados.isEmpty());
    }

    void semSenhaExigida()
    {
        m_terminal->config.bSenhaGaveta = false;
        AbrirGaveta(*m_terminal, m_tela, m_enviar);
        QCOMPARE(m_tela.dialogosSenha, 0);
        QCOMPARE(m_enviados, QStringList{"0:"});
    }

    void cancelarCupom_data()
    {
        QTest::addColumn<QString>("cupom");
        QTest::addColumn<QStringList>("enviados");
        QTest::addColumn<QStringList>("avisos");
        QTest::newRow("ultimo") << "ULTIMO" << QStringList{"4:", "3:"} << QStringList{};
        QTest::newRow("numero") << "123" << QStringList{"11:123", "3:"} << QStringList{};
        QTest::newRow("vazio") << "" << QStringList{"3:"} << QStringList{QString::fromUtf8("Operação Abortada.")};
    }
    void cancelarCupom()
    {
        QFETCH(QString, cupom);
        QFETCH(QStringList, enviados);
        QFETCH(QStringList, avisos);
        // The password is switched off so that the rows test only what follows the coupon dialog.
        m_terminal->config.bSenhaCancelaCupom = false;
        m_tela.cupom = cupom;
        CancelarCupom(*m_terminal, m_tela, m_enviar);
        QCOMPARE(m_enviados, enviados);
        QCOMPARE(m_tela.avisos, avisos);
    }

    // No password is scripted, so the dialog counts as cancelled; not even the drinks count may
    // then be requested.
    void cancelarCupomNaoAutorizadoNaoEnviaNada()
    {
        m_tela.cupom = "ULTIMO";
        CancelarCupom(*m_terminal, m_tela, m_enviar);
        QVERIFY(m_enviados.isEmpty());
    }

    void sangriaSuprimento_data()
    {
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("razao");
        QTest::addColumn<QStringList>("enviados");
        // The sign becomes the request type and the text carries 50 without it; in the next row an
        // empty reason still leaves its semicolon, and the amount has a decimal comma.
        QTest::newRow("sangria de 50") << -50.0 << "TROCO" << QStringList{"9:50;TROCO;"};
        QTest::newRow("suprimento de doze e meio sem razao") << 12.5 << "" << QStringList{"10:12,5;;"};
        QTest::newRow("desistiu") << 0.0 << "ALMOCO" << QStringList{};
    }
    void sangriaSuprimento()
    {
        QFETCH(double, valor);
        QFETCH(QString, razao);
        QFETCH(QStringList, enviados);
        m_tela.senhas = {QString("4321")};
        m_tela.movimento = TMovimentoCaixa{valor, razao};
        SangriaSuprimento(*m_terminal, m_tela, m_enviar);
        QCOMPARE(m_enviados, enviados);
        // A notice appears exactly when nothing was sent, so the row with 0 must warn even though
        // a reason was typed.
        QCOMPARE(m_tela.avisos.isEmpty(), !enviados.isEmpty());
    }

    void fecharESair()
    {
        // No first, then yes: the refused closing must neither send nor end the application.
        m_tela.respostas = {7, 6};
        FecharCaixa(m_tela, m_enviar);
        QVERIFY(m_enviados.isEmpty() && !m_tela.encerrada);
        FecharCaixa(m_tela, m_enviar);
        QCOMPARE(m_enviados, QStringList{"8:"});
        QVERIFY(m_tela.encerrada);

        m_tela = TelaCaixa();
        m_tela.respostas = {6};
        FecharOperador(m_tela, m_enviar);
        QCOMPARE(m_tela.perguntas, QStringList{QString::fromUtf8("Deseja iniciar o fechamento de operações?")});
        // Only the last request is compared, because the list still holds the "8:" of the till
        // closing above.
        QCOMPARE(m_enviados.last(), QString("13:"));

        m_tela = TelaCaixa();
        m_enviados.clear();
        m_tela.respostas = {6};
        Sair(m_tela);
        QVERIFY(m_tela.encerrada);
        // Leaving ends the application without telling the PDV anything.
        QVERIFY(m_enviados.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstSupervisorCaixa)
#include "tst_supervisor_caixa.moc"
