#pragma once

#include <QDateTime>
#include <QString>

namespace comum {

// Tags that follow the time stamp of a log line.
inline const QString kTagTerminal = QStringLiteral("] : ");
inline const QString kTagLauncher = QStringLiteral("][Launcher] : ");
inline const QString kTagDownloader = QStringLiteral("][Downloader] : ");

// "[dd/mm/yyyy hh:mm:ss" + tag + texto, the time in local time and 24 hours.
QString LinhaLog(const QDateTime &quando, const QString &tag, const QString &texto);

// The size a log grows to before it is moved aside (one older file is kept beside it).
inline constexpr qint64 kLimitePadraoLog = 4 * 1024 * 1024;

// Beside a log, its older part: "log_launcher.txt" -> "log_launcher.anterior.txt".
QString CaminhoLogAnterior(const QString &caminho);

// One log file of the suite. Each line is appended with a single write, so two programs
// logging into the same file at the same moment (launcher and downloader) lose nothing.
// A log keeps at most `limite` bytes (0: no bound): the line that would take it past is
// written to a new file under the same name, the full one moved to `CaminhoLogAnterior`
// (replacing the older one), so a store's log takes at most twice the bound on disk and the
// current lines stay where the programs and the store's staff look for them. An error while
// logging is swallowed.
class Registro
{
public:
    Registro(QString caminho, QString tag, qint64 limite = kLimitePadraoLog);

    const QString &caminho() const { return m_caminho; }
    void gravar(const QString &texto) const;

private:
    QString m_caminho;
    QString m_tag;
    qint64 m_limite;
    QString m_anterior;
};

} // namespace comum
