#pragma once

#include "downloader/nucleo/downloader.h"

#include <QWidget>

class QSystemTrayIcon;

namespace downloader {

// The downloader's main form: never shown and without a taskbar entry; the program shows
// only its icon in the notification area, where the desktop offers one.
class TfrmUpdate : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmUpdate(Downloader &downloader, QWidget *parent = nullptr);

    // Logs the start and leaves the first cycle to the timer, at a moment drawn for this
    // machine (brelsys.ini "primeiroCicloMaxMs"); the timer runs the next ones.
    void FormCreate();

    QSystemTrayIcon *TrayIcon() const { return m_trayIcon; }

private:
    Downloader &m_downloader;
    QSystemTrayIcon *m_trayIcon = nullptr;
};

} // namespace downloader
