// The faults of a store's Windows machine as falhas_win makes them, against a program that
// takes the system's request to end as the store's programs do (auxiliar_termino, built on
// platform/): the end of the session and the closed console end it in order, as SIGTERM does
// on Linux; TerminateProcess ends it at once, as SIGKILL does; the log-on starts what the Run
// key names; a file held without sharing can be neither read nor removed until let go.
#include "platform/arquivo_em_uso.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

namespace {

QString Falhas()
{
    return QStringLiteral(FALHAS_WIN);
}

QByteArray Ler(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// `falhas_win ARGS`: its output, and its exit code in `rc`.
QByteArray Falha(const QStringList &args, int *rc = nullptr)
{
    QProcess p;
    p.start(Falhas(), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
    }
    if (rc)
        *rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

} // namespace

class TstFalhasWin : public QObject
{
    Q_OBJECT

    QTemporaryDir m_pasta;

    // A copy of the helper program under a name of its own (the faults find it by name).
    QString copia(const QString &nome)
    {
        const QString destino = m_pasta.filePath(nome);
        QFile::remove(destino);
        if (!QFile::copy(QStringLiteral(AUXILIAR), destino))
            return QString();
        return destino;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_pasta.isValid());
    }

    void fimDoPrograma_data()
    {
        QTest::addColumn<QString>("modo");
        QTest::addColumn<QString>("falha");
        QTest::addColumn<bool>("emOrdem");
        // The end of the session and the closed console: the request to end, handled.
        QTest::newRow("fim da sessão, encerramento") << "encerramento" << "fim-sessao" << true;
        QTest::newRow("fim da sessão, pedido na tela") << "pedido" << "fim-sessao" << true;
        QTest::newRow("console fechado, encerramento") << "encerramento" << "fechar-console" << true;
        QTest::newRow("console fechado, pedido na tela") << "pedido" << "fechar-console" << true;
        // TerminateProcess: nothing runs in the program.
        QTest::newRow("TerminateProcess") << "encerramento" << "terminar" << false;
    }

    void fimDoPrograma()
    {
        QFETCH(QString, modo);
        QFETCH(QString, falha);
        QFETCH(bool, emOrdem);
        static int n = 0;
        const QString imagem = QStringLiteral("termino_%1.exe").arg(++n);
        const QString programa = copia(imagem);
        QVERIFY(!programa.isEmpty());
        const QString marca = m_pasta.filePath(QStringLiteral("marca_%1.txt").arg(n));
        QProcess p;
        p.start(programa, {modo, marca});
        QVERIFY(p.waitForStarted());
        const qint64 pid = p.processId();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marca + QStringLiteral(".pronto")), 20000);
        int rc = -1;
        const QByteArray saida = Falha({falha, imagem}, &rc);
        QCOMPARE(rc, 0);
        QVERIFY2(p.waitForFinished(15000), saida.constData());
        const QList<QByteArray> campos = saida.trimmed().split(' ');
        QCOMPARE(campos.size(), 3);
        QCOMPARE(campos.at(0).toLongLong(), pid);
        if (emOrdem) {
            QCOMPARE(campos.at(1), QByteArray("ordem"));
            QCOMPARE(p.exitCode(), 0);
            // The end of a session reaches a program both as its windows' messages and as its
            // console's event, so the request may come twice before the program has ended; it
            // comes at least once, and before the end.
            const QByteArray visto = Ler(marca);
            QVERIFY2(QRegularExpression(QStringLiteral("^(pedido 15\n)+fim\n$")).match(QString::fromLatin1(visto)).hasMatch(),
                     visto.constData());
        } else {
            QCOMPARE(campos.at(1), QByteArray("terminado"));
            QCOMPARE(p.exitCode(), 1);
            QCOMPARE(Ler(marca), QByteArray());
        }
        // None is left for a second fault of the same name.
        QCOMPARE(Falha({falha, imagem}, &rc), QByteArray());
        QCOMPARE(rc, 1);
    }

    void logonIniciaOQueAChaveRunNomeia()
    {
        const QString programa = copia(QStringLiteral("logon_teste.exe"));
        QVERIFY(!programa.isEmpty());
        const QString marca = m_pasta.filePath(QStringLiteral("marca_logon.txt"));
        QSettings run(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"), QSettings::NativeFormat);
        run.setValue(QStringLiteral("TesteLogon"), QStringLiteral("\"%1\" encerramento \"%2\"")
                                                         .arg(QDir::toNativeSeparators(programa), QDir::toNativeSeparators(marca)));
        run.sync();
        const QByteArray saida = Falha({QStringLiteral("logon")});
        run.remove(QStringLiteral("TesteLogon"));
        run.sync();
        QVERIFY2(saida.contains(" TesteLogon"), saida.constData());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marca + QStringLiteral(".pronto")), 20000);
        int rc = -1;
        QVERIFY(Falha({QStringLiteral("fim-sessao"), QStringLiteral("logon_teste.exe")}, &rc).contains(" ordem "));
        QCOMPARE(rc, 0);
        QCOMPARE(Ler(marca), QByteArray("pedido 15\nfim\n"));
    }

    void arquivoSeguradoSemPartilha()
    {
        const QString arquivo = m_pasta.filePath(QStringLiteral("Resposta.xml"));
        {
            QFile f(arquivo);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<resposta/>");
        }
        QProcess p;
        p.start(Falhas(), {QStringLiteral("segurar"), QDir::toNativeSeparators(arquivo), QStringLiteral("3000")});
        QVERIFY(p.waitForReadyRead(20000));
        QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("segurando"));
        // What the terminal meets: in use, unreadable, not removable, until it is let go.
        QVERIFY(plataforma::ArquivoEmUso(arquivo));
        QFile leitura(arquivo);
        QVERIFY(!leitura.open(QIODevice::ReadOnly));
        QVERIFY(!QFile::remove(arquivo));
        QVERIFY(QFile::exists(arquivo));
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!plataforma::ArquivoEmUso(arquivo));
        QCOMPARE(Ler(arquivo), QByteArray("<resposta/>"));
        QVERIFY(QFile::remove(arquivo));
    }

    // As the PDV holds the files of the commands folder it reads: only the names of the
    // pattern, once they appear (a writer's own temporary file is never among them, so the
    // writer's rename to the final name goes through).
    void novosArquivosDoPadraoSegurados()
    {
        const QString pasta = m_pasta.filePath(QStringLiteral("Comandos"));
        QVERIFY(QDir().mkpath(pasta));
        const auto gravar = [](const QString &arquivo) {
            QFile f(arquivo);
            return f.open(QIODevice::WriteOnly) && f.write("<x/>") == 4;
        };
        QVERIFY(gravar(pasta + QStringLiteral("/ANTIGA.xml"))); // there before: not new
        QProcess p;
        p.start(Falhas(), {QStringLiteral("segurar-novos"), QDir::toNativeSeparators(pasta), QStringLiteral("1500"),
                           QStringLiteral("4000"), QStringLiteral("*.xml")});
        QByteArray saida;
        QVERIFY(QTest::qWaitFor(
            [&] {
                p.waitForReadyRead(100);
                saida += p.readAllStandardOutput();
                return saida.contains("pronto");
            },
            20000));
        const QString temporario = pasta + QStringLiteral("/RESPOSTA7.xml.tmp-ab12");
        const QString resposta = pasta + QStringLiteral("/RESPOSTA7.xml");
        QVERIFY(gravar(temporario));
        // Not of the pattern: left alone (once a later file of the pattern is held, the holder
        // has seen it), so it is renamed to the final name.
        QVERIFY(gravar(pasta + QStringLiteral("/COMANDO7.xml")));
        QTRY_VERIFY_WITH_TIMEOUT(plataforma::ArquivoEmUso(pasta + QStringLiteral("/COMANDO7.xml")), 5000);
        QVERIFY(!plataforma::ArquivoEmUso(temporario));
        QVERIFY(QFile::rename(temporario, resposta));
        QTRY_VERIFY_WITH_TIMEOUT(plataforma::ArquivoEmUso(resposta), 5000);
        QVERIFY(!QFile::remove(resposta));
        QVERIFY(!plataforma::ArquivoEmUso(pasta + QStringLiteral("/ANTIGA.xml")));
        QTRY_VERIFY_WITH_TIMEOUT(!plataforma::ArquivoEmUso(resposta), 5000);
        QVERIFY(QFile::remove(resposta));
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        saida += p.readAllStandardOutput();
        QVERIFY2(saida.contains("segurando RESPOSTA7.xml\r\n") || saida.contains("segurando RESPOSTA7.xml\n"), saida.constData());
        QVERIFY2(!saida.contains(".tmp-") && !saida.contains("ANTIGA"), saida.constData());
        QVERIFY2(saida.contains("segurados 2"), saida.constData());
    }
};

QTEST_GUILESS_MAIN(TstFalhasWin)
#include "tst_falhas_win.moc"
