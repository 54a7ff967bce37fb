/*
 * Checks the comum text helpers in memory and on disk. The encoding tests go from text to bytes
 * and back, so the decoder and the encoder are held to each other. The data-driven tests feed rows
 * from a _data() slot to the slot of the same name. The file tests write into a fresh temporary
 * folder or use a path that does not exist, then compare raw bytes or look for the path in the
 * error message.
 */
#include "platform/erro.h"
#include "common/texto.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace comum;

class TstTexto : public QObject
{
    Q_OBJECT
private slots:
    void windows1252IdaEVolta()
    {
        const QString texto = QString::fromUtf8("€ ç ã É ü “aspas” – ™ Œ");
        const QByteArray bytes = CodificarWindows1252(texto);
        // Every character here is one UTF-16 unit and one Windows-1252 byte, so the sizes agree,
        // and index 2, after € and a space, holds ç as 0xE7.
        QCOMPARE(bytes.size(), texto.size());
        QCOMPARE(static_cast<unsigned char>(bytes.at(0)), 0x80u);
        QCOMPARE(static_cast<unsigned char>(bytes.at(2)), 0xE7u);
        QCOMPARE(DecodificarWindows1252(bytes), texto);
    }

    void foraDaPaginaViraInterrogacao()
    {
        // The encoder writes one "?" per UTF-16 unit it cannot map; 漢 is a single unit.
        QCOMPARE(CodificarWindows1252(QString::fromUtf8("a漢b")), QByteArray("a?b"));
    }

    void marcaEscolheCodificacao_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codificacao");
        QTest::addColumn<QString>("texto");
        const QString acai = QString::fromUtf8("Açaí;10,50");
        QTest::newRow("utf-8 com marca") << (QByteArray("\xEF\xBB\xBF") + acai.toUtf8())
                                         << int(Codificacao::Utf8ComBom) << acai;
        QTest::newRow("utf-16 LE") << CodificarTexto(acai, Codificacao::Utf16LE) << int(Codificacao::Utf16LE) << acai;
        QTest::newRow("utf-16 BE") << CodificarTexto(acai, Codificacao::Utf16BE) << int(Codificacao::Utf16BE) << acai;
        // The second a is written \x61 because a hex escape takes every hex digit that follows:
        // \xE7a would be one number too big for a char.
        QTest::newRow("sem marca e 1252") << QByteArray("A\xE7\x61\xED;10,50") << int(Codificacao::Windows1252) << acai;
        // ç is C3 A7 in UTF-8; with no mark each byte is decoded alone, giving Ã and §.
        QTest::newRow("utf-8 sem marca e lido como 1252")
            << QString::fromUtf8("ç").toUtf8() << int(Codificacao::Windows1252) << QString::fromUtf8("Ã§");
    }
    void marcaEscolheCodificacao()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codificacao);
        QFETCH(QString, texto);
        const TextoLido lido = DecodificarTexto(bytes);
        QCOMPARE(int(lido.codificacao), codificacao);
        QCOMPARE(lido.texto, texto);
        // Writing back with the detected encoding must restore the input exactly, mark included.
        QCOMPARE(CodificarTexto(lido.texto, lido.codificacao), bytes);
    }

    void dividirLinhas_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QStringList>("linhas");
        QTest::newRow("crlf") << "a\r\nb\r\n" << QStringList{"a", "b"};
        QTest::newRow("lf sem final") << "a\nb" << QStringList{"a", "b"};
        QTest::newRow("cr sozinho") << "a\rb\r" << QStringList{"a", "b"};
        QTest::newRow("linha vazia no meio") << "a\r\n\r\nb\r\n" << QStringList{"a", "", "b"};
        QTest::newRow("vazio") << "" << QStringList{};
        QTest::newRow("so um terminador") << "\r\n" << QStringList{""};
    }
    void dividirLinhas()
    {
        QFETCH(QString, texto);
        QFETCH(QStringList, linhas);
        QCOMPARE(DividirLinhas(texto), linhas);
    }

    void gravacaoInteiraSubstituiSemDeixarTemporario()
    {
        QTemporaryDir dir;
        const QString arq = dir.filePath("Formas.txt");
        GravarArquivoTexto(arq, JuntarLinhas({"Dinheiro;0"}));
        GravarArquivoTexto(arq, JuntarLinhas({QString::fromUtf8("Cartão;2")}));
        // The default encoding is Windows-1252, so ã is the single byte E3; nothing of the first
        // write may remain.
        QCOMPARE(LerArquivo(arq), QByteArray("Cart\xE3o;2\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Formas.txt"});
    }

    void falhaDeGravacaoNomeiaOArquivo()
    {
        QTemporaryDir dir;
        try {
            GravarArquivo(dir.filePath("nao/existe/x.txt"), "x");
            QFAIL("a gravação deveria falhar");
        } catch (const Erro &e) {
            QVERIFY2(e.mensagem().contains("nao/existe/x.txt"), qPrintable(e.mensagem()));
        }
    }

    void leituraDeArquivoAusenteNomeiaOArquivo()
    {
        try {
            LerArquivoTexto("/nao/existe/Batidos.txt");
            QFAIL("deveria falhar");
        } catch (const Erro &e) {
            QVERIFY(e.mensagem().contains("/nao/existe/Batidos.txt"));
        }
    }
};

QTEST_GUILESS_MAIN(TstTexto)
#include "tst_texto.moc"
