/*
 * Drives the operation dialogs through real widget events, with short lambdas in place of the
 * terminal's actions. Widgets are reached by public members or by object names such as
 * "btntecla_", "btnsel_" and "clipanel_" plus a key or customer code, so those names are part of
 * what is tested. The customer tests use long lists, type or reload, and compare the rows on
 * screen with the list itself or with ProcurarClientes. The sale and the customer list are passed
 * by reference and declared before the dialog, so they outlive it.
 */
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/tela/operacoes/clientes_dialogos.h"
#include "terminal/tela/operacoes/teclado_dialogos.h"
#include "terminal/operacoes/clientes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QRegularExpression>
#include <QTest>
#include <QComboBox>
#include <algorithm>

using namespace mirtana;

// The operation dialogs on their own: physical keys, and the customer rows of a long list.
class TstDialogosOperacoes : public QObject
{
    Q_OBJECT

private slots:
    // Mixes both inputs: the validator drops the "a", and the keypad's 4 must be added to the
    // "123" typed physically, not start a new entry.
    void senhaPeloTecladoFisico()
    {
        QWidget dono;
        TfrmMirtanaSenhaSup dialogo(&dono);
        dialogo.show();
        QTest::keyClicks(dialogo.lbl_senha, "12a3");
        QCOMPARE(dialogo.lbl_senha->text(), QString("123")); // digits only
        QCOMPARE(dialogo.sSenha, QString("123"));
        QTest::mouseClick(dialogo.findChild<QPushButton *>("btncalc4"), Qt::LeftButton);
        QCOMPARE(dialogo.sSenha, QString("1234"));
        QTest::keyClick(dialogo.lbl_senha, Qt::Key_Return);
        QCOMPARE(dialogo.result(), 1);
        QCOMPARE(dialogo.sSenha, QString("1234"));
    }

    // Each character of `teclas` is one action, and the results depend on the base of 50,00 given
    // to the dialog.
    void descontoPelasTeclasDoVisor_data()
    {
        QTest::addColumn<QString>("teclas"); // "D" = Delete, "%" = the mode switch
        QTest::addColumn<QString>("visor");
        QTest::addColumn<double>("retorno");
        // Base 50,00.
        QTest::newRow("dinheiro com virgula") << "12,5" << "12,50" << 12.5;
        // The first Delete removes the 7; the second finds nothing left and must keep "0,00".
        QTest::newRow("delete ate zero") << "7DD" << "0,00" << 0.0;
        // 4 and 49 fit within the base of 50,00, but 499 does not, so the last digit has no
        // effect.
        QTest::newRow("acima da base fica o anterior") << "499" << "49,00" << 49.0;
        // The display rounds to a whole percent while retorno() keeps the exact 2,5.
        QTest::newRow("percentual mostra inteiro") << "%2,5" << "3" << 2.5;
        // 1, 10 and 100 are accepted; the fourth digit would make 1001 and leaves the value at
        // 100.
        QTest::newRow("percentual limitado a 100") << "%1001" << "100" << 100.0;
        QTest::newRow("letras ignoradas") << "1x2" << "12,00" << 12.0;
    }
    // Plays the keys, checks display, value and sign, then confirms with two presses of Enter.
    void descontoPelasTeclasDoVisor()
    {
        QFETCH(QString, teclas);
        QFETCH(QString, visor);
        QFETCH(double, retorno);
        QWidget dono;
        TfrmMirtanaDescAcres dialogo(&dono, 50.0);
        dialogo.show();
        QCOMPARE(dialogo.btnalterna->text(), QString("%"));
        // Keys are sent straight to the display, so they pass through the dialog's event filter as
        // physical ones do.
        for (const QChar c : teclas) {
            if (c == 'D')
                QTest::keyClick(dialogo.edt_valorpag, Qt::Key_Delete);
            else if (c == '%')
                dialogo.btnalterna->click();
            else
                QTest::keyClicks(dialogo.edt_valorpag, QString(c));
        }
        QCOMPARE(dialogo.edt_valorpag->text(), visor);
        QCOMPARE(dialogo.valor.retorno(), retorno);
        // A row switches mode at most once and at its start, so the first character tells which
        // sign to expect.
        QCOMPARE(dialogo.Label10->text(), teclas.startsWith('%') ? QString("%") : QString("R$"));
        QTest::keyClick(dialogo.edt_valorpag, Qt::Key_Return);
        // focusWidget() gives the dialog's own focus child, which is known even when the window is
        // not the active one.
        QCOMPARE(dialogo.focusWidget(), dialogo.btnSim);
        QVERIFY(dialogo.isVisible()); // Enter only moves the focus to "Confirmar"
        QTest::keyClick(dialogo.btnSim, Qt::Key_Return); // the second one confirms
        QVERIFY(!dialogo.isVisible());
        QCOMPARE(dialogo.result(), 1);
    }

    // The counterpart of confirming: Escape chooses "Cancelar", and only the next key closes, with
    // 2. The second press uses Key_Enter, the keypad variant, where the test above uses
    // Key_Return.
    void descontoEscapeEEnterCancelam()
    {
        QWidget dono;
        TfrmMirtanaDescAcres dialogo(&dono, 50.0);
        dialogo.show();
        QTest::keyClicks(dialogo.edt_valorpag, "7");
        QTest::keyClick(dialogo.edt_valorpag, Qt::Key_Escape);
        QCOMPARE(dialogo.focusWidget(), dialogo.btnNao);
        QVERIFY(dialogo.isVisible());
        QTest::keyClick(dialogo.btnNao, Qt::Key_Enter);
        QVERIFY(!dialogo.isVisible());
        QCOMPARE(dialogo.result(), 2);
    }

    // The switch button opens with the other mode's sign, but after the first click it shows the
    // same sign as the label. Two clicks therefore do not bring back the opening pair.
    void descontoLegendasDaTroca()
    {
        QWidget dono;
        TfrmMirtanaDescAcres dialogo(&dono, 50.0);
        dialogo.show();
        // The opening captions, then the sign of the mode in use on both.
        QCOMPARE(dialogo.Label10->text() + "|" + dialogo.btnalterna->text(), QString("R$|%"));
        QTest::mouseClick(dialogo.btnalterna, Qt::LeftButton);
        QCOMPARE(dialogo.Label10->text() + "|" + dialogo.btnalterna->text(), QString("%|%"));
        QTest::mouseClick(dialogo.btnalterna, Qt::LeftButton);
        QCOMPARE(dialogo.Label10->text() + "|" + dialogo.btnalterna->text(), QString("R$|R$"));
    }

    // Follows the rows from the first batch of 30 to all 500 matches, then tries to select a
    // customer who cannot be chosen.
    void linhasConstruidasAoRolar()
    {
        QList<TCliente> clientes;
        for (int i = 1; i <= 500; ++i) {
            // No cpf is filled in; the refusal checked at the end depends on that.
            TCliente c;
            c.codigo = QString::number(i);
            c.nome = QStringLiteral("Cliente Número %1").arg(i);
            clientes << c;
        }
        QWidget dono;
        TDialogos dialogos(&dono, &dono);
        TVenda venda;
        // Any code other than -1 would do: it shows that the constructor really clears the sale's
        // customer.
        venda.iCodCliente = 7;
        Tfrmmirtana_identificarcliente dialogo(&dono, dialogos, venda, clientes,
                                               {[] {}, [](const QString &) {}, [] {}, [](int, const QString &) {}});
        QCOMPARE(venda.iCodCliente, -1); // cleared on creation
        dialogo.resize(1100, 700);
        dialogo.show();
        // Matches "Número" in every name, so the search must ignore both case and accents.
        dialogo.edtcliente->setText("numero");
        QCOMPARE(dialogo.Resultados(), 500);
        QCOMPARE(dialogo.LinhasConstruidas(), int(Tfrmmirtana_identificarcliente::kLinhasPorVez));
        QScrollBar *barra = dialogo.sb_clientes->verticalScrollBar();
        while (dialogo.LinhasConstruidas() < 500) {
            const int antes = dialogo.LinhasConstruidas();
            // The scroll range grows only after the event loop has laid out the new rows. Without
            // the wait, setValue could be given the value the bar already has, and no scrolling
            // would happen.
            QTRY_VERIFY(barra->maximum() > barra->value()); // the new rows laid out
            barra->setValue(barra->maximum());
            // Each scroll must add rows; otherwise the loop would never end.
            QVERIFY(dialogo.LinhasConstruidas() > antes);
        }
        QVERIFY(dialogo.findChild<QWidget *>("clipanel_500"));
        QVERIFY(dialogo.findChild<QPushButton *>("btnsel_500"));
        // A customer without CPF/CNPJ cannot be chosen: the dialog stays open.
        dialogos.ResponderProximas({1});
        // The answer to the warning is queued just before the click, so the message is answered
        // without a user.
        dialogo.findChild<QPushButton *>("btnsel_500")->click();
        QCOMPARE(dialogos.mensagens(), QStringList{QString::fromUtf8("Aviso: Impossível identificar cliente sem CPF/CNPJ")});
        QVERIFY(dialogo.isVisible());
        QCOMPARE(venda.iCodCliente, -1);
        QCOMPARE(dialogo.findChild<QLabel *>("lbl_semresultado")->isHidden(), true);
    }

    // Keys typed, taken back and the field emptied: after each, the rows are exactly the
    // customers the plain search finds, in list order, each row naming its own customer
    // (the rows are reused from one search to the next, and a longer search looks only
    // among the customers the shorter one found).
    void linhasSeguemCadaTecla()
    {
        QList<TCliente> clientes;
        // Pairs that differ only in accents or case, and names sharing "ana", so that short
        // searches find many customers and longer ones fewer. Each name is given to 50 of the 300
        // customers.
        const QStringList nomes{"Ana Lúcia", "ANA PAULA", "Joana", "Açaí Point", "Acai Bar", "Mariana"};
        for (int i = 1; i <= 300; ++i) {
            TCliente c;
            c.codigo = QString::number(i);
            c.nome = nomes.at(i % nomes.size()) + QStringLiteral(" %1").arg(i);
            // Every fifth customer has no CPF, which exercises the "SEM CPF" label. Customer 7
            // gets "111.222.007-00".
            c.cpf = i % 5 ? QStringLiteral("111.222.%1-00").arg(i, 3, 10, QLatin1Char('0')) : QString();
            c.telefone1 = QStringLiteral("(21) 9%1").arg(i * 7, 4, 10, QLatin1Char('0'));
            clientes << c;
        }
        QWidget dono;
        TDialogos dialogos(&dono, &dono);
        TVenda venda;
        Tfrmmirtana_identificarcliente dialogo(&dono, dialogos, venda, clientes,
                                               {[] {}, [](const QString &) {}, [] {}, [](int, const QString &) {}});
        dialogo.resize(1100, 700);
        dialogo.show();
        auto tocar = [&](const QString &tecla) {
            auto *b = dialogo.findChild<QPushButton *>("btntecla_" + tecla);
            QVERIFY2(b, qPrintable(tecla));
            b->click();
        };
        // The search grows to "ANA", shrinks to "A", grows to "ACAI" and is taken back to empty.
        // Then come "21 9", the clear button, and "111222012", the CPF digits of customer 12
        // without punctuation. Growing searches may narrow the earlier results; shrinking ones
        // must bring customers back.
        const QStringList teclas{"A", "N", "A", "del", "del", "C", "A", "I", "del", "del", "del", "del",
                                 "2", "1", "espaco", "9", "CL", "1", "1", "1", "2", "2", "2", "0", "1", "2"};
        for (const QString &tecla : teclas) {
            if (tecla == "CL")
                dialogo.btnclear->click();
            else
                tocar(tecla);
            const QString busca = dialogo.edtcliente->text();
            // The expected rows come from a search of the full list made afresh after each key,
            // independent of what the dialog kept from the previous one.
            const QList<TCliente> esperados = ProcurarClientes(busca, clientes);
            QCOMPARE(dialogo.Resultados(), int(esperados.size()));
            const int linhas = std::min(int(esperados.size()), int(Tfrmmirtana_identificarcliente::kLinhasPorVez));
            QCOMPARE(dialogo.LinhasConstruidas(), linhas);
            // findChildren also returns hidden widgets, so a spare row must not keep a "clipanel_"
            // name from an earlier search, or this count would be too high.
            const QList<QWidget *> paineis = dialogo.findChildren<QWidget *>(QRegularExpression("^clipanel_"));
            QCOMPARE(paineis.size(), linhas);
            for (int k = 0; k < linhas; ++k) {
                const TCliente &c = esperados.at(k);
                QWidget *painel = dialogo.findChild<QWidget *>("clipanel_" + c.codigo);
                QVERIFY2(painel && painel->isVisibleTo(&dialogo), qPrintable(busca + " " + c.codigo));
                // The labels are told apart by their order within the row: the name first, then
                // the CPF.
                QCOMPARE(painel->findChildren<QLabel *>().value(0)->text(), c.nome);
                QCOMPARE(painel->findChildren<QLabel *>().value(1)->text(), c.cpf.isEmpty() ? QString("SEM CPF") : c.cpf);
                QVERIFY(painel->findChild<QPushButton *>("btnsel_" + c.codigo));
            }
            QCOMPARE(dialogo.lbl_semresultado->isVisible(), esperados.isEmpty());
        }
        // A row reused by later searches picks the customer it now shows.
        dialogo.edtcliente->setText("acai");
        const QList<TCliente> acai = ProcurarClientes("acai", clientes);
        QVERIFY(acai.size() > 1);
        // The last row built. "acai" finds 100 customers, two in every six, so this is index 29:
        // customer 88, who has a CPF and can be selected.
        const TCliente &ultimo = acai.at(std::min<int>(acai.size(), Tfrmmirtana_identificarcliente::kLinhasPorVez) - 1);
        dialogo.findChild<QPushButton *>("btnsel_" + ultimo.codigo)->click();
        QCOMPARE(venda.iCodCliente, ultimo.codigo.toInt());
    }

    // Touching a field makes it the keyboard's target, the state choice included.
    void tecladoDoCadastroSegueOCampoTocado()
    {
        QWidget dono;
        TDialogos dialogos(&dono, &dono);
        Tfrmmirtana_cadastrarcliente dialogo(&dono, dialogos, [](const TDadosCadastro &) {}, [](int, const QString &) {});
        dialogo.show();
        // Focus events are delivered only to an active window.
        QVERIFY(QTest::qWaitForWindowActive(&dialogo));
        auto teclar = [&](const QStringList &teclas) {
            for (const QString &t : teclas)
                QTest::mouseClick(dialogo.findChild<QPushButton *>("btntecla_" + t), Qt::LeftButton);
        };
        QTest::mouseClick(dialogo.edtcidade, Qt::LeftButton);
        teclar({"R", "I", "O"});
        // The state is typed into the line edit inside the combo box, so that is the widget to
        // touch.
        QTest::mouseClick(dialogo.edtuf->lineEdit(), Qt::LeftButton);
        // The two dels come first so that a two-letter state already chosen does not stay in front
        // of "SP".
        teclar({"del", "del", "S", "P"});
        QCOMPARE(dialogo.edtcidade->text(), QString("RIO"));
        QCOMPARE(dialogo.edtuf->currentText(), QString("SP"));
        QTest::mouseClick(dialogo.telefone1, Qt::LeftButton);
        teclar({"2", "1"});
        QCOMPARE(dialogo.telefone1->text(), QString("21"));
        // Still "SP": the digits went to the phone alone, so the keyboard had left the previous
        // field.
        QCOMPARE(dialogo.edtuf->currentText(), QString("SP"));
    }

    // "O" and "+" reload the list the rows were built from: the rows must follow the new list.
    void linhasDaListaRecarregada_data()
    {
        QTest::addColumn<QString>("botao");
        QTest::addColumn<int>("quantos");   // customers in the reloaded list
        QTest::addColumn<bool>("invertida"); // reloaded in the reverse order, every other one renamed
        QTest::newRow("O, lista menor") << "btnatualizalista" << 40 << false;
        // Same length as the old list but other contents at each position, so rows kept from
        // before would show the wrong customers even though the count of customers is unchanged.
        QTest::newRow("O, lista reordenada") << "btnatualizalista" << 500 << true;
        QTest::newRow("+, lista menor") << "btncadastrarcliente" << 3 << false;
        QTest::newRow("O, lista vazia") << "btnatualizalista" << 0 << false;
    }
    void linhasDaListaRecarregada()
    {
        QFETCH(QString, botao);
        QFETCH(int, quantos);
        QFETCH(bool, invertida);
        // With `inverter` and n = 500, the first customer has code 500 and is named "Outro 500",
        // the second is "Cliente Número 499". Only the 250 odd codes still match "numero".
        auto lista = [](int n, bool inverter) {
            QList<TCliente> clientes;
            for (int i = 1; i <= n; ++i) {
                TCliente c;
                c.codigo = QString::number(inverter ? n + 1 - i : i);
                const bool renomear = inverter && c.codigo.toInt() % 2 == 0;
                c.nome = (renomear ? QStringLiteral("Outro %1") : QStringLiteral("Cliente Número %1")).arg(c.codigo);
                // Filled in for every customer, so that the selection at the end is not refused
                // for lack of a CPF.
                c.cpf = QStringLiteral("111222333%1").arg(i % 100, 2, 10, QLatin1Char('0'));
                clientes << c;
            }
            return clientes;
        };
        QList<TCliente> clientes = lista(500, false);
        QWidget dono;
        TDialogos dialogos(&dono, &dono);
        TVenda venda;
        int recargas = 0;
        // Replaces the contents of the very list the dialog refers to, as a real reload would.
        // Positions found in the old list may then point to another customer or past the end.
        TAcoesClientes acoes{[&] {
                                 clientes = lista(quantos, invertida);
                                 ++recargas;
                             },
                             [](const QString &) {}, [] {}, [](int, const QString &) {}};
        Tfrmmirtana_identificarcliente dialogo(&dono, dialogos, venda, clientes, acoes);
        dialogo.resize(1100, 700);
        dialogo.show();
        dialogo.edtcliente->setText("numero");
        QScrollBar *barra = dialogo.sb_clientes->verticalScrollBar();
        for (int i = 0; i < 3; ++i) { // rows built well into the old list
            QTRY_VERIFY(barra->maximum() > barra->value());
            barra->setValue(barra->maximum());
        }
        // More rows than the 40, 3 or 0 customers of the shorter lists, so some rows must be given
        // up after the reload.
        QVERIFY(dialogo.LinhasConstruidas() > 60);

        QTest::mouseClick(dialogo.findChild<QPushButton *>(botao), Qt::LeftButton);
        // Both buttons must end in exactly one reload, although the registration action itself
        // does nothing here.
        QCOMPARE(recargas, 1);
        // The search text is not typed again: the reloaded list must be filtered by the "numero"
        // still in the field.
        const int esperados = invertida ? quantos / 2 : quantos;
        QCOMPARE(dialogo.Resultados(), esperados);
        // Scrolling to the end builds rows only from the new list.
        while (dialogo.LinhasConstruidas() < esperados) {
            const int antes = dialogo.LinhasConstruidas();
            QTRY_VERIFY(barra->maximum() > barra->value());
            barra->setValue(barra->maximum());
            QVERIFY(dialogo.LinhasConstruidas() > antes);
        }
        QCOMPARE(dialogo.LinhasConstruidas(), esperados);
        const QList<QWidget *> paineis = dialogo.findChildren<QWidget *>(QRegularExpression("^clipanel_"));
        QCOMPARE(paineis.size(), esperados);
        for (QWidget *painel : paineis) {
            // "clipanel_" has nine characters; the rest of the name is the customer's code.
            const QString codigo = painel->objectName().mid(9);
            // Looked up by code, not by position, since the list may now be in reverse order.
            const auto c = std::find_if(clientes.cbegin(), clientes.cend(), [&](const TCliente &x) { return x.codigo == codigo; });
            QVERIFY2(c != clientes.cend(), qPrintable(codigo));
            QVERIFY2(c->nome.startsWith("Cliente"), qPrintable(c->nome)); // matches the search
            QCOMPARE(painel->findChildren<QLabel *>().value(0)->text(), c->nome);
        }
        QCOMPARE(dialogo.lbl_semresultado->isVisible(), esperados == 0);
        // The rows name customers of the current list: selecting one picks that customer.
        if (esperados > 0) {
            // The last panel is far from the start in the longer cases, where a row tied to an old
            // position would select someone else.
            const QString codigo = paineis.last()->objectName().mid(9);
            dialogo.findChild<QPushButton *>("btnsel_" + codigo)->click();
            QCOMPARE(venda.iCodCliente, codigo.toInt());
        }
    }
};

// Supplies main() with a QApplication and runs each private slot, once per row where a matching
// _data slot exists. The .moc include below is needed because the Q_OBJECT class is declared in
// this source file.
QTEST_MAIN(TstDialogosOperacoes)
#include "tst_dialogos_operacoes.moc"
