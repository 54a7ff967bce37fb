#include "tests/suporte/disco_esquecido.h"
#include "platform/gravacao.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The file system that forgets: each rule of a cut shown with plain writes, renames and
// flushes, as the programs make them.
class TstDiscoEsquecido : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    teste::DiscoEsquecido m_disco;
    QString m_raiz;

    QString c(const QString &nome) const { return m_raiz + QLatin1Char('/') + nome; }

    // Writes `dados` in pieces of `pedaco` bytes, each its own write; `fsync` flushes the file.
    void escrever(const QString &nome, const QByteArray &dados, bool fsync, int flags = O_TRUNC, int pedaco = 0)
    {
        const int fd = ::open(QFile::encodeName(c(nome)).constData(), O_WRONLY | O_CREAT | flags, 0644);
        QVERIFY2(fd >= 0, qPrintable(nome));
        const int passo = pedaco > 0 ? pedaco : int(qMax<qsizetype>(1, dados.size()));
        for (int i = 0; i < dados.size(); i += passo)
            QCOMPARE(::write(fd, dados.constData() + i, size_t(qMin<qsizetype>(passo, dados.size() - i))),
                     ssize_t(qMin<qsizetype>(passo, dados.size() - i)));
        if (fsync)
            QCOMPARE(::fsync(fd), 0);
        QCOMPARE(::close(fd), 0);
    }
    void sincronizarPasta(const QString &nome = QString())
    {
        const int fd = ::open(QFile::encodeName(nome.isEmpty() ? m_raiz : c(nome)).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        QCOMPARE(::fsync(fd), 0);
        ::close(fd);
    }
    QByteArray ler(const QString &nome) const
    {
        QFile f(c(nome));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
    }
    QStringList nomes(const QString &pasta = QString()) const
    {
        return QDir(pasta.isEmpty() ? m_raiz : c(pasta)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    // A durable starting point: everything flushed, as after a clean boot.
    void tudoDuravel() { QVERIFY(m_disco.comando(QStringLiteral("sincronizar")).startsWith(QLatin1String("ok"))); }
    void apagarTudo()
    {
        for (const QString &n : nomes())
            QFileInfo(c(n)).isDir() ? QDir(c(n)).removeRecursively() : QFile::remove(c(n));
        tudoDuravel();
    }
    QString cortar(const QString &regra, quint64 semente)
    {
        const QString r = m_disco.cortar(regra, semente);
        if (!r.startsWith(QLatin1String("ok")))
            qWarning("corte: %s", qPrintable(r));
        return r;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // What the backing folder holds at the start is on the disk.
        QDir().mkpath(m_tmp.filePath(QStringLiteral("fundo/antes")));
        QFile f(m_tmp.filePath(QStringLiteral("fundo/antes/ja.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("do disco");
        f.close();
        QString motivo;
        if (!m_disco.montar(m_tmp.filePath(QStringLiteral("fundo")), m_tmp.filePath(QStringLiteral("ponto")), &motivo))
            QSKIP(qPrintable(motivo));
        m_raiz = m_disco.ponto();
        QVERIFY(cortar(QStringLiteral("tudo"), 0).startsWith(QLatin1String("ok")));
        QCOMPARE(ler(QStringLiteral("antes/ja.txt")), QByteArray("do disco"));
    }
    void init() { apagarTudo(); }

    // "tudo": only what was flushed by the rules survives; a flushed file without its
    // folder flushed has no name after the cut.
    void corteTudo()
    {
        escrever(QStringLiteral("velho.txt"), "velho", true);
        sincronizarPasta();
        escrever(QStringLiteral("sem_flush.txt"), "a", false);
        escrever(QStringLiteral("so_arquivo.txt"), "b", true);
        escrever(QStringLiteral("velho.txt"), "novo sem flush", false);
        QDir().mkdir(c(QStringLiteral("pasta")));
        escrever(QStringLiteral("pasta/dentro.txt"), "c", true);
        sincronizarPasta(QStringLiteral("pasta")); // the folder's own name is not flushed
        QVERIFY(m_disco.comando(QStringLiteral("pendentes")) != QLatin1String("ok escritas=0 nomes=0"));
        QVERIFY(cortar(QStringLiteral("tudo"), 1).startsWith(QLatin1String("ok regra=tudo")));
        QCOMPARE(nomes(), QStringList{QStringLiteral("velho.txt")});
        QCOMPARE(ler(QStringLiteral("velho.txt")), QByteArray("velho"));
        QCOMPARE(m_disco.comando(QStringLiteral("pendentes")), QStringLiteral("ok escritas=0 nomes=0"));
    }

    // The safe replacement (write a temporary, flush it, rename over, flush the folder)
    // survives every rule; the same without the flushes does not.
    void substituicaoSeguraSobreviveATodaRegra_data()
    {
        QTest::addColumn<QString>("regra");
        for (const char *r : {"tudo", "prefixo", "nomes", "sorteio"})
            QTest::newRow(r) << QString::fromLatin1(r);
    }
    void substituicaoSeguraSobreviveATodaRegra()
    {
        QFETCH(QString, regra);
        for (quint64 semente = 1; semente <= 8; ++semente) {
            apagarTudo();
            escrever(QStringLiteral("seguro.txt"), "versao 1", true);
            escrever(QStringLiteral("ingenuo.txt"), "versao 1", true);
            sincronizarPasta();
            // The platform's own atomic write.
            plataforma::GravacaoAtomica g(c(QStringLiteral("seguro.txt")));
            QVERIFY(g.Abrir());
            QVERIFY(g.Escrever("versao 2 inteira", 16));
            QVERIFY(g.Concluir());
            // Write, rename, nothing flushed.
            escrever(QStringLiteral("ingenuo.tmp"), "versao 2 inteira", false, O_TRUNC, 4);
            QCOMPARE(::rename(QFile::encodeName(c(QStringLiteral("ingenuo.tmp"))).constData(),
                              QFile::encodeName(c(QStringLiteral("ingenuo.txt"))).constData()), 0);
            QVERIFY(cortar(regra, semente).startsWith(QLatin1String("ok")));
            QCOMPARE(ler(QStringLiteral("seguro.txt")), QByteArray("versao 2 inteira"));
            const QByteArray ingenuo = ler(QStringLiteral("ingenuo.txt"));
            if (regra == QLatin1String("tudo"))
                QCOMPARE(ingenuo, QByteArray("versao 1"));
            else if (regra == QLatin1String("nomes"))
                QCOMPARE(ingenuo, QByteArray()); // the name of the new file, none of its data
            else
                QVERIFY2(ingenuo == "versao 1" || QByteArray("versao 2 inteira").startsWith(ingenuo), ingenuo.constData());
        }
    }

    // "prefixo": each file keeps the writes the disk had written, in order: some leading part
    // of them, never a later write without the earlier ones. Over seeds every length occurs.
    void cortePrefixo()
    {
        QSet<QByteArray> vistos;
        for (quint64 semente = 1; semente <= 40; ++semente) {
            apagarTudo();
            escrever(QStringLiteral("a.txt"), "AAAAAA", true);
            escrever(QStringLiteral("log.txt"), "inicio;", true);
            sincronizarPasta();
            // Overwrites one byte at a time, and appends.
            const int fd = ::open(QFile::encodeName(c(QStringLiteral("a.txt"))).constData(), O_WRONLY);
            for (int i = 0; i < 3; ++i)
                QCOMPARE(::pwrite(fd, "BCD" + i, 1, i), ssize_t(1));
            ::close(fd);
            escrever(QStringLiteral("log.txt"), "1;2;3;", false, O_APPEND, 2);
            QVERIFY(cortar(QStringLiteral("prefixo"), semente).startsWith(QLatin1String("ok regra=prefixo")));
            const QByteArray a = ler(QStringLiteral("a.txt"));
            QVERIFY2(QList<QByteArray>({"AAAAAA", "BAAAAA", "BCAAAA", "BCDAAA"}).contains(a), a.constData());
            const QByteArray log = ler(QStringLiteral("log.txt"));
            QVERIFY2(QList<QByteArray>({"inicio;", "inicio;1;", "inicio;1;2;", "inicio;1;2;3;"}).contains(log), log.constData());
            vistos << a << log;
        }
        QCOMPARE(vistos.size(), 8);
    }

    // "prefixo" on names: some leading part of the name changes stays, in order; a rename is
    // one change (never both names, never neither), also from one folder to another.
    void cortePrefixoNosNomes()
    {
        QSet<QStringList> vistos;
        for (quint64 semente = 1; semente <= 30; ++semente) {
            apagarTudo();
            escrever(QStringLiteral("x"), "x", true);
            sincronizarPasta();
            escrever(QStringLiteral("y"), "y", true);
            QCOMPARE(::rename(QFile::encodeName(c(QStringLiteral("x"))).constData(),
                              QFile::encodeName(c(QStringLiteral("z"))).constData()), 0);
            QVERIFY(QFile::remove(c(QStringLiteral("y"))));
            QVERIFY(cortar(QStringLiteral("prefixo"), semente).startsWith(QLatin1String("ok")));
            const QStringList n = nomes();
            QVERIFY2(QList<QStringList>({{"x"}, {"x", "y"}, {"y", "z"}, {"z"}}).contains(n), qPrintable(n.join(',')));
            vistos << n;
            // A move to another folder: in one of the two, never both, never neither.
            apagarTudo();
            QDir().mkdir(c(QStringLiteral("d")));
            escrever(QStringLiteral("m"), "m", true);
            sincronizarPasta();
            QCOMPARE(::rename(QFile::encodeName(c(QStringLiteral("m"))).constData(),
                              QFile::encodeName(c(QStringLiteral("d/m"))).constData()), 0);
            QVERIFY(cortar(QStringLiteral("prefixo"), semente).startsWith(QLatin1String("ok")));
            QVERIFY2(QFileInfo::exists(c(QStringLiteral("m"))) != QFileInfo::exists(c(QStringLiteral("d/m"))),
                     qPrintable(nomes().join(',') + " / " + nomes(QStringLiteral("d")).join(',')));
        }
        QCOMPARE(vistos.size(), 4);
    }

    // "nomes": every name change stays, no undurable data: a file renamed into place without
    // its flush is there and empty; an O_SYNC write is durable as it returns.
    void corteNomes()
    {
        escrever(QStringLiteral("vazio.txt"), "nunca gravado", false);
        escrever(QStringLiteral("sincrono.txt"), "gravado na hora", false, O_TRUNC | O_SYNC);
        escrever(QStringLiteral("datasync.txt"), "tambem", false, O_TRUNC | O_DSYNC);
        QVERIFY(cortar(QStringLiteral("nomes"), 3).startsWith(QLatin1String("ok regra=nomes")));
        QCOMPARE(nomes(), (QStringList{QStringLiteral("datasync.txt"), QStringLiteral("sincrono.txt"), QStringLiteral("vazio.txt")}));
        QCOMPARE(ler(QStringLiteral("vazio.txt")), QByteArray());
        QCOMPARE(ler(QStringLiteral("sincrono.txt")), QByteArray("gravado na hora"));
        QCOMPARE(ler(QStringLiteral("datasync.txt")), QByteArray("tambem"));
    }

    // A removal and a move by hard link (link, then unlink) are durable only with their
    // folders flushed, as the platform's move does; a truncation is data.
    void remocaoLigacaoETruncamento()
    {
        escrever(QStringLiteral("apagado.txt"), "1", true);
        escrever(QStringLiteral("movido.txt"), "2", true);
        escrever(QStringLiteral("truncado.txt"), "123456", true);
        QDir().mkdir(c(QStringLiteral("destino")));
        sincronizarPasta();
        const QByteArray movido = QFile::encodeName(c(QStringLiteral("movido.txt")));
        const QByteArray destino = QFile::encodeName(c(QStringLiteral("destino/movido.txt")));
        QVERIFY(QFile::remove(c(QStringLiteral("apagado.txt"))));
        QCOMPARE(::link(movido.constData(), destino.constData()), 0);
        QCOMPARE(::unlink(movido.constData()), 0);
        QCOMPARE(::truncate(QFile::encodeName(c(QStringLiteral("truncado.txt"))).constData(), 2), 0);
        QCOMPARE(ler(QStringLiteral("truncado.txt")), QByteArray("12"));
        QVERIFY(cortar(QStringLiteral("tudo"), 4).startsWith(QLatin1String("ok")));
        QCOMPARE(nomes(), (QStringList{QStringLiteral("apagado.txt"), QStringLiteral("destino"),
                                       QStringLiteral("movido.txt"), QStringLiteral("truncado.txt")}));
        QCOMPARE(ler(QStringLiteral("truncado.txt")), QByteArray("123456"));
        QVERIFY(nomes(QStringLiteral("destino")).isEmpty());

        // The platform's move flushes both folders: the move and the removal before it stand.
        QVERIFY(QFile::remove(c(QStringLiteral("apagado.txt"))));
        QString motivo;
        QVERIFY(plataforma::MoverArquivo(c(QStringLiteral("movido.txt")), c(QStringLiteral("destino/movido.txt")), &motivo));
        QVERIFY(cortar(QStringLiteral("tudo"), 5).startsWith(QLatin1String("ok")));
        QCOMPARE(nomes(), (QStringList{QStringLiteral("destino"), QStringLiteral("truncado.txt")}));
        QCOMPARE(ler(QStringLiteral("destino/movido.txt")), QByteArray("2"));
    }

    // A file removed frees its room at once, also when nothing of it was durable (a disk filled
    // and emptied again is not left full); a cut then shows it as the disk last had it.
    void remocaoLiberaEspaco()
    {
        auto ocupado = [&] {
            qint64 total = 0;
            for (const QFileInfo &f : QDir(m_tmp.filePath(QStringLiteral("fundo/.disco_esquecido"))).entryInfoList(QDir::Files))
                total += f.size();
            return total;
        };
        const qint64 antes = ocupado();
        escrever(QStringLiteral("grande"), QByteArray(4 << 20, 'g'), false);
        QVERIFY(ocupado() >= antes + (4 << 20));
        QVERIFY(QFile::remove(c(QStringLiteral("grande"))));
        QVERIFY2(ocupado() < antes + 4096, qPrintable(QString::number(ocupado() - antes)));
        QVERIFY(cortar(QStringLiteral("nomes"), 7).startsWith(QLatin1String("ok")));
        QVERIFY(!QFileInfo::exists(c(QStringLiteral("grande"))));
    }

    // A new folder made by the platform's call survives a cut with what was written durably in
    // it; one made by a plain mkpath does not.
    void pastaNovaDuravel()
    {
        QString motivo;
        QVERIFY(plataforma::CriarPasta(c(QStringLiteral("mes/202701")), &motivo));
        QVERIFY(QDir().mkpath(c(QStringLiteral("simples/202701"))));
        for (const char *nome : {"mes/202701/nota.xml", "simples/202701/nota.xml"}) {
            plataforma::GravacaoAtomica g(c(QString::fromLatin1(nome)));
            QVERIFY(g.Abrir() && g.Escrever("nota", 4) && g.Concluir());
        }
        QVERIFY(cortar(QStringLiteral("tudo"), 8).startsWith(QLatin1String("ok")));
        QCOMPARE(ler(QStringLiteral("mes/202701/nota.xml")), QByteArray("nota"));
        QVERIFY(!QFileInfo::exists(c(QStringLiteral("simples"))));
    }

    // A file open across the cut belonged to a process the power took: its descriptor fails.
    void descritorDeAntesDoCorteFalha()
    {
        escrever(QStringLiteral("aberto.txt"), "x", true);
        sincronizarPasta();
        const int fd = ::open(QFile::encodeName(c(QStringLiteral("aberto.txt"))).constData(), O_RDWR);
        QVERIFY(fd >= 0);
        QVERIFY(cortar(QStringLiteral("tudo"), 6).startsWith(QLatin1String("ok")));
        QCOMPARE(::write(fd, "y", 1), ssize_t(-1));
        ::close(fd);
        QCOMPARE(ler(QStringLiteral("aberto.txt")), QByteArray("x"));
    }

    void regraDesconhecidaERespondida()
    {
        QVERIFY(m_disco.cortar(QStringLiteral("metade"), 1).startsWith(QLatin1String("erro")));
    }

    // The backing folder is the disk: what it held at the start survived, and after the
    // unmount it holds the tree as it stood (a clean shutdown flushes everything).
    void cleanupTestCase()
    {
        if (m_raiz.isEmpty())
            return;
        apagarTudo();
        QVERIFY(QDir().mkdir(c(QStringLiteral("antes"))));
        escrever(QStringLiteral("fim.txt"), "sem flush", false);
        m_disco.desmontar();
        QFile f(m_tmp.filePath(QStringLiteral("fundo/fim.txt")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("sem flush"));
        QVERIFY(!QFileInfo::exists(m_tmp.filePath(QStringLiteral("fundo/.disco_esquecido"))));
    }
};

QTEST_GUILESS_MAIN(TstDiscoEsquecido)
#include "tst_disco_esquecido.moc"
