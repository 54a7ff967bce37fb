// The store's recovery figures from a run under faults: those of the newest run of
// ./run loja caos (build/loja-caos/<seed>/registro/figuras.txt), or, when there is none, of a
// two-minute run with a fixed seed made now.
//   bench_caos [minutos=2] [semente=2811]

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

// Searches PASTA_CAOS and its subfolders for figures files and prints the text of the most
// recently modified one, under its date and path. When there is none, it runs loja_caos as a child
// process, with the child's output forwarded, and reads the file that run leaves. The two
// arguments matter only in that second case. The result hangs on the figures file alone: if it
// cannot be opened, the exit code is 1.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream saida(stdout);
    const QStringList a = app.arguments();
    const QString pastas = QStringLiteral(PASTA_CAOS);
    QFileInfo ultima;
    QDirIterator it(pastas, {QStringLiteral("figuras.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        // A default QFileInfo does not exist, so the first file found is taken.
        if (!ultima.exists() || f.lastModified() > ultima.lastModified())
            ultima = f;
    }
    if (!ultima.exists()) {
        const QString semente = a.value(2, QStringLiteral("2811"));
        const QString pasta = QDir(pastas).filePath(semente);
        saida << "Nenhuma execução de ./run loja caos; uma de " << a.value(1, QStringLiteral("2")) << " min agora (semente "
              << semente << ")..." << Qt::endl;
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral(PROGRAMAS "/loja_caos"),
                {QStringLiteral("--pasta"), pasta, QStringLiteral("--programas"), QStringLiteral(PROGRAMAS), QStringLiteral("--catalogo"),
                 QStringLiteral(CATALOGO), QStringLiteral("--minutos"), a.value(1, QStringLiteral("2")), QStringLiteral("--semente"), semente});
        // No time limit, since the run lasts minutes and the default wait is 30 seconds.
        p.waitForFinished(-1);
        // Only the store's folder goes; registro, beside it, holds the figures read next.
        QDir(pasta + QStringLiteral("/loja")).removeRecursively();
        ultima = QFileInfo(pasta + QStringLiteral("/registro/figuras.txt"));
    }
    QFile f(ultima.filePath());
    if (!f.open(QIODevice::ReadOnly)) {
        saida << "sem figuras" << Qt::endl;
        return 1;
    }
    saida << "Execução sob falhas de " << ultima.lastModified().toString(Qt::ISODate) << " (" << ultima.filePath() << "):\n"
          << QString::fromUtf8(f.readAll()) << Qt::flush;
    return 0;
}
