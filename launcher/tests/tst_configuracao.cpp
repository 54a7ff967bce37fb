/*
 * Checks how the launcher reads and writes its ini file and how it maps releases and installation
 * types to codes and list names. Each test calls the functions directly on files in one temporary
 * folder, without a Lancador.
 */
#include "launcher/nucleo/configuracao.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace launcher;

class TstConfiguracao : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void versoes_data()
    {
        QTest::addColumn<QByteArray>("conteudo"); // "-" = no file
        QTest::addColumn<double>("geral");
        QTest::addColumn<double>("geralUp");
        // A missing file and a file without the keys differ: the first gives 0.91 for both
        // versions, the second gives 0. When only versaoGeral exists, the pending version takes
        // its value, so 1,2 gives 1.2 twice and nothing is pending.
        QTest::newRow("sem arquivo") << QByteArray("-") << 0.91 << 0.91;
        QTest::newRow("sem chaves") << QByteArray("[config]\r\ninstallType=2\r\n") << 0.0 << 0.0;
        QTest::newRow("so geral") << QByteArray("[config]\r\nversaoGeral=1,2\r\n") << 1.2 << 1.2;
        QTest::newRow("pendente") << QByteArray("[CONFIG]\r\nversaoGeral=0,91\r\nversaoGeralUp=1,05\r\n") << 0.91 << 1.05;
        QTest::newRow("nao numerico") << QByteArray("[config]\r\nversaoGeral=abc\r\nversaoGeralUp=x\r\n") << 0.0 << 0.0;
    }
    void versoes()
    {
        QFETCH(QByteArray, conteudo);
        QFETCH(double, geral);
        QFETCH(double, geralUp);
        // Each row gets a file named after its tag, so no row reads another's content; the "-" row
        // leaves its file uncreated.
        const QString ini = m_dir.filePath(QString("%1.ini").arg(QTest::currentDataTag()));
        if (conteudo != "-") {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(conteudo);
        }
        const Versoes v = LerVersoes(ini);
        QCOMPARE(v.geral, geral);
        QCOMPARE(v.geralUp, geralUp);
    }

    void versaoGravadaComVirgula()
    {
        const QString ini = m_dir.filePath("gravada.ini");
        GravarVersao(ini, "versaoGeralUp", 1.5);
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The raw text is checked besides the value read back, because the decimal comma is part
        // of the file format.
        QVERIFY(f.readAll().contains("versaoGeralUp=1,5"));
        QCOMPARE(LerVersoes(ini).geralUp, 1.5);
    }

    void codigoPrograma_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<bool>("mirtana");
        QTest::addColumn<int>("codigo");
        QTest::newRow("estavel") << "Estavel" << false << 0;
        QTest::newRow("beta") << "Beta" << false << 1;
        // Release names are compared with case, so "beta" is unknown and gives -1.
        QTest::newRow("caixa diferente") << "beta" << false << -1;
        QTest::newRow("outro canal") << "Alfa" << false << -1;
        QTest::newRow("rede em beta") << "Beta" << true << 2;
    }
    void codigoPrograma()
    {
        QFETCH(QString, release);
        QFETCH(bool, mirtana);
        QFETCH(int, codigo);
        QCOMPARE(CodigoPrograma(release, mirtana), codigo);
    }

    void configuracaoSemValoresEmbutidos()
    {
        // With no file, addresses, passwords and the public key stay empty, while the wait, type
        // and release get defaults. The default type, -1, has no list name.
        const Configuracao c = LerConfiguracao(m_dir.filePath("ausente.ini"));
        QVERIFY(c.webHost.isEmpty() && c.webSenha.isEmpty() && c.urlRelease.isEmpty());
        QVERIFY(c.chavePublicaRelease.isEmpty() && c.senhaFirebird.isEmpty());
        QCOMPARE(c.esperaMs, 5000);
        QCOMPARE(c.tipoInstalacao, -1);
        QCOMPARE(c.release, QString("Estavel"));
        QCOMPARE(NomeListaDoTipo(4), QString("InstallPDVServ.txt"));
        QVERIFY(NomeListaDoTipo(-1).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstConfiguracao)
#include "tst_configuracao.moc"
