/*
 * Checks how an identifier is derived from system facts, by giving DOZurozorIRIZ fixed facts and a
 * fixed volume number in place of the machine's own. Fatos answers by class name and Maquina pairs
 * it with a volume; the tests then compare the text gathered and the digest returned. The last
 * test uses the default constructor instead.
 */
#include "launcher/nucleo/ubrelguid.h"

#include <QTest>

using launcher::DOZurozorIRIZ;

class TstUBrelGUID : public QObject
{
    Q_OBJECT

    static QList<QVariantMap> Fatos(const QString &classe)
    {
        // The null Model adds nothing to the text: "SN1ACMEX1" is followed directly by the
        // system's "6.1".
        if (classe == "Win32_BaseBoard")
            return {{{"SerialNumber", "SN1"}, {"Manufacturer", "ACME"}, {"Product", "X1"}, {"Model", QVariant()}}};
        if (classe == "Win32_OperatingSystem")
            return {{{"BuildNumber", "6.1"}, {"BuildType", "linux"}, {"Manufacturer", "debian"},
                     {"Name", QString::fromUtf8("Débian")}, {"SerialNumber", "abc"}, {"Version", "12"}}};
        if (classe == "Win32_BIOS")
            return {{{"BIOSVersion", QStringList{"V1", "2024"}}, {"BuildNumber", QVariant()}, {"Description", "V1"},
                     {"Manufacturer", "Fab"}, {"Name", "V1"}, {"SerialNumber", "S"}, {"Version", "1.0"}}};
        if (classe == "Win32_Processor")
            return {{{"Name", "CPU-QUE-NAO-ENTRA"}}};
        return {};
    }

    static DOZurozorIRIZ Maquina(std::optional<quint64> volume)
    {
        return DOZurozorIRIZ(&Fatos, [volume]() { return volume; });
    }

private slots:
    void digestoDosFatosEDoVolume()
    {
        DOZurozorIRIZ m = Maquina(1234567890u);
        // Board, operating system, BIOS, then the volume; no separators, the processor left
        // out, an array between brackets, characters outside ASCII as "?".
        QCOMPARE(m.RETORNARGUID(), QString("708BC1121BDB52E431B4B150A4465779"));
        // Read after RETORNARGUID, which fills the buffer. The BIOS part shows the order: array,
        // null skipped, then the remaining fields as listed, with the volume's digits last.
        QCOMPARE(m.buffer(), QByteArray("SN1ACMEX16.1linuxdebianD?bianabc12[V1|2024]V1FabV1S1.01234567890"));
    }

    void mesmaMaquinaMesmoId()
    {
        const QString a = Maquina(77u).RETORNARGUID();
        DOZurozorIRIZ b = Maquina(77u);
        QCOMPARE(b.RETORNARGUID(), a);
        QCOMPARE(b.RETORNARGUID(), a); // the buffer starts empty at every call
        QVERIFY(Maquina(78u).RETORNARGUID() != a);
        // A volume that cannot be read still yields an identifier, but a different one.
        QVERIFY(Maquina(std::nullopt).RETORNARGUID() != a);
    }

    void textoDosValores_data()
    {
        QTest::addColumn<QVariant>("valor");
        QTest::addColumn<QString>("texto");
        QTest::newRow("nulo") << QVariant() << "";
        QTest::newRow("inteiro") << QVariant(42) << "42";
        QTest::newRow("lista vazia") << QVariant(QStringList{}) << "[]";
        QTest::newRow("lista de variantes") << QVariant(QVariantList{1, "b"}) << "[1|b]";
        // A byte is written as the character with that code, unlike the integer 42 above, which
        // becomes its digits.
        QTest::newRow("byte") << QVariant::fromValue<uchar>(65) << "A";
        QTest::newRow("decimal regional") << QVariant(2.5) << "2,5";
    }
    void textoDosValores()
    {
        QFETCH(QVariant, valor);
        QFETCH(QString, texto);
        QCOMPARE(DOZurozorIRIZ::TextoDoValor(valor), texto);
    }

    void estaMaquina()
    {
        const QString id = DOZurozorIRIZ().RETORNARGUID();
        // The value depends on the machine, so only its form and its repeatability across two
        // separate objects can be checked.
        QVERIFY(QRegularExpression("^[0-9A-F]{32}$").match(id).hasMatch());
        QCOMPARE(DOZurozorIRIZ().RETORNARGUID(), id);
    }
};

QTEST_GUILESS_MAIN(TstUBrelGUID)
#include "tst_ubrelguid.moc"
