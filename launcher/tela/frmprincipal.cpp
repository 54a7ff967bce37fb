/*
 * Shows the launcher's state in a window with two pages, status and installation. A fast timer
 * polls the launcher for its status line and keeps the window full screen, while the launcher's
 * signals drive the progress bar and the switch to the installation page. The bar is shared by
 * both paths, so its range changes between idle, measured and busy states.
 */
#include "launcher/tela/frmprincipal.h"

#include "launcher/nucleo/lancador.h"

#include <QLabel>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace launcher {

Tfrmprincipal::Tfrmprincipal(Lancador &lancador, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint)
    , m_lancador(lancador)
{
    setObjectName(QStringLiteral("frmprincipal"));
    setWindowTitle(QStringLiteral("Brelsys Launcher"));
    // The "#" selectors match the object names set in this constructor; renaming one there drops
    // its style.
    setStyleSheet(QStringLiteral(
        "#frmprincipal { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #0f5132, stop:1 #198754); }"
        "QLabel { color: white; }"
        "#img_logo { font-size: 48pt; font-weight: bold; }"
        "#lbl_display { font-size: 16pt; }"));

    m_tabctrl = new QTabWidget(this);
    m_tabctrl->setObjectName(QStringLiteral("tabctrl"));
    // With the headers hidden, the page is changed from code, as MostrarInstalacao does.
    m_tabctrl->tabBar()->hide();
    m_tabctrl->setDocumentMode(true);

    // Created without a parent: addTab takes ownership of the page, and the layout gives the
    // labels and the bar to it.
    m_tabprincipal = new QWidget;
    m_tabprincipal->setObjectName(QStringLiteral("tabprincipal"));
    m_imgLogo = new QLabel(QStringLiteral("Brelsys"));
    m_imgLogo->setObjectName(QStringLiteral("img_logo"));
    m_imgLogo->setAlignment(Qt::AlignCenter);
    m_lblDisplay = new QLabel;
    m_lblDisplay->setObjectName(QStringLiteral("lbl_display"));
    m_lblDisplay->setAlignment(Qt::AlignCenter);
    m_lblDisplay->setWordWrap(true);
    m_barradeProgresso = new QProgressBar;
    m_barradeProgresso->setObjectName(QStringLiteral("barradeProgresso"));
    m_barradeProgresso->setTextVisible(false);
    m_barradeProgresso->setRange(0, 100);
    m_barradeProgresso->setValue(0);
    auto *coluna = new QVBoxLayout(m_tabprincipal);
    // Spare height is split 2 to 3 with the stretch below, so the content sits a little above the
    // centre.
    coluna->addStretch(2);
    coluna->addWidget(m_imgLogo);
    coluna->addSpacing(24);
    coluna->addWidget(m_lblDisplay);
    coluna->addWidget(m_barradeProgresso);
    coluna->addStretch(3);
    coluna->setContentsMargins(120, 40, 120, 40);
    m_tabctrl->addTab(m_tabprincipal, QString());

    // The installation wizard's first page; its steps are built with the wizard.
    m_tabinstalacao = new QWidget;
    m_tabinstalacao->setObjectName(QStringLiteral("tabinstalacao"));
    m_tabctrl->addTab(m_tabinstalacao, QString());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabctrl);

    m_refresh = new QTimer(this);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_refresh->setInterval(1);
    connect(m_refresh, &QTimer::timeout, this, &Tfrmprincipal::refreshTimer);
    m_refresh->start();

    // With the default connection type, a signal emitted from another thread is queued and its
    // slot runs in the window's thread, where widgets may be changed.
    connect(&m_lancador, &Lancador::progressoTransferencia, this, &Tfrmprincipal::HTTPWork);
    connect(&m_lancador, &Lancador::fimTransferencia, this, &Tfrmprincipal::HTTPWorkEnd);
    connect(&m_lancador, &Lancador::mostrarInstalacao, this, &Tfrmprincipal::MostrarInstalacao);
}

void Tfrmprincipal::refreshTimer()
{
    const QString status = m_lancador.statusAtual();
    // The timer asks for a tick every millisecond, so the label is set only when the text differs.
    if (m_lblDisplay->text() != status)
        m_lblDisplay->setText(status);
    // Puts full screen back if the window has lost it; the other state flags are kept.
    if (isVisible() && !(windowState() & Qt::WindowFullScreen))
        setWindowState(windowState() | Qt::WindowFullScreen | Qt::WindowMaximized);
    // This text is compared exactly: it must match what the launcher reports, or the bar is not
    // filled here.
    if (status == QLatin1String("Bem vindo!"))
        m_barradeProgresso->setValue(m_barradeProgresso->maximum());
}

void Tfrmprincipal::HTTPWork(qint64 recebidos, qint64 total)
{
    // Bytes scaled to the bar's int range; an unknown total shows a busy bar.
    if (total <= 0) {
        m_barradeProgresso->setRange(0, 0);
        return;
    }
    constexpr int kMaximo = 1000000;
    // Set on each call, since an earlier unknown total may have left the range at 0 to 0.
    m_barradeProgresso->setRange(0, kMaximo);
    // Computed in double because byte counts can exceed an int: 524288 of 4194304 gives 125000.
    // Capping at the total keeps the value within the range.
    m_barradeProgresso->setValue(int(double(qMin(recebidos, total)) * kMaximo / double(total)));
}

void Tfrmprincipal::HTTPWorkEnd()
{
    // Ends full also after a transfer whose length was never told (a busy bar until then).
    constexpr int kMaximo = 1000000;
    m_barradeProgresso->setRange(0, kMaximo);
    m_barradeProgresso->setValue(kMaximo);
}

void Tfrmprincipal::MostrarInstalacao()
{
    m_tabctrl->setCurrentWidget(m_tabinstalacao);
}

} // namespace launcher
