// The launcher's start on a chain store's machine (install type "Tudo", the web database out
// of reach, so the offline start: its wait, then every program started), with every program
// checked against the signed manifest of the installed version at the moment it is started,
// beside the same start without those checks, in the same run. The programs are stand-ins of
// the sizes of the suite's own (and of the outside programs, listed in the manifest too) that
// end at once. Prints medians. Run on demand: bench_partida [rodadas]
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/confianca.h"
#include "launcher/nucleo/lancador.h"
#include "launcher/nucleo/manifesto.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

double Mediana(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

void Gravar(const QString &c, const QByteArray &d)
{
    QDir().mkpath(QFileInfo(c).absolutePath());
    QFile f(c);
    f.open(QIODevice::WriteOnly);
    f.write(d);
}

QByteArray Assinado(const QByteArray &texto, const QByteArray &publica, const QByteArray &secreta)
{
    return texto + launcher::LinhaAssinatura(publica, launcher::Assinar(texto, secreta));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rodadas = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString raiz = dir.filePath(QStringLiteral("Vivivozoza"));
    qputenv("VIVIVOZOZA_RAIZ", raiz.toUtf8());
    // The log-on entry goes to a folder of this run.
    qputenv("XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("xdg")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("xdg")).toUtf8());
    QDir().mkpath(dir.filePath(QStringLiteral("xdg/autostart")));

    QByteArray publica, secreta;
    launcher::GerarParDeChaves(&publica, &secreta);
    launcher::RaizConfianca rc;
    rc.versao = 1;
    rc.chaveRaiz = publica;
    rc.chavesRelease = {publica};
    Gravar(raiz + QStringLiteral("/Confianca/Raiz.1.txt"), Assinado(launcher::TextoRaiz(rc), publica, secreta));

    // Sizes of the programs as built here (the suite's) and as large as the suite's largest
    // for the outside ones.
    const QList<QPair<QString, qint64>> programas{
        {QStringLiteral("brelsys_downloader.exe"), 11 << 20}, {QStringLiteral("PDV/devedid_ezid.exe"), 9 << 20},
        {QStringLiteral("PDV/brelsys.exe"), 25 << 20},        {QStringLiteral("SERVER/rerezivivar.exe"), 25 << 20},
        {QStringLiteral("SERVER/Cambrix.exe"), 10 << 20},     {QStringLiteral("PDV/mirtana_module.exe"), 25 << 20},
        {QStringLiteral("Brelsys_launcher.exe"), 21 << 20}};
    launcher::Manifesto m;
    m.versaoTexto = QStringLiteral("1");
    m.programa = 2;
    m.lista = QStringLiteral("Mirtana.txt");
    m.pasta = QStringLiteral("Mirtana/");
    m.expira = QDateTime::currentDateTimeUtc().addDays(30);
    for (const auto &[rel, tamanho] : programas) {
        // A program that ends at once; the rest of the file, a comment it never reads.
        QByteArray conteudo = "#!/bin/sh\nexit 0\n#";
        conteudo += QByteArray(tamanho - conteudo.size() - 1, 'x') + '\n';
        const QString caminho = raiz + QLatin1Char('/') + rel;
        Gravar(caminho, conteudo);
        QFile::setPermissions(caminho, QFile::permissions(caminho) | QFileDevice::ExeOwner);
        m.entradas.append({m.pasta + rel, conteudo.size(), launcher::ResumoDe(conteudo)});
    }
    Gravar(launcher::PastaManifestosInstalados() + QStringLiteral("/ManifestoMirtana.txt"),
           Assinado(launcher::TextoManifesto(m), publica, secreta));
    const QString ini = raiz + QStringLiteral("/brelsys.ini");

    auto partida = [&](bool conferir, int esperaMs) {
        Gravar(ini, "[config]\r\nchavePublicaRelease=" + publica.toHex() + "\r\ninstallType=5\r\nversaoGeral=1\r\n"
                        "versaoGeralUp=1\r\nesperaMs=" + QByteArray::number(esperaMs) + "\r\n");
        launcher::Lancador l({raiz + QStringLiteral("/Brelsys_launcher.exe"), {}});
        l.conferirAoExecutar = conferir;
        QElapsedTimer t;
        t.start();
        l.ProcedimentoInicial(false);
        const double s = t.nsecsElapsed() / 1e9;
        QFile log(raiz + QStringLiteral("/log_launcher.txt"));
        if (conferir && log.open(QIODevice::ReadOnly) && log.readAll().contains("recusad")) {
            out << "a conferencia recusou um programa" << Qt::endl;
            std::exit(1);
        }
        log.close();
        QFile::remove(raiz + QStringLiteral("/log_launcher.txt"));
        return s;
    };

    QList<double> com, sem, razoes, comRapida, semRapida, razoesRapida;
    partida(true, 0); // files read once into the page cache, as at a log-on after the previous one
    for (int r = 0; r < rodadas; ++r) {
        // As the store starts: the offline start's wait of 5 s, then the programs.
        com << partida(true, 5000);
        sem << partida(false, 5000);
        razoes << com.last() / sem.last();
        comRapida << partida(true, 0);
        semRapida << partida(false, 0);
        razoesRapida << comRapida.last() / semRapida.last();
    }
    qint64 total = 0;
    for (const auto &p : programas)
        total += p.second;
    out << "Partida do launcher numa loja da rede (Tudo, sem conexao), 6 inicios de programa conferidos ("
        << total / (1 << 20) << " MB nos programas), mediana de " << rodadas << " rodadas\n";
    out << "  com conferencia:           " << Mediana(com) << " s\n";
    out << "  sem conferencia:           " << Mediana(sem) << " s\n";
    out << "  sem a espera de 5 s, com:  " << Mediana(comRapida) * 1000 << " ms\n";
    out << "  sem a espera de 5 s, sem:  " << Mediana(semRapida) * 1000 << " ms" << Qt::endl;
    out << "bench partida_launcher_conferida: " << QString::number(Mediana(razoes), 'f', 3)
        << " x_sem_conferencia (meta <= 1.1)" << Qt::endl;
    out << "bench partida_launcher_conferida_sem_espera: " << QString::number(Mediana(razoesRapida), 'f', 2)
        << " x_sem_conferencia (informativa: a partida sem a espera de 5 s)" << Qt::endl;
    return 0;
}
