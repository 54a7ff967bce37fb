#include "platform/arquivos.h"
#include "platform/arvore.h"
#include "platform/disco.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace plataforma;

// What an update and the synchroniser ask of the disk: free space, flushes, volumes, plain
// copies and the walk of a folder tree.
class TstDisco : public QObject
{
    Q_OBJECT

    static void Gravar(const QString &caminho, const QByteArray &conteudo)
    {
        QDir().mkpath(caminho.section(QLatin1Char('/'), 0, -2));
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(conteudo), conteudo.size());
    }

private slots:
    // A path not yet made is looked at through its nearest existing part.
    void espacoFlushEVolume()
    {
        QTemporaryDir d;
        const QString futura = d.filePath("ainda/nao/existe");
        QVERIFY(EspacoLivreNaPasta(d.path()) > 0);
        QVERIFY(EspacoLivreNaPasta(futura) > 0);
        SincronizarPasta(d.path());
        SincronizarDisco(futura);
        QVERIFY(MesmoSistemaDeArquivos(d.path(), futura));
        QVERIFY(MesmoSistemaDeArquivos(d.filePath("a.txt"), QDir::tempPath()));
    }

    void copiaSimples()
    {
        QTemporaryDir d;
        QByteArray conteudo(700 * 1024, Qt::Uninitialized);
        for (int i = 0; i < conteudo.size(); ++i)
            conteudo[i] = char(i * 31 + i / 1000);
        Gravar(d.filePath("origem.bin"), conteudo);
        QByteArray visto;
        CopiarArquivo(d.filePath("origem.bin"), d.filePath("nova/pasta/copia.bin"),
                      [&visto](const char *dados, qint64 n) { visto.append(dados, n); });
        QFile copia(d.filePath("nova/pasta/copia.bin"));
        QVERIFY(copia.open(QIODevice::ReadOnly));
        QVERIFY(copia.readAll() == conteudo);
        QVERIFY(visto == conteudo);

        // A missing source names itself and leaves nothing behind.
        try {
            CopiarArquivo(d.filePath("ausente.bin"), d.filePath("copia2.bin"), {});
            QFAIL("a cópia de um arquivo ausente não falhou");
        } catch (const ErroCopia &e) {
            QVERIFY2(e.mensagem().startsWith(d.filePath("ausente.bin") + ": "), qPrintable(e.mensagem()));
        }
        QVERIFY(!QFile::exists(d.filePath("copia2.bin")));
    }

    // Every ".xml" in any case at any depth, nothing else; the same tree gives the same
    // signature, a new file another one.
    void arvore()
    {
        QTemporaryDir d;
        Gravar(d.filePath("a.xml"), "a");
        Gravar(d.filePath("sub/b.XML"), "bb");
        Gravar(d.filePath("sub/mais/c.xml"), "ccc");
        Gravar(d.filePath("sub/d.txt"), "d");
        const ListagemArvore l = PercorrerArvore(d.path(), QLatin1StringView(".xml"), true);
        QStringList caminhos;
        qint64 bytes = 0;
        for (const ArquivoListado &a : l.arquivos) {
            caminhos << QDir(d.path()).relativeFilePath(a.caminho);
            bytes += a.tamanho;
            QVERIFY(a.modificado > 0);
        }
        caminhos.sort();
        QCOMPARE(caminhos, (QStringList{"a.xml", "sub/b.XML", "sub/mais/c.xml"}));
        QCOMPARE(bytes, 6);
        QCOMPARE(l.pastas.size(), 3);
        QCOMPARE(PercorrerArvore(d.path(), QLatin1StringView(".xml"), false).assinatura, l.assinatura);
        Gravar(d.filePath("sub/e.xml"), "e");
        QVERIFY(PercorrerArvore(d.path(), QLatin1StringView(".xml"), false).assinatura != l.assinatura);
        QVERIFY(PercorrerArvore(d.filePath("nao_existe"), QLatin1StringView(".xml"), true).arquivos.isEmpty());
        QVERIFY(ModificacaoDaPasta(d.path()) > 0);
        QCOMPARE(ModificacaoDaPasta(d.filePath("nao_existe")), qint64(-1));
    }
};

QTEST_GUILESS_MAIN(TstDisco)
#include "tst_disco.moc"
