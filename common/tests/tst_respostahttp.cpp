/*
 * Exercises LeitorRespostaHttp without a network: a callback plays the connection and hands out a
 * byte array in pieces, and a second callback receives the body. The order is fixed: lerCabecalho
 * first, which makes the status, range and validators available, then lerCorpo. Failures arrive as
 * Erro, which Ler turns into a result holding the status and the body delivered up to that point.
 * Most answers are read with several piece sizes, since the outcome must not depend on where the
 * source splits the bytes.
 */
#include "platform/erro.h"
#include "common/respostahttp.h"

#include <QTest>

#include <cstring>
#include <limits>

using comum::LeitorRespostaHttp;

// The release server's answers, read from memory in pieces of a fixed size.
class TstRespostaHttp : public QObject
{
    Q_OBJECT

    struct Lido
    {
        // Stays 0 when lerCabecalho throws, which is how the rows tell a failure in the headers
        // from one in the body.
        int status = 0;
        // Keeps what was delivered before a failure, so a row can expect both a partial body and
        // an error.
        QByteArray corpo;
        QString erro;
    };

    // `pedaco` caps what the source returns per call, `limite` is the reader's bound on the body
    // (by default none in practice), and `lidos`, if given, receives how many bytes were taken
    // from the source, also after a failure.
    static Lido Ler(const QByteArray &resposta, qint64 pedaco, qint64 limite = std::numeric_limits<qint64>::max(),
                    qsizetype *lidos = nullptr)
    {
        qsizetype pos = 0;
        LeitorRespostaHttp leitor(
            [&](char *destino, qint64 max) -> qint64 {
                // A return of 0 means the connection ended, so a request for 0 bytes would be
                // mistaken for the end. The throw shows up in r.erro and fails the row.
                if (max <= 0)
                    throw comum::Erro("pedido de 0 bytes à fonte");
                const qint64 n = qMin(qMin(max, pedaco), qint64(resposta.size() - pos));
                std::memcpy(destino, resposta.constData() + pos, size_t(n));
                pos += n;
                return n;
            },
            limite);
        Lido r;
        try {
            leitor.lerCabecalho();
            // Taken before the body is read, so that it survives a throw from lerCorpo.
            r.status = leitor.status();
            leitor.lerCorpo([&](const char *d, qint64 n) { r.corpo.append(d, n); });
        } catch (const comum::Erro &e) {
            r.erro = e.mensagem();
        }
        if (lidos)
            *lidos = pos;
        return r;
    }

private slots:
    // What a continued download needs of the headers: the validators and the range.
    void faixaEValidadores_data()
    {
        QTest::addColumn<QByteArray>("cabecalhos");
        QTest::addColumn<qint64>("inicio");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QByteArray>("etag");
        QTest::addColumn<QByteArray>("data");
        // Only the start and the total are exposed, 100 and 1000 here; the ETag keeps its quotes
        // as part of the value.
        QTest::newRow("parcial") << QByteArray("Content-Range: bytes 100-199/1000\r\nETag: \"abc\"\r\n") << qint64(100)
                                 << qint64(1000) << QByteArray("\"abc\"") << QByteArray();
        // An unknown total gives -1 without spoiling the start. The lower-case name also shows
        // that header names match in either case.
        QTest::newRow("total desconhecido") << QByteArray("content-range: bytes 5-9/*\r\n") << qint64(5) << qint64(-1)
                                            << QByteArray() << QByteArray();
        QTest::newRow("sem faixa") << QByteArray("Last-Modified: Mon, 04 Jan 2027 10:00:00 GMT\r\n") << qint64(-1)
                                   << qint64(-1) << QByteArray() << QByteArray("Mon, 04 Jan 2027 10:00:00 GMT");
        // One bad number discards the whole range: the total of 10 is readable but must still come
        // out as -1.
        QTest::newRow("faixa malformada") << QByteArray("Content-Range: bytes x-9/10\r\n") << qint64(-1) << qint64(-1)
                                          << QByteArray() << QByteArray();
        QTest::newRow("outra unidade") << QByteArray("Content-Range: items 1-2/3\r\n") << qint64(-1) << qint64(-1)
                                       << QByteArray() << QByteArray();
    }
    void faixaEValidadores()
    {
        QFETCH(QByteArray, cabecalhos);
        QFETCH(qint64, inicio);
        QFETCH(qint64, total);
        QFETCH(QByteArray, etag);
        QFETCH(QByteArray, data);
        // The empty body keeps the answer complete while only the headers matter.
        const QByteArray resposta = "HTTP/1.1 206 Partial Content\r\n" + cabecalhos + "Content-Length: 0\r\n\r\n";
        qsizetype pos = 0;
        // Ler is not used here because it does not give access to the reader's header fields.
        LeitorRespostaHttp leitor([&](char *destino, qint64 max) -> qint64 {
            const qint64 n = qMin(max, qint64(resposta.size() - pos));
            std::memcpy(destino, resposta.constData() + pos, size_t(n));
            pos += n;
            return n;
        });
        leitor.lerCabecalho();
        QCOMPARE(leitor.inicioParcial(), inicio);
        QCOMPARE(leitor.totalParcial(), total);
        QCOMPARE(leitor.etag(), etag);
        QCOMPARE(leitor.ultimaModificacao(), data);
    }

    void respostas_data()
    {
        QTest::addColumn<QByteArray>("resposta");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<QString>("erro");
        // Bytes after the announced 3 do not belong to the body, even when they arrive together
        // with it.
        QTest::newRow("tamanho") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcXYZ") << 200
                                 << QByteArray("abc") << QString();
        // With neither a length nor chunks, the end of the connection ends the body and is no
        // error.
        QTest::newRow("ate o fim da conexao") << QByteArray("HTTP/1.0 404 Not Found\r\n\r\nsem") << 404
                                              << QByteArray("sem") << QString();
        // The text after the semicolon is a chunk extension, skipped when the size is read.
        QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "3;x=1\r\nabc\r\n2\r\nde\r\n0\r\n\r\n")
                                 << 200 << QByteArray("abcde") << QString();
        // Here an early end is an error, because the length was announced; the 3 bytes received
        // have already been delivered.
        QTest::newRow("tamanho incompleto") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc") << 200
                                            << QByteArray("abc") << "Transferência incompleta: 3 de 9 bytes";
        // After the 3 announced bytes the reader expects CR LF and finds "de". By then "abc" has
        // been handed over.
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
        // Digits only, though many number parsers accept a plus sign. The status is 0 because the
        // refusal happens while reading the headers.
        QTest::newRow("Content-Length que nao e numero") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: +3\r\n\r\nabc")
                                                         << 0 << QByteArray() << "Resposta HTTP inválida";
        // Base 16 parsers such as strtol accept this prefix and would read 3.
        QTest::newRow("chunk com 0x") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                    "0x3\r\nabc\r\n0\r\n\r\n")
                                      << 200 << QByteArray() << "Resposta HTTP inválida";
        // This is 2^63, one more than a qint64 holds; wrapped around it would become a negative
        // size.
        QTest::newRow("chunk grande demais para 64 bits") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                                        "8000000000000000\r\nabc\r\n0\r\n\r\n")
                                                          << 200 << QByteArray() << "Resposta HTTP inválida";
        // The source ends inside the headers, which is reported as a closed connection and not as
        // an invalid answer.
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
            // With pieces of 1 byte, CR and LF arrive in separate calls. With the largest, body
            // bytes come in along with the headers, and the reader must keep them for lerCorpo.
            const Lido r = Ler(resposta, pedaco);
            QCOMPARE(r.status, status);
            QCOMPARE(r.corpo, corpo);
            QCOMPARE(r.erro, erro);
        }
    }

    // The most body bytes taken: beyond it the reader stops, having asked the source for at
    // most one byte more.
    void limite_data()
    {
        QTest::addColumn<QByteArray>("resposta");
        QTest::addColumn<QByteArray>("corpo");
        QTest::addColumn<bool>("excede");
        const QByteArray grande(3 * 1024 * 1024, 'x');
        // The limit is inclusive: exactly 5 bytes pass.
        QTest::newRow("dentro, pelo tamanho") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabcde") << QByteArray("abcde") << false;
        QTest::newRow("dentro, ate o fim da conexao") << QByteArray("HTTP/1.1 200 OK\r\n\r\nabcde") << QByteArray("abcde") << false;
        // The announced length alone is enough to refuse, before any body byte is delivered.
        QTest::newRow("tamanho anunciado maior") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nabcdef") << QByteArray() << true;
        // The excess shows only while reading, yet even the first 5 bytes are not delivered. The 3
        // MiB make a reader that went on to the end stand out in the byte count.
        QTest::newRow("mais longo, sem tamanho") << "HTTP/1.1 200 OK\r\n\r\n" + grande << QByteArray() << true;
        // The first chunk fits; the second would bring the total to 6, so it is refused whole and
        // only "abc" remains.
        QTest::newRow("chunk maior") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                   "3\r\nabc\r\n3\r\ndef\r\n0\r\n\r\n")
                                     << QByteArray("abc") << true;
    }
    void limite()
    {
        QFETCH(QByteArray, resposta);
        QFETCH(QByteArray, corpo);
        QFETCH(bool, excede);
        const qint64 limite = 5;
        for (const qint64 pedaco : {qint64(1), qint64(1 << 20)}) {
            // In the 3 MiB row the headers take 19 bytes, so 19 + 5 + 1 = 25 would do; the check
            // below allows 16 KiB because the headers are read in larger pieces.
            qsizetype lidos = 0;
            const Lido r = Ler(resposta, pedaco, limite, &lidos);
            QCOMPARE(r.corpo, corpo);
            QCOMPARE(r.erro.startsWith("Tamanho maior que o esperado (5 bytes)"), excede);
            // The headers are read in pieces of their own size; past them, one byte at most.
            QVERIFY2(lidos <= qMax<qsizetype>(resposta.indexOf("\r\n\r\n") + 4 + limite + 1, 16 * 1024),
                     qPrintable(QString::number(lidos)));
        }
    }

    // A piece stays as it was handed over until the next one is: a thread of the receptor
    // may still be reading it.
    void pedacoValidoAteOProximo()
    {
        QByteArray corpo(3 * 1024 * 1024 + 123, Qt::Uninitialized);
        // The pattern repeats every 251 bytes, a prime, so data shifted by a power-of-two buffer
        // size does not match by accident.
        for (qsizetype i = 0; i < corpo.size(); ++i)
            corpo[i] = char(i * 7 % 251);
        for (const bool chunked : {false, true}) {
            QByteArray resposta = "HTTP/1.1 200 OK\r\n";
            if (chunked) {
                resposta += "Transfer-Encoding: chunked\r\n\r\n";
                // Gives four chunks of 700000 bytes and a last one of 345851.
                for (qsizetype i = 0; i < corpo.size(); i += 700000) {
                    const QByteArray parte = corpo.mid(i, 700000);
                    resposta += QByteArray::number(parte.size(), 16) + "\r\n" + parte + "\r\n";
                }
                resposta += "0\r\n\r\n";
            } else {
                resposta += "Content-Length: " + QByteArray::number(corpo.size()) + "\r\n\r\n" + corpo;
            }
            qsizetype pos = 0;
            LeitorRespostaHttp leitor([&](char *destino, qint64 max) -> qint64 {
                // Less than a full chunk per call, so a chunk has to be put together from several
                // reads.
                const qint64 n = qMin(qMin(max, qint64(300000)), qint64(resposta.size() - pos));
                std::memcpy(destino, resposta.constData() + pos, size_t(n));
                pos += n;
                return n;
            });
            leitor.lerCabecalho();
            // Points into the reader's own memory, at the piece delivered last.
            const char *anterior = nullptr;
            QByteArray copiaAnterior, recebido;
            int pedacos = 0;
            leitor.lerCorpo([&](const char *d, qint64 n) {
                if (anterior)
                    QCOMPARE(QByteArray(anterior, copiaAnterior.size()), copiaAnterior);
                anterior = d;
                // A deep copy is needed: a view of the same memory would change along with it and
                // the comparison could not fail.
                copiaAnterior = QByteArray(d, n);
                recebido.append(d, n);
                ++pedacos;
            });
            QCOMPARE(recebido, corpo);
            // With a single piece the comparison above would never run.
            QVERIFY(pedacos > 2);
        }
    }

    void cabecalhoSemFimERecusado()
    {
        // One line of 70 KiB is over the byte bound by itself, so the bound cannot wait for the
        // line to end.
        const Lido r = Ler("HTTP/1.1 200 OK\r\n" + QByteArray("X: ").append(QByteArray(70 * 1024, 'a')) + "\r\n\r\n", 4096);
        QCOMPARE(r.erro, QString("Resposta HTTP inválida: cabeçalho com mais de 65536 bytes"));
    }

    // What comes before the body is bounded in lines, bytes and interim answers, each named
    // when it trips; interim answers within the bound are skipped, and the final answer's
    // headers are those kept.
    void antesDoCorpoLimitado_data()
    {
        QTest::addColumn<QByteArray>("resposta");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("erro");
        QByteArray linhas = "HTTP/1.1 200 OK\r\n";
        for (int i = 0; i < 101; ++i)
            linhas += "X: " + QByteArray::number(i) + "\r\n";
        QByteArray bytes = "HTTP/1.1 200 OK\r\n";
        // Each line takes 1205 bytes, 72300 in all: over 65536 bytes but under 100 lines, so it is
        // the byte bound that trips.
        for (int i = 0; i < 60; ++i)
            bytes += "X: " + QByteArray(1200, 'a') + "\r\n";
        const QByteArray continua = "HTTP/1.1 100 Continue\r\n\r\n";
        QTest::newRow("101 linhas") << linhas + "\r\nok" << 0 << "Resposta HTTP inválida: mais de 100 linhas de cabeçalho";
        QTest::newRow("72 KB em linhas curtas") << bytes + "\r\nok" << 0
                                                 << "Resposta HTTP inválida: cabeçalho com mais de 65536 bytes";
        // Eleven short answers come to 275 bytes, far below the byte bound, so only the count of
        // interim answers can trip.
        QTest::newRow("11 respostas 100") << continua.repeated(11) + "HTTP/1.1 200 OK\r\n\r\nok" << 0
                                          << "Resposta HTTP inválida: mais de 10 respostas intermediárias (1xx)";
        // Nine 100s and one 103 make exactly 10, which still passes; the bound counts any 1xx, not
        // just 100.
        QTest::newRow("10 respostas 1xx") << continua.repeated(9) + "HTTP/1.1 103 Early Hints\r\nLink: x\r\n\r\n"
                                                 "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok"
                                          << 201 << QString();
    }
    void antesDoCorpoLimitado()
    {
        QFETCH(QByteArray, resposta);
        QFETCH(int, status);
        QFETCH(QString, erro);
        for (const qint64 pedaco : {qint64(1), qint64(1 << 20)}) {
            const Lido r = Ler(resposta, pedaco);
            QCOMPARE(r.erro, erro);
            QCOMPARE(r.status, status);
            // Each row has "ok" after its headers, so a failure in the headers must leave the body
            // empty.
            QCOMPARE(r.corpo, erro.isEmpty() ? QByteArray("ok") : QByteArray());
        }
    }

    // Cut at the limit instead of failing: the first bytes are kept, the rest is not read.
    void cortadoNoLimite()
    {
        // The same nine bytes framed by length, by the end of the connection and by chunks. In the
        // last, the cut falls inside the second chunk: "abc" plus "de".
        for (const QByteArray &resposta :
             {QByteArray("HTTP/1.1 500 X\r\nContent-Length: 9\r\n\r\nabcdefghi"), QByteArray("HTTP/1.1 500 X\r\n\r\nabcdefghi"),
              QByteArray("HTTP/1.1 500 X\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n6\r\ndefghi\r\n0\r\n\r\n")}) {
            for (const qint64 pedaco : {qint64(1), qint64(1 << 20)}) {
                qsizetype pos = 0;
                // With Cortar, reaching the limit must not throw; nothing here catches Erro, so a
                // throw would fail the test.
                comum::LeitorRespostaHttp leitor(
                    [&](char *destino, qint64 max) -> qint64 {
                        const qint64 n = qMin(qMin(max, pedaco), qint64(resposta.size() - pos));
                        std::memcpy(destino, resposta.constData() + pos, size_t(n));
                        pos += n;
                        return n;
                    },
                    5, comum::LeitorRespostaHttp::AlemDoLimite::Cortar);
                leitor.lerCabecalho();
                QByteArray corpo;
                leitor.lerCorpo([&](const char *d, qint64 n) { corpo.append(d, n); });
                QCOMPARE(corpo, QByteArray("abcde"));
                // This flag is what tells a shortened body from one that really had 5 bytes.
                QVERIFY(leitor.cortado());
                QCOMPARE(leitor.linhaStatus(), QByteArray("HTTP/1.1 500 X"));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TstRespostaHttp)
#include "tst_respostahttp.moc"
