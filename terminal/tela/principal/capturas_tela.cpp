// Renders the main states of the order screen to PNG files, without a display:
//   capturas_tela <demo data folder> <output folder>
#include "platform/erro.h"
#include "common/relogio.h"
#include "terminal/tela/principal/frmmirtana.h"
#include "terminal/tela/dialogos/batido.h"
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/tela/operacoes/clientes_dialogos.h"
#include "terminal/tela/operacoes/sangria.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <functional>

using namespace mirtana;

namespace {

// Set once in main, before the first picture; Salvar builds every file path from it.
QString g_saida;
QTextStream g_out(stdout);

// Pastes the dialog onto a picture of the screen because grab() renders one widget and its
// children, and a dialog is a window of its own. With a null dialog the result is the bare screen.
QPixmap Compor(TfrmMirtana &tela, QWidget *dialogo)
{
    QPixmap imagem = tela.grab();
    if (dialogo) {
        QPainter p(&imagem);
        const QPixmap d = dialogo->grab();
        // Centres the dialog: on a 1366-wide screen a 600-wide dialog starts at x = 383. One
        // larger than the screen gets a negative offset and is cut equally on both sides.
        p.drawPixmap((imagem.width() - d.width()) / 2, (imagem.height() - d.height()) / 2, d);
    }
    return imagem;
}

void Salvar(const QPixmap &imagem, const QString &nome)
{
    const QString arquivo = QDir(g_saida).filePath(nome + QStringLiteral(".png"));
    imagem.save(arquivo);
    // Qt::endl also flushes, so each path appears as soon as its picture is handled.
    g_out << arquivo << Qt::endl;
}

// Waits inside a local event loop, so timers, animations and repaints keep running; a plain sleep
// would freeze them and the next picture would show the old state.
void Esperar(int ms)
{
    QEventLoop laco;
    QTimer::singleShot(ms, &laco, &QEventLoop::quit);
    laco.exec();
}

// Acts on the next modal dialog once its fade-in and the blur have finished.
void QuandoAbrir(std::function<void(QWidget *)> acao)
{
    // Arm this before the call that opens the dialog: if that call blocks in the dialog's event
    // loop, the timer still fires there. The action is copied into the lambda because the
    // parameter is gone by then. It must close the dialog, or a blocked caller never continues.
    // With no modal dialog open after 1200 ms, nothing happens.
    QTimer::singleShot(1200, [acao] {
        if (QWidget *dialogo = QApplication::activeModalWidget())
            acao(dialogo);
    });
}

// Finds the button by object name at any depth and clicks it as a user would. An unknown name or a
// disabled button leaves the screen as it was, without a message.
void Tocar(TfrmMirtana &tela, const QString &nome)
{
    if (auto *botao = tela.findChild<QPushButton *>(nome))
        botao->click();
}

// Gives a code a button that findChild can return. It stays hidden so it never shows in a picture,
// and the screen owns and deletes it as its parent.
QPushButton *BotaoAvulso(TfrmMirtana &tela, const QString &codigo, const QString &legenda)
{
    auto *botao = new QPushButton(legenda, &tela);
    botao->setObjectName(codigo);
    botao->hide();
    return botao;
}

// Needs a child button named btnConfirmar. The signature matches QuandoAbrir's action, so it can
// be passed directly when no picture is wanted.
void Confirmar(QWidget *dialogo)
{
    dialogo->findChild<QPushButton *>(QStringLiteral("btnConfirmar"))->click();
}

// Takes the place of Qt's own message output, so whatever is not filtered must be printed here.
// The filter runs first: a filtered text returns before the fatal check.
void FiltrarAvisos(QtMsgType tipo, const QMessageLogContext &, const QString &texto)
{
    // The offscreen platform reports every window it cannot size like a real screen.
    if (texto.contains(QLatin1String("propagateSizeHints")) || texto.startsWith(QLatin1String("QStandardPaths")))
        return;
    QTextStream(stderr) << texto << Qt::endl;
    if (tipo == QtFatalMsg)
        abort();
}

// At 1366x788: the drink dialogs, the fruit and extra choosers, the order's lines, the
// functions menu and the payment page.
void CapturarPedidoEPagamento(TfrmMirtana &tela, TTerminal &terminal)
{
    // Drink dialogs of classes 3, 4, 8 and 9, each confirmed after the picture.
    const struct
    {
        const char *codigo;
        const char *nome;
    } dialogos[] = {{"MTB013", "02_dialogo_classe3"}, {"MTB023", "03_dialogo_classe4"},
                    {"MTB036", "04_dialogo_classe8"}, {"MTB035", "05_dialogo_classe9"}};
    BotaoAvulso(tela, QStringLiteral("MTB035"), QStringLiteral("Açaí na Tigela"));
    for (const auto &d : dialogos) {
        const QString nome = QString::fromLatin1(d.nome);
        // The picture comes before the confirmation, which closes the dialog. The name is captured
        // by value, so the action does not depend on the loop's variable.
        QuandoAbrir([&tela, nome](QWidget *dialogo) {
            Salvar(Compor(tela, dialogo), nome);
            Confirmar(dialogo);
        });
        tela.AdicionarBatido(tela.findChild<QPushButton *>(QString::fromLatin1(d.codigo)));
        Esperar(200);
    }
    // Class 9 opened its fruit chooser.
    Salvar(Compor(tela, nullptr), QStringLiteral("06_escolha_frutas"));
    // PedidoFrutasAddBtnClick brings the fruit chooser back for the next pick. It runs after
    // FRUTA002 and FRUTA001 but not after FRUTA012, the last one.
    for (const char *fruta : {"FRUTA002", "FRUTA001", "FRUTA012"}) {
        Tocar(tela, QString::fromLatin1(fruta));
        if (QString::fromLatin1(fruta) != QLatin1String("FRUTA012"))
            tela.PedidoFrutasAddBtnClick();
    }
    tela.btnAdicionarExtraClick();
    Esperar(300);
    Salvar(Compor(tela, nullptr), QStringLiteral("07_escolha_extras"));
    tela.AdicionarExtra(QStringLiteral("MTE001"), true, terminal.venda.PedidoAtual);
    tela.AdicionarExtra(QStringLiteral("MTE003"), true, terminal.venda.PedidoAtual);
    tela.btnFrutasVoltarClick();
    Esperar(300);
    Salvar(Compor(tela, nullptr), QStringLiteral("08_linha_topping_extras"));

    // A mix line with an extra fruit.
    tela.btnFinalizarPedidoClick();
    Tocar(tela, QStringLiteral("MTB037"));
    Tocar(tela, QStringLiteral("MTB037"));
    // The click on MTB001 opens a dialog that is confirmed without a picture.
    QuandoAbrir(Confirmar);
    Tocar(tela, QStringLiteral("MTB001"));
    Esperar(200);
    // Loads the newest line: with three lines the index is 2. The list must not be empty, or the
    // index would be -1.
    tela.CarregarBatidoProc(terminal.venda.ListaPedidos.size() - 1);
    tela.AdicionarExtra(QStringLiteral("MTE004"), true, terminal.venda.PedidoAtual);
    tela.AdicionarFruta(QStringLiteral("FRUTA009"));
    Esperar(300);
    Salvar(Compor(tela, nullptr), QStringLiteral("09_linha_frutas"));
    tela.btnFinalizarPedidoClick();
    Tocar(tela, QStringLiteral("btnsomabatido_4"));
    Esperar(300);
    Salvar(Compor(tela, nullptr), QStringLiteral("10_lista_pedidos"));

    QuandoAbrir([&tela](QWidget *dialogo) {
        Salvar(Compor(tela, dialogo), QStringLiteral("11_aviso"));
        dialogo->findChild<QPushButton *>(QStringLiteral("btnSim"))->click();
    });
    tela.btnNotaVoltarClick();
    // As long as QuandoAbrir's delay, so the warning is also answered when the call above returns
    // at once.
    Esperar(1200);

    tela.btnMenuClick();
    Esperar(400);
    Salvar(Compor(tela, nullptr), QStringLiteral("12_funcoes"));
    tela.btnMenuVoltarClick();

    // Payment page with payments, a discount and change.
    terminal.venda.ListaPagamentos = {{50.0, 0}, {10.0, 1}};
    // The sale is filled in directly instead of through the payment buttons, so this has to come
    // before MostrarFinalizacao and AtualizarTela.
    terminal.venda.PagamentoAtual = {10.0, 1};
    terminal.venda.DescontoVenda = 2.0;
    terminal.venda.bCliSomenteCPF = true;
    terminal.venda.sCliCPF = QStringLiteral("12345678909");
    tela.MostrarFinalizacao();
    tela.AtualizarTela();
    Esperar(300);
    Salvar(Compor(tela, nullptr), QStringLiteral("13_finalizacao"));
    // CapturarTelasMenores works on the same sale, so the payments, discount and client set for
    // this picture are taken out again.
    terminal.venda.ListaPagamentos.clear();
    terminal.venda.DescontoVenda = 0;
    terminal.venda.LimparCliente();
    tela.btnMenuVoltarClick();
}

// Narrower screens (1280x800, and 1024x768 with the side panel open and collapsed) and the
// wider dialogs over them.
void CapturarTelasMenores(TfrmMirtana &tela, TTerminal &terminal)
{
    // Narrow screen: the side panel collapses.
    tela.DefinirTamanhoTela(QSize(1280, 800));
    // The size declared to the screen and the widget's real size are set separately and have to
    // agree.
    tela.resize(1280, 800);
    tela.RecolherMenuLateral();
    tela.AtualizarTela();
    Esperar(500);
    Salvar(Compor(tela, nullptr), QStringLiteral("14_tela_estreita"));
    tela.ExpandirMenuLateral();
    tela.AtualizarTela();
    Esperar(500);
    Salvar(Compor(tela, nullptr), QStringLiteral("15_tela_estreita_aberta"));

    // The most common touch screen, 1024x768: each state with the side panel open and collapsed.
    tela.DefinirTamanhoTela(QSize(1024, 768));
    tela.resize(1024, 768);
    // Takes two pictures per state: 17_1024_linha becomes 17_1024_linha_aberto and
    // 17_1024_linha_recolhido. The side panel is left collapsed afterwards.
    const auto ambos = [&tela](const QString &nome) {
        for (const bool aberto : {true, false}) {
            if (aberto)
                tela.ExpandirMenuLateral();
            else
                tela.RecolherMenuLateral();
            tela.AtualizarTela();
            Esperar(500);
            // Sets the size again once the layout has settled, in case switching the panel changed
            // the window's size.
            tela.resize(1024, 768);
            Esperar(100);
            Salvar(Compor(tela, nullptr), nome + (aberto ? QStringLiteral("_aberto") : QStringLiteral("_recolhido")));
        }
    };
    tela.MostrarListaPedidos();
    ambos(QStringLiteral("16_1024_lista_pedidos"));
    tela.CarregarBatidoProc(terminal.venda.ListaPedidos.size() - 1);
    ambos(QStringLiteral("17_1024_linha"));
    tela.PedidoFrutasAddBtnClick();
    ambos(QStringLiteral("18_1024_escolha_frutas"));
    tela.btnFrutasVoltarClick();
    tela.btnFinalizarPedidoClick();
    tela.btnMenuClick();
    ambos(QStringLiteral("19_1024_funcoes"));
    tela.btnMenuVoltarClick();
    // Put back for this page, since the earlier payments were cleared.
    terminal.venda.ListaPagamentos = {{50.0, 0}, {10.0, 1}};
    tela.MostrarFinalizacao();
    ambos(QStringLiteral("20_1024_finalizacao"));
    terminal.venda.ListaPagamentos.clear();
    tela.btnMenuVoltarClick();
    tela.RecolherMenuLateral();
    tela.AtualizarTela();
    Esperar(500);
    QuandoAbrir([&tela](QWidget *dialogo) {
        Salvar(Compor(tela, dialogo), QStringLiteral("21_1024_dialogo_batido"));
        Confirmar(dialogo);
    });
    tela.AdicionarBatido(tela.findChild<QPushButton *>(QStringLiteral("MTB013")));
    Esperar(200);
    // The dialogs as wide as their layout: shown over the screen as they open.
    const auto dialogo = [&tela](QWidget &d, const QString &nome) {
        // show() returns at once, unlike a modal exec(), so the picture can be taken right here
        // without QuandoAbrir.
        d.show();
        Esperar(300);
        Salvar(Compor(tela, &d), nome);
        d.hide();
    };
    {
        // Each dialog lives in its own block and is destroyed before the next is built. Being
        // destroyed before its parent, it also leaves the parent's child list, so it is not
        // deleted twice.
        Tfrmmirtana_identificarcliente d(&tela, *tela.dialogos(), terminal.venda, terminal.catalogo.ListaClientes, {});
        d.findChild<QLineEdit *>(QStringLiteral("edtcliente"))->setText(QStringLiteral("A"));
        dialogo(d, QStringLiteral("22_1024_identificar_cliente"));
    }
    {
        // The callbacks do nothing: the dialog is only drawn, and no client is registered.
        Tfrmmirtana_cadastrarcliente d(&tela, *tela.dialogos(), [](const TDadosCadastro &) {}, [](int, const QString &) {});
        dialogo(d, QStringLiteral("23_1024_cadastrar_cliente"));
    }
    {
        // Stub callbacks again; the first answers 7 for whatever text it receives.
        Tfrmmirtana_SangriaSuprimento d(&tela, [](const QString &) { return 7; }, [] {});
        dialogo(d, QStringLiteral("24_1024_sangria"));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Must precede QApplication, whose constructor loads the platform plugin. The message handler
    // is installed early too, so that start-up messages are filtered.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(FiltrarAvisos);
    QApplication app(argc, argv);
    // Checked after QApplication, which removes the options it recognises from argc and argv. What
    // remains is the program name and the two folders.
    if (argc < 3) {
        QTextStream(stderr) << "uso: capturas_tela <pasta de dados> <pasta de saída>" << Qt::endl;
        return 2;
    }
    const QString dados = QString::fromLocal8Bit(argv[1]);
    g_saida = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(g_saida);
    // The terminal runs on a temporary copy, so what it writes under its own folder does not reach
    // the demo data. Declared before the terminal, the folder is deleted after the terminal is
    // destroyed.
    QTemporaryDir instalacao;
    QDir().mkpath(instalacao.filePath(QStringLiteral("mirtana_module")));
    // Copies only the files directly in the data folder, not its subfolders.
    for (const QString &arquivo : QDir(dados).entryList(QDir::Files))
        QFile::copy(QDir(dados).filePath(arquivo), instalacao.filePath(QStringLiteral("mirtana_module/") + arquivo));
    // Midday, so the midday group shows.
    comum::Relogio::definir([] { return QDateTime(QDate(2019, 9, 20), QTime(12, 33)); });

    // The screen works on this terminal, so the terminal is built first and destroyed last.
    TTerminal terminal(instalacao.path());
    TfrmMirtana tela(terminal);
    tela.DefinirTamanhoTela(QSize(1366, 788));
    try {
        // A failure here ends with code 1; missing arguments end with 2.
        tela.FormCreate();
    } catch (const comum::Erro &e) {
        QTextStream(stderr) << e.mensagem() << Qt::endl;
        return 1;
    }
    // Keeps the screen's own timers from changing it between pictures.
    tela.PararTemporizadores();
    tela.resize(1366, 788);
    tela.show();
    tela.AtualizarTela();
    Esperar(400);
    Salvar(Compor(tela, nullptr), QStringLiteral("01_cardapio"));

    // The order matters: the second function loads an order line from the sale the first one
    // filled.
    CapturarPedidoEPagamento(tela, terminal);
    CapturarTelasMenores(tela, terminal);
    return 0;
}
