// Customer search with a long list: one key typed in the search field until the rows are
// rebuilt. Prints the median and the slowest of the runs; the slowest must fit in one frame.
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/tela/operacoes/clientes_dialogos.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <algorithm>

using namespace mirtana;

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

    // Each run: a key appended (broad searches as well as narrow ones), then "del".
    const QStringList buscas{"A", "SILVA", "9", "81", "MARIA DA", "ACAI", "123"};
    QList<double> tempos;
    for (int rodada = 0; rodada < 5; ++rodada) {
        for (const QString &busca : buscas) {
            dialogo.edtcliente->clear();
            dialogo.edtcliente->setText(busca.chopped(1));
            QCoreApplication::processEvents();
            const QString tecla = busca.right(1) == QLatin1String(" ") ? QStringLiteral("espaco") : busca.right(1);
            auto *botao = dialogo.findChild<QPushButton *>(QStringLiteral("btntecla_") + tecla);
            QElapsedTimer relogio;
            relogio.start();
            botao->click();
            QCoreApplication::processEvents(); // the new rows laid out
            tempos << relogio.nsecsElapsed() / 1e6;
        }
    }
    std::sort(tempos.begin(), tempos.end());
    QTextStream saida(stdout);
    saida << "clientes: " << quantos << ", teclas medidas: " << tempos.size() << "\n";
    saida << "tecla na busca até as linhas refeitas: mediana " << QString::number(tempos[tempos.size() / 2], 'f', 2)
          << " ms, pior " << QString::number(tempos.last(), 'f', 2) << " ms\n";
    saida << "linhas construídas na última busca: " << dialogo.LinhasConstruidas() << " de " << dialogo.Resultados()
          << "\n";
    saida << "bench busca_clientes_pior_tecla: " << QString::number(tempos.last(), 'f', 2) << " ms (meta <= 16)\n";
    return 0;
}
