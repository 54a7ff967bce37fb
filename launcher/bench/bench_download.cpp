// Downloads a 1 GiB file over loopback with the launcher's checked download (size cap and
// SHA-256 against the manifest entry, computed as it streams) and with curl,
// in the same run, and prints the medians: peak resident memory of the downloading process
// and throughput. Run on demand: bench_download [rodadas]
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/manifesto.h"
#include "launcher/nucleo/transferencia.h"
#include "tests/suporte/servidor_http_teste.h"

#include "platform/erro.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <unistd.h>

namespace {

constexpr qint64 kTamanho = qint64(1) << 30;

// Peak resident memory of the calling process, from the VmHWM line the Linux kernel keeps; -1 when
// it cannot be read. A line "VmHWM: 30720 kB" gives 30720.
qint64 PicoResidenteKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &linha : f.readAll().split('\n')) {
        if (linha.startsWith("VmHWM:"))
            return linha.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

double Mediana(QList<double> v)
{
    // The list came by value, so the caller's order of rounds is kept. With an even count the
    // upper of the two middle values is taken: four values give index 2.
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// Child process: one download, then "<seconds> <peak KiB>" on stdout.
int Cliente(const QStringList &a)
{
    // The arguments are those launcherUmaVez passes: URL, destination, size in bytes and SHA-256
    // in hexadecimal.
    launcher::EntradaManifesto esperado;
    esperado.caminho = QStringLiteral("grande.bin");
    esperado.tamanho = a[3].toLongLong();
    esperado.sha256 = QByteArray::fromHex(a[4].toLatin1());
    launcher::OpcoesTransferencia o;
    qint64 progresso = 0;
    // Keeps the last reported byte count, which the exit code depends on below.
    o.progresso = [&progresso](qint64 f, qint64) { progresso = f; };
    QElapsedTimer t;
    t.start();
    try {
        launcher::BaixarParaArquivo(QUrl(a[1]), a[2], esperado, o);
    } catch (const comum::Erro &e) {
        QTextStream(stderr) << e.mensagem() << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << t.nsecsElapsed() / 1e9 << ' ' << PicoResidenteKiB() << Qt::endl;
    // A download that ended without reporting the full size counts as a failure too.
    return progresso == kTamanho ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program is its own child: launcherUmaVez starts it again with a URL and three more
    // values, which makes five arguments with the program name. Anything else is the measuring
    // parent.
    if (args.size() == 5 && args[1].startsWith(QLatin1String("http")))
        return Cliente(args);
    // Text that is not a number converts to 0 and is raised to one round.
    const int rodadas = args.size() > 1 ? qMax(1, args[1].toInt()) : 3;
    QTextStream out(stdout);

    QTemporaryDir dir;
    const QString fonte = dir.filePath(QStringLiteral("srv/grande.bin"));
    QDir().mkpath(dir.filePath(QStringLiteral("srv")));
    {
        QFile f(fonte);
        f.open(QIODevice::WriteOnly);
        QByteArray bloco(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < bloco.size(); ++i)
            bloco[i] = char((i * 131) ^ (i >> 7));
        // 1 GiB in blocks of 1 MiB is 1024 writes of the same block.
        for (qint64 i = 0; i < kTamanho / bloco.size(); ++i)
            f.write(bloco);
        // Empties QFile's own buffer first, since fdatasync reaches only what the system has
        // already been given.
        f.flush();
        ::fdatasync(f.handle()); // the source's write-back does not slow the first round down
    }
    const QByteArray sha = launcher::ResumoDoArquivo(fonte);

    ferramentas::ServidorHttpTeste http;
    if (!http.iniciar())
        return 1;
    http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(dir.filePath(QStringLiteral("srv"))));
    const QString url = http.base() + QStringLiteral("/grande.bin");

    QList<double> tLauncher, rssLauncher, tCurl;
    const QString destino = dir.filePath(QStringLiteral("baixado.bin"));
    auto launcherUmaVez = [&]() {
        // A fresh process for each round, because the peak is a high-water mark: measured here, it
        // would also include the parent's own work and the earlier rounds.
        QProcess filho;
        filho.start(QCoreApplication::applicationFilePath(),
                    {url, destino, QString::number(kTamanho), QString::fromLatin1(sha.toHex())});
        // Without -1 QProcess would stop waiting after its default of 30 seconds.
        filho.waitForFinished(-1);
        const QList<QByteArray> campos = filho.readAllStandardOutput().trimmed().split(' ');
        if (filho.exitCode() != 0 || campos.size() != 2 || QFileInfo(destino).size() != kTamanho) {
            out << "download do launcher falhou: " << filho.readAllStandardError() << Qt::endl;
            return false;
        }
        tLauncher << campos[0].toDouble();
        // The child reports KiB; the report and its target are in MiB.
        rssLauncher << campos[1].toDouble() / 1024.0;
        // Each download starts with no file at the destination, so the size check cannot pass on a
        // file left by the previous one.
        QFile::remove(destino);
        return true;
    };
    auto curlUmaVez = [&]() {
        QProcess curl;
        QElapsedTimer t;
        t.start();
        // With -f curl ends with an error code on an HTTP error, instead of saving the error page
        // as if it were the file.
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), destino, url});
        curl.waitForFinished(-1);
        tCurl << t.nsecsElapsed() / 1e9;
        if (curl.exitCode() != 0 || QFileInfo(destino).size() != kTamanho) {
            out << "curl falhou" << Qt::endl;
            return false;
        }
        QFile::remove(destino);
        return true;
    };
    for (int r = 0; r < rodadas; ++r) {
        // Alternating who goes first, so neither always meets the other's write-back.
        const bool ok = r % 2 == 0 ? launcherUmaVez() && curlUmaVez() : curlUmaVez() && launcherUmaVez();
        if (!ok)
            return 1;
    }
    const double mib = kTamanho / 1048576.0;
    // The size is 1024 MiB, so a median of 2 s gives 512 MiB/s. The ratio printed below is
    // launcher over curl: above 1 the launcher is the faster one.
    const double vLauncher = mib / Mediana(tLauncher), vCurl = mib / Mediana(tCurl);
    out << "Download de 1 GiB por loopback, mediana de " << rodadas << " rodadas\n";
    out << "  launcher (com manifesto): " << Mediana(tLauncher) << " s, " << vLauncher << " MiB/s, pico residente "
        << Mediana(rssLauncher) << " MiB\n";
    out << "  curl:                      " << Mediana(tCurl) << " s, " << vCurl << " MiB/s\n";
    out << "  razao launcher/curl:       " << vLauncher / vCurl << Qt::endl;
    out << "bench download_1gib: " << QString::number(vLauncher / vCurl, 'f', 2) << " x_curl (meta >= 0.9)\n";
    out << "bench download_1gib_memoria: " << QString::number(Mediana(rssLauncher), 'f', 1) << " MiB (meta <= 32)"
        << Qt::endl;
    return 0;
}
