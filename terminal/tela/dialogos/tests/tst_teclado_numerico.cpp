/*
 * Checks the numeric keypad, which keeps its own typed entry apart from the display field it
 * writes to. Simple mode lets the entry become empty, while discount mode falls back to "0" on del
 * and cl, accepts one comma and holds the value to a limit. The table test runs both modes through
 * the same steps, and later tests cover the formatted display and physical keys typed into it.
 */
#include "terminal/tela/dialogos/teclado_numerico.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace mirtana;

class TstTecladoNumerico : public QObject
{
    Q_OBJECT

private:
    // Presses the keys by their buttons: "del", "cl", "v" or a digit.
    static void Pressionar(TTecladoNumerico &teclado, const QStringList &teclas)
    {
        for (const QString &tecla : teclas) {
            // The object name is "btncalc" plus the key, so the comma is "btncalcv" and 7 is
            // "btncalc7".
            auto *botao = teclado.findChild<QPushButton *>(QStringLiteral("btncalc") + tecla);
            QVERIFY2(botao, qPrintable(tecla));
            QTest::mouseClick(botao, Qt::LeftButton);
        }
    }

private slots:
    void teclas_data()
    {
        QTest::addColumn<bool>("desconto");
        QTest::addColumn<QString>("inicial");
        QTest::addColumn<QStringList>("teclas");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("senha: dígitos") << false << "" << QStringList{"1", "2", "3"} << "123";
        QTest::newRow("senha: del apaga o último") << false << "45" << QStringList{"del"} << "4";
        QTest::newRow("cupom: del em um caractere") << false << "7" << QStringList{"del"} << "";
        QTest::newRow("cupom: del na entrada vazia") << false << "" << QStringList{"del"} << "";
        QTest::newRow("senha: cl") << false << "987" << QStringList{"cl"} << "";
        // In discount mode, erasing the last remaining digit leaves "0" where simple mode would
        // leave an empty entry.
        QTest::newRow("desconto: del em 5 dá 0") << true << "5" << QStringList{"del"} << "0";
        QTest::newRow("desconto: del em 0 fica 0") << true << "0" << QStringList{"del"} << "0";
        QTest::newRow("desconto: cl dá 0") << true << "12" << QStringList{"cl"} << "0";
        // The second comma is ignored, so 3, comma, comma, 5 reads "3,5".
        QTest::newRow("desconto: vírgula duas vezes") << true << "3" << QStringList{"v", "v", "5"} << "3,5";
        // The limit is 100: the first 9 makes 99, the next would make 999, so the entry goes back
        // to 99.
        QTest::newRow("desconto: acima do limite volta") << true << "9" << QStringList{"9", "9"} << "99";
        // Only the entry text is checked here: the comma stays alone, with no zero put in front.
        QTest::newRow("desconto: vírgula sozinha vale 0") << true << "" << QStringList{"v"} << ",";
    }

    void teclas()
    {
        QFETCH(bool, desconto);
        QFETCH(QString, inicial);
        QFETCH(QStringList, teclas);
        QFETCH(QString, esperado);
        TTecladoNumerico teclado(desconto ? TTecladoNumerico::Modo::Desconto : TTecladoNumerico::Modo::Simples);
        QLineEdit visor;
        teclado.DefinirVisor(&visor);
        teclado.DefinirLimite(100);
        teclado.DefinirEntrada(inicial);
        Pressionar(teclado, teclas);
        QCOMPARE(teclado.entrada(), esperado);
        // In discount mode the display may show a formatted value instead of the raw entry, so its
        // text is compared in simple mode only. The caret at the end and the absence of a
        // selection are required in both.
        if (!desconto)
            QCOMPARE(visor.text(), esperado);
        QCOMPARE(visor.cursorPosition(), visor.text().size());
        QVERIFY(!visor.hasSelectedText());
    }

    void so_o_desconto_tem_a_virgula()
    {
        TTecladoNumerico senha(TTecladoNumerico::Modo::Simples);
        TTecladoNumerico desconto(TTecladoNumerico::Modo::Desconto);
        QVERIFY(!senha.findChild<QPushButton *>(QStringLiteral("btncalcv")));
        QCOMPARE(desconto.findChild<QPushButton *>(QStringLiteral("btncalcv"))->text(), QStringLiteral(","));
    }

    void tecla_age_pelo_nome_e_nao_pela_legenda()
    {
        TTecladoNumerico teclado(TTecladoNumerico::Modo::Simples);
        teclado.DefinirEntrada(QStringLiteral("12"));
        auto *del = teclado.findChild<QPushButton *>(QStringLiteral("btncalcdel"));
        QCOMPARE(del->text(), QStringLiteral("DEL"));
        // A key whose caption says one thing acts by its name.
        auto *sete = teclado.findChild<QPushButton *>(QStringLiteral("btncalc7"));
        // Relabelled "DEL", the key must still append its 7 and take "12" to "127". The real del
        // key then brings it back to "12".
        sete->setText(QStringLiteral("DEL"));
        QTest::mouseClick(sete, Qt::LeftButton);
        QCOMPARE(teclado.entrada(), QStringLiteral("127"));
        QTest::mouseClick(del, Qt::LeftButton);
        QCOMPARE(teclado.entrada(), QStringLiteral("12"));
    }

    void desconto_limite_e_valor_formatado()
    {
        TTecladoNumerico teclado(TTecladoNumerico::Modo::Desconto);
        QLineEdit visor;
        teclado.DefinirVisor(&visor);
        teclado.DefinirLimite(20);
        teclado.DefinirFormato([](double v) { return QString::number(v, 'f', 2); });
        // The keyed comma counts as the decimal separator, so the value is 15.5, within the limit
        // of 20. The display shows the formatter's "15.50", not the entry.
        Pressionar(teclado, {"1", "5", "v", "5"});
        QCOMPARE(teclado.valor(), 15.5);
        QCOMPARE(visor.text(), QStringLiteral("15.50"));
        // cl leaves "0" and 2 makes "02". The 5 would give 25, above the limit of 20, so it is
        // refused and the value stays 2.
        Pressionar(teclado, {"cl", "2", "5"});
        QCOMPARE(teclado.entrada(), QStringLiteral("02"));
        QCOMPARE(teclado.valor(), 2.0);
    }

    void teclas_fisicas_no_visor_do_desconto()
    {
        TTecladoNumerico teclado(TTecladoNumerico::Modo::Desconto);
        QWidget janela;
        auto *visor = new QLineEdit(&janela);
        auto *confirmar = new QPushButton(QStringLiteral("Confirmar"), &janela);
        auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), &janela);
        teclado.DefinirVisor(visor);
        teclado.DefinirLimite(50);
        // After this call, keys typed in the display act on the keypad's entry. Enter and Escape
        // move the focus to the button passed for each, and the test checks the focus, not a
        // click.
        teclado.TraduzirTeclasDoVisor(confirmar, cancelar);
        janela.show();
        janela.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&janela));
        // No entry was set, so the discount starts from "0" and the typed text follows it:
        // "012,5".
        QTest::keyClicks(visor, QStringLiteral("12,5"));
        QCOMPARE(teclado.entrada(), QStringLiteral("012,5"));
        // With the caret at the end, Delete would remove nothing in a plain line edit. Here it
        // works as the del key and drops the 5.
        QTest::keyClick(visor, Qt::Key_Delete);
        QCOMPARE(teclado.entrada(), QStringLiteral("012,"));
        QTest::keyClick(visor, Qt::Key_Return);
        QVERIFY(confirmar->hasFocus());
        visor->setFocus();
        QTest::keyClick(visor, Qt::Key_Escape);
        QVERIFY(cancelar->hasFocus());
    }
};

QTEST_MAIN(TstTecladoNumerico)
#include "tst_teclado_numerico.moc"
