// Applies an update of 2,000 small files from the update folder as one transaction (each
// staged file checked against the manifest, the journal written and flushed to disk at each
// phase, backups and placement by rename, every change flushed to disk before the release
// is taken as applied) and compares it with cp copying the same files twice, in the same run.
// Prints medians. Run on demand: bench_aplicar [rodadas]
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/lancador.h"

#include "common/texto.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

#include <unistd.h>

namespace {

constexpr int kArquivos = 2000;

double Mediana(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

void Gravar(const QString &c, const QByteArray &d)
{
    QFile f(c);
    f.open(QIODevice::WriteOnly);
    f.write(d);
}

double Cp(const QString &origem, const QString &destino)
{
    QElapsedTimer t;
    t.start();
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), origem, destino});
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rodadas = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 9;
    QTextStream out(stdout);
    QByteArray publica, secreta;
    launcher::GerarParDeChaves(&publica, &secreta);

    QList<double> tAplicar, tCp, razoes;
    for (int r = 0; r < rodadas; ++r) {
        QTemporaryDir dir;
        const QString raiz = dir.filePath(QStringLiteral("Vivivozoza"));
        qputenv("VIVIVOZOZA_RAIZ", raiz.toUtf8());
        QDir().mkpath(raiz + QStringLiteral("/PDV/arquivos"));
        QDir().mkpath(raiz + QStringLiteral("/Update/PDV/arquivos"));
        QDir().mkpath(dir.filePath(QStringLiteral("dados")));
        Gravar(raiz + QStringLiteral("/brelsys.ini"),
               "[config]\r\nchavePublicaRelease=" + publica.toHex()
                   + "\r\ninstallType=2\r\nversaoGeral=1\r\nversaoGeralUp=1,1\r\n");
        QDir().mkpath(raiz + QStringLiteral("/Confianca"));
        // The root file kept by the installation names the release key (here the same key).
        launcher::RaizConfianca rc;
        rc.versao = 1;
        rc.chaveRaiz = publica;
        rc.chavesRelease = {publica};
        const QByteArray textoRaiz = launcher::TextoRaiz(rc);
        Gravar(raiz + QStringLiteral("/Confianca/Raiz.1.txt"),
               textoRaiz + launcher::LinhaAssinatura(publica, launcher::Assinar(textoRaiz, secreta)));
        launcher::Manifesto m;
        m.versaoTexto = QStringLiteral("1.1");
        m.lista = QStringLiteral("InstallPDV.txt");
        m.pasta = QStringLiteral("Estavel/");
        m.expira = QDateTime::currentDateTimeUtc().addDays(1);
        QStringList lista;
        for (int i = 0; i < kArquivos; ++i) {
            const QString entrada = QStringLiteral("PDV/arquivos/arq%1.dat").arg(i, 4, 10, QLatin1Char('0'));
            lista << entrada;
            Gravar(raiz + QLatin1Char('/') + entrada, QByteArray(1500, 'v'));
            const QString novo = raiz + QStringLiteral("/Update/") + entrada;
            const QByteArray teste(1500 + i % 700, char('a' + i % 26));
            Gravar(novo, teste);
            m.entradas.append({QStringLiteral("Estavel/") + entrada, teste.size(), launcher::ResumoDe(teste)});
            Gravar(dir.filePath(QStringLiteral("dados/")) + QFileInfo(entrada).fileName(), teste);
        }
        const QByteArray textoManifesto = launcher::TextoManifesto(m);
        Gravar(raiz + QStringLiteral("/Update/ManifestoInstallPDV.txt"),
               textoManifesto + launcher::LinhaAssinatura(publica, launcher::Assinar(textoManifesto, secreta)));
        launcher::Lancador l({raiz + QStringLiteral("/Brelsys_launcher.exe"), {}});
        l.versaoGeral = 1.0;
        l.versaoGeralUp = 1.1;
        if (!l.UsarManifestoPreparado(false)) {
            out << "manifesto recusado" << Qt::endl;
            return 1;
        }
        l.atualizacaoOk = true;

        // The staged release as a store has it when the launcher starts: downloaded earlier and
        // on disk; so are the files cp copies.
        ::sync();
        QElapsedTimer t;
        t.start();
        l.AplicarListagem(lista, QStringLiteral("Estavel/"), false, false);
        tAplicar << t.nsecsElapsed() / 1e9;
        if (!l.atualizacaoOk || QFile(raiz + QStringLiteral("/PDV/arquivos/arq1999.dat")).size() != 1500 + 1999 % 700) {
            out << "aplicacao falhou" << Qt::endl;
            return 1;
        }
        // The same files (written once more beside) copied twice by cp.
        const QString soDados = dir.filePath(QStringLiteral("dados"));
        tCp << Cp(soDados, dir.filePath(QStringLiteral("copia1"))) + Cp(soDados, dir.filePath(QStringLiteral("copia2")));
        razoes << tAplicar.last() / tCp.last();
    }
    out << "Aplicacao de " << kArquivos << " arquivos pequenos (conferencia pelo manifesto, diario e troca por renomeacao, tudo gravado no disco), mediana de " << rodadas
        << " rodadas\n";
    out << "  launcher:        " << Mediana(tAplicar) << " s\n";
    out << "  cp duas vezes:   " << Mediana(tCp) << " s\n";
    // Each round's own ratio, both timed within moments of each other on a shared machine.
    out << "  razao:           " << Mediana(razoes) << " (mediana das razoes de cada rodada)" << Qt::endl;
    out << "bench aplicar_2000_arquivos: " << QString::number(Mediana(razoes), 'f', 2)
        << " x_cp_duas_vezes (meta <= 1.3)" << Qt::endl;
    return 0;
}
