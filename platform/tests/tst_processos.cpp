/*
 * Starts, limits and ends real processes and reads what they leave behind. Copies of one helper
 * program are made under different names in a shared temporary folder; each copy records its
 * arguments in a text file beside it, which shows exactly what reached it. Some calls return
 * before the program is done, so their results are polled for, while the waiting calls are read at
 * once. The last cases decide from a file's content and permissions whether this system can run
 * it.
 */
#include "platform/processos.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#endif

using namespace plataforma;

class TstProcessos : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A copy of the helper program under `nome`; it records its arguments, one per line, in
    // the file beside it named by Saida().
    QString Gravador(const QString &nome)
    {
        const QString caminho = m_dir.filePath(nome);
        // QFile::copy refuses to overwrite, so a copy left by an earlier case under the same name
        // has to go first.
        QFile::remove(caminho);
        if (!QFile::copy(AUXILIAR, caminho))
            return QString();
        QFile(caminho).setPermissions(QFile(caminho).permissions() | QFileDevice::ExeOwner);
        return caminho;
    }
    static QString Saida(const QString &programa) { return programa + ".txt"; }

    // Polls every 20 ms for at most 10 s until the file exists. When the time runs out the open
    // fails and an empty array comes back, which the caller's comparison then reports.
    static QByteArray Esperar(const QString &arquivo)
    {
        QDeadlineTimer prazo(10000);
        while (!QFile::exists(arquivo) && !prazo.hasExpired())
            QThread::msleep(20);
        QFile f(arquivo);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Whether the process is still running (a zombie waiting for its parent counts as ended).
    static bool Vivo(qint64 pid)
    {
#ifdef Q_OS_WIN
        HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
        if (!h)
            return false;
        // A wait of zero only looks at the state: a process handle is signalled once the process
        // ends, so a timeout means it is still running.
        const bool vivo = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
        ::CloseHandle(h);
        return vivo;
#else
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray linha = stat.readAll();
        // The line reads "pid (name) state ...", and the name may itself hold spaces or
        // parentheses, so the search runs from the end. In "12 (a) b) Z 1" the last ")" is at
        // index 8, and two further on is the state, "Z".
        const qsizetype fim = linha.lastIndexOf(')');
        return fim >= 0 && linha.mid(fim + 2, 1) != "Z";
#endif
    }
    static void Encerrar(qint64 pid)
    {
#ifdef Q_OS_WIN
        if (HANDLE h = ::OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
            ::TerminateProcess(h, 1);
            ::CloseHandle(h);
        }
#else
        ::kill(pid_t(pid), SIGKILL);
#endif
    }

private slots:
    void administradorPassaArgumentosSemShell()
    {
        const QString prog = Gravador("Brelsys launcher.exe");
        // Spaces, shell characters and a trailing backslash must each arrive unchanged: a shell
        // would split or expand them, and a backslash before a closing quote is easily misread on
        // a Windows command line.
        QVERIFY(ExecutarComoAdministrador(prog, {"-cap", "a b;$(touch x)", "C:\\pasta com espaco\\"}));
        QCOMPARE(Esperar(Saida(prog)), QByteArray("-cap\na b;$(touch x)\nC:\\pasta com espaco\\\n"));
        QVERIFY(!QFile::exists(m_dir.filePath("x")));
    }

    void administradorSemPrograma()
    {
        QVERIFY(!ExecutarComoAdministrador(m_dir.filePath("nao_existe.exe")));
    }

    void processoEspera()
    {
        const QString prog = Gravador("7z.exe");
        QVERIFY(ExecutarProcesso(prog, Janela::Oculta, true, {"x", "-aoa", "/c/arq uivo.zip"}));
        // Waited for: the file is there the moment the call returns.
        QFile f(Saida(prog));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("x\n-aoa\n/c/arq uivo.zip\n"));
        QVERIFY(!ExecutarProcesso(m_dir.filePath("ausente.exe"), Janela::Normal, true));
    }

    // A tool within its limit: waited for, its arguments as given, its exit code; past the
    // limit: ended by force at once.
    void processoComLimite()
    {
        const QString prog = Gravador("basediff.exe");
        // Starts at a value the helper is not expected to return, so the 0 below must have been
        // written by the call.
        int codigo = -2;
        QCOMPARE(ExecutarProcessoAte(prog, Janela::Oculta, 20000, {"a b", "c"}, &codigo), FimProcesso::Terminou);
        QCOMPARE(codigo, 0);
        QFile f(Saida(prog));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("a b\nc\n"));

        QElapsedTimer t;
        t.start();
        QCOMPARE(ExecutarProcessoAte(prog, Janela::Oculta, 500, {"--dormir", "30"}), FimProcesso::TempoEsgotado);
        // The helper was asked to sleep for 30, so returning within 15 s shows it was cut short
        // and not waited for.
        QVERIFY2(t.elapsed() < 15000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(ExecutarProcessoAte(m_dir.filePath("ausente.exe"), Janela::Oculta, 500), FimProcesso::NaoIniciou);
    }

    // Past its limit a tool is ended together with what it started: a helper it left running
    // does not outlive it.
    void processoComLimiteEncerraOQueEleIniciou()
    {
        const QString prog = Gravador("ferramenta.exe");
        // The limit must leave the tool time to start its own child and record that child's
        // process id before it is ended.
        QCOMPARE(ExecutarProcessoAte(prog, Janela::Oculta, 5000, {"--neto", "60"}), FimProcesso::TempoEsgotado);
        bool ok = false;
        const qint64 neto = Esperar(Saida(prog)).trimmed().toLongLong(&ok);
        // Must come before the guard below: on Unix, kill with 0 signals the caller's whole
        // process group, so an unread id would end the test itself.
        QVERIFY2(ok && neto > 0, "a ferramenta não informou o processo que iniciou");
        // Set before the check because a failing QTRY_VERIFY returns from the function; the
        // grandchild is then still ended.
        const auto limpeza = qScopeGuard([neto] { Encerrar(neto); });
        // Tried repeatedly, since a process ended by force may take a moment to disappear.
        QTRY_VERIFY_WITH_TIMEOUT(!Vivo(neto), 10000);
    }

    void encerraSoPeloNome()
    {
        const QString brelsys = Gravador("brelsys.exe");
        const QString outroPrograma = Gravador("outro.exe");
        QProcess alvo, outro;
        alvo.start(brelsys, {"--dormir", "30"});
        outro.start(outroPrograma, {"--dormir", "30"});
        QVERIFY(alvo.waitForStarted() && outro.waitForStarted());

        // The name is compared without regard to case, and the result counts the processes ended:
        // one, although two copies of the helper are running.
        QCOMPARE(EncerrarProcessosPorNome("BRELSYS.exe"), 1);
        QVERIFY(alvo.waitForFinished(5000));
#ifdef Q_OS_WIN
        QCOMPARE(alvo.exitCode(), 1); // ended by force, as taskkill /F does
#else
        // Qt reports a process killed by a signal as a crash, which tells it apart from one that
        // left by itself.
        QCOMPARE(alvo.exitStatus(), QProcess::CrashExit);
#endif
        QCOMPARE(outro.state(), QProcess::Running);
        outro.kill();
        outro.waitForFinished();
    }

    void executavelAqui_data()
    {
        QTest::addColumn<QByteArray>("conteudo");
        QTest::addColumn<bool>("executavel");
        QTest::addColumn<bool>("esperado");
#ifdef Q_OS_WIN
        // Here only programs made for Windows start; the permission bits mean nothing.
        QTest::newRow("script") << QByteArray("#!/bin/sh\n") << true << false;
        QTest::newRow("binario de outro sistema") << QByteArray("\x7f" "ELF\x02", 5) << true << false;
        QTest::newRow("programa do Windows") << QByteArray("MZ\x90\x00", 4) << true << true;
#else
        QTest::newRow("script") << QByteArray("#!/bin/sh\n") << true << true;
        // The literal is split because "E" is a hexadecimal digit and would otherwise be taken
        // into the \x7f escape. The length of 5 counts \x7f, E, L, F and \x02.
        QTest::newRow("binario nativo") << QByteArray("\x7f" "ELF\x02", 5) << true << true;
        // The explicit length keeps the final zero byte, where a plain C string would stop. The
        // permission is granted here, so the refusal comes from the content alone.
        QTest::newRow("programa do Windows") << QByteArray("MZ\x90\x00", 4) << true << false;
        QTest::newRow("script sem permissao") << QByteArray("#!/bin/sh\n") << false << false;
#endif
    }
    void executavelAqui()
    {
        QFETCH(QByteArray, conteudo);
        QFETCH(bool, executavel);
        QFETCH(bool, esperado);
        // One file per row, named after its tag, so the permission given in one row cannot carry
        // over to the next.
        const QString caminho = m_dir.filePath(QString("e_%1").arg(QTest::currentDataTag()));
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
        // Closed first so that the content is on disk when it is examined, not still in the
        // buffer.
        f.close();
        if (executavel)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        QCOMPARE(ExecutavelAqui(caminho), esperado);
    }
};

QTEST_GUILESS_MAIN(TstProcessos)
#include "tst_processos.moc"
