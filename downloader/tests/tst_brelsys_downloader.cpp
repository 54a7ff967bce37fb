#include "tests/suporte/ambiente_launcher.h"

#include "downloader/tela/frmupdate.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

using downloader::Downloader;

// The program and its never-shown form.
class TstBrelsysDownloader : public QObject
{
    Q_OBJECT

    static void SemBancoWeb(teste::Instalacao &inst)
    {
        inst.configBasica();
        inst.config("webHost", "127.0.0.1");
        inst.config("webPorta", "1"); // nobody listens there
        inst.config("webBanco", "brelsys_web");
        inst.config("webUsuario", "brelsys");
    }

private slots:
    void umCicloETermina()
    {
        teste::Instalacao inst;
        SemBancoWeb(inst);
        QProcess p;
        p.start(PROGRAMA_DOWNLOADER, {"-umciclo"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1); // the version could not be checked
        const QString log = inst.log();
        QCOMPARE(log.count("][Downloader] : Downloader thread inicializada.\r\n"), 1);
        QCOMPARE(log.count("][Downloader] : Conectando ao servidor WEB...\r\n"), 1);
        QVERIFY(log.contains("][Downloader] : Verificação de versão realizada. Versão Baixada: v0,93, Versão Web: v0, "
                             "Versão Atual: v0,93\r\n"));
    }

    void formularioNuncaMostrado()
    {
        teste::Instalacao inst;
        SemBancoWeb(inst);
        Downloader d;
        downloader::TfrmUpdate frmUpdate(d);
        frmUpdate.FormCreate();
        QCoreApplication::processEvents();
        QVERIFY(!frmUpdate.isVisible());
        QCOMPARE(frmUpdate.windowTitle(), QString("Brelsys - Downloader"));
        // A tool window has no taskbar entry.
        QCOMPARE(frmUpdate.windowType(), Qt::Tool);
        QVERIFY(d.tmrUpdate().isActive());
        QVERIFY(inst.log().contains("][Downloader] : Downloader thread inicializada.\r\n"));
    }
};

QTEST_MAIN(TstBrelsysDownloader)
#include "tst_brelsys_downloader.moc"
