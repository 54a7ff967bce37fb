/*
 * Starts programs through QProcess, with or without waiting, and ends others found by walking
 * /proc. The time-limited start puts the child in its own process group so one signal reaches the
 * whole group. The search by name compares both the executable link and the first command-line
 * word of each process.
 */
#include "platform/processos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <cstdlib>
#include <sys/types.h>
#include <unistd.h>

namespace plataforma {

bool ExecutarComoAdministrador(const QString &programa, const QStringList &argumentos)
{
    // The program starts with its own folder as working directory.
    if (!QFileInfo(programa).isFile())
        return false;
    return QProcess::startDetached(programa, argumentos, QFileInfo(programa).absolutePath());
}

bool ExecutarProcesso(const QString &programa, Janela janela, bool esperar, const QStringList &argumentos)
{
    QProcess p;
    // A hidden program's console output goes nowhere, as its console window would not show.
    if (janela == Janela::Oculta) {
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
    } else {
        p.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    // A child that reads its input gets end of file at once instead of waiting for someone to
    // type.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProgram(programa);
    p.setArguments(argumentos);
    if (!esperar) {
        return p.startDetached();
    }
    p.start();
    if (!p.waitForStarted(-1))
        return false;
    // Only the start decides the result; the exit code is not looked at.
    p.waitForFinished(-1);
    return true;
}

FimProcesso ExecutarProcessoAte(const QString &programa, Janela janela, int tempoLimiteMs,
                                const QStringList &argumentos, int *codigoSaida)
{
    QProcess p;
    if (janela == Janela::Oculta) {
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
    } else {
        p.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    p.setStandardInputFile(QProcess::nullDevice());
    // A group of its own: the tool and whatever it starts are ended together.
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
    p.setProgram(programa);
    p.setArguments(argumentos);
    p.start();
    // The start has its own allowance of at least one second: a limit of 200 ms gives up to 1000
    // for starting, then 200 for running.
    if (!p.waitForStarted(qMax(1000, tempoLimiteMs)))
        return FimProcesso::NaoIniciou;
    // A negative id signals the whole group, whose number is the child's own process id after
    // setpgid(0, 0). The short wait afterwards lets QProcess collect the ended child.
    if (!p.waitForFinished(tempoLimiteMs)) {
        ::kill(-static_cast<pid_t>(p.processId()), SIGKILL);
        p.kill();
        p.waitForFinished(5000);
        return FimProcesso::TempoEsgotado;
    }
    // A crash or a signal gives -1. The other two outcomes leave the caller's variable as it was.
    if (codigoSaida)
        *codigoSaida = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return FimProcesso::Terminou;
}

namespace {

QString NomeDoExecutavel(const QString &pid)
{
    const QString alvo = QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"));
    // Linux adds " (deleted)", ten characters, when the file was removed or replaced while
    // running: "/opt/app (deleted)" gives "app".
    if (!alvo.isEmpty())
        return QFileInfo(alvo.endsWith(QLatin1String(" (deleted)")) ? alvo.chopped(10) : alvo).fileName();
    return QString();
}

QString NomeDoComando(const QString &pid)
{
    QFile f(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray linha = f.read(4096);
    // Arguments are separated by zero bytes, so the first one ends at the first zero, or at the
    // end of what was read.
    const QByteArray primeiro = linha.left(linha.indexOf('\0') < 0 ? linha.size() : linha.indexOf('\0'));
    return QFileInfo(QString::fromLocal8Bit(primeiro)).fileName();
}

} // namespace

int EncerrarProcessosPorNome(const QString &nomeImagem)
{
    // An empty name would equal the empty result of processes whose link and command line give
    // nothing.
    if (nomeImagem.isEmpty())
        return 0;
    const qint64 proprio = QCoreApplication::applicationPid();
    int encerrados = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool ok = false;
        const qint64 n = pid.toLongLong(&ok);
        // Skips entries of /proc that are not process numbers, this process, and process 1, the
        // system's init.
        if (!ok || n == proprio || n <= 1)
            continue;
        const bool mesmo = NomeDoExecutavel(pid).compare(nomeImagem, Qt::CaseInsensitive) == 0
                           || NomeDoComando(pid).compare(nomeImagem, Qt::CaseInsensitive) == 0;
        if (mesmo && ::kill(static_cast<pid_t>(n), SIGKILL) == 0)
            ++encerrados;
    }
    return encerrados;
}

bool ExecutavelAqui(const QString &caminho)
{
    const QFileInfo info(caminho);
    if (!info.isFile() || !info.isExecutable())
        return false;
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray cabeca = f.read(4);
    // The literal is split because E is a hex digit and would otherwise join the \x7f escape.
    return cabeca.startsWith("#!") || cabeca == QByteArray("\x7f" "ELF", 4);
}

[[noreturn]] void EncerrarEsteProcesso(int codigo)
{
    // exit runs the atexit handlers and static destructors, but not the destructors of locals
    // still on the stack.
    std::exit(codigo);
}

} // namespace plataforma
