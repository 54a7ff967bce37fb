/*
 * Checks how DividirScript cuts script lines into statements, flattening each result to a short
 * string so that one comparison covers order, position and text. The rows show that a semicolon
 * must be the line's last character to close a statement, that blank lines are dropped, and that
 * the final line can close an open statement but is not run as one by itself.
 */
#include "launcher/nucleo/script.h"

#include <QTest>

using launcher::DividirScript;
using launcher::InstrucaoScript;

class TstScript : public QObject
{
    Q_OBJECT

private slots:
    void dividir_data()
    {
        QTest::addColumn<QStringList>("linhas");
        QTest::addColumn<QStringList>("instrucoes"); // "<last line>:<text>" or "<line>!erro"
        QTest::newRow("ultima linha completa nao roda")
            << QStringList{"A;", "B;"} << QStringList{"0:A;"};
        QTest::newRow("tres linhas com uma vazia no meio")
            << QStringList{"INSERT INTO T", "", "VALUES (1);", "X"} << QStringList{"2:INSERT INTO T\nVALUES (1);"};
        QTest::newRow("vazias entre instrucoes")
            << QStringList{"", "A;", "", "", "B;", ""} << QStringList{"1:A;", "4:B;"};
        QTest::newRow("espaco no fim nao encerra")
            << QStringList{"A; ", "B;", "C"} << QStringList{"1:A; \nB;"};
        // The error carries index 3, the number of lines and so one past the last, and A; is still
        // returned before it.
        QTest::newRow("fim antes do ponto e virgula")
            << QStringList{"A;", "B", "C"} << QStringList{"0:A;", "3!erro"};
        QTest::newRow("ultima linha so encerra") << QStringList{"A", "B;"} << QStringList{"1:A\nB;"};
        QTest::newRow("uma linha") << QStringList{"A;"} << QStringList{};
        QTest::newRow("vazio") << QStringList{} << QStringList{};
    }
    void dividir()
    {
        QFETCH(QStringList, linhas);
        QFETCH(QStringList, instrucoes);
        QStringList obtidas;
        for (const InstrucaoScript &i : DividirScript(linhas)) {
            obtidas << (i.erro.isEmpty() ? QString::number(i.ultimaLinha) + ":" + i.texto
                                         : QString::number(i.ultimaLinha) + "!erro");
        }
        QCOMPARE(obtidas, instrucoes);
    }
};

QTEST_GUILESS_MAIN(TstScript)
#include "tst_script.moc"
