#include "tests/suporte/ambiente_launcher.h"

#include "launcher/tela/frmprincipal.h"
#include "launcher/nucleo/lancador.h"

#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>

using launcher::Lancador;
using launcher::Tfrmprincipal;

class TstTela : public QObject
{
    Q_OBJECT

private slots:
    void statusEProgresso()
    {
        teste::Instalacao inst;
        Lancador l(Lancador::Ambiente{inst.em("Brelsys_launcher.exe"), {}});
        Tfrmprincipal f(l);
        auto *rotulo = f.findChild<QLabel *>("lbl_display");
        auto *barra = f.findChild<QProgressBar *>("barradeProgresso");
        QVERIFY(rotulo && barra && f.findChild<QLabel *>("img_logo") && f.findChild<QWidget *>("tabprincipal"));
        QCOMPARE(f.tabctrl()->currentWidget()->objectName(), QString("tabprincipal"));

        l.RegistrarLog("Baixando arquivo PDV/brelsys.exe");
        l.RegistrarLog("só no arquivo", true);
        QTRY_COMPARE(rotulo->text(), QString("Baixando arquivo PDV/brelsys.exe"));

        emit l.progressoTransferencia(0, 4000);
        QCOMPARE(barra->value(), 0);
        emit l.progressoTransferencia(1000, 4000);
        QCOMPARE(double(barra->value()) / barra->maximum(), 0.25);

        l.RegistrarLog("Bem vindo!");
        QTRY_COMPARE(barra->value(), barra->maximum());

        emit l.mostrarInstalacao();
        QCOMPARE(f.tabctrl()->currentWidget()->objectName(), QString("tabinstalacao"));
    }

    void programaTerminaSozinho()
    {
        teste::Instalacao inst;
        inst.configBasica();
        inst.programa("brelsys_downloader.exe");
        QVERIFY(QFile::copy(PROGRAMA_LAUNCHER, inst.em("Brelsys_launcher.exe")));
        QTemporaryDir xdg;
        QProcess p;
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        amb.insert("VIVIVOZOZA_RAIZ", inst.raiz());
        amb.insert("XDG_CONFIG_DIRS", xdg.path());
        p.setProcessEnvironment(amb);
        p.start(inst.em("Brelsys_launcher.exe"), {});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(inst.esperarChamadas(1), QStringList{"brelsys_downloader.exe"});
        QVERIFY(inst.log().contains("][Launcher] : Sem conexão. Bem vindo!\r\n"));
    }
};

QTEST_MAIN(TstTela)
#include "tst_tela.moc"
