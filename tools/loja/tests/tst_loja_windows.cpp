#include "tools/loja/loja.h"

#include "common/texto.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using ferramentas::Loja;

// The Windows store, short: the whole store of ./run loja with the Windows package's programs
// under wine (the launcher installs them, starts the downloader and the synchroniser), the
// attendant at the Windows terminal's screen taking sales with the Linux PDV stand-in on the
// commands folder; a sale reaches the import service through the Windows synchroniser and
// the Linux Firebird server; a release is applied under wine while the terminal and the
// synchroniser run (the launcher ends them to replace their files, and they start again);
// at the end nothing of the store runs, wine's processes included. Started by
// tools/windows/loja_windows.sh with the package, the attendant, the comparison tool's
// stand-in and the store's wine prefix.
class TstLojaWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_pasta;
    std::unique_ptr<Loja> m_loja;
    QString m_registro; // the attendant's record
    QString m_atendente;
    QElapsedTimer m_relogio;

    QString Registro() const
    {
        QFile f(m_registro);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The order numbers the attendant saw confirmed on the screen.
    QList<int> Confirmadas() const
    {
        static const QRegularExpression confirmado(QStringLiteral(" CONFIRMADO marca=\\d+ numero=(\\d+)"));
        QList<int> r;
        auto it = confirmado.globalMatch(Registro());
        while (it.hasNext())
            r << it.next().captured(1).toInt();
        return r;
    }

    static QString Nd(int numero) { return QString::number(numero).rightJustified(8, QLatin1Char('0')); }

    // Whether the service accepted an invoice of each of these orders (the PDV stand-in
    // gives the invoice the order's number).
    bool Aceitas(const QList<int> &numeros) const
    {
        const auto aceitas = m_loja->importacao().notasAceitas();
        for (int n : numeros) {
            if (!aceitas.contains(Nd(n)))
                return false;
        }
        return !numeros.isEmpty();
    }

    QString Diagnostico() const
    {
        const auto fim = [](const QString &arquivo, bool windows1252) {
            QFile f(arquivo);
            const QByteArray b = f.open(QIODevice::ReadOnly) ? f.readAll().right(3000) : QByteArray();
            return windows1252 ? comum::DecodificarWindows1252(b) : QString::fromUtf8(b);
        };
        return QStringLiteral("== atendente\n") + Registro().right(2000) + QStringLiteral("\n== launcher\n")
               + fim(m_loja->logLauncher(), true) + QStringLiteral("\n== sincronizador\n") + fim(m_loja->logSync(), true)
               + QStringLiteral("\n== wine\n") + fim(m_pasta.filePath(QStringLiteral("loja/wine.log")), false);
    }

    void IniciarAtendente()
    {
        QProcess p;
        m_loja->prepararProcesso(p, m_atendente,
                                 {QStringLiteral("--pasta"), m_loja->raiz() + QStringLiteral("/PDV"), QStringLiteral("--registro"),
                                  m_registro, QStringLiteral("--intervalo"), QStringLiteral("1000")});
        QVERIFY(p.startDetached());
    }

private slots:
    void initTestCase()
    {
        const QString pacote = qEnvironmentVariable("MIRTANA_PACOTE_WINDOWS");
        if (!QFile::exists(pacote + QStringLiteral("/Brelsys_launcher.exe")) || qEnvironmentVariable("WINEPREFIX").isEmpty())
            QSKIP("sem o pacote do Windows (MIRTANA_PACOTE_WINDOWS) ou sem WINEPREFIX");
        QVERIFY(m_pasta.isValid());
        m_relogio.start();
        ferramentas::OpcoesLoja op;
        op.pasta = m_pasta.filePath(QStringLiteral("loja"));
        op.programas = QStringLiteral(PROGRAMAS);
        op.catalogo = QStringLiteral(CATALOGO);
        op.intervaloSyncMs = 2000;
        op.esperaEnvioMs = 20;
        op.esperaLauncherMs = 200;
        op.windows.pacote = pacote;
        op.windows.prefixo = qEnvironmentVariable("WINEPREFIX");
        op.windows.atendente = qEnvironmentVariable("MIRTANA_ATENDENTE_WINDOWS");
        op.windows.comparacao = qEnvironmentVariable("MIRTANA_CHAMADA_WINDOWS");
        m_registro = m_pasta.filePath(QStringLiteral("atendente.txt"));
        m_loja = std::make_unique<Loja>(op);
        try {
            m_loja->montar();
            m_loja->instalar();
            m_atendente = m_loja->instalarAtendente(QString());
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY(m_loja->windows());
        // The Windows programs of the package, found under wine.
        QVERIFY(!m_loja->processos(QStringLiteral("brelsys_downloader.exe")).isEmpty());
        QVERIFY(!m_loja->processos(QStringLiteral("devedid_ezid.exe")).isEmpty());
        QCOMPARE(comum::LerArquivo(m_loja->raiz() + QStringLiteral("/PDV/devedid_ezid.exe")),
                 comum::LerArquivo(pacote + QStringLiteral("/PDV/devedid_ezid.exe")));
        qInfo("loja do Windows instalada em %lld ms", qint64(m_relogio.elapsed()));
    }

    // Orders taken at the Windows terminal's screen reach the import service through the
    // Windows synchroniser, which read them from the PDV's database on the Linux server.
    void vendaDaTelaChegaAoServico()
    {
        IniciarAtendente();
        QVERIFY2(Loja::Esperar([this] { return !Confirmadas().isEmpty(); }, 180000), qPrintable(Diagnostico()));
        const QList<int> vendas = Confirmadas();
        QVERIFY2(Loja::Esperar([&] { return Aceitas(vendas); }, 60000), qPrintable(Diagnostico()));
        // Marked sent in the PDV's database by the Windows synchroniser.
        QVERIFY2(Loja::Esperar(
                     [&] {
                         return m_loja->consultarPdv(QStringLiteral("select web_ex from cupom where nfce_num = ?"), {vendas.first()})
                                    .value(0)
                                    .value(0)
                                    .toInt()
                                == 1;
                     },
                     30000),
                 qPrintable(Diagnostico()));
        QVERIFY(QFile(m_loja->logSync()).open(QIODevice::ReadOnly));
        QVERIFY2(comum::DecodificarWindows1252(comum::LerArquivo(m_loja->logSync()))
                     .contains(QStringLiteral("Nota numero %1 enviada.").arg(vendas.first())),
                 qPrintable(Diagnostico()));
        qInfo("primeira venda da tela aceita pelo serviço em %lld ms desde o início", qint64(m_relogio.elapsed()));
    }

    // A release applied under wine with the terminal and the synchroniser running: their
    // files are replaced (each release's differ), the script runs once on BASE.FDB, the
    // synchroniser starts again and the sales keep reaching the service.
    void releaseAplicadaComOsProgramasRodando()
    {
        QElapsedTimer t;
        t.start();
        const QList<qint64> syncAntes = m_loja->processos(QStringLiteral("devedid_ezid.exe"));
        QVERIFY(!syncAntes.isEmpty());
        // The zip's terminal on the screen in the attendant's place, while the release applies.
        m_loja->matar(QStringLiteral("atendente.exe"));
        m_loja->iniciarPrograma(QStringLiteral("PDV/mirtana_module.exe"));
        QVERIFY(Loja::Esperar([this] { return !m_loja->processos(QStringLiteral("mirtana_module.exe")).isEmpty(); }, 30000));
        m_loja->publicar();
        QCOMPARE(m_loja->versao(), 2.0);
        QVERIFY2(m_loja->cicloDownloader() == 0, qPrintable(Diagnostico()));
        try {
            m_loja->iniciarLauncher();
        } catch (const std::exception &e) {
            QFAIL(qPrintable(QString::fromUtf8(e.what()) + QLatin1Char('\n') + Diagnostico()));
        }
        QCOMPARE(m_loja->consultarServidor(QStringLiteral("select count(*) from LOJA_VERSOES where VERSAO = '2'")).value(0).value(0).toInt(),
                 1);
        const QString release = m_loja->pastaRelease() + QStringLiteral("/Mirtana/");
        for (const char *programa : {"PDV/devedid_ezid.exe", "PDV/mirtana_module.exe", "brelsys_downloader.exe", "Brelsys_launcher.exe"})
            QVERIFY2(comum::LerArquivo(m_loja->raiz() + QLatin1Char('/') + QLatin1String(programa))
                         == comum::LerArquivo(release + QLatin1String(programa)),
                     qPrintable(QString::fromLatin1(programa) + QLatin1Char('\n') + Diagnostico()));
        const QString log = comum::DecodificarWindows1252(comum::LerArquivo(m_loja->logLauncher()));
        QVERIFY2(log.contains(QStringLiteral("Matando o processo devedid_ezid.exe")), qPrintable(Diagnostico()));
        QVERIFY2(log.contains(QStringLiteral("Matando o processo mirtana_module.exe")), qPrintable(Diagnostico()));
        // The synchroniser is a new process of the new file; the terminal was ended.
        QVERIFY2(Loja::Esperar(
                     [&] {
                         const QList<qint64> agora = m_loja->processos(QStringLiteral("devedid_ezid.exe"));
                         return !agora.isEmpty() && agora != syncAntes;
                     },
                     30000),
                 qPrintable(Diagnostico()));
        QVERIFY(m_loja->processos(QStringLiteral("mirtana_module.exe")).isEmpty());
        qInfo("release aplicada sob o wine em %lld ms", qint64(t.elapsed()));

        // Sales made after the release reach the service through the new synchroniser.
        const int antes = int(Confirmadas().size());
        IniciarAtendente();
        QVERIFY2(Loja::Esperar([&] { return Confirmadas().size() > antes; }, 60000), qPrintable(Diagnostico()));
        const QList<int> depois = Confirmadas().mid(antes);
        QVERIFY2(Loja::Esperar([&] { return Aceitas(depois); }, 60000), qPrintable(Diagnostico()));
    }

    // The store's end leaves nothing running: its programs and wine's own processes (the
    // wine server and the services of the store's prefix).
    void cleanupTestCase()
    {
        if (!m_loja)
            return;
        const auto doPrefixo = [] {
            QStringList r;
            for (const QString &p : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile f(QStringLiteral("/proc/") + p + QStringLiteral("/environ"));
                if (p.toLongLong() > 0 && p.toLongLong() != QCoreApplication::applicationPid() && f.open(QIODevice::ReadOnly)
                    && f.readAll().split('\0').contains("WINEPREFIX=" + qgetenv("WINEPREFIX")))
                    r << p;
            }
            return r;
        };
        QVERIFY(!doPrefixo().isEmpty());
        m_loja.reset();
        const QStringList restantes = doPrefixo();
        QVERIFY2(restantes.isEmpty(), qPrintable(restantes.join(' ')));
        qInfo("loja do Windows: %lld ms ao todo", qint64(m_relogio.elapsed()));
    }
};

QTEST_GUILESS_MAIN(TstLojaWindows)
#include "tst_loja_windows.moc"
