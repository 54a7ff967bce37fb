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

// One log file of the suite. Each line is appended with a single write, so two programs
// logging into the same file at the same moment (launcher and downloader) lose nothing.
// The file is never trimmed, and an error while logging is swallowed.
class Registro
{
public:
    Registro(QString caminho, QString tag);

    const QString &caminho() const { return m_caminho; }
    void gravar(const QString &texto) const;

private:
    QString m_caminho;
    QString m_tag;
};

} // namespace comum
