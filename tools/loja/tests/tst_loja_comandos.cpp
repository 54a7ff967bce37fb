#include "tools/loja/registros.h"

#include "common/texto.h"
#include "platform/instancia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The store program's commands beside a running store: "publicar" against a store that runs
// (this test holds the store's lock and plays its side of the request files) or not, and
// "logs" over a store's logs.
class TstLojaComandos : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_pasta;

    QString Em(const QString &relativo) const { return QDir(m_pasta).filePath(relativo); }

    static void Gravar(const QString &arquivo, const QByteArray &conteudo)
    {
        QDir().mkpath(QFileInfo(arquivo).path());
        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        QVERIFY(f.write(conteudo) == conteudo.size());
    }

    void Publicar(QProcess &p)
    {
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(LOJA), {QStringLiteral("publicar"), QStringLiteral("--pasta"), m_pasta});
        QVERIFY(p.waitForStarted(10000));
    }

    static QString Saida(QProcess &p) { return QString::fromUtf8(p.readAll()); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_pasta = m_dir->filePath(QStringLiteral("loja"));
        QVERIFY(QDir().mkpath(m_pasta));
    }

    // No store: said at once, and no request is left for a store started later.
    void publicarSemLoja()
    {
        QProcess p;
        Publicar(p);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(Saida(p).contains(QString::fromUtf8("Nenhuma loja em execução em ")), "sem o aviso");
        QVERIFY(!QFile::exists(Em(QStringLiteral("publicar.pedido"))));
    }

    // The store's steps and the launcher's log lines as they come, then its answer; the
    // requester ends on it and leaves no file behind.
    void publicarAcompanhaALoja()
    {
        plataforma::TravaInstancia loja(QDir::cleanPath(m_pasta) + QStringLiteral(".trava"));
        QVERIFY(loja.obtida());
        Gravar(Em(QStringLiteral("raiz/log_launcher.txt")), "[15/12/2026 04:00:00][Launcher] : Bem vindo!\r\n");
        QProcess p;
        Publicar(p);
        const QString pedido = Em(QStringLiteral("publicar.pedido"));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(pedido); }, 10000));
        QVERIFY(QFile::remove(pedido)); // taken, as the store takes it
        QString saida;
        Gravar(Em(QStringLiteral("publicar.progresso")), "Release 2 publicada; o downloader prepara a pasta Update...\n");
        Gravar(Em(QStringLiteral("raiz/log_launcher.txt")),
               comum::CodificarWindows1252(QStringLiteral("[15/12/2026 04:01:00][Launcher] : Atualização liberada.\r\n")));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         saida += Saida(p);
                         return saida.contains(QStringLiteral("o downloader prepara"))
                                && saida.contains(QStringLiteral("][Launcher] : Atualização liberada."));
                     },
                     10000),
                 qPrintable(saida));
        QVERIFY(!saida.contains(QStringLiteral("Bem vindo!"))); // only what came after the request
        QCOMPARE(p.state(), QProcess::Running);
        comum::GravarArquivo(Em(QStringLiteral("publicar.resposta")), "ok: release 2, script aplicado 1 vez(es)\n");
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY((saida + Saida(p)).contains(QStringLiteral("ok: release 2")));
        for (const char *arquivo : {"publicar.pedido", "publicar.resposta", "publicar.progresso"})
            QVERIFY2(!QFile::exists(Em(QString::fromLatin1(arquivo))), arquivo);
    }

    // The store ends after taking the request: the requester says so instead of waiting.
    void lojaEncerradaNoMeio()
    {
        auto loja = std::make_unique<plataforma::TravaInstancia>(QDir::cleanPath(m_pasta) + QStringLiteral(".trava"));
        QProcess p;
        Publicar(p);
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(Em(QStringLiteral("publicar.pedido"))); }, 10000));
        QVERIFY(QFile::remove(Em(QStringLiteral("publicar.pedido"))));
        loja.reset();
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(Saida(p).contains(QStringLiteral("A loja encerrou antes de concluir a publicação.")));
    }

    // Every program's log in one list, decoded, oldest first; an entry of several lines stays
    // whole, entries of the same second keep their order.
    void logsJuntosEmOrdem()
    {
        Gravar(Em(QStringLiteral("raiz/log_launcher.txt")),
               comum::CodificarWindows1252(QStringLiteral("[15/12/2026 10:00:01][Launcher] : Atualização liberada.\r\n"
                                                          "[15/12/2026 10:00:05][Downloader] : Ciclo concluído\r\n")));
        Gravar(Em(QStringLiteral("raiz/PDV/logMirtanaModule.txt")),
               comum::CodificarWindows1252(QStringLiteral("[15/12/2026 10:00:03] : Time out\r\nProcessamento na fila: 99\r\n"
                                                          "[15/12/2026 10:00:06] : Comando 5 enviado: tipo 2\r\n")));
        Gravar(Em(QStringLiteral("raiz/PDV/log_mirtanasync.txt")),
               comum::CodificarWindows1252(QStringLiteral("[15/12/2026 10:00:01] : Sincronizador iniciado\r\n")));
        Gravar(Em(QStringLiteral("pdv/saida.txt")), QStringLiteral("[15/12/2026 10:00:04] [PDV] venda nº 41 registrada\n").toUtf8());

        QProcess p;
        p.start(QStringLiteral(LOJA), {QStringLiteral("logs"), QStringLiteral("--pasta"), m_pasta});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList linhas = comum::DividirLinhas(QString::fromUtf8(p.readAllStandardOutput()));
        const QStringList esperadas{
            QStringLiteral("launcher      [15/12/2026 10:00:01][Launcher] : Atualização liberada."),
            QStringLiteral("sincronizador [15/12/2026 10:00:01] : Sincronizador iniciado"),
            QStringLiteral("terminal      [15/12/2026 10:00:03] : Time out"),
            QStringLiteral("terminal      Processamento na fila: 99"),
            QStringLiteral("PDV           [15/12/2026 10:00:04] [PDV] venda nº 41 registrada"),
            QStringLiteral("launcher      [15/12/2026 10:00:05][Downloader] : Ciclo concluído"),
            QStringLiteral("terminal      [15/12/2026 10:00:06] : Comando 5 enviado: tipo 2"),
        };
        QCOMPARE(linhas, esperadas);

        QDir(m_pasta).removeRecursively();
        p.start(QStringLiteral(LOJA), {QStringLiteral("logs"), QStringLiteral("--pasta"), m_pasta});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 1);
    }
};

QTEST_GUILESS_MAIN(TstLojaComandos)
#include "tst_loja_comandos.moc"
