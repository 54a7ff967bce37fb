#include "platform/arquivos.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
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
    // A copy on a thread that then ends (the launcher checks and copies a release's files on
    // two): the thread's end frees nothing twice and writes nothing freed. With mingw-w64 a
    // thread_local object's destructor runs after its storage was freed, so the copy keeps no
    // such object.
    void copiaNumaThreadQueTermina()
    {
        const QString origem = m_dir.filePath("origem.bin");
        QFile f(origem);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(QByteArray(300 * 1024, 'a')) == 300 * 1024);
        f.close();
        for (int i = 0; i < 3; ++i)
            std::thread([&] { CopiarArquivo(origem, m_dir.filePath("copia.bin"), {}); }).join();
        QCOMPARE(Ler(m_dir.filePath("copia.bin")), QByteArray(300 * 1024, 'a'));
    }

#ifdef Q_OS_WIN
    // The case above in a copy of this program whose heap fills what is freed (the system's
    // free checking, set for this program's name in Image File Execution Options; that takes an
    // administrator, as wine's user is): an object destroyed after its storage was freed then
    // reads the fill and the copy of the program crashes.
    void copiaNumaThreadComMemoriaLiberadaPreenchida()
    {
        const std::wstring chave = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\"
                                   + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdWString();
        HKEY h = nullptr;
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, chave.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr)
            != ERROR_SUCCESS)
            QSKIP("sem direito de administrador para ligar a verificação da memória liberada");
        const DWORD liberadaPreenchida = 0x20; // FLG_HEAP_ENABLE_FREE_CHECK
        ::RegSetValueExW(h, L"GlobalFlag", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&liberadaPreenchida), sizeof liberadaPreenchida);
        ::RegCloseKey(h);
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {"-o", "-,tap", "copiaNumaThreadQueTermina"});
        const bool fim = p.waitForFinished(60000);
        ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, chave.c_str());
        QVERIFY(fim);
        const QByteArray saida = p.readAllStandardOutput();
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && saida.contains("ok 2 - copiaNumaThreadQueTermina()"),
                 qPrintable(QString::number(p.exitCode(), 16) + "\n" + QString::fromUtf8(saida)));
    }
#endif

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
        } catch (const std::runtime_error &e) {
            QVERIFY2(QString::fromStdString(e.what()).contains("PedidoAberto.json.novo~"), e.what());
        }
        QCOMPARE(Ler(arq), QByteArray("antigo"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, SubstituirArquivo(m_dir.filePath("sem/pasta.txt"), "x"));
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
        } catch (const std::runtime_error &e) {
            QVERIFY2(QString::fromStdString(e.what()).contains("Brelsys_launcher.exe.novo~"), e.what());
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
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, GuardarAntesDeSubstituir(instalado, backup));
        QCOMPARE(Ler(backup), QByteArray("velho"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, GuardarAntesDeSubstituir(m_dir.filePath("nao/existe"), backup + "2"));
    }

    void espacoLivre()
    {
        const std::optional<qint64> livre = EspacoLivre(m_dir.path());
        QVERIFY(livre.has_value());
        QVERIFY(*livre > 0);
        QVERIFY(!EspacoLivre(m_dir.filePath("nao/existe")).has_value());
    }
};

QTEST_GUILESS_MAIN(TstArquivos)
#include "tst_arquivos.moc"
