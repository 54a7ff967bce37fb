#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <memory>

// The faults of the store's Windows machine as Windows makes them, through falhas_win (a
// Windows program of the Windows build, run under wine in the store's prefix): where the Linux
// run sends SIGKILL, TerminateProcess; where it sends SIGTERM, the end of the session (the GUI
// programs) or the console closed (the synchroniser, a console program); the log-on start
// through the Run keys, as Explorer does it; a file held without sharing, as a Windows PDV
// reading its requests holds it. A Linux signal to a wine process is none of these: SIGTERM
// ends it without calling its handlers, as TerminateProcess would.
namespace ferramentas {

struct OpcoesFormasWindows
{
    QString falhasWin;   // falhas_win.exe of the Windows build
    QString prefixo;     // the store's wine prefix (WINEPREFIX)
    QProcessEnvironment ambiente; // what a log-on start gets; empty: this process's at each call
};

class FormasWindows
{
public:
    explicit FormasWindows(OpcoesFormasWindows opcoes);
    ~FormasWindows();

    struct Fim
    {
        qint64 pid = 0;
        QString como; // "ordem", "terminado", "falhou"
        qint64 ms = 0;
    };
    // falhas_win's lines "<pid> <como> <ms>".
    static QList<Fim> LerFins(const QByteArray &saida);
    // The figure the checker reads, as for a Linux signal: ms until every process ended in
    // order, -2 when one had to be ended (or could not be), -1 when none ran.
    static qint64 Resposta(const QList<Fim> &fins);

    QList<Fim> terminar(const QString &imagem);
    QList<Fim> fimDeSessao(const QString &imagem, int limiteMs = 5000);
    QList<Fim> fecharConsole(const QString &imagem);
    // The Run keys' programs started; the names of the values started (`saida`: falhas_win's
    // lines, the values that failed among them).
    QStringList logon(QByteArray *saida = nullptr);
    // falhas_win logon's lines: the names of the values it started.
    static QStringList LerLogon(const QByteArray &saida);
    // Every file of a name of `padrao` ("*", "?") that appears in `pasta` held without sharing
    // for `ms` ms, for `totalMs` ms; returns at once (the holder runs on its own until then).
    void segurarNovos(const QString &pasta, int ms, int totalMs, const QString &padrao = QStringLiteral("*"));
    // Files held by the last segurarNovos (once it ended; -1 while it runs).
    int segurados();
    // Every wine process of the prefix, its wine server and services included: the whole machine.
    QList<qint64> processosDoPrefixo() const;

private:
    QByteArray executar(const QStringList &argumentos, int limiteMs);
    void preparar(QProcess &p, const QStringList &argumentos) const;

    OpcoesFormasWindows m_op;
    std::unique_ptr<QProcess> m_segurador;
};

} // namespace ferramentas
