/*
 * Runs the signing command as a child process and judges it by its exit code, its printed text and
 * the files it leaves. Each case works in a fresh temporary folder, where the command first makes
 * a key and then signs a small release tree with it. One test reads both channels' manifests back
 * with the launcher's own parser and signature check; the other passes unusable phases and expects
 * no manifest. QTest runs each test once per row of its _data method.
 */
#include "common/texto.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/manifesto.h"
#include "tools/assinar_release/assinar.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The signing command as the maker runs it: the rollout's phases go into every manifest
// of the release, signed; without them the manifests are as before.
class TstAssinarRelease : public QObject
{
    Q_OBJECT

    struct Saida
    {
        // Stays -1 when the program did not start or did not end in time, a value that matches
        // neither code the tests expect.
        int codigo = -1;
        QString texto;
    };

    static Saida Rodar(const QStringList &args)
    {
        QProcess p;
        // The command reports errors on stderr; merging puts them in the text that fasesInvalidas
        // searches.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(ASSINAR_RELEASE), args);
        if (!p.waitForFinished(60000))
            return {};
        return {p.exitCode(), QString::fromUtf8(p.readAll())};
    }

    static void Gravar(const QString &caminho, const QByteArray &conteudo)
    {
        QDir().mkpath(QFileInfo(caminho).absolutePath());
        comum::GravarArquivo(caminho, conteudo);
    }

private slots:
    void fasesNosManifestos_data()
    {
        QTest::addColumn<QStringList>("opcao");
        QTest::addColumn<QString>("fases"); // as read back; empty: none
        QTest::newRow("1%, 10%, todas") << QStringList{"--fases", "1:0,10:24,100:72"} << "1:0,10:24,100:72";
        QTest::newRow("sem fases") << QStringList{} << "";
    }
    void fasesNosManifestos()
    {
        QFETCH(QStringList, opcao);
        QFETCH(QString, fases);
        QTemporaryDir dir;
        const QString chave = dir.filePath("release.chave");
        const Saida gerada = Rodar({"chave", chave});
        QCOMPARE(gerada.codigo, 0);
        const QString srv = dir.filePath("srv");
        // The one listed file must exist under each channel folder, since signing raises an error
        // for a listed file that the tree lacks.
        Gravar(srv + "/ListaArquivosInstallPDV.txt", "PDV/brelsys.exe\r\n");
        Gravar(srv + "/Estavel/PDV/brelsys.exe", "pdv");
        Gravar(srv + "/Beta/PDV/brelsys.exe", "pdv beta");
        const Saida s = Rodar(QStringList{"release", chave, srv, "2.5", "30"} + opcao);
        QVERIFY2(s.codigo == 0, qPrintable(s.texto));
        for (const QString &canal : {QStringLiteral("Estavel"), QStringLiteral("Beta")}) {
            QFile f(srv + "/" + canal + "/ManifestoInstallPDV.txt");
            QVERIFY(f.open(QIODevice::ReadOnly));
            const launcher::Manifesto m = launcher::LerManifesto(f.readAll());
            QVERIFY(launcher::AssinaturaConfere(m.assinado, m.assinatura, m.chave));
            QStringList lidas;
            for (const launcher::FaseManifesto &fase : m.fases)
                lidas << QString("%1:%2").arg(fase.percentual).arg(fase.horas);
            // Joined in the order read, so swapped phases fail too; no phases join to the empty
            // text of the second row.
            QCOMPARE(lidas.join(','), fases);
        }
    }

    // Phases that cannot be a rollout are refused before anything is written.
    void fasesInvalidas_data()
    {
        QTest::addColumn<QString>("fases");
        QTest::newRow("sem 100%") << "1:0,10:24";
        QTest::newRow("percentual que volta") << "10:0,5:24,100:48";
        QTest::newRow("hora que volta") << "10:24,100:0";
        QTest::newRow("sem horas") << "100";
    }
    void fasesInvalidas()
    {
        QFETCH(QString, fases);
        QTemporaryDir dir;
        const QString chave = dir.filePath("release.chave");
        QCOMPARE(Rodar({"chave", chave}).codigo, 0);
        const QString srv = dir.filePath("srv");
        Gravar(srv + "/ListaArquivosInstallPDV.txt", "PDV/brelsys.exe\r\n");
        Gravar(srv + "/Estavel/PDV/brelsys.exe", "pdv");
        // Without the option's two arguments, eight remain, as "manifesto" needs, so code 1 comes
        // from the refused phases and not from the usage text's code 2.
        const Saida s = Rodar({"manifesto", chave, srv, "InstallPDV.txt", "Estavel/", "0", "2.5", "30", "--fases", fases});
        QCOMPARE(s.codigo, 1);
        QVERIFY2(s.texto.contains("fases inválidas") || s.texto.contains("fase inválida"), qPrintable(s.texto));
        QVERIFY(!QFile::exists(srv + "/Estavel/ManifestoInstallPDV.txt"));
    }
};

QTEST_GUILESS_MAIN(TstAssinarRelease)
#include "tst_assinar_release.moc"
