/*
 * Runs a demonstration store in the foreground, or serves as a second process that asks a running
 * store for a new release or prints its logs. The two processes share no memory: a lock file
 * beside the store's folder shows that the store runs, and three small files inside it carry the
 * request, the steps and the answer. The requester writes the request and polls; the store's timer
 * claims it by removing it, appends its steps, and writes the answer last, which ends the
 * requester's loop. Signals only set a flag that both loops read.
 */
#include "tools/loja/loja.h"

#include "platform/erro.h"
#include "common/texto.h"
#include "platform/instancia.h"
#include "tools/loja/registros.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>

namespace {

std::atomic_bool g_encerrar{false};

// Just an atomic store, because stream output and Qt calls are not async-signal-safe; the loops do
// the real work when they next read the flag.
void AoSinal(int)
{
    g_encerrar = true;
}

// Names inside the store's folder. A request left over from an earlier run moves aside with that
// folder before the timer starts, so a new store never acts on it.
const QString kPedido = QStringLiteral("publicar.pedido");
const QString kResposta = QStringLiteral("publicar.resposta");
const QString kProgresso = QStringLiteral("publicar.progresso");
// Runs of the store kept beside it, newest first, as "<pasta>-anterior-<date>".
constexpr int kGuardadas = 3;
// The running store takes a request within a second; longer means it is stuck.
constexpr int kAtendimentoMs = 10000;
// A publication is bounded by its own steps (downloader cycle, two launcher waits).
constexpr int kPublicacaoMs = 15 * 60 * 1000;

// One buffer for all output keeps the order of the lines. Text written without endl or flush stays
// in it, so callers must end with one of the two.
QTextStream &Saida()
{
    static QTextStream s(stdout);
    return s;
}

// Held by the running store: beside its folder, since a new run moves the folder aside.
QString ArquivoTrava(const QString &pasta)
{
    return QDir::cleanPath(QDir(pasta).absolutePath()) + QStringLiteral(".trava");
}

// Probes by trying to take the lock: failing to get it is read as a running store. The temporary
// lock object is destroyed as the return statement ends, so the probe does not keep the lock.
bool LojaRodando(const QString &pasta)
{
    const QString trava = ArquivoTrava(pasta);
    if (!QFileInfo(QFileInfo(trava).path()).isDir())
        return false;
    return !plataforma::TravaInstancia(trava).obtida();
}

// New complete lines of a file that grows, from `lido` on; `lido` advances past them.
QStringList LinhasNovas(const QString &arquivo, qint64 &lido, bool utf8)
{
    QFile f(arquivo);
    // A missing, unreadable or unchanged file gives the same empty result and leaves the offset
    // alone, so the caller simply tries again on its next pass.
    if (!f.open(QIODevice::ReadOnly) || f.size() <= lido)
        return {};
    f.seek(lido);
    const QByteArray bytes = f.readAll();
    // A half-written last line is left for the next call: with `lido` at 10 and "abc\nde" new,
    // `fim` is 3, `lido` becomes 14 and "de" is read again later. Cutting at a line feed also
    // never splits a UTF-8 character.
    const qsizetype fim = bytes.lastIndexOf('\n');
    if (fim < 0)
        return {};
    lido += fim + 1;
    const QByteArray completas = bytes.left(fim + 1);
    return comum::DividirLinhas(utf8 ? QString::fromUtf8(completas) : comum::DecodificarWindows1252(completas));
}

// "loja publicar": asks the running store to publish a new release and follows it: the
// store's steps and the launcher's and downloader's log lines, until the store answers.
int Publicar(const QString &pasta)
{
    const QDir dir(pasta);
    const QString pedido = dir.filePath(kPedido);
    const QString resposta = dir.filePath(kResposta);
    const QString progresso = dir.filePath(kProgresso);
    // Checked before any file is touched, so without a running store no request is left behind for
    // nobody to take.
    if (!LojaRodando(pasta)) {
        Saida() << "Nenhuma loja em execução em " << pasta << ": inicie-a com ./run loja (em outro terminal) e publique de novo."
                << Qt::endl;
        return 1;
    }
    if (QFile::exists(pedido)) {
        Saida() << "Já há um pedido de publicação aguardando a loja (" << pedido << ")." << Qt::endl;
        return 1;
    }
    // An old answer must be gone before the request is written, or the loop below would take it
    // for the answer to this one.
    QFile::remove(resposta);
    QFile::remove(progresso);
    const QString logLauncher = dir.filePath(QStringLiteral("raiz/log_launcher.txt"));
    // Following starts at the log's present end, so lines of earlier launcher runs are not shown;
    // a log that does not exist yet counts as size 0. The progress file was just removed and is
    // read from its start.
    qint64 lidoLauncher = QFileInfo(logLauncher).size();
    qint64 lidoProgresso = 0;
    try {
        comum::GravarArquivo(pedido, "publicar\n");
    } catch (const comum::Erro &e) {
        Saida() << "O pedido não pôde ser gravado: " << e.mensagem() << Qt::endl;
        return 1;
    }
    Saida() << "Pedido de publicação entregue à loja em " << pasta << " (Ctrl+C desiste)." << Qt::endl;
    // Installed only once the request exists: before that, Ctrl+C can end the process by default,
    // but from here on it must first try to withdraw the request.
    std::signal(SIGINT, AoSinal);
    std::signal(SIGTERM, AoSinal);
    // The store takes the request by removing it; whoever removes it first owns it.
    const auto desistir = [&](const QString &motivo) {
        // A failed removal normally means that the store has already claimed the request, so the
        // caller must not report it as withdrawn.
        if (!QFile::remove(pedido))
            return false;
        if (!motivo.isEmpty())
            Saida() << motivo << Qt::endl;
        return true;
    };
    // Both limits count from this moment: 10 s for the store to claim the request, 900 s for the
    // whole publication.
    QDeadlineTimer atendimento(kAtendimentoMs);
    const QDeadlineTimer limite(kPublicacaoMs);
    for (;;) {
        // The programs' lines first: a step of the store is announced once they are written.
        for (const QString &l : LinhasNovas(logLauncher, lidoLauncher, false))
            Saida() << "    " << l << Qt::endl;
        for (const QString &l : LinhasNovas(progresso, lidoProgresso, true))
            Saida() << l << Qt::endl;
        if (QFile::exists(resposta)) {
            QByteArray texto;
            try {
                texto = comum::LerArquivo(resposta);
            } catch (const comum::Erro &e) {
                // A read failure is turned into a "falha" text, so it leaves through the same path
                // as a failed publication, with exit code 1.
                texto = "falha: " + e.mensagem().toUtf8() + '\n';
            }
            // Steps may have been appended between the read above and the check for the answer.
            // The store writes its steps before the answer, so this second read picks up the last
            // of them.
            for (const QString &l : LinhasNovas(progresso, lidoProgresso, true))
                Saida() << l << Qt::endl;
            QFile::remove(resposta);
            QFile::remove(progresso);
            Saida() << QString::fromUtf8(texto) << Qt::flush;
            // The first two letters are the contract with the store: "ok: release 2..." gives 0,
            // and a text starting with "falha" gives 1.
            return texto.startsWith("ok") ? 0 : 1;
        }
        const bool pendente = QFile::exists(pedido);
        if (g_encerrar) {
            // 130 is the shell's convention for an end by SIGINT (128 + 2); it is returned for
            // SIGTERM too.
            if (desistir(QStringLiteral("Pedido retirado: a loja não o recebeu.")))
                return 130;
            Saida() << "A publicação já começou e segue na loja; veja o resultado lá." << Qt::endl;
            return 130;
        }
        // Applies only while the request is unclaimed. If the store takes it just as the time runs
        // out, the withdrawal fails and the loop goes on waiting for the answer.
        if (pendente && atendimento.hasExpired()
            && desistir(QStringLiteral("A loja não atendeu o pedido em %1 s (está parada?); pedido retirado.")
                            .arg(kAtendimentoMs / 1000)))
            return 1;
        // Comes after the check for the answer, so an answer found in this pass counts even if the
        // store has since ended. An unclaimed request is removed silently.
        if (!LojaRodando(pasta)) {
            desistir(QString());
            Saida() << "A loja encerrou antes de concluir a publicação." << Qt::endl;
            return 1;
        }
        // Only the waiting ends here; nothing tells the store to stop, and it may still finish the
        // publication.
        if (limite.hasExpired()) {
            Saida() << "A publicação não terminou em " << kPublicacaoMs / 60000 << " min; veja a saída da loja." << Qt::endl;
            return 1;
        }
        QThread::msleep(100);
    }
}

// "loja logs": every program's log of the store, decoded, oldest first.
int MostrarLogs(const QString &pasta)
{
    // Takes no lock, so the logs can be read while the store runs as well as after it ended.
    const QList<ferramentas::FonteRegistro> fontes = ferramentas::RegistrosDaLoja(pasta);
    if (fontes.isEmpty()) {
        Saida() << "Nenhum log em " << pasta << " (a loja já rodou? ./run loja)" << Qt::endl;
        return 1;
    }
    for (const QString &l : ferramentas::JuntarRegistros(fontes))
        Saida() << l << '\n';
    Saida() << Qt::flush;
    return 0;
}

// The folder of the previous run moved aside under a dated name; the oldest beyond
// kGuardadas removed. Returns the new name, empty when there was nothing to keep.
QString GuardarAnterior(const QString &pasta)
{
    const QDir d(pasta);
    if (!d.exists() || d.isEmpty())
        return QString();
    // Cleaning drops a trailing slash, which would otherwise leave the file name empty:
    // "/tmp/loja/" gives "loja" and the prefix "loja-anterior-".
    const QFileInfo info(QDir::cleanPath(d.absolutePath()));
    const QString prefixo = info.fileName() + QStringLiteral("-anterior-");
    const QString destino = info.absoluteDir().filePath(prefixo + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // The caller has not built the new store yet, and montar() empties the folder, so stopping
    // here keeps a run that could not be moved from being erased.
    if (!QDir().rename(info.absoluteFilePath(), destino))
        throw ferramentas::Loja::Falha(("a loja anterior não pôde ser guardada em " + destino).toStdString());
    // The date has a fixed width from year down to second, so reversed name order is newest first,
    // with the run just moved among the entries.
    const QStringList guardadas = info.absoluteDir().entryList({prefixo + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot,
                                                              QDir::Name | QDir::Reversed);
    // With five runs present, indexes 3 and 4, the two oldest, are removed.
    for (qsizetype i = kGuardadas; i < guardadas.size(); ++i)
        QDir(info.absoluteDir().filePath(guardadas.at(i))).removeRecursively();
    return destino;
}

// A step of a publication, on the store's output and in the progress file its requester follows.
void Anunciar(const QString &pasta, const QString &texto)
{
    Saida() << texto << Qt::endl;
    // Opened and closed for each step, so the line has left this process's buffer when the
    // function returns. The final line feed matters, since the requester reads complete lines
    // only. If the file cannot be opened, the step still appears on the store's own output.
    QFile f(QDir(pasta).filePath(kProgresso));
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(texto.toUtf8() + '\n');
}

// Carries one release from publication to applied script and returns the answer text for the
// requester, whose exit code depends on its "ok" prefix. The order is fixed: publish, let the
// downloader prepare the files, then let the launcher apply them. Exceptions pass to the timer's
// handler in main, which turns them into a "falha" answer.
QString Publicacao(ferramentas::Loja &loja, const QString &pasta)
{
    // The release replaces the order terminal: the launcher ends it first (as on Windows it
    // must), and the store starts it again, as the PDV would.
    const bool terminal = !loja.processos(QStringLiteral("mirtana_module.exe")).isEmpty();
    loja.publicar();
    // Read after publicar(), which moves the version on: a store still at 1 gives "2" here.
    const QString v = QString::number(loja.versao());
    Anunciar(pasta, QStringLiteral("Release ") + v + QStringLiteral(" publicada; o downloader prepara a pasta Update..."));
    // Covers -1 as well, the code for a crash or a timeout. The launcher is not started then, as
    // there is no prepared release for it to apply.
    if (loja.cicloDownloader() != 0)
        return QStringLiteral("falha: o downloader não preparou a release ") + v + QStringLiteral("; veja %1\n").arg(loja.logLauncher());
    Anunciar(pasta, QStringLiteral("Release preparada; o launcher inicia como no logon e aplica..."));
    loja.iniciarLauncher();
    // Started again only if it ran before and is not running now, so a terminal that was closed
    // stays closed and a running one gets no second instance.
    if (terminal && loja.processos(QStringLiteral("mirtana_module.exe")).isEmpty()) {
        Anunciar(pasta, QStringLiteral("O terminal de pedidos, encerrado pela aplicação, inicia de novo."));
        loja.iniciarPrograma(QStringLiteral("PDV/mirtana_module.exe"));
    }
    // Success is judged by the database, not by the programs' exit: the release's script records
    // its version there. Exactly one row is "ok"; 0 (not applied) and 2 (applied twice) are both
    // failures, with the count in the answer.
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
    linha.setApplicationDescription(QStringLiteral("Uma loja inteira neste computador. \"publicar\": nova release na loja em execução; \"logs\": os logs de todos os programas da loja."));
    linha.addHelpOption();
    linha.addPositionalArgument(QStringLiteral("acao"), QStringLiteral("vazio, \"publicar\" ou \"logs\""));
    const QCommandLineOption pasta(QStringLiteral("pasta"), QStringLiteral("pasta da loja"), QStringLiteral("pasta"));
    const QCommandLineOption programas(QStringLiteral("programas"), QStringLiteral("programas compilados"), QStringLiteral("pasta"));
    const QCommandLineOption catalogo(QStringLiteral("catalogo"), QStringLiteral("catálogo do PDV"), QStringLiteral("pasta"));
    const QCommandLineOption semTerminal(QStringLiteral("sem-terminal"), QStringLiteral("não inicia o terminal de pedidos"));
    // The Windows store: the package's programs under wine in the store's prefix.
    const QCommandLineOption pacote(QStringLiteral("windows-pacote"), QStringLiteral("pacote do Windows (build-windows/pacote)"),
                                    QStringLiteral("pasta"));
    const QCommandLineOption prefixo(QStringLiteral("windows-prefixo"), QStringLiteral("prefixo do wine da loja"), QStringLiteral("pasta"));
    const QCommandLineOption comparacao(QStringLiteral("windows-comparacao"),
                                        QStringLiteral("programa do Windows no lugar da comparação de bancos"), QStringLiteral("arquivo"));
    linha.addOptions({pasta, programas, catalogo, semTerminal, pacote, prefixo, comparacao});
    // Ends the process by itself for --help and for unknown options, so the code below sees parsed
    // options only.
    linha.process(app);
    if (!linha.isSet(pasta)) {
        Saida() << "Informe --pasta." << Qt::endl;
        return 2;
    }
    // Empty when no action was given, which means running the store itself.
    const QString acao = linha.positionalArguments().value(0);
    // Both actions return before the lock is taken, since they work beside a running store that
    // holds it.
    if (acao == QLatin1String("publicar"))
        return Publicar(linha.value(pasta));
    if (acao == QLatin1String("logs"))
        return MostrarLogs(linha.value(pasta));
    if (!acao.isEmpty()) {
        Saida() << "Ação desconhecida: " << acao << " (publicar ou logs)." << Qt::endl;
        return 2;
    }

    // One store per folder; its requesters find it by this lock.
    const plataforma::TravaInstancia trava(ArquivoTrava(linha.value(pasta)));
    // The lock object lives until main returns, longer than the store declared in the try block,
    // so requesters see the store as running until its programs and services have been ended.
    if (!trava.obtida()) {
        Saida() << "Já há uma loja em execução em " << linha.value(pasta) << " (" << trava.erro() << ")." << Qt::endl;
        return 1;
    }
    // Set before the long setup, where nothing reads the flag: a signal during it is remembered
    // and acted on at the timer's first tick.
    std::signal(SIGINT, AoSinal);
    std::signal(SIGTERM, AoSinal);
    ferramentas::OpcoesLoja op;
    op.pasta = linha.value(pasta);
    op.programas = linha.value(programas);
    op.catalogo = linha.value(catalogo);
    op.windows.pacote = linha.value(pacote);
    op.windows.prefixo = linha.value(prefixo);
    op.windows.comparacao = linha.value(comparacao);
    op.intervaloSyncMs = 20000; // a demonstration: sales reach the service within seconds
    op.esperaLauncherMs = 1000;
    try {
        // Must come before montar(), which empties the folder.
        const QString anterior = GuardarAnterior(op.pasta);
        if (!anterior.isEmpty())
            Saida() << "A loja anterior (vendas, notas recebidas, logs) foi guardada em " << anterior << " (ficam as "
                    << kGuardadas << " últimas)." << Qt::endl;
        ferramentas::Loja loja(op);
        Saida() << "Montando a loja em " << op.pasta << " (Firebird, MariaDB, serviços em 127.0.0.1"
                << (loja.windows() ? "; os programas do pacote do Windows sob o wine" : "") << ")..." << Qt::endl;
        loja.montar();
        // Registered once montar() has the services up and before instalar() starts the
        // synchroniser, so the first deliveries are shown too. Whatever is not of type "nf" is
        // printed as a closing.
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
        bool publicando = false; // the publication's waits keep the event loop, and this timer, going
        QObject::connect(&relogio, &QTimer::timeout, &app, [&] {
            // The quit happens here, on the event loop, because the signal handler may not call
            // Qt.
            if (g_encerrar) {
                app.quit();
                return;
            }
            // Taken by removing it: a requester that gave up first removed it itself.
            if (publicando || !QFile::remove(QDir(op.pasta).filePath(kPedido)))
                return;
            publicando = true;
            QFile::remove(QDir(op.pasta).filePath(kProgresso));
            Anunciar(op.pasta, QStringLiteral("Pedido de publicação recebido."));
            QString resposta;
            // Qt does not support exceptions leaving a slot through its event loop. Catching them
            // here also lets the store survive a failed publication and take the next request.
            try {
                resposta = Publicacao(loja, op.pasta);
            } catch (const std::exception &e) {
                resposta = QStringLiteral("falha: ") + QString::fromUtf8(e.what()) + QLatin1Char('\n');
            }
            Saida() << resposta << Qt::flush;
            try {
                // Written after the last step, because the requester stops following as soon as
                // this file exists.
                comum::GravarArquivo(QDir(op.pasta).filePath(kResposta), resposta.toUtf8());
            } catch (const comum::Erro &e) {
                Saida() << "A resposta da publicação não pôde ser gravada: " << e.mensagem() << Qt::endl;
            }
            publicando = false;
        });
        // Checking every 300 ms stays far below the 10 s that a requester waits for its request to
        // be claimed.
        relogio.start(300);
        app.exec();
        // Printed before the block ends: the timer, declared after the store, is destroyed first,
        // so no tick can reach a store being torn down.
        Saida() << "Encerrando a loja..." << Qt::endl;
    } catch (const std::exception &e) {
        // By the time this prints, leaving the try block has already destroyed the store, if it
        // was built, and its destructor has ended the programs.
        Saida() << "A loja não pôde ser montada: " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    return 0;
}
