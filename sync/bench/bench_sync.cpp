// Figures of the invoice search over a store's year of NFC-e files:
//   - second pass: search time for 5 pending invoices not at their place, identities cached,
//     against a bare walk of the same tree that stats every file, in the same run;
//   - first pass: search throughput against `cat` of the same files, in the same run.
// Usage: bench_sync [files=50000] [runs=5] [folder]   (prints the median of the runs)
#include "sync/sincronizador.h"
#include "sync/tests/nfce_exemplo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCnpj = QStringLiteral("12345678000199");

// About the size of a real authorised NFC-e: a few items, totals, signature and protocol.
QByteArray Arquivo(int cnf)
{
    QString itens;
    for (int i = 1; i <= 6; ++i)
        itens += QStringLiteral("<det nItem=\"%1\"><prod><cProd>%1</cProd><cEAN>SEM GTIN</cEAN><xProd>SUCO NATURAL %1 "
                                "500ML</xProd><NCM>22029900</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>1.0000</qCom>"
                                "<vUnCom>12.50</vUnCom><vProd>12.50</vProd></prod><imposto><ICMS><ICMSSN102><orig>0"
                                "</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS></imposto></det>\n")
                     .arg(i);
    const QString assinatura = QStringLiteral("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                                              "<DigestValue>%1</DigestValue></SignedInfo><SignatureValue>%2</SignatureValue>"
                                              "<KeyInfo><X509Data><X509Certificate>%3</X509Certificate></X509Data></KeyInfo>"
                                              "</Signature>")
                                   .arg(QString(28, 'A'), QString(344, 'B'), QString(2400, 'C'));
    return exemplo::Nfce(kCnpj, QString::number(cnf).rightJustified(8, '0'), "2026-12-14T10:30:00-03:00",
                         QStringLiteral("</xProd></prod></det>") + itens + assinatura
                             + QStringLiteral("<det><prod><xProd>"));
}

// The least a search must do to see every file: read each folder and stat each entry.
qint64 Caminhar(int fd)
{
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return 0;
    }
    qint64 n = 0;
    while (const dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        struct stat st;
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int filho = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (filho >= 0)
                n += Caminhar(filho);
        } else {
            ++n;
        }
    }
    closedir(dir);
    return n;
}

double Mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int total = args.size() > 1 ? args[1].toInt() : 50000;
    const int rodadas = args.size() > 2 ? args[2].toInt() : 5;
    QTemporaryDir tmp;
    const QString raiz = args.size() > 3 ? args[3] : tmp.path();
    qputenv("VIVIVOZOZA_RAIZ", raiz.toUtf8());
    const QString nfce = raiz + QStringLiteral("/PDV/NFCe/");

    // Most files are authorised invoices filed by month; the rest lie in the other folders.
    const QString lista = raiz + QStringLiteral("/lista.txt");
    qint64 bytes = 0;
    {
        QFile l(lista);
        l.open(QIODevice::WriteOnly);
        for (int i = 0; i < total; ++i) {
            QString pasta;
            switch (i % 20) {
            case 0: pasta = QStringLiteral("Validadas/"); break;
            case 1: pasta = QStringLiteral("Contigencias/"); break;
            case 2: case 3: pasta = QStringLiteral("Canceladas/2026%1/").arg(i % 12 + 1, 2, 10, QLatin1Char('0')); break;
            default: pasta = QStringLiteral("Transmitidas/2026%1/").arg(i % 12 + 1, 2, 10, QLatin1Char('0')); break;
            }
            const QString caminho = nfce + pasta + QStringLiteral("352612%1-nfe.xml").arg(i, 38, 10, QLatin1Char('0'));
            const QByteArray conteudo = Arquivo(1000000 + i);
            if (!QFile::exists(caminho))
                exemplo::Gravar(caminho, conteudo);
            bytes += conteudo.size();
            l.write(caminho.toUtf8() + '\0');
        }
    }
    // The 5 pending invoices, not at their place: cNF 1000000 + i for i = 0, 20, 40, 60, 80
    // live in "Validadas" (i % 20 == 0).
    QStringList pendentes;
    for (int k = 0; k < 5; ++k)
        pendentes << QString::number(1000000 + 20 * k).rightJustified(8, '0');

    const auto cat = [&] {
        QElapsedTimer t;
        t.start();
        QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                 QStringLiteral("xargs -0 -a '%1' cat > /dev/null").arg(lista)});
        return t.nsecsElapsed() / 1e9;
    };
    cat(); // same page-cache state for both readers

    QTemporaryDir programa;
    sincronizador::Configuracao cfg;
    sincronizador::Sincronizador sinc(cfg, programa.path());
    std::vector<double> tCat, tPrimeira, tSegunda, tCaminhada;
    for (int r = 0; r < rodadas; ++r) {
        tCat.push_back(cat());
        {
            QElapsedTimer t;
            t.start();
            const qint64 vistos = Caminhar(open(QFile::encodeName(nfce).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            tCaminhada.push_back(t.nsecsElapsed() / 1e9);
            if (vistos < total)
                qFatal("a caminhada viu %lld de %d arquivos", static_cast<long long>(vistos), total);
        }
        sinc.cache().limpar();
        sinc.busca().esquecerListagens();
        QElapsedTimer t;
        t.start();
        for (const QString &n : pendentes) {
            if (sinc.procurarNasPastas(kCnpj, n).isEmpty())
                qFatal("nota %s não encontrada", qPrintable(n));
        }
        tPrimeira.push_back(t.nsecsElapsed() / 1e9);
        sinc.busca().novaPassagem(); // a new pass walks the folders again
        t.restart();
        for (const QString &n : pendentes)
            sinc.procurarNasPastas(kCnpj, n);
        tSegunda.push_back(t.nsecsElapsed() / 1e9);
    }
    const double mb = bytes / 1e6;
    const double cats = Mediana(tCat), primeira = Mediana(tPrimeira), segunda = Mediana(tSegunda),
                 caminhada = Mediana(tCaminhada);
    std::printf("files: %d, %.1f MB, runs: %d (median)\n", total, mb, rodadas);
    std::printf("cat:          %.3f s  %.1f MB/s\n", cats, mb / cats);
    std::printf("first pass:   %.3f s  %.1f MB/s  = %.2f of cat\n", primeira, mb / primeira, cats / primeira);
    std::printf("stat walk:    %.3f s\n", caminhada);
    std::printf("second pass:  %.3f s for %lld pending invoices = %.2f of the walk\n", segunda,
                static_cast<long long>(pendentes.size()), segunda / caminhada);
    // The figure lines keep a decimal point whatever the regional settings.
    std::printf("bench sync_segunda_passada: %s x_caminhada (meta <= 1.5)\n",
                qPrintable(QString::number(segunda / caminhada, 'f', 2)));
    std::printf("bench sync_primeira_passada: %s x_cat (meta >= 1.0)\n", qPrintable(QString::number(cats / primeira, 'f', 2)));
    return 0;
}
