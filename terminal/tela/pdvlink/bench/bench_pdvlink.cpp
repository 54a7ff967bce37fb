// Prints the medians of: the round trip of request 2 with the PDV stand-in answering at once,
// a confirmed sale's whole record (the journal of the sale sent, its request files, the PDV's
// answer, "Peds.txt", "VendasRegistradas.txt", the journal's removal) with every flush to the
// disk and the same with the flushes made no-ops (a preloaded library),
// and the terminal's start-up (catalogue request, recorded sales, first redraw) with 100,000
// sales in "Peds.txt" against the start-up with an empty one, time and peak resident memory.
//   bench_pdvlink [rounds=5]
#include "common/texto.h"
#include "tests/suporte/primeiro_quadro.h"
#include "terminal/tela/principal/frmmirtana.h"
#include "terminal/tela/pdvlink/montagem.h"
#include "terminal/pdvlink/historico.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWindow>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <unistd.h>

using namespace mirtana;

namespace {

// The least the link needs of a screen: a wait that runs an event loop until closed.
class EsperaSimples : public ITelaPDV
{
public:
    TLigacaoPDV *ligacao = nullptr;
    void Desfocar() override {}
    void BloquearEntrada(bool) override {}
    void ExecutarEspera(const TEspera &) override
    {
        QEventLoop laco;
        m_laco = &laco;
        laco.exec();
    }
    bool EsperaAberta() const override { return m_laco != nullptr; }
    void FecharEspera() override
    {
        if (m_laco)
            m_laco->quit();
        m_laco = nullptr;
    }
    void ExibirAviso(const QString &t) override { QTextStream(stderr) << "aviso: " << t << Qt::endl; }
    int ExibirConfirmacao(const QString &) override { return 7; }
    void ProcessarEventos() override { QCoreApplication::processEvents(); }
    void DefinirStatusSefaz(const QString &) override {}
    void VendaEncerrada() override {}
    void RegistrarVendaConfirmada(const TVendaHistorico &) override {}
    void EncerrarAplicacao() override {}

private:
    QEventLoop *m_laco = nullptr;
};

QStringList g_figuras; // the closing lines, one per figure

double Mediana(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

long PicoMemoriaKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n')) {
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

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
    p->waitForFinished(3000);
    delete p;
}

void IdaEVolta()
{
    QTemporaryDir dir;
    TTerminal terminal(dir.path());
    QDir().mkpath(terminal.pastas.PastaComandos);
    EsperaSimples tela;
    TLigacaoPDV ligacao(terminal, tela);
    tela.ligacao = &ligacao;
    QProcess *pdv = IniciarPdv(terminal.pastas.PastaDados);
    QList<double> tempos;
    for (int i = 0; i < 60; ++i) {
        QElapsedTimer t;
        t.start();
        ligacao.EnviarComando(tcNumeroPedido);
        tempos << t.nsecsElapsed() / 1e6;
    }
    PararPdv(pdv);
    QTextStream(stdout) << "Ida e volta do comando 2 (PDV respondendo na hora): mediana " << Mediana(tempos)
                        << " ms, de " << tempos.size() << " envios" << Qt::endl;
    g_figuras << QStringLiteral("bench ida_e_volta_comando: %1 ms (meta <= 50)").arg(Mediana(tempos), 0, 'f', 1);
}

// Child process: 40 confirmed sales recorded as the terminal records them, in a folder on the
// disk of the build; prints the median ms of one.
int RegistroVendaFilho()
{
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/registro_venda_XXXXXX"));
    TTerminal terminal(dir.path());
    QDir().mkpath(terminal.pastas.PastaComandos);
    EsperaSimples tela;
    TLigacaoPDV ligacao(terminal, tela);
    tela.ligacao = &ligacao;
    QProcess *pdv = IniciarPdv(terminal.pastas.PastaDados);
    const QString peds = terminal.pastas.ArquivoDados(QStringLiteral("PEDs.txt"));
    TVendasRegistradas registradas(terminal.pastas.ArquivoDados(QStringLiteral("VendasRegistradas.txt")));
    auto p = std::make_shared<TPedido>();
    p->FBatido = TBatido{QStringLiteral("MTB037"), 10, 4.5, 4.5, QStringLiteral("Água")};
    p->Ftamanho = QStringLiteral("G");
    p->Ftotal = 4.5;
    QList<double> tempos;
    for (int i = 0; i < 40; ++i) {
        TVenda &v = terminal.venda;
        v.ListaPedidos = {p};
        v.ListaPagamentos = {TPagamento{4.5, 0}};
        v.TotalVenda = 4.5;
        v.TotalPago = 4.5;
        v.NumeroPedido = 41 + i;
        QElapsedTimer t;
        t.start();
        if (!ligacao.EnviarComando(99, QStringLiteral("REALIZAR")))
            return 1;
        const TVendaHistorico h{41 + i, 4.5, 4.5, 0, 0, {p}, ligacao.UltimoProcesso()};
        const TVendaPreparada preparada = PrepararVendaNoArquivo(peds, h);
        GravarVendaPreparada(peds, preparada);
        registradas.Adicionar(h.id, h.numero);
        tempos << t.nsecsElapsed() / 1e6;
        v.ListaPedidos.clear();
        v.ListaPagamentos.clear();
    }
    PararPdv(pdv);
    QTextStream(stdout) << Mediana(tempos) << Qt::endl;
    return 0;
}

// The record with every flush, then without (the same process again with the flushes made
// no-ops), alternated.
void RegistroVenda()
{
    QList<double> com, sem;
    for (int r = 0; r < 3; ++r) {
        for (const bool descarga : {true, false}) {
            QProcess filho;
            QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
            if (!descarga)
                amb.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SEM_DESCARGA));
            filho.setProcessEnvironment(amb);
            filho.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            filho.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--registro-venda")});
            filho.waitForFinished(120000);
            const double ms = filho.readAllStandardOutput().trimmed().toDouble();
            if (filho.exitCode() != 0 || ms <= 0) {
                QTextStream(stderr) << "registro de venda falhou" << Qt::endl;
                continue;
            }
            (descarga ? com : sem) << ms;
        }
    }
    QTextStream(stdout) << "Registro de uma venda confirmada (diário, pedido, resposta do PDV, Peds.txt, vendas registradas, "
                           "diário apagado): com cada descarga no disco "
                        << Mediana(com) << " ms, sem as descargas " << Mediana(sem) << " ms" << Qt::endl;
    g_figuras << QStringLiteral("bench registro_venda_com_descargas: %1 ms (meta <= 50)").arg(Mediana(com), 0, 'f', 1);
    g_figuras << QStringLiteral("bench registro_venda_sem_descargas: %1 ms").arg(Mediana(sem), 0, 'f', 1);
}

// Child process: one start-up of the terminal in the given installation, from the creation
// of its state to the first frame of the shown window; prints "<ms> <peak resident KiB of the process>", then
// on a second line the time until the recent-orders panels are made as well (from the
// event loop, after the first redraw).
int PartidaFilho(const QString &instalacao)
{
    QElapsedTimer t;
    t.start();
    TTerminal terminal(instalacao);
    TOpcoesTerminal opcoes;
    opcoes.tamanhoTela = QSize(1366, 788);
    const TTerminalMontado montado = MontarTerminal(terminal, opcoes);
    TfrmMirtana &tela = *montado.tela;
    TControladorPDV *ligacao = montado.pdv;
    tela.resize(1366, 788);
    tela.AtualizarTela();
    // Up to the first frame on view: the window is painted while its exposure is handled.
    tela.show();
    double ms = -1;
    teste::PrimeiroQuadro quadro([&ms, &t] { ms = double(t.nsecsElapsed()) / 1e6; });
    tela.windowHandle()->installEventFilter(&quadro);
    QElapsedTimer limiteQuadro;
    limiteQuadro.start();
    while (ms < 0 && limiteQuadro.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (ms < 0)
        return 1;
    const long pico = PicoMemoriaKb();
    // A history that is there must have reached the screen.
    const bool temHistorico = QFileInfo(terminal.pastas.ArquivoDados(QStringLiteral("PEDs.txt"))).size() > 0;
    QElapsedTimer limite;
    limite.start();
    while (ligacao->pedidosRecentes().PaineisConstruidos() < ligacao->pedidosRecentes().ListaHistorico().size() && limite.elapsed() < 10000)
        QCoreApplication::processEvents();
    const double comPaineis = t.nsecsElapsed() / 1e6;
    QTextStream(stdout) << ms << ' ' << pico << '\n' << comPaineis << Qt::endl;
    if (ligacao->pedidosRecentes().PaineisConstruidos() < ligacao->pedidosRecentes().ListaHistorico().size())
        return 1;
    return temHistorico && ligacao->pedidosRecentes().ListaHistorico().isEmpty() ? 1 : 0;
}

void GravarHistorico(const QString &dados, int vendas)
{
    QStringList linhas;
    linhas.reserve(vendas * 9);
    auto p = std::make_shared<TPedido>();
    p->FBatido = TBatido{QStringLiteral("MTB001"), 2, 12.9, 15.9, QStringLiteral("Morango + Banana")};
    p->FCodigo = QStringLiteral("1");
    p->Ftamanho = QStringLiteral("G");
    p->Ftotal = 15.9;
    p->Ffrutas = {{QStringLiteral("FRUTA001"), QString()}, {QStringLiteral("FRUTA002"), QString()}};
    p->Fextras = {{QStringLiteral("MTEB04"), QStringLiteral("Açúcar"), 0, false}};
    for (int n = 1; n <= vendas; ++n)
        linhas += LinhasDaVenda(TVendaHistorico{n, 31.8, 40, 0, 0, {p, p}});
    std::reverse(linhas.begin(), linhas.end());
    comum::GravarArquivoTexto(dados + QStringLiteral("/Peds.txt"), comum::JuntarLinhas(linhas));
}

// Start-ups with a long history and with an empty one, alternated in the same run, each in
// a fresh process beside a fresh PDV stand-in.
void Partida(int vendas, int rodadas)
{
    QTemporaryDir vazio(QDir::tempPath() + QStringLiteral("/partida_vazio_XXXXXX")),
        cheio(QDir::tempPath() + QStringLiteral("/partida_cheio_XXXXXX"));
    for (QTemporaryDir *d : {&vazio, &cheio})
        QDir().mkpath(d->filePath(QStringLiteral("mirtana_module")));
    comum::GravarArquivo(vazio.filePath(QStringLiteral("mirtana_module/Peds.txt")), QByteArray());
    GravarHistorico(cheio.filePath(QStringLiteral("mirtana_module")), vendas);
    ::sync(); // the history's write-back does not fall into the first start-ups

    QList<double> tVazio, tCheio, mVazio, mCheio, tPaineis;
    auto umaPartida = [&tPaineis](const QString &instalacao, QList<double> &tempos, QList<double> &picos) {
        QProcess *pdv = IniciarPdv(instalacao + QStringLiteral("/mirtana_module"));
        QProcess filho;
        filho.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        filho.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--partida"), instalacao});
        filho.waitForFinished(120000);
        PararPdv(pdv);
        const QList<QByteArray> linhas = filho.readAllStandardOutput().trimmed().split('\n');
        const QList<QByteArray> campos = linhas.value(0).split(' ');
        if (filho.exitCode() != 0 || campos.size() != 2 || linhas.size() != 2) {
            QTextStream(stderr) << "partida falhou em " << instalacao << Qt::endl;
            return;
        }
        tempos << campos[0].toDouble();
        picos << campos[1].toDouble() / 1024.0;
        const bool comHistorico = QFileInfo(instalacao).fileName().startsWith(QLatin1String("partida_cheio"));
        if (comHistorico)
            tPaineis << linhas[1].toDouble();
        QTextStream(stdout) << "  " << QFileInfo(instalacao).fileName() << ": " << tempos.last() << " ms, "
                            << picos.last() << " MB" << (comHistorico ? QStringLiteral(", painéis feitos em %1 ms").arg(tPaineis.last()) : QString())
                            << Qt::endl;
    };
    for (int r = 0; r < rodadas; ++r) {
        if (r % 2 == 0) {
            umaPartida(vazio.path(), tVazio, mVazio);
            umaPartida(cheio.path(), tCheio, mCheio);
        } else {
            umaPartida(cheio.path(), tCheio, mCheio);
            umaPartida(vazio.path(), tVazio, mVazio);
        }
    }
    QTextStream out(stdout);
    out << "Partida até o primeiro quadro da tela, mediana de " << rodadas << " rodadas alternadas\n"
        << "  Peds.txt vazio:            " << Mediana(tVazio) << " ms, pico residente " << Mediana(mVazio) << " MB\n"
        << "  " << vendas << " vendas em Peds.txt: " << Mediana(tCheio) << " ms, pico residente " << Mediana(mCheio)
        << " MB; os " << TPedidosRecentes::kPaineisPorVez
        << " painéis dos pedidos recentes feitos logo depois, em " << Mediana(tPaineis) << " ms da partida"
        << Qt::endl;
    g_figuras << QStringLiteral("bench partida_historico_100k: %1 x_vazio (meta <= 1.2)")
                     .arg(Mediana(tCheio) / Mediana(tVazio), 0, 'f', 2);
    g_figuras << QStringLiteral("bench memoria_partida_historico_100k: %1 MB_sobre_vazio (meta <= 20)")
                     .arg(Mediana(mCheio) - Mediana(mVazio), 0, 'f', 1);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--partida"))
        return PartidaFilho(args[2]);
    if (args.size() == 2 && args[1] == QLatin1String("--registro-venda"))
        return RegistroVendaFilho();
    const int rodadas = args.size() > 1 ? qMax(1, args[1].toInt()) : 5;
    IdaEVolta();
    RegistroVenda();
    Partida(100000, rodadas);
    for (const QString &f : std::as_const(g_figuras))
        QTextStream(stdout) << f << Qt::endl;
    return 0;
}
