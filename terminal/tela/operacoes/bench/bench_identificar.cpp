// Customer search with a long list, typed key by key on the dialog's own keyboard: every key
// (letters, "del", "CL") timed from the touch until the rows are rebuilt, laid out and
// painted. Prints the median and the slowest key of the run; the slowest must fit in one frame.
//   bench_identificar [rounds=5]
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/tela/operacoes/clientes_dialogos.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <algorithm>

using namespace mirtana;

namespace {

// Counts the paints of the program's controls, so a key is timed until its rows are on screen.
class ContadorPinturas : public QObject
{
public:
    int pinturas = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++pinturas;
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int quantos = 20000;
    QList<TCliente> clientes;
    clientes.reserve(quantos);
    const QStringList nomes{"Maria", "João", "José", "Ana", "Açaí", "Padaria", "Lanchonete", "Antônio", "Graça", "Luíza"};
    for (int i = 0; i < quantos; ++i) {
        TCliente c;
        c.codigo = QString::number(i + 1);
        c.nome = nomes[i % nomes.size()] + QStringLiteral(" da Silva ") + QString::number(i);
        c.cpf = i % 7 ? QStringLiteral("%1.%2.%3-%4").arg(100 + i % 900).arg(200 + i % 800).arg(300 + i % 700).arg(i % 100, 2, 10, QLatin1Char('0')) : QString();
        c.cep = QStringLiteral("5%1-000").arg(i % 10000, 4, 10, QLatin1Char('0'));
        c.telefone1 = QStringLiteral("(81) 9%1-%2").arg(i % 10000, 4, 10, QLatin1Char('0')).arg(i % 9000 + 1000);
        clientes << c;
    }
    QWidget principal;
    principal.resize(1366, 768);
    principal.show();
    TDialogos dialogos(&principal, &principal);
    TVenda venda;
    TAcoesClientes acoes;
    acoes.AtualizarClientes = [] {};
    acoes.Imprimir = [](const QString &) {};
    acoes.CadastrarCliente = [] {};
    acoes.Enviar = [](int, const QString &) {};
    Tfrmmirtana_identificarcliente dialogo(&principal, dialogos, venda, clientes, acoes);
    dialogo.show();
    QCoreApplication::processEvents();

    ContadorPinturas contador;
    app.installEventFilter(&contador);
    const int rodadas = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;

    // Each run types every search key by key from an empty field (broad searches as well as
    // narrow ones), takes two keys back with "del" and empties the field with "CL".
    const QStringList buscas{"ANA", "SILVA", "9", "81", "MARIA DA", "ACAI", "123", "GRACA DA SILVA 7"};
    QList<double> tempos;
    int semPintura = 0;
    auto tocar = [&](const QString &tecla) {
        auto *botao = dialogo.findChild<QPushButton *>(QStringLiteral("btntecla_") + tecla);
        if (!botao)
            botao = dialogo.findChild<QPushButton *>(tecla);
        if (!botao) {
            QTextStream(stderr) << "sem a tecla " << tecla << Qt::endl;
            std::exit(1);
        }
        const int pinturasAntes = contador.pinturas;
        QElapsedTimer relogio;
        relogio.start();
        botao->click();
        QCoreApplication::processEvents(); // the rows laid out and painted
        tempos << relogio.nsecsElapsed() / 1e6;
        if (qEnvironmentVariableIsSet("BENCH_DETALHE"))
            QTextStream(stdout) << dialogo.edtcliente->text() << " [" << tecla << "] " << tempos.last() << " ms, "
                                << dialogo.Resultados() << " resultados, pinturas " << contador.pinturas - pinturasAntes << "\n";
        semPintura += contador.pinturas == pinturasAntes;
    };
    for (int rodada = 0; rodada < rodadas; ++rodada) {
        for (const QString &busca : buscas) {
            for (const QChar c : busca)
                tocar(c == QLatin1Char(' ') ? QStringLiteral("espaco") : QString(c));
            tocar(QStringLiteral("del"));
            tocar(QStringLiteral("del"));
            tocar(QStringLiteral("btnclear"));
        }
    }
    std::sort(tempos.begin(), tempos.end());
    QTextStream saida(stdout);
    saida << "clientes: " << quantos << ", teclas medidas: " << tempos.size() << " (" << semPintura
          << " sem nada pintado)\n";
    saida << "tecla na busca até as linhas refeitas: mediana " << QString::number(tempos[tempos.size() / 2], 'f', 2)
          << " ms, pior " << QString::number(tempos.last(), 'f', 2) << " ms\n";
    saida << "linhas construídas na última busca: " << dialogo.LinhasConstruidas() << " de " << dialogo.Resultados()
          << "\n";
    saida << "bench busca_clientes_pior_tecla: " << QString::number(tempos.last(), 'f', 2) << " ms (meta <= 16)\n";
    return 0;
}
