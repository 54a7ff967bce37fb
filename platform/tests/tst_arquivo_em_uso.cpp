#include "platform/arquivo_em_uso.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/file.h>
#endif

class TstArquivoEmUso : public QObject
{
    Q_OBJECT
private slots:
    void travadoLivreEAusente()
    {
        QTemporaryDir dir;
        const QString arq = dir.filePath("RESPOSTA7.xml");
        QVERIFY(!plataforma::ArquivoEmUso(arq));

        QFile escritor(arq);
        QVERIFY(escritor.open(QIODevice::WriteOnly));
#ifdef Q_OS_WIN
        QVERIFY(plataforma::ArquivoEmUso(arq)); // any open handle of another keeps the exclusive open out
#else
        QVERIFY(!plataforma::ArquivoEmUso(arq)); // open without a lock: nothing tells

        QCOMPARE(::flock(escritor.handle(), LOCK_EX), 0); // the writer holds it
        QVERIFY(plataforma::ArquivoEmUso(arq));
#endif
        escritor.close();
        QVERIFY(!plataforma::ArquivoEmUso(arq));
    }
};

QTEST_GUILESS_MAIN(TstArquivoEmUso)
#include "tst_arquivo_em_uso.moc"
