#include "platform/sessao.h"

#include <QDir>
#include <QFile>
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

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_DIRS", m_dir.filePath("xdg").toUtf8() + ":/etc/xdg");
        qputenv("HOME", m_dir.filePath("home").toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("home/.config").toUtf8());
        QDir().mkpath(m_dir.filePath("home"));
    }

    void inicializacaoSoComPastaExistente()
    {
        const QString entrada = m_dir.filePath("xdg/autostart/Brelsys Launcher.desktop");
        GravarInicializacao("/opt/v/Brelsys_launcher.exe", "Brelsys Launcher", true);
        QVERIFY(!QFile::exists(entrada));
        QVERIFY(!QDir(m_dir.filePath("xdg/autostart")).exists());

        QVERIFY(QDir().mkpath(m_dir.filePath("xdg/autostart")));
        GravarInicializacao("/opt/v $x/Brelsys_launcher.exe", "Brelsys Launcher", true);
        const QByteArray t = Ler(entrada);
        QVERIFY2(t.contains("Exec=\"/opt/v \\\\$x/Brelsys_launcher.exe\"\n"), t.constData());
        QVERIFY(t.contains("Name=Brelsys Launcher\n"));

        GravarInicializacao("/opt/v/Brelsys_launcher.exe", "Brelsys Launcher", false);
        QVERIFY(!QFile::exists(entrada));
    }

    void atalhoExistenteFica()
    {
        QVERIFY(CriarAtalho("/opt/v/PDV/brelsys.exe", "Brelsys PDV", "Ponto de venda"));
        const QString arq = m_dir.filePath("home/Desktop/Brelsys PDV.desktop");
        const QByteArray t = Ler(arq);
        QVERIFY2(t.contains("Exec=\"/opt/v/PDV/brelsys.exe\"\n"), t.constData());
        QVERIFY(t.contains("Path=/opt/v/PDV\n"));
        QVERIFY(t.contains("Comment=Ponto de venda\n"));

        QVERIFY(!CriarAtalho("/outro/alvo.exe", "Brelsys PDV", "x"));
        QCOMPARE(Ler(arq), t);
    }
};

QTEST_GUILESS_MAIN(TstSessao)
#include "tst_sessao.moc"
