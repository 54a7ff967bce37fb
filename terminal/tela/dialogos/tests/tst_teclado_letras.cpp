/*
 * Presses the buttons of the letter keyboard, found by object name, and reads the line edits they
 * type into. In direct mode the keyboard works on the one field given to DefinirCampo; in key mode
 * several fields are registered and the letters go to the one last focused. Tests of key mode show
 * and activate a window first, because focus decides where a key lands. The caret rule for money
 * values is checked on its own through PosicaoCursorValor.
 */
#include "terminal/tela/dialogos/teclado_letras.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace mirtana;

class TstTecladoLetras : public QObject
{
    Q_OBJECT

private:
    static void Pressionar(TTecladoLetras &teclado, const QStringList &teclas)
    {
        // A key is named "btntecla_" plus the entry, so "espaco" and "del" are looked up like
        // letters. A failed check returns from this helper only: the test is marked failed, but
        // the caller goes on to its next line.
        for (const QString &tecla : teclas) {
            auto *botao = teclado.findChild<QPushButton *>(QStringLiteral("btntecla_") + tecla);
            QVERIFY2(botao, qPrintable(tecla));
            QTest::mouseClick(botao, Qt::LeftButton);
        }
    }

private slots:
    void quatro_linhas_com_cedilha()
    {
        TTecladoLetras teclado(TTecladoLetras::Modo::Direto);
        QCOMPARE(teclado.findChildren<QPushButton *>().size(), 11 + 10 + 10 + 10);
        QCOMPARE(teclado.findChild<QPushButton *>(QStringLiteral("btntecla_Ç"))->text(), QStringLiteral("Ç"));
        QCOMPARE(teclado.findChild<QPushButton *>(QStringLiteral("btntecla_espaco"))->text(), QStringLiteral(" "));
        TTecladoLetras cadastro(TTecladoLetras::Modo::Teclas);
        // Only the caption differs in key mode: the key named espaco shows "-" but still types a
        // space, as teclas_no_campo_ultimo_focado checks.
        QCOMPARE(cadastro.findChild<QPushButton *>(QStringLiteral("btntecla_espaco"))->text(), QStringLiteral("-"));
    }

    void direto_data()
    {
        QTest::addColumn<QString>("inicial");
        QTest::addColumn<QStringList>("teclas");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("letras e espaço") << "" << QStringList{"J", "O", "espaco", "A"} << "JO A";
        QTest::newRow("cedilha") << "CAL" << QStringList{"Ç", "A"} << "CALÇA";
        QTest::newRow("vírgula e ponto") << "1" << QStringList{"virgula", "ponto", "2"} << "1,.2";
        QTest::newRow("del no vazio") << "" << QStringList{"del"} << "";
        QTest::newRow("del") << "ANA" << QStringList{"del"} << "AN";
    }

    void direto()
    {
        QFETCH(QString, inicial);
        QFETCH(QStringList, teclas);
        QFETCH(QString, esperado);
        TTecladoLetras teclado(TTecladoLetras::Modo::Direto);
        QLineEdit campo(inicial);
        // With the caret at 0, direct mode must still type and delete at the end: "CAL" plus Ç and
        // A gives "CALÇA", with the caret left at 6.
        campo.setCursorPosition(0);
        teclado.DefinirCampo(&campo);
        Pressionar(teclado, teclas);
        QCOMPARE(campo.text(), esperado);
        QCOMPARE(campo.cursorPosition(), esperado.size());
    }

    void teclas_no_campo_ultimo_focado()
    {
        QWidget janela;
        auto *layout = new QVBoxLayout(&janela);
        auto *nome = new QLineEdit(&janela);
        // nome has the upper case validator and email has none, so the same letter keys give "JO"
        // in one and "aç" in the other.
        nome->setValidator(new TValidadorMaiusculas(nome));
        auto *email = new QLineEdit(&janela);
        auto *teclado = new TTecladoLetras(TTecladoLetras::Modo::Teclas, &janela);
        layout->addWidget(nome);
        layout->addWidget(email);
        layout->addWidget(teclado);
        teclado->RegistrarCampo(nome);
        teclado->RegistrarCampo(email);
        janela.show();
        janela.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&janela));

        nome->setFocus();
        // The first five keys make "JO ÇA" and del takes the A away. The field must keep the focus
        // through the clicks.
        Pressionar(*teclado, {"J", "O", "espaco", "Ç", "A", "del"});
        QCOMPARE(nome->text(), QStringLiteral("JO Ç"));
        QVERIFY(nome->hasFocus());

        email->setFocus();
        Pressionar(*teclado, {"A", "Ç", "ponto", "espaco"});
        QCOMPARE(email->text(), QStringLiteral("aç. "));
        QCOMPARE(nome->text(), QStringLiteral("JO Ç"));

        // Typed at the caret, not at the end.
        nome->setCursorPosition(2);
        // Focusing again must keep the caret at 2, right after "JO", for the B to land before the
        // space.
        nome->setFocus();
        Pressionar(*teclado, {"B"});
        QCOMPARE(nome->text(), QStringLiteral("JOB Ç"));
    }

    void cursor_do_valor_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("esperado");
        // The comma of "12,05" is at index 2 and a 0 follows it, so the caret goes to 2. In
        // "12,50" the first decimal is 5, and the caret goes after it, to 4.
        QTest::newRow("primeiro decimal zero: antes da vírgula") << "12,05" << 2;
        QTest::newRow("primeiro decimal não zero: depois dele") << "12,50" << 4;
        QTest::newRow("zero inteiro") << "0,00" << 1;
    }

    void cursor_do_valor()
    {
        QFETCH(QString, texto);
        QFETCH(int, esperado);
        QCOMPARE(TTecladoLetras::PosicaoCursorValor(texto, 0), esperado);
    }

    void digitos_no_campo_valor_aumentam_a_parte_inteira()
    {
        QWidget janela;
        auto *layout = new QVBoxLayout(&janela);
        auto *valor = new QLineEdit(QStringLiteral("0,00"), &janela);
        valor->setProperty("campoValor", true);
        auto *teclado = new TTecladoLetras(TTecladoLetras::Modo::Teclas, &janela);
        layout->addWidget(valor);
        layout->addWidget(teclado);
        teclado->RegistrarCampo(valor);
        janela.show();
        janela.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&janela));
        valor->setFocus();
        // The caret starts at 4, the end of "0,00", yet both digits must land before the comma.
        // The leading zero stays, which gives "012,00".
        valor->setCursorPosition(4);
        Pressionar(*teclado, {"1", "2"});
        QCOMPARE(valor->text(), QStringLiteral("012,00"));
    }
};

QTEST_MAIN(TstTecladoLetras)
#include "tst_teclado_letras.moc"
