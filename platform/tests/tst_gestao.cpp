/*
 * Queries management classes by name through ConsultarGestao and checks the shape of the answer:
 * one object per known class, holding the expected property names, and the same answer on a second
 * query. Values are left open because they depend on the machine. An unknown class must give an
 * empty list, and the root volume must have an identifier that does not change between calls.
 */
#include "platform/gestao.h"

#include <QTest>

using namespace plataforma;

class TstGestao : public QObject
{
    Q_OBJECT

private slots:
    void propriedadesDasClasses_data()
    {
        QTest::addColumn<QString>("classe");
        QTest::addColumn<QStringList>("propriedades");
        QTest::newRow("placa") << "Win32_BaseBoard" << QStringList{"SerialNumber", "Manufacturer", "Product", "Model"};
        QTest::newRow("sistema") << "Win32_OperatingSystem"
                                 << QStringList{"BuildNumber", "BuildType", "Manufacturer", "Name", "SerialNumber", "Version"};
        QTest::newRow("bios") << "Win32_BIOS"
                              << QStringList{"BIOSVersion", "BuildNumber", "Description", "Manufacturer", "Name",
                                             "SerialNumber", "Version"};
        // Written in lower case on purpose of the check: this spelling of the class name must be
        // answered like the others.
        QTest::newRow("processador") << "win32_processor"
                                     << QStringList{"Description", "Manufacturer", "Name", "ProcessorId", "UniqueId"};
    }
    void propriedadesDasClasses()
    {
        QFETCH(QString, classe);
        QFETCH(QStringList, propriedades);
        const QList<QVariantMap> objetos = ConsultarGestao(classe);
        QCOMPARE(objetos.size(), 1);
        // Only the presence of the key counts, so a property the machine cannot fill still passes
        // with a null value.
        for (const QString &p : propriedades)
            QVERIFY2(objetos.first().contains(p), qPrintable(p));
        QCOMPARE(ConsultarGestao(classe), objetos);
    }

    void sistemaOperacionalDosArquivosDeRelease()
    {
        const QVariantMap os = ConsultarGestao("Win32_OperatingSystem").value(0);
        QVERIFY(!os.value("Name").toString().isEmpty());
        // value(0) on an empty list gives an empty map, so this ends as a null variant instead of
        // failing on an index.
        const QVariant versao = ConsultarGestao("Win32_BIOS").value(0).value("BIOSVersion");
        QVERIFY(versao.isNull() || versao.typeId() == QMetaType::QStringList);
    }

    void classeDesconhecida() { QVERIFY(ConsultarGestao("Win32_Nada").isEmpty()); }

    void volumeRaizEstavel()
    {
        const auto a = IdentificadorVolumeRaiz();
        QVERIFY(a.has_value());
        QCOMPARE(IdentificadorVolumeRaiz(), a);
    }
};

QTEST_GUILESS_MAIN(TstGestao)
#include "tst_gestao.moc"
