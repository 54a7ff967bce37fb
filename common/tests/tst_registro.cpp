#include "common/registro.h"
#include "common/relogio.h"
#include "common/texto.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

using namespace comum;

class TstRegistro : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function, a failed one included, so a clock fixed by one
    // case does not leak into the next.
    void cleanup() { Relogio::restaurar(); }

    void linha_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("esperado");
        // The terminal's tag adds nothing between the time and the colon; the other two add a
        // bracketed name with no space before it.
        QTest::newRow("terminal") << kTagTerminal << "[20/09/2019 12:33:55] : Erro ao desenhar tela: x";
        QTest::newRow("launcher") << kTagLauncher << "[20/09/2019 12:33:55][Launcher] : Erro ao desenhar tela: x";
        QTest::newRow("downloader") << kTagDownloader << "[20/09/2019 12:33:55][Downloader] : Erro ao desenhar tela: x";
    }
    void linha()
    {
        QFETCH(QString, tag);
        QFETCH(QString, esperado);
        const QDateTime quando(QDate(2019, 9, 20), QTime(12, 33, 55));
        QCOMPARE(LinhaLog(quando, tag, "Erro ao desenhar tela: x"), esperado);
    }

    void tardeUsaVinteEQuatroHoras()
    {
        // Day 2 in month 1 shows the day-first order, hour 23 the 24-hour clock, and the single
        // digits the zero padding.
        const QDateTime quando(QDate(2026, 1, 2), QTime(23, 4, 5));
        QCOMPARE(LinhaLog(quando, kTagTerminal, "t"), QString("[02/01/2026 23:04:05] : t"));
    }

    void criaEDepoisAcrescenta()
    {
        QTemporaryDir dir;
        const QString arq = dir.filePath("logMirtanaModule.txt");
        Relogio::definir([] { return QDateTime(QDate(2019, 9, 20), QTime(12, 33, 55)); });
        const Registro log(arq, kTagTerminal);
        log.gravar(QString::fromUtf8("primeira ação"));
        log.gravar("segunda");
        // A new log is written in Windows-1252, so "ç" and "ã" are the single bytes E7 and E3, and
        // each entry ends in CR LF.
        QCOMPARE(LerArquivo(arq), QByteArray("[20/09/2019 12:33:55] : primeira a\xE7\xE3o\r\n"
                                             "[20/09/2019 12:33:55] : segunda\r\n"));
    }

    void arquivoUtf16ContinuaUtf16()
    {
        QTemporaryDir dir;
        const QString arq = dir.filePath("log_launcher.txt");
        // Seeds the log with UTF-16 and its mark; single-byte text appended to it would garble
        // everything after this line.
        GravarArquivoTexto(arq, "antiga\r\n", Codificacao::Utf16LE);
        Registro(arq, kTagLauncher).gravar(QString::fromUtf8("nova ç"));
        const TextoLido lido = LerArquivoTexto(arq);
        QCOMPARE(int(lido.codificacao), int(Codificacao::Utf16LE));
        QCOMPARE(DividirLinhas(lido.texto).size(), 2);
        // Only the end is compared, because the clock is not fixed in this case and the time
        // varies.
        QVERIFY(lido.texto.endsWith(QString::fromUtf8("][Launcher] : nova ç\r\n")));
    }

    void doisEscritoresSimultaneosNaoPerdemLinhas()
    {
        QTemporaryDir dir;
        const QString arq = dir.filePath("log_launcher.txt");
        const int porEscritor = 400;
        auto escrever = [&](const QString &tag) {
            // Each thread has its own object on the same path, so the writers cannot rely on a
            // lock held inside one shared Registro.
            const Registro log(arq, tag);
            for (int i = 0; i < porEscritor; ++i)
                log.gravar(QString::number(i));
        };
        std::thread a(escrever, kTagLauncher);
        std::thread b(escrever, kTagDownloader);
        // Both joins must come before the file is read and before the locals that the lambda
        // captured by reference go out of scope.
        a.join();
        b.join();
        const QStringList linhas = DividirLinhas(LerArquivoTexto(arq).texto);
        QCOMPARE(linhas.size(), 2 * porEscritor);
        int launcher = 0;
        for (const QString &l : linhas) {
            // On two bools, != is an exclusive or: a line with both tags (two entries run
            // together) fails, and so does one with neither (a torn entry).
            QVERIFY2(l.contains("][Launcher] : ") != l.contains("][Downloader] : "), qPrintable(l));
            launcher += l.contains("][Launcher] : ");
        }
        // With 800 lines of one tag each, 400 for the launcher leaves 400 for the downloader.
        QCOMPARE(launcher, porEscritor);
    }

    void caminhoAnterior_data()
    {
        QTest::addColumn<QString>("atual");
        QTest::addColumn<QString>("anterior");
        QTest::newRow("launcher") << "/opt/vivivozoza/log_launcher.txt" << "/opt/vivivozoza/log_launcher.anterior.txt";
        QTest::newRow("windows") << "C:\\Vivivozoza\\PDV\\log_mirtanasync.txt" << "C:\\Vivivozoza\\PDV\\log_mirtanasync.anterior.txt";
        QTest::newRow("sem extensao") << "/a.b/log" << "/a.b/log.anterior";
        QTest::newRow("oculto") << "/a/.log" << "/a/.log.anterior";
    }
    void caminhoAnterior()
    {
        QFETCH(QString, atual);
        QFETCH(QString, anterior);
        QCOMPARE(CaminhoLogAnterior(atual), anterior);
    }

    // A log with a bound: the line that would take it past the bound starts a new file under
    // the same name, the full one becomes the older file (the one before it is dropped), so
    // the two together never pass twice the bound and hold the newest lines without a gap.
    void limiteGuardaUmArquivoAnterior()
    {
        QTemporaryDir dir;
        const QString arq = dir.filePath("log_launcher.txt");
        const QString anterior = dir.filePath("log_launcher.anterior.txt");
        Relogio::definir([] { return QDateTime(QDate(2027, 1, 4), QTime(21, 0, 0)); });
        const Registro log(arq, kTagDownloader, 300);
        const int linhas = 60;
        for (int i = 0; i < linhas; ++i) {
            log.gravar(QStringLiteral("linha %1").arg(i, 3, 10, QLatin1Char('0')));
            QVERIFY(QFileInfo(arq).size() <= 300);
            QVERIFY(!QFileInfo::exists(anterior) || QFileInfo(anterior).size() <= 300);
        }
        QVERIFY(QFileInfo::exists(anterior));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
        const QStringList atuais = DividirLinhas(LerArquivoTexto(arq).texto);
        QVERIFY(atuais.last().endsWith("][Downloader] : linha 059"));
        const QStringList juntas = DividirLinhas(LerArquivoTexto(anterior).texto) + atuais;
        const int primeira = juntas.first().right(3).toInt();
        QVERIFY(primeira > 0);
        for (int i = 0; i < juntas.size(); ++i)
            QCOMPARE(juntas[i].right(3).toInt(), primeira + i);
        // The bound is used: the older file is nearly full.
        QVERIFY(QFileInfo(anterior).size() > 300 - 50);
    }

    // Two programs logging into one bounded file at once (launcher and downloader): one moves
    // the file aside, the other writes into the new one; no line in the newest two files is
    // lost or doubled, and both stay within the bound.
    void limiteComDoisEscritores()
    {
        QTemporaryDir dir;
        const QString arq = dir.filePath("log_launcher.txt");
        const qint64 limite = 8192;
        const int porEscritor = 1500;
        auto escrever = [&](const QString &tag) {
            const Registro log(arq, tag, limite);
            for (int i = 0; i < porEscritor; ++i)
                log.gravar(QString::number(i));
        };
        std::thread a(escrever, kTagLauncher);
        std::thread b(escrever, kTagDownloader);
        a.join();
        b.join();
        QVERIFY(QFileInfo(arq).size() <= limite);
        QVERIFY(QFileInfo(CaminhoLogAnterior(arq)).size() <= limite);
        const QStringList linhas = DividirLinhas(LerArquivoTexto(CaminhoLogAnterior(arq)).texto + LerArquivoTexto(arq).texto);
        // The older file is a full one (a second writer moving the file just begun over it
        // would leave a small one).
        QVERIFY2(QFileInfo(CaminhoLogAnterior(arq)).size() > limite - 100, qPrintable(QString::number(QFileInfo(CaminhoLogAnterior(arq)).size())));
        int presentes = 0;
        for (const QString &tag : {kTagLauncher, kTagDownloader}) {
            QList<int> numeros;
            for (const QString &l : linhas) {
                const qsizetype i = l.indexOf(tag);
                if (i >= 0)
                    numeros << l.mid(i + tag.size()).toInt();
            }
            // A writer that ended early may have all its lines in the files dropped since.
            if (numeros.isEmpty())
                continue;
            ++presentes;
            QCOMPARE(numeros.last(), porEscritor - 1);
            for (qsizetype i = 1; i < numeros.size(); ++i)
                QVERIFY2(numeros[i] == numeros[i - 1] + 1, qPrintable(QStringLiteral("%1 %2 -> %3").arg(tag).arg(numeros[i - 1]).arg(numeros[i])));
        }
        QVERIFY(presentes >= 1);
    }

    void erroAoRegistrarEIgnorado()
    {
        // The folder does not exist, so nothing can be written; an exception escaping from gravar
        // would fail the test.
        Registro("/nao/existe/pasta/log.txt", kTagTerminal).gravar("nada");
        QVERIFY(!QFile::exists("/nao/existe/pasta/log.txt"));
    }
};

QTEST_GUILESS_MAIN(TstRegistro)
#include "tst_registro.moc"
