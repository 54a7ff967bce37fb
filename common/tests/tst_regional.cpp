/*
 * Checks how decimal and integer text is read, and how numbers are written, under the system's
 * locale. In the table-driven cases a _data slot fills the rows and Qt Test runs the slot of the
 * same name once per row, with QFETCH picking the columns up by name and type. Cases written in
 * one locale's notation call Sistema first and skip elsewhere; the others hold under both. The
 * readers return an optional, so rows carry a valido flag and the value is compared only when one
 * is expected.
 */
#include "common/regional.h"

#include <QLocale>
#include <QTest>

using namespace comum;

// Runs twice: under pt_BR (the stores) and under en_US. Each half skips under the other
// locale, so together they show that the rules follow the system's regional settings.
class TstRegional : public QObject
{
    Q_OBJECT

    static bool Sistema(const char *nome) { return QLocale::system().name() == QLatin1String(nome); }

private slots:
    void leituraPtBr_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("valido");
        QTest::addColumn<double>("valor");
        QTest::newRow("versao") << "0,91" << true << 0.91;
        QTest::newRow("preco") << "10,50" << true << 10.5;
        // Under pt_BR the dot groups thousands and the comma marks decimals, so this reads as
        // 1234.5.
        QTest::newRow("milhar") << "1.234,50" << true << 1234.5;
        QTest::newRow("inteiro") << "40" << true << 40.0;
        QTest::newRow("negativo") << "-3,1" << true << -3.1;
        QTest::newRow("espacos") << " 7,25 " << true << 7.25;
        // One digit after a dot is no thousands group, so the text is refused instead of being
        // read as 105 or 10.5.
        QTest::newRow("ponto como decimal") << "10.5" << false << 0.0;
        QTest::newRow("texto") << "dez" << false << 0.0;
        QTest::newRow("vazio") << "" << false << 0.0;
    }
    void leituraPtBr()
    {
        if (!Sistema("pt_BR"))
            QSKIP("só sob pt_BR");
        QFETCH(QString, texto);
        QFETCH(bool, valido);
        QFETCH(double, valor);
        const auto lido = LerDecimal(texto);
        // A failed QCOMPARE leaves the slot, so the dereference below is reached only when a value
        // is present.
        QCOMPARE(lido.has_value(), valido);
        if (valido)
            QCOMPARE(*lido, valor);
    }

    void escritaPtBr_data()
    {
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("geral");
        QTest::addColumn<QString>("moeda");
        QTest::newRow("12,5") << 12.5 << "12,5" << "12,50";
        QTest::newRow("15,9") << 15.9 << "15,9" << "15,90";
        QTest::newRow("zero") << 0.0 << "0" << "0,00";
        QTest::newRow("inteiro") << 40.0 << "40" << "40,00";
        // The general form writes no thousands separator and only the decimals needed; the money
        // form groups and fixes two decimals.
        QTest::newRow("milhar") << 1234.5 << "1234,5" << "1.234,50";
        QTest::newRow("milhao") << 1234567.891 << "1234567,891" << "1.234.567,89";
        // In binary this sum is 0.30000000000000004; the general form must not show that tail.
        QTest::newRow("soma binaria") << 0.1 + 0.2 << "0,3" << "0,30";
        QTest::newRow("negativo") << -3.1 << "-3,1" << "-3,10";
        // At two decimals -0.001 rounds to zero, and the money form must then drop the sign
        // instead of giving "-0,00".
        QTest::newRow("menos zero") << -0.001 << "-0,001" << "0,00";
    }
    void escritaPtBr()
    {
        if (!Sistema("pt_BR"))
            QSKIP("só sob pt_BR");
        QFETCH(double, valor);
        QFETCH(QString, geral);
        QFETCH(QString, moeda);
        QCOMPARE(FormatarGeral(valor), geral);
        QCOMPARE(FormatarMoeda(valor), moeda);
    }

    void sistemaEnUs()
    {
        if (!Sistema("en_US"))
            QSKIP("só sob en_US");
        // The fallback of -1 differs from the expected numbers, so a refused text shows up as a
        // mismatch instead of an access to an empty optional.
        QCOMPARE(LerDecimal("0.91").value_or(-1), 0.91);
        QCOMPARE(LerDecimal("1,234.50").value_or(-1), 1234.5);
        // Here the comma groups thousands, and two digits after it make no valid group.
        QVERIFY(!LerDecimal("0,91").has_value());
        QCOMPARE(FormatarGeral(12.5), QString("12.5"));
        QCOMPARE(FormatarMoeda(1234.5), QString("1,234.50"));
    }

    // Written with the system's own separators ("d" decimal, "g" thousands), so the same
    // table holds under pt_BR and en_US.
    void semMilhar_data()
    {
        QTest::addColumn<QString>("molde");
        QTest::addColumn<bool>("valido");
        QTest::addColumn<double>("valor");
        QTest::newRow("preco") << "12d90" << true << 12.9;
        QTest::newRow("inteiro") << "40" << true << 40.0;
        QTest::newRow("negativo") << "-3d1" << true << -3.1;
        QTest::newRow("espacos") << " 7d25 " << true << 7.25;
        // With grouping allowed this would be 12900; the reader tested here must refuse it, so
        // that a mistyped separator cannot multiply a price by a thousand.
        QTest::newRow("milhar sem decimais") << "12g900" << false << 0.0;
        QTest::newRow("milhar com decimais") << "1g234d50" << false << 0.0;
        // The replacement in semMilhar also hits this "d", giving ",oze" under pt_BR, which is
        // still no number.
        QTest::newRow("texto") << "doze" << false << 0.0;
        QTest::newRow("vazio") << "" << false << 0.0;
    }
    void semMilhar()
    {
        QFETCH(QString, molde);
        QFETCH(bool, valido);
        QFETCH(double, valor);
        const QLocale local = QLocale::system();
        QString texto = molde;
        // "1g234d50" becomes "1.234,50" under pt_BR and "1,234.50" under en_US.
        texto.replace(QLatin1Char('d'), local.decimalPoint()).replace(QLatin1Char('g'), local.groupSeparator());
        const auto lido = LerDecimalSemMilhar(texto);
        QCOMPARE(lido.has_value(), valido);
        if (valido)
            QCOMPARE(*lido, valor);
        // Where thousands separators belong (the recent-orders file) they are still read.
        if (molde == QLatin1String("12g900"))
            QCOMPARE(LerDecimal(texto).value_or(-1), 12900.0);
    }

    void inteiros_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("valido");
        QTest::addColumn<int>("valor");
        QTest::newRow("simples") << "10000" << true << 10000;
        QTest::newRow("sinal") << "-1" << true << -1;
        QTest::newRow("espacos") << " 5 " << true << 5;
        // Refused under both locales: a decimal part under pt_BR, a malformed thousands group
        // under en_US.
        QTest::newRow("decimal") << "1,5" << false << 0;
        // Above the int maximum of 2147483647, so it must be refused and not wrapped or cut.
        QTest::newRow("grande demais") << "99999999999" << false << 0;
        QTest::newRow("vazio") << "" << false << 0;
    }
    void inteiros()
    {
        QFETCH(QString, texto);
        QFETCH(bool, valido);
        QFETCH(int, valor);
        const auto lido = LerInteiro(texto);
        QCOMPARE(lido.has_value(), valido);
        if (valido)
            QCOMPARE(*lido, valor);
    }
};

QTEST_GUILESS_MAIN(TstRegional)
#include "tst_regional.moc"
