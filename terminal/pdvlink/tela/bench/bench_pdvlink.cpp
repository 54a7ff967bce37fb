// Prints the medians of: the round trip of request 2 with the PDV stand-in answering at once,
// and the terminal's start-up (catalogue request, 100,000 recorded sales, first redraw) with the
// peak resident memory.
#include "common/texto.h"
#include "terminal/core/tela/frmmirtana.h"
#include "terminal/pdvlink/tela/controlador.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>

using namespace mirtana;

namespace {

// The least the link needs of a screen: a wait that runs an event loop until closed.
class EsperaSimples : public ITelaPDV
{
public:
    TLigacaoPDV *ligacao = nullptr;
    void Desfocar() override {}
    void BloquearEntrada(bool) override {}
    // Blocks the caller in a nested event loop until FecharEspera is called from something that
    // loop processes. The loop lives on this stack frame, and the limit carried by TEspera is not
    // applied.
    void ExecutarEspera(const TEspera &) override
    {
        QEventLoop laco;
        m_laco = &laco;
        laco.exec();
    }
    bool EsperaAberta() const override { return m_laco != nullptr; }
    // The pointer is cleared at once, so EsperaAberta already reports closed while the loop is
    // still unwinding, no dangling address remains, and a second call does nothing.
    void FecharEspera() override
    {
        if (m_laco)
            m_laco->quit();
        m_laco = nullptr;
    }
    void ExibirAviso(const QString &t) override { QTextStream(stderr) << "aviso: " << t << Qt::endl; }
    // Differs from 6, the value for yes, so each question is declined.
    int ExibirConfirmacao(const QString &) override { return 7; }
    void ProcessarEventos() override { QCoreApplication::processEvents(); }
    void DefinirStatusSefaz(const QString &) override {}
    void VendaEncerrada() override {}
    void RegistrarVendaConfirmada(const TVendaHistorico &) override {}
    void EncerrarAplicacao() override {}

private:
    QEventLoop *m_laco = nullptr;
};

// Sorts its own copy. With an even count it takes the upper of the two middle values: for 60
// timings, index 30, the 31st.
double Mediana(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// Forgets the peak so far, so that the next reading covers only what follows.
void ZerarPicoMemoria()
{
    // On Linux, writing 5 here resets VmHWM, the figure PicoMemoriaKb reads. If the file cannot be
    // opened, the old peak simply stays.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

long PicoMemoriaKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n')) {
        // From a line such as "VmHWM:   2048 kB", mid(6) drops the label, trimming drops the
        // padding and the first word gives 2048.
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The caller owns the process and hands it to PararPdv. Its standard output is discarded so that
// it does not mix with the printed figures, while its errors still come through.
QProcess *IniciarPdv(const QString &pastaDados)
{
    auto *p = new QProcess;
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start(QStringLiteral(PDV_SIMULADO), {QStringLiteral("--dados"), pastaDados, QStringLiteral("--catalogo"),
                                           QStringLiteral(DADOS_DEMO), QStringLiteral("--numero"), QStringLiteral("41")});
    p->waitForStarted();
    QThread::msleep(300); // its folder watch is set up
    return p;
}

void PararPdv(QProcess *p)
{
    p->terminate();
    // Waits up to three seconds for a normal exit; deleting a QProcess that is still running kills
    // it.
    p->waitForFinished(3000);
    delete p;
}

void IdaEVolta()
{
    QTemporaryDir dir;
    TTerminal terminal(dir.path());
    // The folder must exist before the first exchange, since requests and answers pass through it
    // as files.
    QDir().mkpath(terminal.pastas.PastaComandos);
    EsperaSimples tela;
    TLigacaoPDV ligacao(terminal, tela);
    tela.ligacao = &ligacao;
    QProcess *pdv = IniciarPdv(terminal.pastas.PastaDados);
    QList<double> tempos;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer t;
        t.start();
        ligacao.EnviarComando(2);
        // Nanoseconds to milliseconds: 12,500,000 becomes 12.5. The time covers the whole call,
        // including the wait it opens.
        tempos << t.nsecsElapsed() / 1e6;
    }
    PararPdv(pdv);
    QTextStream(stdout) << "Ida e volta do comando 2 (PDV respondendo na hora): mediana " << Mediana(tempos)
                        << " ms, de " << tempos.size() << " envios (meta: até 50 ms)" << Qt::endl;
}

void Partida(int vendas)
{
    QList<double> tempos;
    QList<double> picos;
    for (int rodada = 0; rodada < 3; ++rodada) {
        QTemporaryDir dir;
        // Spelled out by hand because Peds.txt has to be there before the terminal is built; it
        // must match the data folder TTerminal derives from dir.path().
        const QString dados = dir.filePath(QStringLiteral("mirtana_module"));
        QDir().mkpath(dados);
        QStringList linhas;
        linhas.reserve(vendas * 6);
        auto p = std::make_shared<TPedido>();
        p->FBatido = TBatido{QStringLiteral("MTB001"), 2, 12.9, 15.9, QStringLiteral("Morango + Banana")};
        p->FCodigo = QStringLiteral("1");
        p->Ftamanho = QStringLiteral("G");
        p->Ftotal = 15.9;
        p->Ffrutas = {{QStringLiteral("FRUTA001"), QString()}, {QStringLiteral("FRUTA002"), QString()}};
        p->Fextras = {{QStringLiteral("MTEB04"), QStringLiteral("Açúcar"), 0, false}};
        // One order object is shared by all the sales and used twice in each, hence the total of
        // 31.8 from two drinks at 15.9.
        for (int n = 1; n <= vendas; ++n)
            linhas += LinhasDaVenda(TVendaHistorico{n, 31.8, 40, 0, 0, {p, p}});
        // Reverses the flat list, which turns round the order of the sales and also the lines
        // within each sale: the file begins with the last line of the newest sale.
        std::reverse(linhas.begin(), linhas.end());
        comum::GravarArquivoTexto(dados + QStringLiteral("/Peds.txt"), comum::JuntarLinhas(linhas));
        // Released before the peak is reset, because the reset starts again from the memory
        // resident at that moment.
        linhas.clear();

        // Started ahead of the clock, so neither the launch nor its 300 ms pause counts as
        // start-up time.
        QProcess *pdv = IniciarPdv(dados);
        ZerarPicoMemoria(); // the file's generation above is not the terminal's
        QElapsedTimer t;
        t.start();
        {
            TTerminal terminal(dir.path());
            TfrmMirtana tela(terminal);
            auto *ligacao = new TControladorPDV(tela);
            tela.ganchosPDV = ligacao;
            tela.DefinirTamanhoTela(QSize(1366, 788));
            tela.FormCreate();
            tela.resize(1366, 788);
            tela.AtualizarTela();
            tempos << t.nsecsElapsed() / 1e6;
            picos << PicoMemoriaKb() / 1024.0;
            // A partly loaded history would make the start-up look faster than it is. The mismatch
            // is only reported, after the readings are taken, and the round still enters the
            // medians.
            if (ligacao->ListaHistorico().size() != vendas)
                QTextStream(stderr) << "histórico incompleto: " << ligacao->ListaHistorico().size() << Qt::endl;
        }
        PararPdv(pdv);
    }
    QTextStream(stdout) << "Partida até o primeiro redesenho com " << vendas << " vendas em Peds.txt: mediana "
                        << Mediana(tempos) << " ms (meta: até 3000 ms); pico de memória residente: mediana "
                        << Mediana(picos) << " MB (meta: até 300 MB)" << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must precede QApplication, which picks its platform plugin on construction; without a
    // display the benchmark then draws off screen.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    IdaEVolta();
    Partida(100000);
    return 0;
}
