// Counts the taps of the three sales a counter makes most, driven through the real order screen
// with the PDV stand-in, every tap on a control of the screen or of a dialog counted:
//   - one drink paid in exact cash;
//   - one drink paid with change;
//   - two drinks, a discount, a customer and two payment forms.
// Each is printed beside the taps the same sale took before the screens were made for a
// counter's rush (8, 10 and 35), as its goal. A sale that does not end as it should fails the
// program, and so does one that takes more taps than before.
//   bench_toques
#include "terminal/tela/pdvlink/montagem.h"
#include "terminal/tela/principal/frmmirtana.h"
#include "tools/pdv_simulado/pdv_simulado.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <functional>

using namespace mirtana;

namespace {

QTextStream g_out(stdout);

void FiltrarAvisos(QtMsgType tipo, const QMessageLogContext &, const QString &texto)
{
    // The offscreen platform reports every window it cannot size like a real screen.
    if (texto.contains(QLatin1String("propagateSizeHints")) || texto.startsWith(QLatin1String("QStandardPaths")))
        return;
    QTextStream(stderr) << texto << Qt::endl;
    if (tipo == QtFatalMsg)
        abort();
}

bool EsperarAte(const std::function<bool()> &condicao, int ms = 15000)
{
    QElapsedTimer relogio;
    relogio.start();
    while (!condicao()) {
        if (relogio.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class Caixa
{
public:
    explicit Caixa(const QString &pasta)
        : terminal(pasta)
    {
        TOpcoesTerminal opcoes;
        opcoes.intervaloMs = 20;
        opcoes.encerrar = [] {};
        opcoes.tamanhoTela = QSize(1024, 768);
        opcoes.antesDaPartida = [this, &pasta](TfrmMirtana &, TControladorPDV &) { PrepararPdvERobo(pasta); };
        TTerminalMontado montado = MontarTerminal(terminal, opcoes);
        dona = std::move(montado.tela);
        tela = dona.get();
        link = montado.pdv;
        tela->PararTemporizadores();
        tela->resize(1024, 768);
        tela->show();
        EsperarAte([this] { return link->ligacao().ListaComandos().isEmpty(); });
    }

    // The PDV stand-in working the commands folder, and the robot that answers each dialog.
    void PrepararPdvERobo(const QString &pasta)
    {
        ferramentas::OpcoesPdv op;
        op.pastaDados = terminal.pastas.PastaDados;
        op.pastaComandos = terminal.pastas.PastaComandos;
        op.pastaCatalogo = DADOS_DEMO;
        op.pastaEstado = QDir(pasta).filePath(QStringLiteral("pdv"));
        pdv = std::make_unique<ferramentas::PdvSimulado>(op);
        QObject::connect(&relogioPdv, &QTimer::timeout, [this] { pdv->processar(); });
        relogioPdv.start(10);
        // Every dialog, once it is up and still, gets the next answer of the route.
        QObject::connect(&robo, &QTimer::timeout, [this] {
            QWidget *d = qApp->activeModalWidget();
            if (!d || d == atual || !d->isVisible() || d->inherits("mirtana::TfrmMirtanaMessageEspera"))
                return;
            for (QAbstractAnimation *a : d->findChildren<QAbstractAnimation *>())
                if (a->state() == QAbstractAnimation::Running)
                    return;
            if (respostas.isEmpty()) {
                auto *rotulo = d->findChild<QLabel *>(QStringLiteral("lblMensagem"));
                falha = QStringLiteral("diálogo inesperado: ") + QString::fromLatin1(d->metaObject()->className())
                        + (rotulo ? QStringLiteral(" \"") + rotulo->text() + QLatin1Char('"') : QString());
                if (auto *dialogo = qobject_cast<QDialog *>(d))
                    dialogo->done(0);
                return;
            }
            atual = d;
            const QStringList proximos = respostas.takeFirst();
            QTimer::singleShot(0, d, [this, d, proximos] {
                for (const QString &t : proximos)
                    Tocar(*d, t);
            });
        });
        robo.start(5);
    }

    void Tocar(QWidget &raiz, const QString &nome)
    {
        auto *b = raiz.findChild<QAbstractButton *>(nome);
        if (!b || !b->isEnabled()) {
            falha = QStringLiteral("sem o botão ") + nome;
            if (auto *d = qobject_cast<QDialog *>(&raiz))
                d->reject();
            return;
        }
        ++toques;
        b->click();
    }
    void Tocar(const QString &nome) { Tocar(*tela, nome); }
    // The next dialog's taps, in the order the dialogs open.
    void Responder(const QStringList &taps) { respostas << taps; }

    // Runs one sale; false (with the reason) when it did not end recorded once by the PDV.
    bool Venda(const std::function<void()> &rota, int &contados)
    {
        const qsizetype vendasAntes = pdv->vendas().size();
        toques = 0;
        falha.clear();
        rota();
        const bool terminou = EsperarAte([this] {
            return !falha.isEmpty() || (respostas.isEmpty() && !qApp->activeModalWidget() && link->ligacao().ListaComandos().isEmpty()
                                        && terminal.venda.ListaPedidos.isEmpty());
        });
        if (!terminou && falha.isEmpty())
            falha = QStringLiteral("a venda não terminou");
        if (falha.isEmpty() && pdv->vendas().size() != vendasAntes + 1)
            falha = QStringLiteral("o PDV não registrou a venda uma vez");
        contados = toques;
        return falha.isEmpty();
    }

    TTerminal terminal;
    std::unique_ptr<TfrmMirtana> dona;
    TfrmMirtana *tela = nullptr;
    TControladorPDV *link = nullptr;
    std::unique_ptr<ferramentas::PdvSimulado> pdv;
    QTimer relogioPdv, robo;
    QList<QStringList> respostas;
    QPointer<QWidget> atual;
    int toques = 0;
    QString falha;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(FiltrarAvisos);
    QApplication app(argc, argv);
    QTemporaryDir pasta;
    QDir().mkpath(pasta.filePath(QStringLiteral("mirtana_module")));
    QDir().mkpath(pasta.filePath(QStringLiteral("pdv")));
    const QDir dados(QStringLiteral(DADOS_DEMO));
    for (const QString &arquivo : {QStringLiteral("MirtanaConfig.ini"), QStringLiteral("estilo.style")})
        QFile::copy(dados.filePath(arquivo), pasta.filePath(QStringLiteral("mirtana_module/") + arquivo));
    QFile::copy(dados.filePath(QStringLiteral("Clientes.txt")), pasta.filePath(QStringLiteral("pdv/Clientes.txt")));
    Caixa caixa(pasta.path());

    struct TVendaComum
    {
        const char *nome;
        int hoje; // the same sale's taps before
        std::function<void()> rota;
    };
    const QList<TVendaComum> vendas{
        {"toques_venda_dinheiro_exato", 8,
         [&] {
             caixa.Responder({QStringLiteral("btnConfirmar")});
             caixa.Tocar(QStringLiteral("MTB001"));
             caixa.Tocar(QStringLiteral("btnFinalizarNotaAux"));
             caixa.Tocar(QStringLiteral("btncalccomp"));
             caixa.Tocar(QStringLiteral("btnforma_1"));
             caixa.Responder({QStringLiteral("btnSim")}); // "Confirma finalização da nota?"
             caixa.Responder({QStringLiteral("btnNao")}); // "Deseja Imprimir o cupom?"
             caixa.Tocar(QStringLiteral("btnFinalizarNota"));
         }},
        {"toques_venda_com_troco", 10,
         [&] {
             caixa.Responder({QStringLiteral("btnConfirmar")});
             caixa.Tocar(QStringLiteral("MTB001"));
             caixa.Tocar(QStringLiteral("btnFinalizarNotaAux"));
             caixa.Tocar(QStringLiteral("btncalc5"));
             caixa.Tocar(QStringLiteral("btncalc0"));
             caixa.Tocar(QStringLiteral("btnforma_1"));
             caixa.Responder({QStringLiteral("btnSim")});
             caixa.Responder({QStringLiteral("btnNao")});
             caixa.Responder({QStringLiteral("btnSim")}); // the change
             caixa.Tocar(QStringLiteral("btnFinalizarNota"));
         }},
        {"toques_venda_desconto_cliente_duas_formas", 35,
         [&] {
             caixa.Responder({QStringLiteral("btnConfirmar")});
             caixa.Tocar(QStringLiteral("MTB001"));
             caixa.Responder({QStringLiteral("CGrande"), QStringLiteral("btnConfirmar")});
             caixa.Tocar(QStringLiteral("MTB013"));
             caixa.Tocar(QStringLiteral("btnFinalizarNotaAux"));
             caixa.Responder({QStringLiteral("btncalc2"), QStringLiteral("btnSim")}); // R$ 2,00 off
             caixa.Tocar(QStringLiteral("btnDescontoFin"));
             caixa.Responder({QStringLiteral("btntecla_M"), QStringLiteral("btntecla_A"), QStringLiteral("btntecla_R"),
                              QStringLiteral("btnsel_1")});
             caixa.Tocar(QStringLiteral("btnIdentificarClienteFin"));
             caixa.Tocar(QStringLiteral("btncalc1"));
             caixa.Tocar(QStringLiteral("btncalc0"));
             caixa.Tocar(QStringLiteral("btnforma_1")); // R$ 10,00 in cash
             caixa.Tocar(QStringLiteral("btncalccomp"));
             caixa.Responder({QStringLiteral("btnforma_2")}); // the rest on a credit card
             caixa.Tocar(QStringLiteral("btnforma_3"));
             caixa.Responder({QStringLiteral("btnSim")});
             caixa.Responder({QStringLiteral("btnNao")});
             caixa.Tocar(QStringLiteral("btnFinalizarNota"));
         }},
    };
    int codigo = 0;
    QStringList figuras;
    for (const TVendaComum &v : vendas) {
        int toques = 0;
        if (!caixa.Venda(v.rota, toques)) {
            QTextStream(stderr) << v.nome << ": " << caixa.falha << Qt::endl;
            codigo = 1;
            continue;
        }
        figuras << QStringLiteral("bench %1: %2 toques (meta <= %3, antes %3)").arg(QLatin1String(v.nome)).arg(toques).arg(v.hoje);
        if (toques > v.hoje) {
            QTextStream(stderr) << v.nome << ": " << toques << " toques, mais que os " << v.hoje << " de antes" << Qt::endl;
            codigo = 1;
        }
    }
    for (const QString &f : std::as_const(figuras))
        g_out << f << Qt::endl;
    return codigo;
}
