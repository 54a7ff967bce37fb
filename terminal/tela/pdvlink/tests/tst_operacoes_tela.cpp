#include "tests/suporte/ambiente_pdv.h"
#include "tests/suporte/controles.h"
#include "common/texto.h"
#include "terminal/tela/principal/frmmirtana.h"
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/operacoes/supervisor.h"
#include "terminal/tela/operacoes/clientes_dialogos.h"
#include "terminal/tela/pdvlink/controlador.h"
#include "tests/suporte/terminal_em_teste.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtana;

using Acao = std::function<void(QWidget *)>;
using Pedidos = QStringList; // "type:text" of every request the PDV received, in order

// The till, discount and customer operations on the real order screen; the requests are read
// by the PDV stand-in from the command files the terminal writes.
class TstOperacoesTela : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TTerminal> m_terminal;
    std::unique_ptr<TfrmMirtana> m_tela;
    // Not owned here: set by Iniciar() and not cleared by cleanup(), so it may be used only
    // between the two.
    TControladorPDV *m_pdvLink = nullptr;
    std::unique_ptr<ferramentas::PdvSimulado> m_pdv;
    QTimer m_relogioPdv, m_robo;
    Pedidos m_pedidos;
    int m_passagensPdv = 0; // passes of the stand-in over the commands folder
    QList<Acao> m_acoes; // one per dialog, in the order the dialogs open
    // The dialog served last. The robot skips it, so a dialog that stays open takes one action,
    // but it gets another one once a nested dialog has been served in between. A QPointer turns
    // null when its widget is destroyed, so a later dialog at the same address is not mistaken for
    // the old one.
    QPointer<QWidget> m_dialogoAtual;
    // Its address is handed to the terminal at start; closing the till is expected to set it.
    bool m_encerrada = false;

    // The tests read messages and the sale right after this call, so they count on click()
    // returning after the dialogs it opened have closed. A failed QVERIFY2 leaves just this
    // helper; the calling test goes on with its next line.
    void Tocar(const QString &nome)
    {
        auto *b = m_tela->findChild<QPushButton *>(nome);
        QVERIFY2(b, qPrintable(nome));
        b->click();
    }
    // A missing button fails the test at once; the dialog is closed so that the test ends.
    static void Clicar(QWidget *dialogo, const QString &nome)
    {
        auto *b = dialogo->findChild<QPushButton *>(nome);
        if (!b) {
            QTest::qFail(qPrintable(QStringLiteral("sem o botão ") + nome), __FILE__, __LINE__);
            if (auto *d = qobject_cast<QDialog *>(dialogo))
                d->reject();
            return;
        }
        b->click();
    }
    // Builds an action that clicks each button of `teclas` in turn and then `fim`. Both are
    // captured by copy, because the action runs later, from the event loop. With an empty list it
    // clicks `fim` alone.
    static Acao Teclas(const QStringList &teclas, const QString &fim)
    {
        return [teclas, fim](QWidget *d) {
            for (const QString &t : teclas)
                Clicar(d, t);
            Clicar(d, fim);
        };
    }
    void Iniciar()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(m_dir->filePath("mirtana_module"));
        QDir().mkpath(m_dir->filePath("pdv"));
        QFile::copy(QStringLiteral(DADOS_DEMO) + "/Clientes.txt", m_dir->filePath("pdv/Clientes.txt"));
        m_terminal = std::make_unique<TTerminal>(m_dir->path());
        TTerminalMontado montado = teste::IniciarTerminal(*m_terminal, QSize(1366, 788), 20, &m_encerrada, [&](TfrmMirtana &) {
            ferramentas::OpcoesPdv op;
            op.pastaDados = m_terminal->pastas.PastaDados;
            op.pastaComandos = m_terminal->pastas.PastaComandos;
            op.pastaCatalogo = DADOS_DEMO;
            op.pastaEstado = m_dir->filePath("pdv");
            m_pdv = std::make_unique<ferramentas::PdvSimulado>(op);
            connect(&m_relogioPdv, &QTimer::timeout, this, [this] {
                // Takes the type and the text from a result line: one holding (tipo 9 "15;ALMOCO
                // X;") is recorded as "9:15;ALMOCO X;". Lines without this part are not recorded.
                static const QRegularExpression re(QStringLiteral("\\(tipo (\\d+) \"(.*)\"\\)"));
                // Counted on every tick, with or without a request, since Respondidos() measures
                // its quiet time in passes.
                ++m_passagensPdv;
                for (const QString &linha : m_pdv->processar()) {
                    const auto m = re.match(linha);
                    if (m.hasMatch())
                        m_pedidos << m.captured(1) + ":" + m.captured(2);
                }
            });
            m_relogioPdv.start(10);
        });
        m_tela = std::move(montado.tela);
        m_pdvLink = montado.pdv;
        QVERIFY(QTest::qWaitForWindowExposed(m_tela.get()));
        // The queue has to run empty before the lists are cleared below; otherwise late start-up
        // requests would be counted as the test's own.
        QTRY_VERIFY(m_pdvLink->ligacao().ListaComandos().isEmpty());
        // Two accepted passwords, held as digests. The tests type either one, so a match beyond
        // the first entry is covered too.
        m_terminal->catalogo.ListaSenhas = QStringList{DigestoSenha("4321"), DigestoSenha("1234")};
        m_tela->dialogos()->LimparMensagens();
        m_pedidos.clear(); // the start-up's own requests
    }
    // The requests sent since the start-up, once everything was answered.
    // A request that follows an answer on its own is queued while the stand-in works; so the
    // requests are all in once the queue is empty and has stayed so over two of its passes.
    Pedidos Respondidos()
    {
        auto vazia = [this] { return m_pdvLink->ligacao().ListaComandos().isEmpty(); };
        if (!QTest::qWaitFor(vazia)) {
            QTest::qFail("pedidos sem resposta", __FILE__, __LINE__);
            return m_pedidos;
        }
        // Remembered once the queue is empty: if the count is 40 here, the wait ends at 42, or
        // earlier when a new request shows up, which the last wait then sees answered. On a
        // timeout the test is marked as failed and the requests so far are still returned, so the
        // caller's comparison shows them.
        const int passagem = m_passagensPdv;
        if (!QTest::qWaitFor([&] { return !vazia() || m_passagensPdv >= passagem + 2; }) || !QTest::qWaitFor(vazia))
            QTest::qFail("pedidos sem resposta", __FILE__, __LINE__);
        return m_pedidos;
    }
    // Prepares the answers to the next messages, in order. In the tests below 6 lets an operation
    // go through, 7 turns a question down and 1 goes with plain notices. A message without a
    // prepared answer opens as a real dialog, which the blur test relies on.
    void Responder(const QList<int> &respostas) { m_tela->dialogos()->ResponderProximas(respostas); }
    // The list grows from the end of Iniciar() on; a test that goes through several steps has to
    // skip the earlier entries itself.
    QStringList Mensagens() const { return m_tela->dialogos()->mensagens(); }

private slots:
    // Qt Test runs this before each test function and before each data row, so no action or
    // request of one row reaches the next.
    void init()
    {
        m_pedidos.clear();
        m_acoes.clear();
        m_encerrada = false;
        // The timer outlives the rows, and without this each row would add one more connection to
        // it.
        m_robo.disconnect();
        connect(&m_robo, &QTimer::timeout, this, [this] {
            QWidget *d = qApp->activeModalWidget();
            // The waiting notice is passed over because it closes by itself and would use up an
            // action meant for a real dialog.
            if (!d || d == m_dialogoAtual || m_acoes.isEmpty() || d->inherits("mirtana::TfrmMirtanaMessageEspera"))
                return;
            m_dialogoAtual = d;
            Acao acao = m_acoes.takeFirst();
            // Run from a later turn of the event loop, so that the robot's own timeout returns
            // first. An action may open a nested dialog and come back only when that closes, and
            // the robot has to keep ticking to serve it. With `d` as context the action is dropped
            // if the dialog is destroyed before its turn.
            QTimer::singleShot(0, d, [acao, d] { acao(d); });
        });
        m_robo.start(5);
    }
    void cleanup()
    {
        m_robo.stop();
        m_relogioPdv.stop();
        // Iniciar() connects again for the next row; with the old connection left in place, one
        // tick would count as two passes and shorten the wait in Respondidos().
        m_relogioPdv.disconnect();
        QVERIFY2(m_acoes.isEmpty(), "a dialog expected by the test did not open");
        m_tela.reset();
        m_pdv.reset();
        m_terminal.reset();
    }

    void gavetaComSenha_data()
    {
        QTest::addColumn<bool>("exige");
        QTest::addColumn<QList<QStringList>>("senhas"); // keys typed per dialog; empty = "Cancelar"
        QTest::addColumn<QStringList>("mensagens");
        QTest::addColumn<Pedidos>("pedidos");
        QTest::newRow("sem senha") << false << QList<QStringList>{} << QStringList{} << Pedidos{"0:"};
        QTest::newRow("segunda senha da lista") << true << QList<QStringList>{{"1", "2", "3", "4"}} << QStringList{}
                                                << Pedidos{"0:"};
        QTest::newRow("errada e depois certa")
            << true << QList<QStringList>{{"1", "2", "3"}, {"4", "3", "2", "1"}} << QStringList{"Aviso: Senha incorreta!"}
            << Pedidos{"0:"};
        // A list holding one empty list: one dialog is expected and cancelled. The empty outer
        // list of the first row expects no dialog at all.
        QTest::newRow("cancelada") << true << QList<QStringList>{{}}
                                   << QStringList{"Aviso: Operação cancelada.", "Aviso: Não autorizado."} << Pedidos{};
    }
    void gavetaComSenha()
    {
        QFETCH(bool, exige);
        QFETCH(QList<QStringList>, senhas);
        QFETCH(QStringList, mensagens);
        QFETCH(Pedidos, pedidos);
        Iniciar();
        m_terminal->config.bSenhaGaveta = exige;
        for (const QStringList &s : senhas) {
            QStringList teclas;
            for (const QString &t : s)
                teclas << "btncalc" + t;
            m_acoes << Teclas(teclas, s.isEmpty() ? "btnNao" : "btnSim");
        }
        // One answer for each expected message, so none of them opens as a real dialog and takes a
        // password action.
        Responder(QList<int>(mensagens.size(), 1));
        Tocar("btnAbrirGaveta");
        QCOMPARE(Mensagens(), mensagens);
        QCOMPARE(Respondidos(), pedidos);
    }

    // Five wrong passwords on the real dialog: it closes and no dialog opens again for the
    // right password until the refusal ends; each wrong try is in the terminal's log.
    void gavetaBloqueadaDepoisDeCincoErradas()
    {
        Iniciar();
        m_terminal->config.bSenhaGaveta = true;
        for (int i = 0; i < 5; ++i)
            m_acoes << Teclas({"btncalc9"}, "btnSim");
        // Seven answers: five for the wrong passwords, one for the notice of the refusal and one
        // for "Não autorizado".
        Responder(QList<int>(7, 1));
        Tocar("btnAbrirGaveta");
        QCOMPARE(Mensagens(), QStringList(5, "Aviso: Senha incorreta!")
                                  << "Aviso: Senhas incorretas demais. Tente novamente em 30 s." << "Aviso: Não autorizado.");
        QCOMPARE(Respondidos(), Pedidos{});
        // The right password is not even asked for.
        Responder({1, 1});
        Tocar("btnAbrirGaveta");
        // Skips the seven messages of the first round. No action is queued for this second touch,
        // so a password dialog would have nobody to answer it.
        QCOMPARE(Mensagens().mid(7), (QStringList{"Aviso: Senhas incorretas demais. Tente novamente em 30 s.", "Aviso: Não autorizado."}));
        QCOMPARE(Respondidos(), Pedidos{});
        // Still five after the second touch: a try refused without asking for a password adds no
        // line of this kind.
        const QString log = comum::LerArquivoTexto(m_terminal->pastas.PastaPrograma + "logMirtanaModule.txt").texto;
        QCOMPARE(log.count("Senha de supervisor incorreta ("), 5);
    }

    void cancelarCupom_data()
    {
        QTest::addColumn<Acao>("acao");
        QTest::addColumn<QList<int>>("respostas");
        QTest::addColumn<Pedidos>("pedidos");
        QTest::newRow("ultimo") << Acao([](QWidget *d) { Clicar(d, "btnAbrirGaveta"); }) << QList<int>{}
                                << Pedidos{"4:", "3:"};
        // The keys build 1, 12, 1 (after the delete) and 15. The first btnSim asks for
        // confirmation and gets 7, which leaves the dialog open with its number; the second gets 6
        // and sends 11:15.
        QTest::newRow("numero confirmado no segundo pedido")
            << Teclas({"btncalc1", "btncalc2", "btncalcdel", "btncalc5", "btnSim"}, "btnSim") << QList<int>{7, 6}
            << Pedidos{"11:15", "3:"};
        QTest::newRow("desistiu") << Teclas({"btncalc9"}, "btnNao") << QList<int>{1} << Pedidos{"3:"};
        // Enter in a line edit of a QDialog can click an auto-default button. Here it must neither
        // send "4:" nor close the dialog, which still has to take the btnNao that follows.
        QTest::newRow("enter no campo nao cancela o ultimo") << Acao([](QWidget *d) {
            Clicar(d, "btncalc7");
            QTest::keyClick(d->findChild<QLineEdit *>("lbl_codigo"), Qt::Key_Return);
            Clicar(d, "btnNao");
        }) << QList<int>{1} << Pedidos{"3:"};
        QTest::newRow("escape desiste do numero digitado") << Acao([](QWidget *d) {
            Clicar(d, "btncalc7");
            QTest::keyClick(d->findChild<QLineEdit *>("lbl_codigo"), Qt::Key_Escape);
        }) << QList<int>{1} << Pedidos{"3:"};
    }
    void cancelarCupom()
    {
        QFETCH(Acao, acao);
        QFETCH(QList<int>, respostas);
        QFETCH(Pedidos, pedidos);
        Iniciar();
        // With the password required, its dialog would open first and take the action meant for
        // the coupon dialog.
        m_terminal->config.bSenhaCancelaCupom = false;
        m_acoes << acao;
        Responder(respostas);
        Tocar("btnCancelarCupom");
        QCOMPARE(Respondidos(), pedidos);
    }

    void sangriaSuprimento_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QStringList>("valor");
        QTest::addColumn<Pedidos>("pedidos");
        QTest::addColumn<QString>("valorPergunta"); // always two decimals
        // The amount field starts at "0,00": digits extend the whole part while the first decimal is 0.
        QTest::newRow("sangria") << "rSangria" << QStringList{"1", "5"} << Pedidos{"9:15;ALMOCO X;"} << "15,00";
        // "virgula" is a marker that makes the test type the text "2,5" into the field; "digitado"
        // in the next row does the same with the entry after it. The request carries the amount in
        // its short form, 2,5, while the question shows 2,50.
        QTest::newRow("suprimento com centavos") << "rSuprimento" << QStringList{"2", "virgula", "5"}
                                                 << Pedidos{"10:2,5;ALMOCO X;"} << "2,50";
        QTest::newRow("inteiro sem decimais") << "rSuprimento" << QStringList{"digitado", "40"}
                                              << Pedidos{"10:40;ALMOCO X;"} << "40,00";
    }
    void sangriaSuprimento()
    {
        QFETCH(QString, tile);
        QFETCH(QStringList, valor);
        QFETCH(Pedidos, pedidos);
        QFETCH(QString, valorPergunta);
        Iniciar();
        m_terminal->config.bSenhaSangSup = false;
        m_acoes << [=](QWidget *d) {
            Clicar(d, tile);
            auto *razao = d->findChild<QLineEdit *>("edtrazao");
            auto *campoValor = d->findChild<QLineEdit *>("edtvalor");
            // The on-screen keys write to the field that has the focus, so it is set here for the
            // reason and moved to the amount further down. The lower-case "almoco" has to arrive
            // in the request as ALMOCO.
            razao->setFocus();
            QTest::keyClicks(razao, "almoco");
            for (const char *t : {"btntecla_espaco", "btntecla_X"})
                Clicar(d, t);
            campoValor->setFocus();
            if (valor.contains("virgula")) { // "2,5": typed over the field's text
                campoValor->clear();
                QTest::keyClicks(campoValor, "2,5");
            } else if (valor.first() == "digitado") {
                campoValor->clear();
                QTest::keyClicks(campoValor, valor.last());
            } else {
                for (const QString &t : valor)
                    Clicar(d, "btntecla_" + t);
            }
            Clicar(d, "btnkOK");
        };
        Responder({6});
        Tocar("btnSangriaSuprimento");
        QCOMPARE(Respondidos(), pedidos);
        const QString tipo = tile == "rSangria" ? QStringLiteral("Sangria") : QStringLiteral("Suprimento");
        // value(0) gives an empty string when there was no message, so the comparison fails
        // instead of reading past the end of the list.
        QCOMPARE(Mensagens().value(0), "Confirmação: Confirma " + tipo + " no valor de R$ " + valorPergunta + "?");
    }

    void sangriaFechadaPorEscapeNaoEnvia()
    {
        Iniciar();
        m_terminal->config.bSenhaSangSup = false;
        m_acoes << [](QWidget *d) {
            // No field is given the focus first, so this also checks that the keys go to the
            // amount as the dialog opens: 0,00 becomes 5,00.
            Clicar(d, "btntecla_5");
            QCOMPARE(d->findChild<QLineEdit *>("edtvalor")->text(), QString("5,00"));
            QTest::keyClick(d->findChild<QLineEdit *>("edtvalor"), Qt::Key_Escape);
        };
        Responder({1});
        Tocar("btnSangriaSuprimento");
        QCOMPARE(Mensagens(), QStringList{QString::fromUtf8("Aviso: Operação Abortada.")});
        QCOMPARE(Respondidos(), Pedidos{});
    }

    void fecharCaixaEncerra()
    {
        Iniciar();
        Responder({6});
        Tocar("btnFecharCaixa");
        QVERIFY(m_encerrada);
        QCOMPARE(Respondidos(), Pedidos{"8:"});
    }

    void descontoPeloTeclado_data()
    {
        QTest::addColumn<int>("descOuAcres");
        QTest::addColumn<QStringList>("teclas");
        QTest::addColumn<double>("desconto");
        QTest::addColumn<double>("acrescimo");
        // Two drinks of 4,50: a base of 9,00.
        QTest::newRow("dinheiro") << 0 << QStringList{"btncalc2", "btncalcv", "btncalc5"} << 2.5 << 0.0;
        // The first 9 makes 9,00, exactly the base, and is taken. The second would make 99, so
        // that key has no effect and 9,00 is what gets confirmed.
        QTest::newRow("acima da base recusado na tecla") << 0 << QStringList{"btncalc9", "btncalc9"} << 9.0 << 0.0;
        // After the switch to percent the keys give 10, and 10% of 9,00 is 0,90.
        QTest::newRow("percentual") << 0 << QStringList{"btnalterna", "btncalc1", "btncalc0"} << 0.9 << 0.0;
        // Two switches end in money again, so the 3 keyed after the delete means 3,00 and not 3%
        // of 9,00, which would be 0,27.
        QTest::newRow("acrescimo apos voltar para dinheiro")
            << 1 << QStringList{"btncalc1", "btnalterna", "btnalterna", "btncalcdel", "btncalc3"} << 0.0 << 3.0;
    }
    void descontoPeloTeclado()
    {
        QFETCH(int, descOuAcres);
        QFETCH(QStringList, teclas);
        QFETCH(double, desconto);
        QFETCH(double, acrescimo);
        Iniciar();
        Tocar("MTB037");
        Tocar("MTB037");
        m_tela->AtualizarTela();
        Tocar("btnFinalizarNotaAux");
        // A payment is entered before the discount or surcharge, to show that changing the total
        // drops the payments already made.
        Tocar("btncalc5");
        Tocar("btnforma_1");
        QCOMPARE(m_terminal->venda.ListaPagamentos.size(), 1);
        m_acoes << Teclas(teclas, "btnSim");
        Tocar(descOuAcres == 0 ? "btnDescontoFin" : "btnAcrescimoFin");
        // QCOMPARE allows doubles a tiny relative difference, so 0.9 need not match bit for bit.
        // Against 0.0 that tolerance vanishes and the value must be exactly zero.
        QCOMPARE(m_terminal->venda.DescontoVenda, desconto);
        QCOMPARE(m_terminal->venda.AcrescimoVenda, acrescimo);
        QVERIFY(m_terminal->venda.ListaPagamentos.isEmpty());
        QCOMPARE(m_terminal->venda.TotalPago, 0.0);
        QVERIFY(Mensagens().isEmpty());
    }

    void percentualLevadoParaDinheiroAcimaDaBase()
    {
        Iniciar();
        Tocar("MTB037");
        Tocar("MTB037");
        m_tela->AtualizarTela();
        m_terminal->config.senhaDescAcres = true;
        // Three dialogs: the password, the discount and the discount again. The second switch
        // carries the 80 over as money; converted, 80% of 9,00 would be 7,20 and would be
        // accepted, but 80,00 is above the base. The last action needs a newly opened dialog,
        // since the robot does not serve the same one twice in a row.
        m_acoes << Teclas({"btncalc1", "btncalc2", "btncalc3", "btncalc4"}, "btnSim")
                << Teclas({"btnalterna", "btncalc8", "btncalc0", "btnalterna"}, "btnSim") << Teclas({}, "btnNao");
        Responder({1, 1});
        Tocar("btnDesconto");
        QCOMPARE(Mensagens(), (QStringList{"Aviso: Não é possível atribuir valor de desconto maior do que o total.",
                                           "Aviso: Operação Abortada."}));
        QCOMPARE(m_terminal->venda.DescontoVenda, 0.0);
    }

    // A drink G of 4,02 and a class-11 item of 4,20: a base of 8,22 with a promotion share of
    // 1,05, which in binary sums to 8,2199...; the whole base keyed on the dialog is accepted.
    void descontoDaBaseInteiraComPromocao()
    {
        Iniciar();
        m_terminal->config.promo2 = true;
        for (const auto &[classe, total] : {std::pair{2, 4.02}, std::pair{11, 4.20}}) {
            auto linha = std::make_shared<TPedido>();
            linha->FBatido.codigo = QStringLiteral("MTB9%1").arg(classe);
            linha->FBatido.classe = classe;
            linha->Ftamanho = QStringLiteral("G");
            linha->Ftotal = total;
            m_terminal->venda.ListaPedidos << linha;
        }
        m_tela->AtualizarTela();
        Tocar("btnFinalizarNotaAux");
        QCOMPARE(m_terminal->venda.DescontoVenda, 1.05);
        // Checks the premise of the test: unless the binary sum really falls short of 8.22,
        // accepting the full base would prove nothing.
        QVERIFY(m_terminal->venda.TotalVenda + m_terminal->venda.DescontoVenda < 8.22);
        m_acoes << Teclas({"btncalc8", "btncalcv", "btncalc2", "btncalc2"}, "btnSim");
        Tocar("btnDescontoFin");
        QVERIFY(Mensagens().isEmpty());
        // The keyed 8,22 is added to the promotion's 1,05, which makes 9,27.
        QCOMPARE(m_terminal->venda.DescontoVenda, 8.22 + 1.05);
    }

    // Questions asked from an open dialog: when the dialog stays up, so does the blur.
    void blurFicaAposPerguntaAninhada_data()
    {
        QTest::addColumn<QString>("operacao");
        QTest::addColumn<QString>("pergunta"); // the button of the dialog that asks
        QTest::addColumn<int>("avisos");       // notices after the dialog was given up
        QTest::newRow("cliente, X") << "btnIdentificarCliente" << "btncancela" << 0;
        QTest::newRow("sangria, X") << "btnSangriaSuprimento" << "btncancela" << 1;
        QTest::newRow("sangria, OK") << "btnSangriaSuprimento" << "btnkOK" << 1;
        QTest::newRow("cupom, Confirmar") << "btnCancelarCupom" << "btnSim" << 1;
    }
    void blurFicaAposPerguntaAninhada()
    {
        QFETCH(QString, operacao);
        QFETCH(QString, pergunta);
        QFETCH(int, avisos);
        Iniciar();
        m_terminal->config.bSenhaSangSup = false;
        m_terminal->config.bSenhaCancelaCupom = false;
        TBlurGeral *blur = m_tela->dialogos()->BlurGeral();
        // The starting values are all failing ones, so the test cannot pass if the third action
        // never runs.
        bool mudou = true;
        double suavidade = -1;
        bool ligado = false;
        m_acoes << [pergunta](QWidget *d) {
            if (auto *valor = d->findChild<QLineEdit *>("edtvalor"))
                valor->setText("5,00"); // "OK" asks only for an amount
            Clicar(d, pergunta);
        } << [](QWidget *d) { Clicar(d, "btnNao"); } // the real question, answered "Não"
                << [&](QWidget *d) { // the same dialog, still open
                       // The closed question's fade back to 0 would take over within a second.
                       mudou = QTest::qWaitFor([&] { return blur->softness() != 0.5 || !blur->ligado(); }, 1500);
                       // Read while the dialog is still open, because closing it ends the blur as
                       // well. In the good case the wait above runs its full 1500 ms and returns
                       // false.
                       suavidade = blur->softness();
                       ligado = blur->ligado();
                       if (auto *valor = d->findChild<QLineEdit *>("edtvalor"))
                           valor->setText("0,00");
                       static_cast<QDialog *>(d)->done(2);
                   };
        // No answers are prepared in this test, so the notice after the dialog is given up is a
        // real dialog and needs an action of its own.
        for (int i = 0; i < avisos; ++i)
            m_acoes << [](QWidget *d) { Clicar(d, "btnSim"); }; // "Operação Abortada."
        Tocar(operacao);
        // Checked out here because a failed QVERIFY inside the action would return before done()
        // and leave the dialog open.
        QVERIFY(!mudou);
        QCOMPARE(suavidade, 0.5);
        QVERIFY(ligado);
    }

    void toqueNoStatusPedeOStatusDeNovo()
    {
        Iniciar();
        CONTROLE(QLabel, lblStatusSefaz, *m_tela);
        // A label has no click(), so the touch is sent as a mouse event instead of through
        // Tocar().
        QTest::mouseClick(lblStatusSefaz, Qt::LeftButton);
        QCOMPARE(Respondidos(), Pedidos{"1:"});
    }

    void identificarPorBuscaESelecao()
    {
        Iniciar();
        m_acoes << [this](QWidget *d) {
            auto *dialogo = qobject_cast<Tfrmmirtana_identificarcliente *>(d);
            QVERIFY(dialogo);
            QVERIFY(dialogo->lbl_semresultado->isHidden()); // nothing searched yet
            for (const char *t : {"G", "R", "A", "C", "A", "S"}) // "Graças" in the list
                Clicar(d, QString("btntecla_") + t);
            QCOMPARE(dialogo->edtcliente->text(), QString("GRACAS"));
            QVERIFY(dialogo->lbl_semresultado->isHidden());
            QCOMPARE(dialogo->Resultados(), 1);
            QVERIFY(d->findChild<QWidget *>("clipanel_1"));
            // The number at the end of these button names is the customer's code. This button
            // accounts for the "7:1" expected below; the selection of customer 2 adds no request.
            Clicar(d, "btnimp_1");
            Clicar(d, "btnclear");
            QVERIFY(!dialogo->lbl_semresultado->isHidden());
            QCOMPARE(dialogo->Resultados(), 0);
            dialogo->edtcliente->setText("51011");
            QVERIFY(d->findChild<QWidget *>("clipanel_2")); // by CEP, stored with a hyphen
            Clicar(d, "btnsel_2");
        };
        Tocar("btnIdentificarCliente");
        QCOMPARE(m_terminal->venda.iCodCliente, 2);
        QCOMPARE(Respondidos(), (Pedidos{"101:", "7:1"}));
    }

    void apenasCpfOuNome_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QList<int>>("respostas");
        QTest::addColumn<bool>("fechou");
        QTest::addColumn<QString>("cpf");
        QTest::addColumn<QString>("nome");
        QTest::newRow("cpf de 11 digitos") << "123.456.789-00" << QList<int>{} << true << "12345678900" << "";
        QTest::newRow("cnpj de 14 digitos") << "12.345.678/0001-00" << QList<int>{} << true << "12345678000100" << "";
        QTest::newRow("nome aceito") << "LOJA CENTRO" << QList<int>{6} << true << "" << "LOJA CENTRO";
        // Twelve digits are neither a CPF (11) nor a CNPJ (14). The 7 declines to take them as a
        // name, and the 1 answers the notice that the number is invalid.
        QTest::newRow("12 digitos recusados") << "123456789012" << QList<int>{7, 1} << false << "" << "";
    }
    void apenasCpfOuNome()
    {
        QFETCH(QString, texto);
        QFETCH(QList<int>, respostas);
        QFETCH(bool, fechou);
        QFETCH(QString, cpf);
        QFETCH(QString, nome);
        Iniciar();
        m_terminal->venda.bENome = true; // an earlier identification by name is cleared
        m_terminal->venda.sCliNome = "ANTIGO";
        m_acoes << [=](QWidget *d) {
            qobject_cast<Tfrmmirtana_identificarcliente *>(d)->edtcliente->setText(texto);
            Clicar(d, "btnApenasCPF");
            if (!fechou) {
                QVERIFY(d->isVisible());
                // The refused entry leaves the dialog open, so the test has to close it for
                // Tocar() to return.
                static_cast<QDialog *>(d)->done(2);
            }
        };
        Responder(respostas);
        Tocar("btnIdentificarCliente");
        const TVenda &v = m_terminal->venda;
        QCOMPARE(v.iCodCliente, -1);
        QCOMPARE(v.bCliSomenteCPF, fechou);
        QCOMPARE(v.sCliCPF, cpf);
        // Holds for the refused row too: "ANTIGO" is gone although nothing was accepted.
        QCOMPARE(v.sCliNome, nome);
        QCOMPARE(v.bENome, !nome.isEmpty());
        if (!fechou)
            QCOMPARE(Mensagens().last(), QString("Aviso: CPF/CNPJ inválido, favor conferir."));
    }

    void cadastroGravaCliXmlEAtualizaALista()
    {
        Iniciar();
        // The second action serves the registration form opened on top of the customer dialog.
        // When the form closes, the customer dialog is active again and gets the third action,
        // which finds the new customer already in the list.
        m_acoes << [this](QWidget *d) { Clicar(d, "btncadastrarcliente"); }
                << [](QWidget *d) {
                       auto *nome = d->findChild<QLineEdit *>("edtnome");
                       nome->setFocus();
                       for (const char *t : {"A", "N", "A", "espaco", "Ç"})
                           Clicar(d, QString("btntecla_") + QString::fromUtf8(t));
                       // The fields are filled in as a person might write them; the file must hold
                       // 21999990000, 11122233344 and RIO. The state is not filled in here, yet RJ
                       // is expected.
                       d->findChild<QLineEdit *>("telefone1")->setText("(21)99999-0000");
                       d->findChild<QLineEdit *>("edtcpf")->setText("111.222.333-44");
                       d->findChild<QLineEdit *>("edtcidade")->setText("rio");
                       Clicar(d, "btnkOK");
                   }
                << [this](QWidget *d) {
                       QVERIFY(m_terminal->catalogo.ListaClientes.last().nome == QString::fromUtf8("ANA Ç"));
                       qobject_cast<Tfrmmirtana_identificarcliente *>(d)->edtcliente->setText("11122233344");
                       QVERIFY(d->findChild<QWidget *>("clipanel_" + m_terminal->catalogo.ListaClientes.last().codigo));
                       Clicar(d, "btncancela");
                   };
        Responder({6, 6});
        Tocar("btnIdentificarCliente");
        // The new customer is set on the sale even though the dialog was left through btncancela.
        QCOMPARE(m_terminal->venda.iCodCliente, 99999999);
        QCOMPARE(Mensagens().first(), QString::fromUtf8("Confirmação: Confirma o cadastro do cliente ANA Ç?"));
        const QString xml = QString::fromUtf8(comum::LerArquivo(m_terminal->pastas.ArquivoDados("CLI.xml")));
        for (const char *trecho : {"<nome>ANA Ç</nome>", "<cpf>11122233344</cpf>", "<telefone1>21999990000</telefone1>",
                                   "<cidade>RIO</cidade>", "<uf>RJ</uf>"})
            QVERIFY2(xml.contains(QString::fromUtf8(trecho)), qPrintable(xml));
        QCOMPARE(Respondidos(), (Pedidos{"101:", "101:", "6:", "101:"}));
    }

    void clientesDanificadosMantemALista()
    {
        Iniciar();
        const qsizetype antes = m_terminal->catalogo.ListaClientes.size();
        // With an empty list the later comparison of sizes would hold even if the damaged file had
        // wiped it.
        QVERIFY(antes > 0);
        comum::GravarArquivo(m_dir->filePath("pdv/Clientes.txt"), "1;SO TRES;CAMPOS\r\n");
        m_acoes << [this, antes](QWidget *d) {
            auto *dialogo = qobject_cast<Tfrmmirtana_identificarcliente *>(d);
            QCOMPARE(m_terminal->catalogo.ListaClientes.size(), antes);
            dialogo->edtcliente->setText("GRACAS");
            QCOMPARE(dialogo->Resultados(), 1);
            dialogo->done(2);
        };
        Responder({1});
        Tocar("btnIdentificarClienteFin");
        QCOMPARE(Mensagens().size(), 1);
        QVERIFY2(Mensagens().first().contains("Clientes.txt") && Mensagens().first().contains("linha 1"),
                 qPrintable(Mensagens().first()));
    }
};

// Provides main() with a QApplication, which widgets need. The .moc include has to follow because
// a class with Q_OBJECT is declared in a .cpp file, and its generated code needs the full class
// above it.
QTEST_MAIN(TstOperacoesTela)
#include "tst_operacoes_tela.moc"
