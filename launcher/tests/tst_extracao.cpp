/*
 * Builds small stored ZIP archives in memory and has ExtrairConfinado unpack them with the 7-Zip
 * program found on the PATH. Each data row gives an entry name, whether a symbolic link entry
 * comes before it, and whether the archive must be accepted. An accepted archive has to replace
 * the file already in the destination; a refused one has to leave that file and everything outside
 * the destination as they were, so one bad entry rejects the whole archive.
 */
#include "launcher/nucleo/extracao.h"

#include "platform/erro.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Archives whose entries would land outside the folder they are extracted into, written
// byte by byte (a stored ZIP) and handed to the real 7-Zip.
class TstExtracao : public QObject
{
    Q_OBJECT

    struct Item
    {
        QByteArray nome;
        // For a link entry the data is the path that the link points to.
        QByteArray dados;
        quint32 modo = 0100644; // Unix mode kept in the archive
    };

    static quint32 Crc32(const QByteArray &d)
    {
        quint32 c = 0xffffffffu;
        for (const char ch : d) {
            c ^= quint8(ch);
            // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
            // polynomial is applied only when the bit shifted out is 1.
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return ~c;
    }
    // Low byte first, as ZIP requires: 0x031e is written as 1e 03. Higher bits are dropped.
    static void U16(QByteArray &b, quint32 v) { b.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); }
    static void U32(QByteArray &b, quint32 v) { U16(b, v & 0xffff); U16(b, v >> 16); }

    static QByteArray Zip(const QList<Item> &itens)
    {
        QByteArray corpo, central;
        for (const Item &i : itens) {
            // Taken before the local header is appended, because the central directory must point
            // at the header's first byte. A first entry "velho.txt" with 4 data bytes takes 30 + 9
            // + 4 bytes, so the second starts at 43.
            const quint32 deslocamento = quint32(corpo.size());
            const quint32 crc = Crc32(i.dados);
            corpo += QByteArray("PK\x03\x04", 4);
            U16(corpo, 10); U16(corpo, 0); U16(corpo, 0); U16(corpo, 0); U16(corpo, 0x21);
            U32(corpo, crc); U32(corpo, quint32(i.dados.size())); U32(corpo, quint32(i.dados.size()));
            U16(corpo, quint32(i.nome.size())); U16(corpo, 0);
            corpo += i.nome + i.dados;
            central += QByteArray("PK\x01\x02", 4);
            // The high byte 3 declares a Unix host, which gives the upper half of the external
            // attributes its meaning as a file mode: 0120777 becomes 0xA1FF0000, a symbolic link.
            U16(central, 0x031e); U16(central, 10); U16(central, 0); U16(central, 0); U16(central, 0); U16(central, 0x21);
            U32(central, crc); U32(central, quint32(i.dados.size())); U32(central, quint32(i.dados.size()));
            U16(central, quint32(i.nome.size())); U16(central, 0); U16(central, 0); U16(central, 0); U16(central, 0);
            U32(central, i.modo << 16); U32(central, deslocamento);
            central += i.nome;
        }
        QByteArray fim("PK\x05\x06", 4);
        U16(fim, 0); U16(fim, 0); U16(fim, quint32(itens.size())); U16(fim, quint32(itens.size()));
        U32(fim, quint32(central.size())); U32(fim, quint32(corpo.size())); U16(fim, 0);
        return corpo + central + fim;
    }

    QString m_7z;

private slots:
    void initTestCase()
    {
        for (const char *nome : {"7z", "7zz"}) {
            m_7z = QStandardPaths::findExecutable(QString::fromLatin1(nome));
            if (!m_7z.isEmpty())
                break;
        }
        QVERIFY(!m_7z.isEmpty());
    }

    void confinada_data()
    {
        QTest::addColumn<QByteArray>("nome");
        QTest::addColumn<bool>("vinculo");
        QTest::addColumn<bool>("aceita");
        QTest::newRow("dentro da pasta") << QByteArray("sub/dentro.txt") << false << true;
        QTest::newRow("sobe com ..") << QByteArray("../fora.txt") << false << false;
        // Read as separators, the backslashes climb from "sub" to one level above the destination,
        // where the test looks for a stray "fora.txt".
        QTest::newRow("sobe com barra invertida") << QByteArray("sub\\..\\..\\fora.txt") << false << false;
        QTest::newRow("caminho absoluto") << QByteArray("@FORA@/fora.txt") << false << false;
        QTest::newRow("vínculo para fora") << QByteArray("sub/fora.txt") << true << false;
    }
    void confinada()
    {
        QFETCH(QByteArray, nome);
        QFETCH(bool, vinculo);
        QFETCH(bool, aceita);
        QTemporaryDir dir;
        const QString fora = dir.filePath("fora");
        const QString destino = dir.filePath("destino");
        QVERIFY(QDir().mkpath(fora) && QDir().mkpath(destino));
        nome.replace("@FORA@", fora.toUtf8());
        // Comes before the suspect entry, so an extraction that wrote entry by entry would already
        // have replaced the old file when it met the bad one.
        QList<Item> itens{{"velho.txt", "novo"}};
        if (vinculo)
            itens << Item{"sub", fora.toUtf8(), 0120777}; // "sub" is a link to the outside folder
        itens << Item{nome, "conteudo"};
        const QString zip = dir.filePath("teste.zip");
        QFile f(zip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(Zip(itens));
        f.close();
        QFile v(destino + "/velho.txt");
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("velho");
        v.close();

        QString erro;
        try {
            launcher::ExtrairConfinado(m_7z, zip, destino);
        } catch (const comum::Erro &e) {
            erro = e.mensagem();
        }
        QCOMPARE(erro.isEmpty(), aceita);
        // Hidden and system entries are listed too, so a dot file written there also fails the
        // test.
        QVERIFY(QDir(fora).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        QVERIFY(!QFile::exists(dir.filePath("fora.txt")));
        QFile lido(destino + "/velho.txt");
        QVERIFY(lido.open(QIODevice::ReadOnly));
        if (aceita) {
            QCOMPARE(lido.readAll(), QByteArray("novo"));
            QVERIFY(QFile::exists(destino + "/sub/dentro.txt"));
        } else {
            QVERIFY2(erro.startsWith("Arquivo compactado recusado ("), qPrintable(erro));
            QVERIFY(erro.endsWith("teste.zip"));
            QCOMPARE(lido.readAll(), QByteArray("velho")); // nothing was extracted
        }
        // No working folder left behind.
        QCOMPARE(QDir(destino).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).filter(".extraindo").size(), 0);
    }
};

QTEST_GUILESS_MAIN(TstExtracao)
#include "tst_extracao.moc"
