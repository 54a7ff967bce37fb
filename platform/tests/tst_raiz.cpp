/*
 * Checks how paths written for Windows become paths under the installation root. The root comes
 * from an environment variable, which is pointed at a temporary folder holding a few real folders
 * and files; the conversions then find the spelling used on disk whatever the case asked for. The
 * setup has to run first, since both the variable and those entries are shared by the later cases.
 */
#include "platform/raiz.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace plataforma;

class TstRaiz : public QObject
{
    Q_OBJECT

    QTemporaryDir m_raiz;

private slots:
    void initTestCase()
    {
        QDir d(m_raiz.path());
        QVERIFY(d.mkpath("Server/BD"));
        QVERIFY(d.mkpath("PDV/mirtana_module"));
        QVERIFY(d.mkpath("PDV/NFCe"));
        // Opening for writing is enough to create the empty file; the temporary object closes it
        // at the end of the statement.
        QFile(d.filePath("Server/BD/BASE.FDB")).open(QIODevice::WriteOnly);
        QFile(d.filePath("PDV/mirtana_module/Peds.txt")).open(QIODevice::WriteOnly);
        // Set with a final slash on purpose, which RaizInstalacao must drop.
        qputenv("VIVIVOZOZA_RAIZ", (m_raiz.path() + "/").toUtf8());
    }

    void raizSemBarraFinal() { QCOMPARE(RaizInstalacao(), m_raiz.path()); }

    void raizPadrao()
    {
        // Kept and put back at the end because the cases that follow still need the temporary
        // root.
        const QByteArray antes = qgetenv("VIVIVOZOZA_RAIZ");
        qunsetenv("VIVIVOZOZA_RAIZ");
#ifdef Q_OS_WIN
        QCOMPARE(RaizInstalacao(), QString("C:/Vivivozoza"));
#else
        QCOMPARE(RaizInstalacao(), QString("/opt/vivivozoza"));
#endif
        qputenv("VIVIVOZOZA_RAIZ", antes);
    }

    void caminhoLocal_data()
    {
        QTest::addColumn<QString>("windows");
        QTest::addColumn<QString>("relativo"); // to the root; "/..." is absolute
        QTest::newRow("unidade e raiz") << "C:\\Vivivozoza\\Server\\BD\\BASE.FDB" << "Server/BD/BASE.FDB";
        QTest::newRow("caixa diferente") << "C:\\VIVIVOZOZA\\SERVER\\bd\\base.fdb" << "Server/BD/BASE.FDB";
        QTest::newRow("raiz com outra grafia") << "C:\\ViviVozoza\\PDV\\NFCe" << "PDV/NFCe";
        QTest::newRow("barra inicial") << "\\PDV\\brelsys.exe" << "PDV/brelsys.exe";
        QTest::newRow("relativo") << "PDV\\mirtana_module\\PEDs.txt" << "PDV/mirtana_module/Peds.txt";
        // Matching goes part by part: "pdv" is found as "PDV", but "Novo" does not exist, so it
        // and what follows keep the spelling given.
        QTest::newRow("parte ausente fica como esta") << "\\pdv\\Novo\\Arq.TXT" << "PDV/Novo/Arq.TXT";
        QTest::newRow("so a raiz") << "C:\\Vivivozoza\\" << "";
#ifdef Q_OS_WIN
        QTest::newRow("outra pasta do disco") << "c:\\Outra\\x.txt" << "C:/Outra/x.txt";
#else
        QTest::newRow("outra pasta do disco") << "C:\\Outra\\x.txt" << "/Outra/x.txt";
#endif
        QTest::newRow("caminho nativo") << "/tmp/x.fdb" << "/tmp/x.fdb";
    }
    void caminhoLocal()
    {
        QFETCH(QString, windows);
        QFETCH(QString, relativo);
        // Absolute results are compared as they stand, an empty one means the root without a final
        // slash, and the rest are joined to the root: "PDV/NFCe" becomes the root, "/" and
        // "PDV/NFCe".
        const QString esperado = relativo.startsWith('/') || relativo.startsWith("C:/") ? relativo
                                 : relativo.isEmpty()     ? m_raiz.path()
                                                          : m_raiz.path() + "/" + relativo;
        QCOMPARE(CaminhoLocal(windows), esperado);
    }

    void resolverEmOutraBase()
    {
        const QString dados = m_raiz.path() + "/PDV/mirtana_module/";
        QCOMPARE(ResolverSemCaixa(dados, "PEDs.txt"), dados + "Peds.txt");
        // Nothing named "Comandos" exists here, so its spelling stays, yet the final backslash
        // still becomes a slash and is not dropped.
        QCOMPARE(ResolverSemCaixa(dados, "Comandos\\"), dados + "Comandos/");
    }
};

QTEST_GUILESS_MAIN(TstRaiz)
#include "tst_raiz.moc"
