// Figures of the order screen on the offscreen platform: median time of the redraw with
// 30 order rows, median time of a tap on a class-10 drink button until its redraw has
// finished, and the resident memory of the running terminal on the demo catalogue.
//   bench_tela [repetitions]
#include "common/relogio.h"
#include "terminal/tela/principal/frmmirtana.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <memory>

using namespace mirtana;

namespace {

// Text goes to standard output; each Qt::endl flushes it, so progress shows while the run is still
// going.
QTextStream g_out(stdout);

// Takes its list by value because sorting reorders it. The element at size / 2 is the upper middle
// of an even count: 1, 2, 3, 4 gives index 2, so 3. An empty list gives 0.
double Mediana(QList<double> valores)
{
    std::sort(valores.begin(), valores.end());
    return valores.isEmpty() ? 0 : valores.at(valores.size() / 2);
}

// Creates the target folder with its missing parents, then copies the plain files at the top level
// of DADOS_DEMO. Subfolders are not followed, and QFile::copy leaves a file that already exists at
// the target as it is.
void CopiarDados(const QString &destino)
{
    QDir().mkpath(destino);
    const QDir dados(QStringLiteral(DADOS_DEMO));
    for (const QString &arquivo : dados.entryList(QDir::Files))
        QFile::copy(dados.filePath(arquivo), destino + QLatin1Char('/') + arquivo);
}

// Sends a press and a release to the widget's centre, for example (50, 20) on a 100 x 40 button.
// sendEvent delivers synchronously, so slots connected directly have finished when this returns,
// and the caller can read its clock at once. The target must not be null.
void Tocar(QWidget *alvo)
{
    const QPointF ponto(alvo->width() / 2.0, alvo->height() / 2.0);
    QMouseEvent pressiona(QEvent::MouseButtonPress, ponto, alvo->mapToGlobal(ponto), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The buttons state of a release no longer holds the released button, hence NoButton here and
    // LeftButton in the press.
    QMouseEvent solta(QEvent::MouseButtonRelease, ponto, alvo->mapToGlobal(ponto), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(alvo, &pressiona);
    QCoreApplication::sendEvent(alvo, &solta);
}

// Reads the resident size in kB from the Linux /proc entry of the process. Gives -1 when the entry
// cannot be opened or has no VmRSS line, as when the process is gone.
long MemoriaResidenteKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &linha : status.readAll().split('\n')) {
        // For "VmRSS:   84212 kB", dropping 6 characters and trimming leaves "84212 kB", whose
        // first part gives 84212.
        if (linha.startsWith("VmRSS:"))
            return linha.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must precede the QApplication constructor, which is where Qt chooses its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Read after QApplication has taken its own options out of argc and argv. Text that is not a
    // number gives 0, so both loops are skipped and the medians print as 0.
    const int repeticoes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    QTemporaryDir instalacao;
    CopiarDados(instalacao.filePath(QStringLiteral("mirtana_module")));
    // A fixed noon clock makes whatever depends on the hour the same in each run. It is set before
    // the terminal and the screen are built, so they start with it.
    comum::Relogio::definir([] { return QDateTime(QDate(2019, 9, 20), QTime(12, 0)); });

    TTerminal terminal(instalacao.path());
    TfrmMirtana tela(terminal);
    tela.DefinirTamanhoTela(QSize(1366, 788));
    tela.FormCreate();
    // Stopped after FormCreate so that periodic work does not fall inside a timed section.
    tela.PararTemporizadores();
    tela.resize(1366, 788);
    tela.show();
    tela.MostrarListaPedidos();

    // 1. The redraw with 30 rows: 30 lines that differ, so none are grouped.
    for (int i = 0; i < 30; ++i) {
        auto linha = std::make_shared<TPedido>();
        linha->FBatido = LocalizarBatido(QStringLiteral("MTB001"), terminal.catalogo.ListaBatidos);
        linha->FBatido.nome = QStringLiteral("Morango + Banana %1").arg(i);
        linha->Ftamanho = QStringLiteral("M");
        linha->Ftotal = 12.90;
        terminal.venda.ListaPedidos.append(linha);
    }
    QList<double> redesenho, redesenhoCompleto;
    QElapsedTimer relogio;
    for (int i = 0; i < repeticoes; ++i) {
        // One start serves two readings: the first covers AtualizarTela alone, the second adds
        // deletion, layout and painting. Nanoseconds divided by 1e6 give milliseconds, so
        // 4,200,000 reads as 4.2.
        relogio.start();
        tela.AtualizarTela();
        redesenho << relogio.nsecsElapsed() / 1e6;
        // The rows removed are freed and the new ones laid out and painted by the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // main never enters exec(), so processEvents alone would leave the deferred deletions
        // queued; that is why they are delivered by type just before.
        QCoreApplication::processEvents();
        tela.grab();
        redesenhoCompleto << relogio.nsecsElapsed() / 1e6;
    }

    // 2. A tap on a class-10 drink button until its redraw has finished.
    terminal.venda.ListaPedidos.clear();
    tela.AtualizarTela();
    // Buttons carry the drink code as object name. Both widgets are looked up once and reused, so
    // they have to survive the redraws of the loop.
    QWidget *agua = tela.findChild<QPushButton *>(QStringLiteral("MTB037"));
    QWidget *direito = tela.findChild<QWidget *>(QStringLiteral("pDireito"));
    QList<double> toque, toqueComPintura;
    for (int i = 0; i < repeticoes; ++i) {
        // Each tap starts from an empty order, and pending events are drained before the clock
        // starts, so no work left from the previous round is counted.
        terminal.venda.ListaPedidos.clear();
        QCoreApplication::processEvents();
        relogio.start();
        Tocar(agua);
        toque << relogio.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();
        direito->grab();
        toqueComPintura << relogio.nsecsElapsed() / 1e6;
    }
    // The list is cleared before each tap, so after the last round exactly one line must remain if
    // the taps worked.
    if (terminal.venda.ListaPedidos.size() != 1)
        g_out << "AVISO: o toque não adicionou a linha" << Qt::endl;

    g_out << "AtualizarTela com 30 linhas (mediana de " << repeticoes << "): " << QString::number(Mediana(redesenho), 'f', 3)
          << " ms" << Qt::endl;
    g_out << "  incluindo liberação, leiaute e pintura: " << QString::number(Mediana(redesenhoCompleto), 'f', 3) << " ms"
          << Qt::endl;
    g_out << "Toque num batido de classe 10 até o fim do redesenho (mediana): " << QString::number(Mediana(toque), 'f', 3)
          << " ms" << Qt::endl;
    g_out << "  incluindo leiaute e pintura do painel do pedido: " << QString::number(Mediana(toqueComPintura), 'f', 3) << " ms"
          << Qt::endl;

    // 3. The running terminal on the demo catalogue, in a demo installation of its own.
    const QString programa = QStringLiteral(PROGRAMA_TERMINAL);
    // The child process gets its own folder, apart from the one used by the terminal in this
    // process. The fixed clock does not reach it either, being set only in this process.
    QTemporaryDir pdv;
    CopiarDados(pdv.filePath(QStringLiteral("mirtana_module")));
    const QString copia = pdv.filePath(QStringLiteral("mirtana_module.exe"));
    QFile::copy(programa, copia);
    QProcess terminalReal;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    terminalReal.setProcessEnvironment(ambiente);
    terminalReal.setProgram(copia);
    terminalReal.start();
    if (!terminalReal.waitForStarted()) {
        g_out << "Não foi possível iniciar " << copia << Qt::endl;
        return 1;
    }
    // Samples 30 times at 100 ms steps, about 3 s, and keeps the peak. Starting from 0 means a
    // failed reading of -1 never lowers it.
    long maximo = 0;
    for (int i = 0; i < 30; ++i) {
        QThread::msleep(100);
        maximo = std::max(maximo, MemoriaResidenteKb(terminalReal.processId()));
    }
    if (terminalReal.state() != QProcess::Running)
        g_out << "AVISO: o terminal terminou antes da medida (código " << terminalReal.exitCode() << ")" << Qt::endl;
    // Waiting after the kill lets the process end before terminalReal and then the temporary
    // folder are destroyed.
    terminalReal.kill();
    terminalReal.waitForFinished();
    g_out << "Memória residente do terminal em execução (máximo em 3 s): " << QString::number(maximo / 1024.0, 'f', 1) << " MB"
          << Qt::endl;
    // These summary lines use the readings that include painting. The targets are only printed:
    // exceeding one does not change the exit code, which is 1 only when the child cannot start.
    g_out << "bench redesenho_30_linhas: " << QString::number(Mediana(redesenhoCompleto), 'f', 2) << " ms (meta <= 16)\n";
    g_out << "bench toque_batido: " << QString::number(Mediana(toqueComPintura), 'f', 2) << " ms (meta <= 16)\n";
    g_out << "bench memoria_terminal: " << QString::number(maximo / 1024.0, 'f', 1) << " MB (meta <= 300)" << Qt::endl;
    return 0;
}
