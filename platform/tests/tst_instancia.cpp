/*
 * Checks on real temporary folders that a lock file admits one holder at a time and that two
 * folders change places with their contents. Gravar lays out the files and Ler reads them back, so
 * the swaps are judged by what is on disk. Each test makes its own QTemporaryDir, so none depends
 * on what another left.
 */
#include "platform/instancia.h"
#include "platform/erro.h"
#include "platform/troca_pastas.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The single-instance lock and the swap of a prepared folder.
class TstInstancia : public QObject
{
    Q_OBJECT

    static void Gravar(const QString &caminho, const QByteArray &conteudo)
    {
        QDir().mkpath(QFileInfo(caminho).path());
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
    }

    // A file that cannot be opened reads as empty, so a match with non-empty text also proves that
    // the file is there.
    static QByteArray Ler(const QString &caminho)
    {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void travaDeUmSo()
    {
        QTemporaryDir d;
        const QString arquivo = d.filePath("programa.lock");
        {
            plataforma::TravaInstancia primeira(arquivo);
            QVERIFY(primeira.obtida());
            QCOMPARE(Ler(arquivo).trimmed().toLongLong(), QCoreApplication::applicationPid());
            // Refused even within one process: the lock belongs to the object, not to the program.
            plataforma::TravaInstancia segunda(arquivo);
            QVERIFY(!segunda.obtida());
            QCOMPARE(segunda.erro(), QString("em uso por outro processo"));
            QVERIFY(segunda.emUso());
        }
        plataforma::TravaInstancia depois(arquivo);
        QVERIFY(depois.obtida());
        // A lock file that cannot be created is told apart from a held one: not obtained, with a
        // reason, yet not in use.
        plataforma::TravaInstancia semPasta(d.filePath("nao/existe/x.lock"));
        QVERIFY(!semPasta.obtida());
        QVERIFY(!semPasta.emUso());
        QVERIFY(!semPasta.erro().isEmpty());
    }

    void trocaDePastas_data()
    {
        QTest::addColumn<bool>("existeAtual");
        QTest::newRow("com pasta anterior") << true;
        QTest::newRow("sem pasta anterior") << false;
    }
    void trocaDePastas()
    {
        QFETCH(bool, existeAtual);
        QTemporaryDir d;
        const QString atual = d.filePath("Update");
        const QString nova = d.filePath("Update_preparo");
        Gravar(nova + "/PDV/novo.exe", "novo");
        if (existeAtual)
            Gravar(atual + "/velho.exe", "velho");
        plataforma::TrocarPastas(nova, atual);
        QCOMPARE(Ler(atual + "/PDV/novo.exe"), QByteArray("novo"));
        QVERIFY(!QFile::exists(atual + "/velho.exe"));
        // The row's flag is also the expected result: with true the old folder ends at nova, with
        // false nova is gone.
        QCOMPARE(QFile::exists(nova + "/velho.exe"), existeAtual);
        QCOMPARE(QFileInfo::exists(nova), existeAtual);
    }

    void trocaSemPastaNovaFalha()
    {
        QTemporaryDir d;
        Gravar(d.filePath("Update/velho.exe"), "velho");
        QVERIFY_THROWS_EXCEPTION(comum::Erro, plataforma::TrocarPastas(d.filePath("nao_existe"), d.filePath("Update")));
        QCOMPARE(Ler(d.filePath("Update/velho.exe")), QByteArray("velho"));
    }
};

QTEST_GUILESS_MAIN(TstInstancia)
#include "tst_instancia.moc"
