#include "platform/arquivos.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace plataforma;

// Whole-file replacement, renames over a file and the free room of a volume.
class TstArquivos : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static QByteArray Ler(const QString &caminho)
    {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(ausente)");
    }
    QStringList Arquivos() const { return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

private slots:
    void init() { QVERIFY(QDir(m_dir.path()).removeRecursively() && QDir().mkpath(m_dir.path())); }

    void substituiInteiro_data()
    {
        QTest::addColumn<QByteArray>("antes"); // "(ausente)": no file yet
        QTest::addColumn<QByteArray>("depois");
        QTest::newRow("novo") << QByteArray("(ausente)") << QByteArray("linha 1\r\nlinha 2\r\n");
        QTest::newRow("maior sobre menor") << QByteArray("x") << QByteArray(300000, 'a');
        QTest::newRow("menor sobre maior") << QByteArray(300000, 'a') << QByteArray("y");
        QTest::newRow("vazio") << QByteArray("conteudo") << QByteArray();
    }
    void substituiInteiro()
    {
        QFETCH(QByteArray, antes);
        QFETCH(QByteArray, depois);
        const QString arq = m_dir.filePath("Peds.txt");
        if (antes != "(ausente)") {
            QFile f(arq);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(antes) == antes.size());
        }
        SubstituirArquivo(arq, depois);
        QCOMPARE(Ler(arq), depois);
        QCOMPARE(Arquivos(), QStringList{"Peds.txt"}); // no temporary file left
    }

    // The temporary file cannot be made: the old file stays as it was and the error names why.
    void falhaMantemOAntigo()
    {
        const QString arq = m_dir.filePath("PedidoAberto.json");
        SubstituirArquivo(arq, "antigo");
        QVERIFY(QDir().mkpath(arq + ".novo~/ocupado"));
        try {
            SubstituirArquivo(arq, "novo");
            QFAIL("devia falhar");
        } catch (const comum::Erro &e) {
            QVERIFY2(e.mensagem().contains("PedidoAberto.json.novo~"), qPrintable(e.mensagem()));
        }
        QCOMPARE(Ler(arq), QByteArray("antigo"));
        QVERIFY_THROWS_EXCEPTION(comum::Erro, SubstituirArquivo(m_dir.filePath("sem/pasta.txt"), "x"));
    }

    void renomeiaSobreOutro()
    {
        const QString de = m_dir.filePath("Brelsys_launcher.exe.novo~");
        const QString para = m_dir.filePath("Brelsys_launcher.exe");
        SubstituirArquivo(para, "velho");
        SubstituirArquivo(de, "novo");
        RenomearSobre(de, para);
        QCOMPARE(Ler(para), QByteArray("novo"));
        QVERIFY(!QFile::exists(de));
        try {
            RenomearSobre(de, para);
            QFAIL("devia falhar");
        } catch (const ErroOutroVolume &) {
            QFAIL("não é outro volume");
        } catch (const comum::Erro &e) {
            QVERIFY2(e.mensagem().contains("Brelsys_launcher.exe.novo~"), qPrintable(e.mensagem()));
        }
        QCOMPARE(Ler(para), QByteArray("novo"));
    }

    // The file kept under a backup name (in a folder made for it) survives the rename of the
    // new file over the installed one; a second name of it is told apart from another file.
    void guardaAntesDeSubstituir()
    {
        const QString instalado = m_dir.filePath("PDV/brelsys.exe");
        const QString backup = m_dir.filePath("Backups/1/PDV/brelsys.exe");
        const QString novo = m_dir.filePath("Update/brelsys.exe");
        QVERIFY(QDir().mkpath(m_dir.filePath("PDV")) && QDir().mkpath(m_dir.filePath("Update")));
        SubstituirArquivo(instalado, "velho");
        SubstituirArquivo(novo, "novo");
        GuardarAntesDeSubstituir(instalado, backup);
        QCOMPARE(Ler(backup), QByteArray("velho"));
        // Still in place where a second name was made (this system), moved away otherwise.
        QCOMPARE(MesmoArquivo(instalado, backup), QFile::exists(instalado));
        RenomearSobre(novo, instalado);
        QCOMPARE(Ler(instalado), QByteArray("novo"));
        QCOMPARE(Ler(backup), QByteArray("velho"));
        QVERIFY(!MesmoArquivo(instalado, backup));
        QVERIFY(!MesmoArquivo(instalado, m_dir.filePath("nao/existe")));
        // A name already taken is never overwritten.
        QVERIFY_THROWS_EXCEPTION(comum::Erro, GuardarAntesDeSubstituir(instalado, backup));
        QCOMPARE(Ler(backup), QByteArray("velho"));
        QVERIFY_THROWS_EXCEPTION(comum::Erro, GuardarAntesDeSubstituir(m_dir.filePath("nao/existe"), backup + "2"));
    }

    void espacoLivre()
    {
        const std::optional<qint64> livre = EspacoLivre(m_dir.path());
        QVERIFY(livre.has_value());
        QVERIFY(*livre > 0);
        QVERIFY(!EspacoLivre(m_dir.filePath("nao/existe")).has_value());
    }

    // Copies made on threads that end (the launcher checks and copies a release on two):
    // every copy whole, and the process's heap sound after the threads are gone (a block
    // buffer kept per thread was freed by mingw's runtime before its destructor ran, which
    // then wrote into freed memory: under wine the launcher later crashed in the heap).
    void copiaEmThreadsQueTerminam()
    {
        QByteArray conteudo(600 * 1024, Qt::Uninitialized);
        for (int i = 0; i < conteudo.size(); ++i)
            conteudo[i] = char(i * 31 + i / 977);
        const QString origem = m_dir.filePath("origem.bin");
        SubstituirArquivo(origem, conteudo);
        for (int rodada = 0; rodada < 30; ++rodada) {
            QString erros[2];
            qint64 vistos[2] = {0, 0};
            auto copiar = [&](int t) {
                try {
                    CopiarArquivo(origem, m_dir.filePath(QStringLiteral("copia%1.bin").arg(t)),
                                  [&](const char *, qint64 n) { vistos[t] += n; });
                } catch (const std::exception &e) {
                    erros[t] = QString::fromUtf8(e.what());
                }
            };
            std::thread a(copiar, 0), b(copiar, 1);
            a.join();
            b.join();
            for (int t = 0; t < 2; ++t) {
                QVERIFY2(erros[t].isEmpty(), qPrintable(erros[t]));
                QCOMPARE(vistos[t], qint64(conteudo.size()));
                QVERIFY(Ler(m_dir.filePath(QStringLiteral("copia%1.bin").arg(t))) == conteudo);
            }
        }
#ifdef Q_OS_WIN
        QVERIFY(::HeapValidate(::GetProcessHeap(), 0, nullptr));
#endif
    }
};

QTEST_GUILESS_MAIN(TstArquivos)
#include "tst_arquivos.moc"
