/*
 * Runs SomenteNumeros over a table of texts, from formatted document numbers to inputs that hold
 * no digit.
 */
#include "common/digitos.h"

#include <QTest>

class TstDigitos : public QObject
{
    Q_OBJECT
private slots:
    void somenteNumeros_data()
    {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("cnpj formatado") << "12.345.678/0001-90" << "12345678000190";
        QTest::newRow("cpf") << "123.456.789-09" << "12345678909";
        QTest::newRow("sem digitos") << "abc-/ " << "";
        QTest::newRow("vazio") << "" << "";
        // The middle character is an Arabic-Indic digit two, which QChar::isDigit would accept;
        // the range test drops it.
        QTest::newRow("digitos de outras escritas ficam de fora") << QString::fromUtf8("1٢3") << "13";
    }
    void somenteNumeros()
    {
        QFETCH(QString, entrada);
        QFETCH(QString, esperado);
        QCOMPARE(comum::SomenteNumeros(entrada), esperado);
    }
};

QTEST_GUILESS_MAIN(TstDigitos)
#include "tst_digitos.moc"
