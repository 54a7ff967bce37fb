#include "platform/processos.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace plataforma;

class TstProcessos : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A stand-in program that records its arguments, one per line, in `saida`.
    QString Gravador(const QString &nome, const QString &saida)
    {
        const QString caminho = m_dir.filePath(nome);
        QFile f(caminho);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + saida.toUtf8() + ".tmp\"\nmv \""
                + saida.toUtf8() + ".tmp\" \"" + saida.toUtf8() + "\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return caminho;
    }

    static QByteArray Esperar(const QString &arquivo)
    {
        QDeadlineTimer prazo(5000);
        while (!QFile::exists(arquivo) && !prazo.hasExpired())
            QThread::msleep(20);
        QFile f(arquivo);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void administradorPassaArgumentosSemShell()
    {
        const QString saida = m_dir.filePath("adm.txt");
        const QString prog = Gravador("Brelsys launcher.exe", saida);
        QVERIFY(ExecutarComoAdministrador(prog, {"-cap", "a b;$(touch x)"}));
        QCOMPARE(Esperar(saida), QByteArray("-cap\na b;$(touch x)\n"));
        QVERIFY(!QFile::exists(m_dir.filePath("x")));
    }

    void administradorSemPrograma()
    {
        QVERIFY(!ExecutarComoAdministrador(m_dir.filePath("nao_existe.exe")));
    }

    void processoEspera()
    {
        const QString saida = m_dir.filePath("espera.txt");
        const QString prog = Gravador("7z.exe", saida);
        QVERIFY(ExecutarProcesso(prog, Janela::Oculta, true, {"x", "-aoa", "/c/arq uivo.zip"}));
        // Waited for: the file is there the moment the call returns.
        QFile f(saida);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("x\n-aoa\n/c/arq uivo.zip\n"));
        QVERIFY(!ExecutarProcesso(m_dir.filePath("ausente.exe"), Janela::Normal, true));
    }

    void encerraSoPeloNome()
    {
        QVERIFY(QFile::copy("/bin/sleep", m_dir.filePath("brelsys.exe")));
        QVERIFY(QFile::copy("/bin/sleep", m_dir.filePath("outro.exe")));
        QProcess alvo, outro;
        alvo.start(m_dir.filePath("brelsys.exe"), {"30"});
        outro.start(m_dir.filePath("outro.exe"), {"30"});
        QVERIFY(alvo.waitForStarted() && outro.waitForStarted());

        QCOMPARE(EncerrarProcessosPorNome("BRELSYS.exe"), 1);
        QVERIFY(alvo.waitForFinished(5000));
        QCOMPARE(alvo.exitStatus(), QProcess::CrashExit);
        QCOMPARE(outro.state(), QProcess::Running);
        outro.kill();
        outro.waitForFinished();
    }

    void executavelAqui_data()
    {
        QTest::addColumn<QByteArray>("conteudo");
        QTest::addColumn<bool>("executavel");
        QTest::addColumn<bool>("esperado");
        QTest::newRow("script") << QByteArray("#!/bin/sh\n") << true << true;
        QTest::newRow("binario nativo") << QByteArray("\x7f" "ELF\x02", 5) << true << true;
        QTest::newRow("programa do Windows") << QByteArray("MZ\x90\x00", 4) << true << false;
        QTest::newRow("script sem permissao") << QByteArray("#!/bin/sh\n") << false << false;
    }
    void executavelAqui()
    {
        QFETCH(QByteArray, conteudo);
        QFETCH(bool, executavel);
        QFETCH(bool, esperado);
        const QString caminho = m_dir.filePath(QString("e_%1").arg(QTest::currentDataTag()));
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
        f.close();
        if (executavel)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        QCOMPARE(ExecutavelAqui(caminho), esperado);
    }
};

QTEST_GUILESS_MAIN(TstProcessos)
#include "tst_processos.moc"
