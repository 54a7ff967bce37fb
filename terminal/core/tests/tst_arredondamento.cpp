/*
 * Checks two ways of rounding against tables of values. ArredondarABNT sends an exact half to the
 * even neighbour, while ArredondarSimples sends it away from zero at a chosen power of ten. Each
 * _data slot fills the rows that the slot of the same name then runs one by one.
 */
#include "terminal/core/modelo.h"

#include <QTest>

using namespace mirtana;

class TstArredondamento : public QObject
{
    Q_OBJECT
private slots:
    void abnt_data()
    {
        QTest::addColumn<double>("valor");
        QTest::addColumn<double>("esperado");
        // 2.345 has no exact double, yet it must count as a true half: 234.5 cents stays at the
        // even 234, while 235.5 in the next row leaves the odd 235 for 236.
        QTest::newRow("2.345 cinco exato, par fica") << 2.345 << 2.34;
        QTest::newRow("2.355 cinco exato, impar sobe") << 2.355 << 2.36;
        QTest::newRow("2.3451 passa do meio") << 2.3451 << 2.35;
        QTest::newRow("2.344 abaixo") << 2.344 << 2.34;
        QTest::newRow("2.346 acima") << 2.346 << 2.35;
        QTest::newRow("-2.345 negativo") << -2.345 << -2.34;
        QTest::newRow("19.999 vira inteiro") << 19.999 << 20.0;
        QTest::newRow("0.125 par") << 0.125 << 0.12;
        QTest::newRow("0.135 impar") << 0.135 << 0.14;
        QTest::newRow("1234.565 grande, par") << 1234.565 << 1234.56;
        QTest::newRow("1234.575 grande, impar") << 1234.575 << 1234.58;
        QTest::newRow("12.50 ja redondo") << 12.5 << 12.5;
        QTest::newRow("soma binaria 0.1+0.2") << 0.1 + 0.2 << 0.3;
        // 8,70 times 25% is 2.175: the half cent sits on the odd 217, so it goes up to 218.
        QTest::newRow("25% de 8,70") << 8.7 * 25 / 100 << 2.18;
        QTest::newRow("zero") << 0.0 << 0.0;
    }
    void abnt()
    {
        QFETCH(double, valor);
        QFETCH(double, esperado);
        // Compared to the cent: the result must be the double nearest the cent value.
        QCOMPARE(ArredondarABNT(2, 0.00001, valor), esperado);
        // The one-argument form must agree with the call above on the whole table.
        QCOMPARE(ArredondarABNT(valor), esperado);
    }

    void simples_data()
    {
        QTest::addColumn<int>("expoente");
        QTest::addColumn<double>("valor");
        QTest::addColumn<double>("esperado");
        QTest::newRow("meio sobe") << 0 << 2.5 << 3.0;
        QTest::newRow("meio negativo afasta do zero") << 0 << -2.5 << -3.0;
        QTest::newRow("centavos") << -2 << 2.3451 << 2.35;
        // Exponent 1 keeps whole tens: 125 is 12.5 tens, the half goes up to 13, hence 130.
        QTest::newRow("dezenas") << 1 << 125.0 << 130.0;
        QTest::newRow("nove casas limpa o ruido") << -9 << 234.49999999999997 << 234.5;
    }
    void simples()
    {
        QFETCH(int, expoente);
        QFETCH(double, valor);
        QFETCH(double, esperado);
        QCOMPARE(ArredondarSimples(expoente, valor), esperado);
    }
};

QTEST_GUILESS_MAIN(TstArredondamento)
#include "tst_arredondamento.moc"
