/*
 * Builds the downloader's window without showing it and, in FormCreate, passes control to the
 * Downloader, which must still be alive then.
 */
#include "downloader/tela/frmupdate.h"

#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>

namespace downloader {

TfrmUpdate::TfrmUpdate(Downloader &downloader, QWidget *parent)
    : QWidget(parent, Qt::Tool)
    , m_downloader(downloader)
{
    setObjectName(QStringLiteral("TfrmUpdate"));
    setWindowTitle(QStringLiteral("Brelsys - Downloader"));
    // Without a notification area m_trayIcon stays null, so a caller of TrayIcon() must check it.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_trayIcon = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ArrowDown), this);
        m_trayIcon->setObjectName(QStringLiteral("TrayIcon"));
        m_trayIcon->setToolTip(windowTitle());
        m_trayIcon->show();
    }
}

void TfrmUpdate::FormCreate()
{
    m_downloader.IniciarEspalhado();
}

} // namespace downloader
