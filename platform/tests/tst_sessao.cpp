/*
 * Checks two traces a program leaves in the user's session: an entry that starts it automatically
 * and a shortcut on the desktop. On Windows these are a registry value and a shell link, looked at
 * where the system keeps them; elsewhere they are .desktop files, with the environment redirected
 * to a temporary folder before anything is written. In both, turning automatic start off removes
 * the entry, and a shortcut that already exists is left untouched.
 */
#include "platform/sessao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace plataforma;

class TstSessao : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static QByteArray Ler(const QString &c)
    {
        QFile f(c);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

#ifdef Q_OS_WIN
    // The machine-wide Run key of the Windows under test (the build's own wine prefix).
    static QSettings Run()
    {
        return QSettings("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", QSettings::NativeFormat);
    }
#endif

private slots:
#ifdef Q_OS_WIN
    void inicializacaoNaChaveRun()
    {
        const QString nome = "Brelsys Launcher teste";
        GravarInicializacao("C:/Vivivozoza/Brelsys_launcher.exe", nome, true);
        // The path goes in with forward slashes and must be stored with the backslashes Windows
        // uses.
        QCOMPARE(Run().value(nome).toString(), QString("C:\\Vivivozoza\\Brelsys_launcher.exe"));
        GravarInicializacao("C:/Vivivozoza/Brelsys_launcher.exe", nome, false);
        QVERIFY(!Run().contains(nome));
    }

    void atalhoExistenteFica()
    {
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        const QString arq = desktop + "/Brelsys PDV teste.lnk";
        // A shortcut left by an interrupted run would make the call below decline to create one.
        QFile::remove(arq);
        QVERIFY(CriarAtalho("C:/Vivivozoza/PDV/brelsys.exe", "Brelsys PDV teste", "Ponto de venda"));
        const QByteArray t = Ler(arq);
        QVERIFY(t.startsWith(QByteArray("\x4c\x00\x00\x00", 4))); // a shell link
        QCOMPARE(QFileInfo(arq).symLinkTarget(), QString("C:/Vivivozoza/PDV/brelsys.exe"));

        // Same name, different target: the call reports that nothing was created, and the file
        // must match byte for byte.
        QVERIFY(!CriarAtalho("C:/outro/alvo.exe", "Brelsys PDV teste", "x"));
        QCOMPARE(Ler(arq), t);
        QVERIFY(QFile::remove(arq));
    }
#else
    void initTestCase()
    {
        // The list is separated by colons and searched in order, so the temporary folder comes
        // ahead of the system one.
        qputenv("XDG_CONFIG_DIRS", m_dir.filePath("xdg").toUtf8() + ":/etc/xdg");
        qputenv("HOME", m_dir.filePath("home").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("home/.config").toUtf8());
        QDir().mkpath(m_dir.filePath("home"));
    }

    void inicializacaoSoComPastaExistente()
    {
        const QString entrada = m_dir.filePath("xdg/autostart/Brelsys Launcher.desktop");
        GravarInicializacao("/opt/v/Brelsys_launcher.exe", "Brelsys Launcher", true);
        // Without an autostart folder nothing is written, and the folder is not created either.
        QVERIFY(!QFile::exists(entrada));
        QVERIFY(!QDir(m_dir.filePath("xdg/autostart")).exists());

        QVERIFY(QDir().mkpath(m_dir.filePath("xdg/autostart")));
        GravarInicializacao("/opt/v $x/Brelsys_launcher.exe", "Brelsys Launcher", true);
        const QByteArray t = Ler(entrada);
        // The file holds two backslashes before the dollar sign, each doubled again in this
        // literal. Quoting in Exec turns $ into \$, and the general string escaping of desktop
        // entries then doubles that backslash.
        QVERIFY2(t.contains("Exec=\"/opt/v \\\\$x/Brelsys_launcher.exe\"\n"), t.constData());
        QVERIFY(t.contains("Name=Brelsys Launcher\n"));

        // The program path differs from the one just written, yet the entry goes: it is found by
        // its name alone.
        GravarInicializacao("/opt/v/Brelsys_launcher.exe", "Brelsys Launcher", false);
        QVERIFY(!QFile::exists(entrada));
    }

    void atalhoExistenteFica()
    {
        QVERIFY(CriarAtalho("/opt/v/PDV/brelsys.exe", "Brelsys PDV", "Ponto de venda"));
        // Only "home" was made in the setup, so the Desktop folder inside it has to come from
        // CriarAtalho.
        const QString arq = m_dir.filePath("home/Desktop/Brelsys PDV.desktop");
        const QByteArray t = Ler(arq);
        QVERIFY2(t.contains("Exec=\"/opt/v/PDV/brelsys.exe\"\n"), t.constData());
        QVERIFY(t.contains("Path=/opt/v/PDV\n"));
        QVERIFY(t.contains("Comment=Ponto de venda\n"));

        QVERIFY(!CriarAtalho("/outro/alvo.exe", "Brelsys PDV", "x"));
        QCOMPARE(Ler(arq), t);
    }
#endif
};

QTEST_GUILESS_MAIN(TstSessao)
#include "tst_sessao.moc"
