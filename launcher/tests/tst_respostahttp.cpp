/*
 * Feeds canned HTTP answers to the response reader from memory, with no network. Each table row
 * pairs the raw bytes with the status, body and error text they must give, and the same bytes are
 * served in pieces of 1, 7 and 1048576 bytes, so a token split between two reads must parse like a
 * whole one. The header is read first, then the status, then the body; an exception stops that
 * sequence but keeps what was already gathered, so failing rows also fix the partial result.
 */
#include "common/erro.h"
#include "launcher/nucleo/respostahttp.h"

#include <QTest>

#include <cstring>

using launcher::LeitorRespostaHttp;

// The release server's answers, read from memory in pieces of a fixed size.
class TstRespostaHttp : public QObject
{
    Q_OBJECT

    struct Lido
    {
        // Stays 0 when lerCabecalho throws, which the rows with a bad or unfinished header expect.
        int status = 0;
        QByteArray corpo;
        QString erro;
    };

    static Lido Ler(const QByteArray &resposta, qint64 pedaco)
    {
        qsizetype pos = 0;
        LeitorRespostaHttp leitor([&](char *destino, qint64 max) -> qint64 {
            // At the end of the answer this gives 0, the sign of a closed connection. With pedaco
            // 7 and a larger max, a 44-byte answer comes as six reads of 7, one of 2, then 0.
            const qint64 n = qMin(qMin(max, pedaco), qint64(resposta.size() - pos));
            std::memcpy(destino, resposta.constData() + pos, size_t(n));
            pos += n;
            return n;
        });
        Lido r;
        try {
            leitor.lerCabecalho();
            r.status = leitor.status();
            // Appending as data arrives keeps the bytes delivered before an error: "abc" when 3 of
            // 9 came.
            leitor.lerCorpo([&](const char *d, qint64 n) { r.corpo.append(d, n); });
        } catch (const comum::Erro &e) {
            r.erro = e.mensagem();
        }
        return r;
    }

private slots:
    void respostas_data()
    {
        QTest::addColumn<QByteArray>("resposta");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<QString>("erro");
        // The bytes after the announced length, "XYZ", must not reach the body.
        QTest::newRow("tamanho") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcXYZ") << 200
                                 << QByteArray("abc") << QString();
        QTest::newRow("ate o fim da conexao") << QByteArray("HTTP/1.0 404 Not Found\r\n\r\nsem") << 404
                                              << QByteArray("sem") << QString();
        QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "3;x=1\r\nabc\r\n2\r\nde\r\n0\r\n\r\n")
                                 << 200 << QByteArray("abcde") << QString();
        QTest::newRow("tamanho incompleto") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc") << 200
                                            << QByteArray("abc") << "Transferência incompleta: 3 de 9 bytes";
        // Size 3 takes "abc", then "de" stands where CR LF must be; the chunk was already
        // delivered, so it stays in the expected body.
        QTest::newRow("chunk sem CR LF no fim") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                              "3\r\nabcde\r\n0\r\n\r\n")
                                                << 200 << QByteArray("abc") << "Resposta HTTP inválida";
        QTest::newRow("chunk de tamanho negativo") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                                 "-3\r\nabc\r\n0\r\n\r\n")
                                                   << 200 << QByteArray() << "Resposta HTTP inválida";
        QTest::newRow("status sem tres digitos") << QByteArray("HTTP/1.1 20 OK\r\n\r\n") << 0 << QByteArray()
                                                 << "Resposta HTTP inválida";
        QTest::newRow("nao e HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << 0 << QByteArray()
                                    << "Resposta HTTP inválida";
        QTest::newRow("cabecalho sem fim") << QByteArray("HTTP/1.1 200 OK\r\nServer: x") << 0 << QByteArray()
                                           << "Conexão encerrada pelo servidor";
    }
    void respostas()
    {
        QFETCH(QByteArray, resposta);
        QFETCH(int, status);
        QFETCH(QByteArray, corpo);
        QFETCH(QString, erro);
        // The same answer whole and one byte at a time.
        for (const qint64 pedaco : {qint64(1), qint64(7), qint64(1 << 20)}) {
            const Lido r = Ler(resposta, pedaco);
            QCOMPARE(r.status, status);
            QCOMPARE(r.corpo, corpo);
            QCOMPARE(r.erro, erro);
        }
    }

    void cabecalhoSemFimERecusado()
    {
        // The header does end with its blank line, so it is the 71680-byte value that must bring
        // the refusal.
        const Lido r = Ler("HTTP/1.1 200 OK\r\n" + QByteArray("X: ").append(QByteArray(70 * 1024, 'a')) + "\r\n\r\n", 4096);
        QCOMPARE(r.erro, QString("Resposta HTTP inválida"));
    }
};

QTEST_GUILESS_MAIN(TstRespostaHttp)
#include "tst_respostahttp.moc"
