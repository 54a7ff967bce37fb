#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QTabWidget;
class QTimer;

namespace launcher {

class Lancador;

// The launcher's only window: full screen, no border, one tab control without headers.
// The status tab shows the procedure's current line and the progress of transfers; the
// worker never touches the widgets, the timer reads its state.
class Tfrmprincipal : public QWidget
{
    Q_OBJECT

public:
    explicit Tfrmprincipal(Lancador &lancador, QWidget *parent = nullptr);

    QTabWidget *tabctrl() const { return m_tabctrl; }

public slots:
    void refreshTimer();
    void HTTPWork(qint64 recebidos, qint64 total);
    void HTTPWorkEnd();
    void MostrarInstalacao();

private:
    Lancador &m_lancador;
    QTabWidget *m_tabctrl;
    QWidget *m_tabprincipal;
    QWidget *m_tabinstalacao;
    QLabel *m_imgLogo;
    QLabel *m_lblDisplay;
    QProgressBar *m_barradeProgresso;
    QTimer *m_refresh;
};

} // namespace launcher
