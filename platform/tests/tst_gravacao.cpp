/*
 * Exercises writing a file through a temporary one, clearing out abandoned temporaries and moving
 * a file without overwriting. GravacaoAtomica is driven in its order of calls: Abrir, Escrever,
 * then Preparar or Concluir, with the destination read back between steps to see when it changes.
 * Each case works in a temporary folder of its own.
 */
#include "platform/gravacao.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray Ler(const QString &caminho)
{
    QFile f(caminho);
    // The marker keeps a missing file apart from an empty one, which would read as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// Returns void because QVERIFY leaves the function with a bare return when it fails.
void Gravar(const QString &caminho, const QByteArray &conteudo)
{
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
}

} // namespace

class TstGravacao : public QObject
{
    Q_OBJECT

private slots:
    // The destination changes only at the end, and only to the whole new content; a write
    // given up, or one whose folder is gone, leaves it and no temporary file behind.
    void substituiSoNoFim()
    {
        QTemporaryDir dir;
        const QString alvo = dir.filePath("Peds.txt");
        Gravar(alvo, "velho");
        {
            // The inner scope matters: leaving it destroys g without Concluir, which is how a
            // write is given up, and the listing after it needs that destructor to have run.
            plataforma::GravacaoAtomica g(alvo);
            QVERIFY(g.Abrir());
            QVERIFY(g.Escrever("no"));
            // After Preparar the new content waits in the temporary file, while the destination
            // still reads "velho"; only Concluir makes the exchange.
            QVERIFY(g.Preparar());
            QCOMPARE(Ler(alvo), QByteArray("velho"));
            QVERIFY(QFile::exists(g.temporario()));
        } // given up
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Peds.txt"});
        plataforma::GravacaoAtomica g(alvo);
        QVERIFY(g.Abrir() && g.Escrever("novo") && g.Concluir());
        QCOMPARE(Ler(alvo), QByteArray("novo"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Peds.txt"});

        // The folder "nada" was never made, so the failure comes at Abrir, before any content is
        // written, and falls in the general category with its reason in words.
        plataforma::GravacaoAtomica semPasta(dir.filePath("nada/x.txt"));
        QVERIFY(!semPasta.Abrir());
        QCOMPARE(semPasta.falha(), plataforma::FalhaGravacao::Outra);
        QCOMPARE(semPasta.motivo(), QString("pasta inexistente"));
    }

    // A program file rewritten stays executable, as it was.
    void permissoesMantidas()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows marks a program by its name, not by permission bits.");
#endif
        QTemporaryDir dir;
        const QString programa = dir.filePath("programa.exe");
        Gravar(programa, "#!/bin/sh\nexit 0\n");
        // As an octal mode this is 0711, unlike what a newly created file usually gets, so bits
        // lost in the rewrite show up. The User flags repeat the Owner ones because permissions()
        // reports both when the current user owns the file.
        const auto modo = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                          | QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(programa, modo));
        plataforma::GravacaoAtomica g(programa);
        QVERIFY(g.Abrir() && g.Escrever("#!/bin/sh\nexit 1\n") && g.Concluir());
        QCOMPARE(QFile::permissions(programa), modo);
    }

    void temporariosAbandonadosRemovidos()
    {
        QTemporaryDir dir;
        // Only ".tmp-" followed by six characters at the end marks a temporary: "a1B2c3" and
        // "zzzzzz" match, while "curto" has five and "abc" three, so those files stay, as does the
        // plain "Peds.txt".
        for (const char *nome : {"Peds.txt", "Peds.txt.tmp-a1B2c3", "COMANDO7.xml.tmp-zzzzzz", "Peds.txt.tmp-curto", "notas.tmp-abc"})
            Gravar(dir.filePath(nome), "x");
        QStringList removidos = plataforma::RemoverTemporariosAbandonados(dir.path());
        removidos.sort();
        QCOMPARE(removidos, (QStringList{"COMANDO7.xml.tmp-zzzzzz", "Peds.txt.tmp-a1B2c3"}));
        QStringList ficaram = QDir(dir.path()).entryList(QDir::Files);
        ficaram.sort();
        QCOMPARE(ficaram, (QStringList{"Peds.txt", "Peds.txt.tmp-curto", "notas.tmp-abc"}));
    }

    void moverNuncaSobrescreve()
    {
        QTemporaryDir dir;
        Gravar(dir.filePath("a"), "A");
        Gravar(dir.filePath("b"), "B");
        QString motivo;
        QVERIFY(!plataforma::MoverArquivo(dir.filePath("a"), dir.filePath("b"), &motivo));
        QVERIFY(!motivo.isEmpty());
        QCOMPARE(Ler(dir.filePath("b")), QByteArray("B"));
        // This move also proves that the refused one left its source alone: "a" must still be
        // there, with its content, to arrive as "c".
        QVERIFY(plataforma::MoverArquivo(dir.filePath("a"), dir.filePath("c")));
        QCOMPARE(Ler(dir.filePath("c")), QByteArray("A"));
        QVERIFY(!QFile::exists(dir.filePath("a")));
    }
};

QTEST_GUILESS_MAIN(TstGravacao)
#include "tst_gravacao.moc"
