/*
 * Checks the input block on a real window with a button and a text field. The same simulated click
 * and typing run first blocked, then released, with a click made by the program in between.
 */
#include "platform/gui/bloqueio_entrada.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TstBloqueioEntrada : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test, also a failed one, so a block cannot leak into the next.
    void cleanup() { plataforma::BloquearEntrada(false); }

    void bloqueadoEngoleToqueETeclado()
    {
        QWidget janela;
        auto *botao = new QPushButton("Finalizar Nota", &janela);
        auto *campo = new QLineEdit(&janela);
        campo->move(0, 50);
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));
        QSignalSpy toques(botao, &QPushButton::clicked);

        plataforma::BloquearEntrada(true);
        QVERIFY(plataforma::EntradaBloqueada());
        QTest::mouseClick(botao, Qt::LeftButton);
        campo->setFocus();
        QTest::keyClicks(campo, "123");
        QCOMPARE(toques.count(), 0);
        QVERIFY(campo->text().isEmpty());
        botao->click(); // the program's own actions are not input
        QCOMPARE(toques.count(), 1);

        plataforma::BloquearEntrada(false);
        QVERIFY(!plataforma::EntradaBloqueada());
        QTest::mouseClick(botao, Qt::LeftButton);
        QTest::keyClicks(campo, "45");
        // One click from the program and one from the mouse: the blocked click was dropped, not
        // kept for later.
        QCOMPARE(toques.count(), 2);
        QCOMPARE(campo->text(), QString("45"));
    }
};

QTEST_MAIN(TstBloqueioEntrada)
#include "tst_bloqueio_entrada.moc"
