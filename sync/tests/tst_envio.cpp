/*
 * Checks the text that makes up an invoice upload, from its smallest piece to the whole JSON body:
 * percent-encoding of characters, line ends and byte order mark of the file, padding of the
 * number, and the order of the fields. The expected values are written out in full, so a change of
 * a single byte in what is sent shows up here.
 */
#include "sync/envio.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace sincronizador;

class TstEnvio : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this slot first and then runs percentual() once for each row.
    void percentual_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("letras, digitos e pontuacao livre ficam") << "aZ09-_.~!$&'()+,/:;=?@" << "aZ09-_.~!$&'()+,/:;=?@";
        QTest::newRow("os catorze reservados") << "\"#%*<>[\\]^`{|}" << "%22%23%25%2A%3C%3E%5B%5C%5D%5E%60%7B%7C%7D";
        // The NUL is appended as a QChar because a string literal would end at it.
        QTest::newRow("espaco e controles") << QString(" \t\r\n") + QChar(0) << "%20%09%0D%0A%00";
        // Encoding by value starts above 127, so DEL itself passes unchanged.
        QTest::newRow("DEL fica") << QString(QChar(127)) << QString(QChar(127));
        QTest::newRow("acentos em UTF-8") << QString::fromUtf8("ção é") << "%C3%A7%C3%A3o%20%C3%A9";
        // QString holds this character as two surrogates; they must be joined into one code point
        // before encoding, giving four UTF-8 bytes.
        QTest::newRow("fora do plano basico") << QString::fromUtf8("\xF0\x9F\x8D\x8A") << "%F0%9F%8D%8A";
        // U+FEFF (zero-width no-break space) is a character above 127 like any other.
        QTest::newRow("U+FEFF no texto") << "a" + QString(QChar(0xFEFF)) + "b" << "a%EF%BB%BFb";
        // The encoder keeps a leading U+FEFF; dropping a byte order mark is left to
        // TextoXmlParaEnvio.
        QTest::newRow("U+FEFF no inicio") << QChar(0xFEFF) + QString("b") << "%EF%BB%BFb";
    }
    void percentual()
    {
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        QCOMPARE(CodificarPercentual(texto), esperado);
    }

    void textoDoArquivo_data()
    {
        QTest::addColumn<QByteArray>("arquivo");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("LF vira CR LF, ultima linha terminada") << QByteArray("<a>\n<b/>") << "%3Ca%3E%0D%0A%3Cb/%3E%0D%0A";
        // A lone CR and a CR LF each count as one line end, and the CR LF at the end adds no empty
        // line.
        QTest::newRow("CR e CR LF misturados") << QByteArray("a\rb\r\nc\r\n") << "a%0D%0Ab%0D%0Ac%0D%0A";
        QTest::newRow("BOM ignorado") << QByteArray("\xEF\xBB\xBFx") << "x%0D%0A";
        QTest::newRow("so o primeiro BOM e ignorado") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx")
                                                     << "%EF%BB%BFx%0D%0A";
        // An empty file has no line, so no CR LF is added either.
        QTest::newRow("vazio") << QByteArray() << "";
    }
    void textoDoArquivo()
    {
        QFETCH(QByteArray, arquivo);
        QFETCH(QString, esperado);
        QCOMPARE(TextoXmlParaEnvio(arquivo), esperado);
    }

    void numero_data()
    {
        QTest::addColumn<qint64>("numero");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("123") << qint64(123) << "00000123";
        QTest::newRow("oito digitos") << qint64(12345678) << "12345678";
        // Eight is a minimum width: longer numbers are not cut.
        QTest::newRow("mais de oito") << qint64(123456789) << "123456789";
    }
    void numero()
    {
        QFETCH(qint64, numero);
        QFETCH(QString, esperado);
        QCOMPARE(NumeroComOitoDigitos(numero), esperado);
    }

    void corpoEmOrdemSemEspacos()
    {
        const QByteArray corpo = CorpoNota(TextoXmlParaEnvio("<x a=\"\\\">ç</x>\n"), "12345678000199",
                                           "2026-12-14T10:30:00-03:00", "00000123");
        // The quotes and the backslash of the XML are already %22 and %5C here, so that field
        // needs no JSON escapes. Comparing bytes rather than parsed JSON also fixes the field
        // order.
        QCOMPARE(corpo, QByteArray("{\"xml\":\"%3Cx%20a=%22%5C%22%3E%C3%A7%3C/x%3E%0D%0A\",\"emitente\":\"12345678000199\","
                                   "\"data\":\"2026-12-14T10:30:00-03:00\",\"nd_id\":\"00000123\"}"));
    }

    // A date field that breaks the rules must still not break the JSON.
    void dataEstranhaNaoQuebraJson()
    {
        // A quote, a backslash and a newline would each break an unescaped JSON string; parsing
        // must give back the same text.
        const QString data = QString("2026\"-\\12\n");
        QJsonParseError erro;
        const QJsonDocument doc = QJsonDocument::fromJson(CorpoNota("x", "1", data, "2"), &erro);
        QCOMPARE(erro.error, QJsonParseError::NoError);
        QCOMPARE(doc.object().value("data").toString(), data);
    }
};

QTEST_GUILESS_MAIN(TstEnvio)
#include "tst_envio.moc"
