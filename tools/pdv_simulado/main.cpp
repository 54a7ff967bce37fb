/*
 * Runs the PDV side of the commands folder as a console program. The command line is turned into
 * OpcoesPdv, the fiscal record is connected when asked for, and one PdvSimulado is driven by calls
 * of processar(), whose report lines go to standard output with the time. Sales and the cash
 * closing reach the fiscal record through two callbacks set before the first pass. A pass is
 * started by a change in the folder or by a timer, both in the same event loop, so passes do not
 * overlap.
 */
#include "tools/pdv_simulado/pdv_simulado.h"
#include "tools/pdv_simulado/registro_fiscal.h"

#include "platform/erro.h"
#include "platform/encerramento.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileSystemWatcher>
#include <QTextStream>
#include <QTimer>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // SIGTERM and SIGINT end the event loop; the Firebird client's own handlers, installed at
    // its first connection, are replaced again (see RegistroFiscal).
    plataforma::InstalarEncerramento();
    QCommandLineParser linha;
    linha.setApplicationDescription(QStringLiteral("Faz o papel do PDV na pasta de comandos do terminal."));
    linha.addHelpOption();
    const QCommandLineOption dados(QStringLiteral("dados"), QStringLiteral("pasta de dados do terminal (mirtana_module)"), QStringLiteral("pasta"));
    const QCommandLineOption catalogo(QStringLiteral("catalogo"), QStringLiteral("catálogo que o PDV exporta"), QStringLiteral("pasta"));
    // With --estado, a number saved by an earlier run replaces this one: started with 1 over a
    // saved 57, the next order is 57.
    const QCommandLineOption numero(QStringLiteral("numero"), QStringLiteral("número do próximo pedido"), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption erros(QStringLiteral("vendas-com-erro"), QStringLiteral("responde ERRO às primeiras n vendas"), QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption semResposta(QStringLiteral("sem-resposta"), QStringLiteral("tipo de comando que nunca é respondido"), QStringLiteral("tipo"));
    const QCommandLineOption comErro(QStringLiteral("com-erro"), QStringLiteral("tipo de comando respondido com erro"), QStringLiteral("tipo"));
    const QCommandLineOption uma(QStringLiteral("uma-vez"), QStringLiteral("atende o que houver na pasta e termina"));
    const QCommandLineOption estado(QStringLiteral("estado"), QStringLiteral("pasta própria do PDV (números, vendas, clientes)"), QStringLiteral("pasta"));
    const QCommandLineOption canceladas(QStringLiteral("vendas-canceladas"), QStringLiteral("responde CANCELA às primeiras n vendas"), QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption semRespostaVenda(QStringLiteral("vendas-sem-resposta"), QStringLiteral("registra as primeiras n vendas sem nunca respondê-las"), QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption malformado(QStringLiteral("malformado"), QStringLiteral("tipo de comando respondido sem \"mensagem\""), QStringLiteral("tipo"));
    const QCommandLineOption atraso(QStringLiteral("atraso"), QStringLiteral("responde cada comando depois de tantos milissegundos"), QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption registro(QStringLiteral("registro"), QStringLiteral("grava cada venda no banco do PDV e a NFC-e na pasta do mês (seção \"registro\" do arquivo)"), QStringLiteral("ini"));
    const QCommandLineOption atrasoTipo(QStringLiteral("atraso-tipo"), QStringLiteral("responde esse tipo de comando depois de tantos milissegundos"), QStringLiteral("tipo:ms"));
    linha.addOptions({dados, catalogo, numero, erros, semResposta, comErro, uma, estado, canceladas, semRespostaVenda, malformado, atraso, atrasoTipo, registro});
    linha.process(app);

    ferramentas::OpcoesPdv op;
    op.pastaDados = linha.value(dados);
    op.pastaComandos = QDir(op.pastaDados).filePath(QStringLiteral("Comandos"));
    op.pastaCatalogo = linha.value(catalogo);
    op.numeroPedido = linha.value(numero).toInt();
    op.vendasComErro = linha.value(erros).toInt();
    op.vendasCanceladas = linha.value(canceladas).toInt();
    op.vendasSemResposta = linha.value(semRespostaVenda).toInt();
    op.atrasoMs = linha.value(atraso).toInt();
    op.pastaEstado = linha.value(estado);
    // The option can be repeated, one type each time: "99:500" delays type 99 by 500 ms. A missing
    // or non-numeric part reads as 0.
    for (const QString &t : linha.values(atrasoTipo))
        op.atrasoPorTipo.insert(t.section(QLatin1Char(':'), 0, 0).toInt(), t.section(QLatin1Char(':'), 1, 1).toInt());
    for (const QString &t : linha.values(malformado))
        op.tiposMalformados.insert(t.toInt());
    for (const QString &t : linha.values(semResposta))
        op.tiposSemResposta.insert(t.toInt());
    for (const QString &t : linha.values(comErro))
        op.tiposComErro.insert(t.toInt());
    if (op.pastaDados.isEmpty() || op.pastaCatalogo.isEmpty()) {
        QTextStream(stderr) << "Informe --dados e --catalogo." << Qt::endl;
        return 2;
    }
    // The folder must exist before QFileSystemWatcher receives it, as the watcher cannot watch a
    // path that is not there.
    QDir().mkpath(op.pastaComandos);

    QTextStream saida(stdout);
    // Each line with its time, as the suite's logs have it, so the store's logs read together.
    const auto dizer = [&saida](const QString &texto) {
        saida << '[' << QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) << "] [PDV] " << texto
              << Qt::endl;
    };
    // Declared before pdv, so destroyed after it: the callbacks below hold a reference to this
    // pointer.
    std::unique_ptr<ferramentas::RegistroFiscal> fiscal;
    if (linha.isSet(registro)) {
        try {
            // The catch tells two failures apart by whether fiscal was set. If reading the
            // configuration or the constructor throws, it stays null and the program ends with 2;
            // if only conectar() throws, the object is kept and the program goes on serving
            // commands with it.
            fiscal = std::make_unique<ferramentas::RegistroFiscal>(ferramentas::LerConfiguracaoRegistro(linha.value(registro)));
            fiscal->conectar();
        } catch (const comum::Erro &e) {
            dizer(QStringLiteral("registro fiscal: ") + e.mensagem());
            if (!fiscal)
                return 2;
        }
    }
    ferramentas::PdvSimulado pdv(op);
    if (fiscal) {
        // Called from within venda() before the order number is used up. A std::exception thrown
        // here makes the terminal's answer ERRO and leaves the number for the next sale.
        pdv.aoRegistrarVenda = [&](const ferramentas::VendaRecebida &v) {
            fiscal->registrarVenda({v.numero, v.total(), int(v.pedidos.size()), QDateTime::currentDateTime()});
        };
        pdv.aoFecharCaixa = [&] { fiscal->fecharCaixa(QDateTime::currentDateTime()); };
    }
    auto atender = [&] {
        try {
            // The count is compared around the pass, so a reconnection made while a sale was being
            // recorded is reported after the pass's own lines.
            const int reconexoes = fiscal ? fiscal->reconexoes() : 0;
            for (const QString &r : pdv.processar())
                dizer(r);
            if (fiscal && fiscal->reconexoes() != reconexoes)
                dizer(QStringLiteral("conexão com o banco reaberta (%1)").arg(fiscal->reconexoes()));
        } catch (const std::exception &e) {
            // The exception must stop here, because Qt does not carry exceptions through its event
            // loop.
            dizer(QStringLiteral("erro: ") + QString::fromUtf8(e.what()));
        }
    };
    if (linha.isSet(uma)) {
        atender();
        return 0;
    }
    QFileSystemWatcher vigia({op.pastaComandos});
    QObject::connect(&vigia, &QFileSystemWatcher::directoryChanged, &app, atender);
    // The watcher reports changes in the folder, not the passing of time. The timer gives delayed
    // requests, unreadable ones that are not yet old and answers that could not be written their
    // next attempt.
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, &app, atender);
    relogio.start(200);
    dizer(QStringLiteral("atendendo ") + op.pastaComandos);
    return app.exec();
}
