#include "tools/loja/loja.h"

#include "common/texto.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <csignal>

namespace {

std::atomic_bool g_encerrar{false};

void AoSinal(int)
{
    g_encerrar = true;
}

const QString kPedido = QStringLiteral("publicar.pedido");
const QString kResposta = QStringLiteral("publicar.resposta");

QTextStream &Saida()
{
    static QTextStream s(stdout);
    return s;
}

// "loja publicar": asks the running store to publish a new release and waits for it.
int Publicar(const QString &pasta)
{
    QFile::remove(QDir(pasta).filePath(kResposta));
    comum::GravarArquivo(QDir(pasta).filePath(kPedido), "publicar\n");
    Saida() << "Pedido de publicação entregue à loja em " << pasta << "; aguardando..." << Qt::endl;
    const bool ok = ferramentas::Loja::Esperar([&] { return QFile::exists(QDir(pasta).filePath(kResposta)); }, 600000);
    if (!ok) {
        Saida() << "A loja não respondeu (ela está rodando? ./run loja)" << Qt::endl;
        return 1;
    }
    QFile f(QDir(pasta).filePath(kResposta));
    f.open(QIODevice::ReadOnly);
    const QByteArray texto = f.readAll();
    Saida() << QString::fromUtf8(texto) << Qt::flush;
    return texto.startsWith("ok") ? 0 : 1;
}

QString Publicacao(ferramentas::Loja &loja)
{
    loja.publicar();
    const QString v = QString::number(loja.versao());
    Saida() << "Release " << v << " publicada; o downloader prepara a pasta Update..." << Qt::endl;
    if (loja.cicloDownloader() != 0)
        return QStringLiteral("falha: o downloader não preparou a release ") + v + QLatin1Char('\n');
    Saida() << "Release preparada; o launcher inicia como no logon e aplica..." << Qt::endl;
    loja.iniciarLauncher();
    const auto linhas = loja.consultarServidor(QStringLiteral("select count(*) from LOJA_VERSOES where VERSAO = ?"), {v});
    const int aplicada = linhas.isEmpty() ? 0 : linhas.first().value(0).toInt();
    return (aplicada == 1 ? QStringLiteral("ok: release ") : QStringLiteral("falha: release ")) + v
           + QStringLiteral(", script aplicado %1 vez(es) no BASE.FDB; veja %2\n").arg(aplicada).arg(loja.logLauncher());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser linha;
    linha.setApplicationDescription(QStringLiteral("Uma loja inteira neste computador. \"publicar\": nova release na loja em execução."));
    linha.addHelpOption();
    linha.addPositionalArgument(QStringLiteral("acao"), QStringLiteral("vazio ou \"publicar\""));
    const QCommandLineOption pasta(QStringLiteral("pasta"), QStringLiteral("pasta da loja"), QStringLiteral("pasta"));
    const QCommandLineOption programas(QStringLiteral("programas"), QStringLiteral("programas compilados"), QStringLiteral("pasta"));
    const QCommandLineOption catalogo(QStringLiteral("catalogo"), QStringLiteral("catálogo do PDV"), QStringLiteral("pasta"));
    const QCommandLineOption semTerminal(QStringLiteral("sem-terminal"), QStringLiteral("não inicia o terminal de pedidos"));
    linha.addOptions({pasta, programas, catalogo, semTerminal});
    linha.process(app);
    if (!linha.isSet(pasta)) {
        Saida() << "Informe --pasta." << Qt::endl;
        return 2;
    }
    if (linha.positionalArguments().value(0) == QLatin1String("publicar"))
        return Publicar(linha.value(pasta));

    std::signal(SIGINT, AoSinal);
    std::signal(SIGTERM, AoSinal);
    ferramentas::OpcoesLoja op;
    op.pasta = linha.value(pasta);
    op.programas = linha.value(programas);
    op.catalogo = linha.value(catalogo);
    op.intervaloSyncMs = 20000; // a demonstration: sales reach the service within seconds
    op.esperaLauncherMs = 1000;
    try {
        ferramentas::Loja loja(op);
        Saida() << "Montando a loja em " << op.pasta << " (Firebird, MariaDB, serviços em 127.0.0.1)..." << Qt::endl;
        loja.montar();
        loja.importacao().aoReceber([](const ferramentas::ServicoImportacao::Recebido &r) {
            Saida() << "[importação] " << QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")) << ' '
                    << (r.tipo == QLatin1String("nf") ? "nota " : "fechamento ") << r.numero << " -> " << r.status
                    << Qt::endl;
        });
        Saida() << "Instalando pelo launcher (respostas do assistente prontas)..." << Qt::endl;
        loja.instalar();
        if (!linha.isSet(semTerminal))
            loja.iniciarPrograma(QStringLiteral("PDV/mirtana_module.exe"));
        Saida() << "\nLoja pronta. Instalação: " << loja.raiz() << "\n"
                << "  serviço de importação: " << loja.importacao().base() << "/api/recebidos/ (lista o que chegou)\n"
                << "  log do sincronizador: " << loja.logSync() << "\n"
                << "  log do launcher e do downloader: " << loja.logLauncher() << "\n"
                << "Faça uma venda no terminal e veja-a chegar aqui. Nova release: ./run loja publicar. "
                << "Ctrl+C encerra a loja." << Qt::endl;
        QTimer relogio;
        QObject::connect(&relogio, &QTimer::timeout, &app, [&] {
            if (g_encerrar) {
                app.quit();
                return;
            }
            const QString pedido = QDir(op.pasta).filePath(kPedido);
            if (!QFile::exists(pedido))
                return;
            QFile::remove(pedido);
            QString resposta;
            try {
                resposta = Publicacao(loja);
            } catch (const std::exception &e) {
                resposta = QStringLiteral("falha: ") + QString::fromUtf8(e.what()) + QLatin1Char('\n');
            }
            Saida() << resposta << Qt::flush;
            comum::GravarArquivo(QDir(op.pasta).filePath(kResposta), resposta.toUtf8());
        });
        relogio.start(300);
        app.exec();
        Saida() << "Encerrando a loja..." << Qt::endl;
    } catch (const std::exception &e) {
        Saida() << "A loja não pôde ser montada: " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    return 0;
}
