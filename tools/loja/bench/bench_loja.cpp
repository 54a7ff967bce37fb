// A store day, on demand: N sales through the PDV stand-in (2,000 by default) uploaded by the
// installed synchroniser. Prints the time from the last sale to its upload and the
// synchroniser's peak resident memory, beside curl posting one invoice to the same service.
//   bench_loja [vendas] [intervalo_ms do sincronizador] [espera_envio_ms]

#include "tools/loja/loja.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Installs a whole store in a temporary folder, sells in a loop and pairs sales with their
// acceptance at the service by invoice number. The loop stamps the sale and loja.importacao()
// gives the acceptance, so a delay is the difference of two wall-clock times. The synchroniser's
// process id is taken before the first sale, and its memory is read while the store is still up.
// Curl then posts a kept invoice to the same service as a yardstick. A standard exception on the
// way ends in main's catch with exit code 1.
QTextStream &Saida()
{
    static QTextStream s(stdout);
    return s;
}

// Peak resident memory of a process (kB), as the kernel keeps it.
qint64 PicoRssKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n')) {
        // A line "VmHWM:  5120 kB" loses its six-character label, is trimmed and split at the
        // space, and gives 5120.
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

struct Medida
{
    double ms = 0;
    qint64 rssKb = 0;
};

// curl posting one invoice body: wall time and peak memory of that one child.
Medida Curl(const QString &url, const QString &token, const QString &corpo)
{
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        // Named locals, because execlp takes bare pointers into these buffers, which must live
        // until the program is replaced.
        const QByteArray u = url.toUtf8(), h = ("Authorization: Token " + token).toUtf8(), d = corpo.toUtf8();
        execlp("curl", "curl", "-s", "-o", "/dev/null", "-H", "Content-Type: application/json", "-H", h.constData(),
               "--data-binary", d.constData(), u.constData(), static_cast<char *>(nullptr));
        // Reached only when curl could not be started; _exit keeps the child from flushing output
        // buffers copied from the parent.
        _exit(127);
    }
    int status = 0;
    rusage uso{};
    wait4(pid, &status, 0, &uso);
    return {double(t.nsecsElapsed()) / 1e6, uso.ru_maxrss};
}

// Sorts its own copy, so the caller's list keeps its order. An even count gives the upper middle
// value: 1, 2, 3, 4 gives index 2, which is 3.
double Mediana(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const int vendas = a.value(1, QStringLiteral("2000")).toInt();
    // Declared outside the try, so the store inside it is destroyed before its folder is removed.
    QTemporaryDir pasta;
    ferramentas::OpcoesLoja op;
    op.pasta = pasta.filePath(QStringLiteral("loja"));
    op.programas = QStringLiteral(PROGRAMAS);
    op.catalogo = QStringLiteral(CATALOGO);
    op.intervaloSyncMs = a.value(2, QStringLiteral("10000")).toInt();
    op.esperaEnvioMs = a.value(3, QStringLiteral("0")).toInt();
    op.esperaLauncherMs = 200;
    try {
        ferramentas::Loja loja(op);
        loja.montar();
        loja.instalar();
        const QList<qint64> sync = loja.processos(QStringLiteral("devedid_ezid.exe"));
        if (sync.size() != 1)
            throw ferramentas::Loja::Falha("sincronizador não encontrado");
        Saida() << "Loja instalada; " << vendas << " vendas pelo PDV, sincronizador a cada " << op.intervaloSyncMs
                << " ms, espera entre envios " << op.esperaEnvioMs << " ms" << Qt::endl;

        QHash<int, qint64> vendidaEm;
        QElapsedTimer dia;
        dia.start();
        int ultima = 0;
        for (int i = 0; i < vendas; ++i) {
            ultima = loja.venderPeloPdv(1 + i % 3);
            // Stamped once the sale call has returned, so the time of selling is not part of the
            // delay. It is epoch time, as dia's elapsed time could not be compared with aceitaEm.
            vendidaEm.insert(ultima, QDateTime::currentMSecsSinceEpoch());
        }
        const double duracaoVendas = dia.elapsed();
        // The service is asked by eight-digit number: sale 42 becomes "00000042".
        const QString nd = QString::number(ultima).rightJustified(8, QLatin1Char('0'));
        if (!ferramentas::Loja::Esperar([&] { return loja.importacao().aceitaEm(nd) != 0; }, 30 * 60000))
            throw ferramentas::Loja::Falha("a última venda não chegou ao serviço em 30 min");
        const double atrasoUltima = double(loja.importacao().aceitaEm(nd) - vendidaEm.value(ultima));
        // The last invoice may be accepted before earlier ones, so the rest get up to ten minutes
        // more. Running out of time is no failure here: the median then covers the accepted ones,
        // and their count is printed.
        ferramentas::Loja::Esperar([&] { return loja.importacao().notasAceitas().size() >= vendidaEm.size(); }, 10 * 60000);
        QList<double> atrasos;
        for (auto it = vendidaEm.cbegin(); it != vendidaEm.cend(); ++it) {
            const qint64 aceita = loja.importacao().aceitaEm(QString::number(it.key()).rightJustified(8, QLatin1Char('0')));
            if (aceita)
                atrasos << double(aceita - it.value());
        }
        const qint64 rss = PicoRssKb(sync.first());

        QByteArray corpo; // the last invoice as the service kept it
        QFile recebida(op.pasta + QStringLiteral("/recebidos/nf-") + nd + QStringLiteral(".json"));
        if (recebida.open(QIODevice::ReadOnly))
            corpo = recebida.readAll();
        const QString token = loja.token();
        QList<double> tempos;
        qint64 rssCurl = 0;
        // Of the five posts, the median time and the largest memory peak are reported.
        for (int i = 0; i < 5; ++i) {
            const Medida m = Curl(loja.importacao().base() + QStringLiteral("/api/import_nf/"), token, QString::fromUtf8(corpo));
            tempos << m.ms;
            rssCurl = std::max(rssCurl, m.rssKb);
        }

        Saida() << "vendas: " << vendas << " em " << QString::number(duracaoVendas / 1000, 'f', 1) << " s; notas aceitas: "
                << atrasos.size() << Qt::endl;
        Saida() << "bench loja_ultima_venda_ate_envio: " << QString::number(atrasoUltima, 'f', 0) << " ms" << Qt::endl;
        Saida() << "bench loja_venda_ate_envio_mediana: " << QString::number(Mediana(atrasos), 'f', 0) << " ms" << Qt::endl;
        Saida() << "bench loja_rss_pico_sincronizador: " << QString::number(double(rss) / 1024, 'f', 1) << " MB" << Qt::endl;
        Saida() << "âncora curl (um POST de nota ao mesmo serviço): " << QString::number(Mediana(tempos), 'f', 1)
                << " ms, pico de memória " << QString::number(double(rssCurl) / 1024, 'f', 1) << " MB" << Qt::endl;
    } catch (const std::exception &e) {
        Saida() << "falha: " << e.what() << Qt::endl;
        return 1;
    }
    return 0;
}
