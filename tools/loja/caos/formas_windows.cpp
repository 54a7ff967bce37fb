/*
 * Runs falhas_win.exe under wine in the store's prefix and turns the text it prints into lists,
 * names and counts. The ends of programs and the log-on go through executar, which waits for the
 * answer and hands it to LerFins or LerLogon. The holder of files runs apart in m_segurador:
 * segurarNovos starts it and returns, segurados reads its count once it has ended, and the
 * destructor ends one still running. The search for the prefix's processes reads /proc instead.
 */
#include "tools/loja/caos/formas_windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ferramentas {

namespace {

// A file of this machine as the Windows programs name it (wine's drive Z:).
QString NomeWindows(const QString &caminho)
{
    // On Linux toNativeSeparators changes nothing, so /tmp/a/../b becomes Z:/tmp/b.
    return QStringLiteral("Z:") + QDir::toNativeSeparators(QDir::cleanPath(caminho));
}

} // namespace

FormasWindows::FormasWindows(OpcoesFormasWindows opcoes)
    : m_op(std::move(opcoes))
{
}

FormasWindows::~FormasWindows()
{
    if (m_segurador && m_segurador->state() != QProcess::NotRunning) {
        m_segurador->kill();
        m_segurador->waitForFinished(5000);
    }
}

QList<FormasWindows::Fim> FormasWindows::LerFins(const QByteArray &saida)
{
    QList<Fim> fins;
    for (const QByteArray &linha : saida.split('\n')) {
        const QList<QByteArray> c = linha.trimmed().split(' ');
        bool ok = false;
        const qint64 pid = c.value(0).toLongLong(&ok);
        // Any line that is not three fields with a positive pid is skipped; trimmed() above has
        // already taken the carriage return of a Windows line.
        if (c.size() == 3 && ok && pid > 0)
            fins.append({pid, QString::fromLatin1(c.at(1)), c.at(2).toLongLong()});
    }
    return fins;
}

qint64 FormasWindows::Resposta(const QList<Fim> &fins)
{
    if (fins.isEmpty())
        return -1;
    qint64 ms = 0;
    for (const Fim &f : fins) {
        // One process that did not end in order decides the answer for all; otherwise the slowest
        // one counts.
        if (f.como != QLatin1String("ordem"))
            return -2;
        ms = qMax(ms, f.ms);
    }
    return ms;
}

void FormasWindows::preparar(QProcess &p, const QStringList &argumentos) const
{
    QProcessEnvironment amb = m_op.ambiente.isEmpty() ? QProcessEnvironment::systemEnvironment() : m_op.ambiente;
    amb.insert(QStringLiteral("WINEPREFIX"), m_op.prefixo);
    amb.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    p.setProcessEnvironment(amb);
    p.setProgram(QStringLiteral("wine"));
    p.setArguments(QStringList{m_op.falhasWin} + argumentos);
    p.setStandardInputFile(QProcess::nullDevice());
}

QByteArray FormasWindows::executar(const QStringList &argumentos, int limiteMs)
{
    QProcess p;
    preparar(p, argumentos);
    p.start();
    // Also false when wine could not start. The output is then empty, the list too, and Resposta
    // gives -1.
    if (!p.waitForFinished(limiteMs)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return p.readAllStandardOutput();
}

QList<FormasWindows::Fim> FormasWindows::terminar(const QString &imagem)
{
    return LerFins(executar({QStringLiteral("terminar"), imagem}, 30000));
}

QList<FormasWindows::Fim> FormasWindows::fimDeSessao(const QString &imagem, int limiteMs)
{
    // The outer limit leaves falhas_win 30 s beyond its own to report: 5000 ms becomes 35000.
    return LerFins(executar({QStringLiteral("fim-sessao"), imagem, QString::number(limiteMs)}, limiteMs + 30000));
}

QList<FormasWindows::Fim> FormasWindows::fecharConsole(const QString &imagem)
{
    return LerFins(executar({QStringLiteral("fechar-console"), imagem}, 35000));
}

QStringList FormasWindows::logon(QByteArray *saida)
{
    const QByteArray s = executar({QStringLiteral("logon")}, 30000);
    if (saida)
        *saida = s;
    return LerLogon(s);
}

QStringList FormasWindows::LerLogon(const QByteArray &saida)
{
    // "<pid> <value's name>", the name as the Run key has it (spaces and all); pid 0: not started.
    QStringList nomes;
    for (const QByteArray &linha : saida.split('\n')) {
        const QByteArray l = linha.trimmed();
        const qsizetype espaco = l.indexOf(' ');
        if (espaco > 0 && l.left(espaco).toLongLong() > 0)
            nomes << QString::fromUtf8(l.mid(espaco + 1));
    }
    return nomes;
}

void FormasWindows::segurarNovos(const QString &pasta, int ms, int totalMs, const QString &padrao)
{
    // One holder at a time: a call while one runs is dropped, and the first keeps its folder and
    // pattern.
    if (m_segurador && m_segurador->state() != QProcess::NotRunning)
        return;
    m_segurador = std::make_unique<QProcess>();
    preparar(*m_segurador, {QStringLiteral("segurar-novos"), NomeWindows(pasta), QString::number(ms), QString::number(totalMs), padrao});
    m_segurador->start();
}

int FormasWindows::segurados()
{
    if (!m_segurador || m_segurador->state() != QProcess::NotRunning)
        return -1;
    const QByteArray saida = m_segurador->readAllStandardOutput();
    // The last count printed is the one taken, and 10 is the length of the word with its space.
    // Reading empties the buffer, so the count can be had once per holder.
    const qsizetype i = saida.lastIndexOf("segurados ");
    return i < 0 ? 0 : saida.mid(i + 10).trimmed().toInt();
}

QList<qint64> FormasWindows::processosDoPrefixo() const
{
    QList<qint64> r;
    // Compared with whole entries of environ, so a prefix /a/b does not match a process of /a/b2.
    const QByteArray marca = "WINEPREFIX=" + QFile::encodeName(m_op.prefixo);
    for (const QString &p : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = p.toLongLong(&ok);
        if (!ok || pid == QCoreApplication::applicationPid())
            continue;
        // Wine's own programs only (the shell that started the run has the prefix too).
        const QString exe = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/") + p + QStringLiteral("/exe"))).fileName();
        QFile f(QStringLiteral("/proc/") + p + QStringLiteral("/environ"));
        if (exe.startsWith(QLatin1String("wine")) && f.open(QIODevice::ReadOnly) && f.readAll().split('\0').contains(marca))
            r << pid;
    }
    return r;
}

} // namespace ferramentas
