#include "platform/sinais.h"

#include <QTest>
#include <QThread>

#include <csignal>

#ifdef Q_OS_WIN
#include "platform/termino_win.h"
#include <windows.h>
#endif

// The system's request to end reaches the program on its user-interface thread, with the
// signal's number (SIGTERM for the end of the session on Windows).
class TstSinais : public QObject
{
    Q_OBJECT

private slots:
    void pedidoDeTerminoChegaNaLinhaPrincipal()
    {
        QObject dono;
        int recebido = 0;
        Qt::HANDLE linha = nullptr;
        plataforma::AoPedirTermino(&dono, [&](int sinal) {
            recebido = sinal;
            linha = QThread::currentThreadId();
        });
#ifdef Q_OS_WIN
        // What Windows sends every top-level window when the session ends.
        HWND janela = static_cast<HWND>(plataforma::win::JanelaTermino());
        QVERIFY(janela);
        QVERIFY(::PostMessageW(janela, WM_ENDSESSION, TRUE, 0));
#else
        QCOMPARE(::raise(SIGTERM), 0);
#endif
        QTRY_COMPARE_WITH_TIMEOUT(recebido, SIGTERM, 10000);
        QCOMPARE(linha, QThread::currentThreadId());
    }
};

QTEST_GUILESS_MAIN(TstSinais)
#include "tst_sinais.moc"
