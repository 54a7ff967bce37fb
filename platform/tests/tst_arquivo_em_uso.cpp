#include "platform/arquivo_em_uso.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/file.h>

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
        QVERIFY(!plataforma::ArquivoEmUso(arq)); // open without a lock: nothing tells

        QCOMPARE(::flock(escritor.handle(), LOCK_EX), 0); // the writer holds it
        QVERIFY(plataforma::ArquivoEmUso(arq));
        escritor.close();
        QVERIFY(!plataforma::ArquivoEmUso(arq));
    }
};

QTEST_GUILESS_MAIN(TstArquivoEmUso)
#include "tst_arquivo_em_uso.moc"
