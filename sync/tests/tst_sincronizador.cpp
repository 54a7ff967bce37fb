#include "sync/tests/ambiente_sync.h"

#include "common/relogio.h"
#include "tests/suporte/prazo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>

using namespace sincronizador;

namespace {

// Bad JSON gives a warning and an empty object, so the caller fails on a missing field with the
// cause already printed. The warning is cut at 200 bytes because a body carries a whole invoice.
QJsonObject Json(const QByteArray &corpo)
{
    QJsonParseError erro;
    const QJsonDocument doc = QJsonDocument::fromJson(corpo, &erro);
    if (erro.error != QJsonParseError::NoError)
        qWarning() << "JSON inválido:" << erro.errorString() << corpo.left(200);
    return doc.object();
}

} // namespace

// QtTest calls the private slots in order of declaration, and a slot ending in "_data" fills the
// table for the test of the same name, which then runs once per row. The environment is local to
// the test body, so a row starts with nothing left by the one before it.
class TstSincronizador : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Folder months and dump names below are written out as 202612 and 2026, so the date has
        // to stand still. Pauses are not affected by this fixed clock: the tests wait for
        // pausaAte() to expire while it keeps returning 10:00.
        comum::Relogio::definir([] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0)); });
    }
    // Runs after a failed test too, so the fixed clock never outlives the test that needed it.
    void cleanup() { comum::Relogio::restaurar(); }

    void semPendentesSoCriaPastaDeErros()
    {
        // With nothing pending the pass still leaves the error folder in place, but it sends
        // nothing and writes no log line, so an idle store does not fill its log.
        AmbienteSync a;
        a.sincronizador()->executarPasse();
        QVERIFY(QFileInfo(a.programa.filePath("mt_errors")).isDir());
        QVERIFY(a.web.requisicoes().isEmpty());
        QCOMPARE(a.log(), QStringList());
    }

    // Each invoice carries the issuer and the number of its own row, the exact headers,
    // and the file's text with CR LF lines; accepted rows leave the pending set.
    void notaNoLugarEnviadaEMarcada()
    {
        AmbienteSync a;
        a.nota(7, 0, 0, QDate(2026, 11, 30)); // the sale's month, not the clock's
        a.nota(8, 1); // cancelled, at its place under "Canceladas"
        a.nota(9, 0, 2); // offline 2: never sent
        const QString arq7 = a.nfce("Transmitidas/202611/" + AmbienteSync::Chave(7) + "-nfe.xml");
        exemplo::Gravar(arq7, AmbienteSync::Arquivo(7));
        a.noLugar(7, "<nfeProc/>"); // same key, other month: not this invoice's place
        const QString arq8 = a.nfce("Canceladas/202612/" + AmbienteSync::Chave(8) + "-nfe.xml");
        exemplo::Gravar(arq8, AmbienteSync::Arquivo(8));
        a.noLugar(9, AmbienteSync::Arquivo(9));
        // Kept in a variable because the second pass further down must run on the same object.
        auto s = a.sincronizador();
        s->executarPasse();

        const auto pedidos = a.pedidos("/api/import_nf/");
        QCOMPARE(pedidos.size(), 2);
        const auto &req = pedidos[0];
        QCOMPARE(req.metodo, QByteArray("POST"));
        QCOMPARE(req.cabecalho("Accept"), QByteArray("application/json"));
        QCOMPARE(req.cabecalho("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(req.cabecalho("Authorization"), "Token " + AmbienteSync::kToken.toUtf8());
        // Checked on the raw bytes: QJsonObject sorts its keys, so once parsed the body no longer
        // shows that "xml" came first.
        QVERIFY(req.corpo.startsWith("{\"xml\":\""));
        const QJsonObject corpo = Json(req.corpo);
        QCOMPARE(corpo.keys().size(), 4);
        QCOMPARE(corpo.value("emitente").toString(), AmbienteSync::kCnpjDigitos);
        // The number goes out padded to eight digits, 7 as "00000007", while the log line below
        // writes plain 7.
        QCOMPARE(corpo.value("nd_id").toString(), QString("00000007"));
        // 10:30 differs from the pinned clock's 10:00, so the clock's time put here by mistake
        // would be noticed.
        QCOMPARE(corpo.value("data").toString(), QString("2026-12-14T10:30:00-03:00"));
        // The expected text is made by turning LF into CR LF, so the example file must hold bare
        // LF; a CR LF in it would become CR CR LF here.
        QCOMPARE(QByteArray::fromPercentEncoding(corpo.value("xml").toString().toUtf8()),
                 QByteArray(AmbienteSync::Arquivo(7)).replace("\n", "\r\n"));
        QCOMPARE(Json(pedidos[1].corpo).value("nd_id").toString(), QString("00000008"));

        QCOMPARE(a.webEx(7), 1);
        QCOMPARE(a.webEx(8), 1);
        QCOMPARE(a.webEx(9), 0);
        // The whole log is compared, which also proves that offline invoice 9 leaves no line, and
        // that a cancelled invoice is reported with words of its own.
        QCOMPARE(a.log(), QStringList({"Arquivo encontrado em: " + arq7, "Nota numero 7 enviada.",
                                       "Arquivo encontrado em: " + arq8, "Nota numero 8 cancelada no servidor."}));

        // Forgetting the earlier requests first lets the next check demand that the second pass
        // send nothing at all, to any address.
        a.web.limparRequisicoes();
        s->executarPasse();
        QVERIFY(a.web.requisicoes().isEmpty());
    }

    // The access key comes from the database: one that climbs out of the invoice folders
    // does not make another file the invoice.
    void chaveComCaminhoNaoSaiDasPastas()
    {
        AmbienteSync a;
        // From the month folder the key climbs four levels: to "Transmitidas", to the invoice
        // root, and two more to a.raiz, where the file is written next.
        a.banco.executar("insert into cupom (id, nfce_num, chave_nfce, data, hora, cancelado, offline, web_ex)"
                         " values (1, 4, '../../../../segredo', '2026-12-14', '10:00:00', 0, 0, 0)");
        exemplo::Gravar(a.raiz.filePath("segredo-nfe.xml"), exemplo::Nfce("1", "2"));
        // The path with ".." resolves only if the month folder exists. The check after it proves
        // that the raw key really leads to a file; without it the test could pass merely because
        // there was nothing to find.
        QVERIFY(QDir().mkpath(a.nfce("Transmitidas/202612")));
        QVERIFY(QFile::exists(a.nfce("Transmitidas/202612/../../../../segredo-nfe.xml")));
        a.sincronizador()->executarPasse();
        QVERIFY(a.web.requisicoes().isEmpty());
        QVERIFY(a.log().last().startsWith("Arquivo não encontrado: "));
    }

    void buscaPelasPastas_data()
    {
        // The part before the bar is a path below the invoice root, the part after it the cNF
        // written inside the file. The issuer is the same in every file, so the cNF is what tells
        // them apart.
        QTest::addColumn<QStringList>("arquivos"); // "folder|cnf"
        QTest::addColumn<int>("cancelado");
        QTest::addColumn<QString>("esperado");     // empty: not found
        // Both files match, and the folder visited last wins: the search goes Validadas,
        // Contigencias, Transmitidas, Canceladas. The names x.xml and a.xml say nothing about the
        // invoice, so the match comes from the content.
        QTest::newRow("Validadas e Canceladas: vale Canceladas")
            << QStringList{"Canceladas/202611/x.xml|00000042", "Validadas/a.xml|00000042"} << 0
            << "Canceladas/202611/x.xml";
        QTest::newRow("Contigencias depois de Validadas")
            << QStringList{"Validadas/a.xml|00000042", "Contigencias/b.xml|00000042"} << 0 << "Contigencias/b.xml";
        // The issuer alone is not enough: cNF 00000043 is not that of invoice 42, so the file must
        // be left alone and the invoice stays pending.
        QTest::newRow("mesmo CNPJ, outro cNF: nao serve") << QStringList{"Validadas/a.xml|00000043"} << 0 << "";
        // This file carries cNF 99999999, so a search by content would not take it; it is found by
        // its name, the access key, in the month's folder. "Contingencias" here and "Contigencias"
        // above are two different folders, and both spellings matter.
        QTest::newRow("cancelada em Contingencias do mes")
            << QStringList{"Contingencias/202612/" + AmbienteSync::Chave(42) + "-nfe.xml|99999999"} << 1
            << "Contingencias/202612/" + AmbienteSync::Chave(42) + "-nfe.xml";
    }
    void buscaPelasPastas()
    {
        QFETCH(QStringList, arquivos);
        QFETCH(int, cancelado);
        QFETCH(QString, esperado);
        AmbienteSync a;
        a.nota(42, cancelado);
        for (const QString &item : arquivos) {
            const QStringList partes = item.split('|');
            exemplo::Gravar(a.nfce(partes[0]), exemplo::Nfce(AmbienteSync::kCnpjDigitos, partes[1]));
        }
        a.sincronizador()->executarPasse();
        const auto pedidos = a.pedidos("/api/import_nf/");
        const QStringList log = a.log();
        // When nothing matches, the log names the place where the file was expected, not the
        // folders searched, and the row keeps web_ex at 0 so that it is still pending.
        if (esperado.isEmpty()) {
            QVERIFY(pedidos.isEmpty());
            QCOMPARE(log.last(), "Arquivo não encontrado: " + a.nfce("Transmitidas/202612/" + AmbienteSync::Chave(42)
                                                                      + "-nfe.xml")
                                     + ". Numero da nota: 42");
            QCOMPARE(a.webEx(42), 0);
            return;
        }
        QCOMPARE(pedidos.size(), 1);
        QVERIFY(log.contains("Arquivo encontrado em: " + a.nfce(esperado)));
        QCOMPARE(a.webEx(42), 1);
        if (cancelado)
            return;
        // All four folders are logged even when an earlier one had a match: in the second row the
        // file is in Contigencias, yet Transmitidas and Canceladas are still visited. Stopping at
        // the first match would break the rule that the last one wins.
        QCOMPARE(log.mid(0, 5), QStringList({"Nota não encontrada, tentando procurar pelas pastas... "
                                                 + AmbienteSync::kCnpjDigitos + ". 00000042",
                                             "Procurando na Validadas...", "Contigencias...", "Transmitidas...",
                                             "Canceladas..."}));
    }

    // 500: dump with the unpadded number, two log lines, skipped until restart; the next
    // invoice goes in the same pass. 201: skipped too, with its status line and dump as well.
    void recusadasFicamDeFora()
    {
        AmbienteSync a;
        // The keys are the padded numbers as sent in "nd_id", whereas the dump name and the log
        // use the unpadded 123.
        a.statusPorNumero = {{"00000123", 500}, {"00000124", 201}};
        for (int n : {123, 124, 125}) {
            a.nota(n);
            a.noLugar(n, AmbienteSync::Arquivo(n));
        }
        auto s = a.sincronizador();
        s->executarPasse();

        QCOMPARE(a.pedidos("/api/import_nf/").size(), 3);
        const QString dump = a.programa.filePath("mt_errors/mt_Sync_123_2026.html");
        QCOMPARE(comum::LerArquivo(dump), QByteArray("<html><body>erro 500</body></html>"));
        QCOMPARE(comum::LerArquivo(a.programa.filePath("mt_errors/mt_Sync_124_2026.html")),
                 QByteArray("<html><body>erro 201</body></html>"));
        const QStringList log = a.log();
        QVERIFY(log.contains("Erro ao enviar Post JSON:HTTP/1.1 201 Created. "));
        // The position is kept because the order counts: the line naming the dump must come right
        // after the status line it explains. The check on i has to come before log[i + 1] is read.
        const qsizetype i = log.indexOf("Erro ao enviar Post JSON:HTTP/1.1 500 Internal Server Error. ");
        QVERIFY2(i >= 0, qPrintable(log.join('\n')));
        QCOMPARE(log[i + 1], "Nota numero 123 Erro: " + dump);
        QVERIFY(log.contains("Nota numero 124 Erro: " + a.programa.filePath("mt_errors/mt_Sync_124_2026.html")));
        QCOMPARE(log.count("Nota numero 125 enviada."), 1);
        QCOMPARE(a.webEx(123), 0);
        QCOMPARE(a.webEx(124), 0);
        QCOMPARE(a.webEx(125), 1);
        // Refusals are listed in the order they happened. The rows keep web_ex at 0, so this list
        // is what keeps them out of the next pass.
        QCOMPARE(s->notasComErro(), QList<qint64>({123, 124}));

        a.web.limparRequisicoes();
        s->executarPasse();
        QVERIFY(a.web.requisicoes().isEmpty());

        // After a restart they are tried again.
        a.statusPorNumero.clear();
        // A new Sincronizador stands for the restart: it starts without the list of refusals,
        // finds 123 and 124 still pending in the database and sends them.
        a.sincronizador()->executarPasse();
        QCOMPARE(a.webEx(123), 1);
        QCOMPARE(a.webEx(124), 1);
    }

    // Every answer but 200 leaves its status line in the log and the file the log names.
    void respostaNaoOkDeixaLinhaEArquivo_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("linha");
        QTest::newRow("204") << 204 << "HTTP/1.1 204 No Content";
        QTest::newRow("301") << 301 << "HTTP/1.1 301 Moved Permanently";
        QTest::newRow("404") << 404 << "HTTP/1.1 404 Not Found";
    }
    void respostaNaoOkDeixaLinhaEArquivo()
    {
        QFETCH(int, status);
        QFETCH(QString, linha);
        AmbienteSync a;
        a.statusPorNumero = {{"00000130", status}};
        a.nota(130);
        a.noLugar(130, AmbienteSync::Arquivo(130));
        auto s = a.sincronizador();
        s->executarPasse();
        const QString dump = a.programa.filePath("mt_errors/mt_Sync_130_2026.html");
        const QStringList log = a.log();
        const qsizetype i = log.indexOf("Erro ao enviar Post JSON:" + linha + ". ");
        QVERIFY2(i >= 0, qPrintable(log.join('\n')));
        // value() gives an empty string past the end, so a missing second line fails the
        // comparison instead of reading out of range.
        QCOMPARE(log.value(i + 1), "Nota numero 130 Erro: " + dump);
        QVERIFY(QFile::exists(dump));
        QCOMPARE(s->notasComErro(), QList<qint64>({130}));
        // One request in the whole pass: neither the redirect nor the other two answers make the
        // client send the invoice again by itself.
        QCOMPARE(a.pedidos("/api/import_nf/").size(), 1);
    }

    // A busy service (429 with and without "Retry-After", 503) and then one that takes the
    // invoice: it is sent again in later passes of the same run, never before the wait the
    // answer asked for, and uploaded once.
    void ocupadoTentaDeNovoNaMesmaExecucao()
    {
        AmbienteSync a;
        a.nota(140);
        a.noLugar(140, AmbienteSync::Arquivo(140));
        QElapsedTimer relogio;
        relogio.start();
        QList<qint64> chegadas;
        a.web.definirTratador([&](const ferramentas::RequisicaoHttp &) {
            // The handler runs while the test's own thread is inside a pass, so the list of
            // arrivals is shared and needs the lock.
            QMutexLocker trava(&a.mutex);
            // Added before the switch, so size() is already 1 for the first request and the cases
            // count from 1.
            chegadas << relogio.elapsed();
            ferramentas::RespostaHttp r;
            switch (chegadas.size()) {
            case 1:
                r.status = 429;
                r.cabecalhos = {{"Retry-After", "1"}};
                break;
            case 2: r.status = 429; break;
            case 3: r.status = 503; break;
            default: r.status = 200; break;
            }
            // The body names its status so that the dump checked at the end tells which answer
            // wrote it last.
            r.corpo = "<html><body>erro " + QByteArray::number(r.status) + "</body></html>";
            return r;
        });
        Configuracao cfg = a.configuracao();
        // With a first backoff bound of 200 ms, a gap of 1000 ms between the first two arrivals
        // can only come from the "Retry-After" of 1 s.
        cfg.atrasoRepeticao = std::chrono::milliseconds(200);
        cfg.atrasoRepeticaoMax = std::chrono::milliseconds(5000);
        Sincronizador s(cfg, a.programa.path());
        s.conectar();
        // Passes as the timer brings them: when the pause is over.
        QTRY_VERIFY_WITH_TIMEOUT((s.pausaAte().hasExpired() ? (void)s.executarPasse() : (void)0, a.webEx(140) == 1),
                                 teste::Prazo(20000));
        // One more pass after success: the count of four requests below would become five if the
        // accepted invoice were sent again.
        s.executarPasse();

        // QMutex is not recursive, so nothing called below while this lock is held may take
        // a.mutex itself.
        QMutexLocker trava(&a.mutex);
        QCOMPARE(chegadas.size(), 4);
        QCOMPARE(a.pedidos("/api/import_nf/").size(), 4);
        QVERIFY2(chegadas[1] - chegadas[0] >= 1000, qPrintable(QString::number(chegadas[1] - chegadas[0])));
        QVERIFY(s.notasComErro().isEmpty());
        QCOMPARE(s.recuoServico().falhas(), 0);
        const QStringList log = a.log();
        QCOMPARE(log.count("Erro ao enviar Post JSON:HTTP/1.1 429 Too Many Requests. "), 2);
        QCOMPARE(log.count("Erro ao enviar Post JSON:HTTP/1.1 503 Service Unavailable. "), 1);
        QCOMPARE(log.filter(QRegularExpression("^Serviço de importação indisponível: nada será enviado a ele nos próximos \\d+ s\\.$")).size(), 3);
        QCOMPARE(log.count("Nota numero 140 enviada."), 1);
        // Three busy answers wrote to the same file name, each over the one before; the 503 was
        // the last, and the accepted upload left the file alone.
        QCOMPARE(comum::LerArquivo(a.programa.filePath("mt_errors/mt_Sync_140_2026.html")),
                 QByteArray("<html><body>erro 503</body></html>"));
    }

    // One hint for the whole service: the first busy answer, to an invoice or to a closing,
    // ends the pass (nothing more goes to the service in it), and the service gets nothing
    // before the later of its "Retry-After" and the backoff; afterwards everything goes.
    void ocupadoPausaOServicoInteiro_data()
    {
        QTest::addColumn<QByteArray>("alvo");       // what meets the busy service first
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("tentarDepois");
        QTest::addColumn<int>("minimoMs");          // the least pause
        // Status 0 in this table means no answer within the client's limit. The least pause is 0
        // in the rows without "Retry-After", because the backoff may draw any value from 0 up.
        QTest::newRow("nota 429 com Retry-After") << QByteArray("/api/import_nf/") << 429 << QByteArray("2") << 2000;
        QTest::newRow("nota 503 com Retry-After") << QByteArray("/api/import_nf/") << 503 << QByteArray("2") << 2000;
        QTest::newRow("nota 503 sem Retry-After") << QByteArray("/api/import_nf/") << 503 << QByteArray() << 0;
        QTest::newRow("nota 502") << QByteArray("/api/import_nf/") << 502 << QByteArray() << 0;
        QTest::newRow("nota sem resposta") << QByteArray("/api/import_nf/") << 0 << QByteArray() << 0;
        QTest::newRow("fechamento 429 com Retry-After") << QByteArray("/api/import_fechamento/") << 429 << QByteArray("2") << 2000;
        QTest::newRow("fechamento 503 sem Retry-After") << QByteArray("/api/import_fechamento/") << 503 << QByteArray() << 0;
        QTest::newRow("fechamento sem resposta") << QByteArray("/api/import_fechamento/") << 0 << QByteArray() << 0;
    }
    void ocupadoPausaOServicoInteiro()
    {
        QFETCH(QByteArray, alvo);
        QFETCH(int, status);
        QFETCH(QByteArray, tentarDepois);
        QFETCH(int, minimoMs);
        const bool primeiroFechamento = alvo == "/api/import_fechamento/";
        AmbienteSync a;
        // Invoices go before closings in a pass, so a closing can be the first to meet the busy
        // service only when no invoice is pending.
        if (!primeiroFechamento) {
            for (int n : {21, 22, 23}) {
                a.nota(n);
                a.noLugar(n, AmbienteSync::Arquivo(n));
            }
        }
        for (int codigo : {1, 2})
            a.banco.executar("insert into WEB_FECHAMENTOS (codigo, json, ex) values (?, '{}', 0)", {codigo});
        // Atomic because the test clears it while the handler reads it from another thread.
        std::atomic<bool> ocupado{true};
        a.web.definirTratador([&](const ferramentas::RequisicaoHttp &) {
            ferramentas::RespostaHttp r;
            if (ocupado && status == 0)
                QThread::msleep(600); // past the client's limit below: no answer
            // For status 0 this still builds a 200, but only after the 600 ms sleep, when the
            // client has given up at 300 ms.
            r.status = ocupado ? qMax(status, 200) : 200;
            if (ocupado && !tentarDepois.isEmpty())
                r.cabecalhos = {{"Retry-After", tentarDepois}};
            return r;
        });
        Configuracao cfg = a.configuracao();
        cfg.limiteHttp = std::chrono::milliseconds(300);
        cfg.atrasoRepeticao = std::chrono::milliseconds(400);
        cfg.atrasoRepeticaoMax = std::chrono::milliseconds(3000);
        Sincronizador s(cfg, a.programa.path());
        // A fixed seed makes the drawn pauses the same in each run.
        s.sorteio() = comum::Sorteio(77);
        s.conectar();

        const ResumoPasse r = s.executarPasse();
        // Five items are pending in the invoice rows (three invoices and two closings) and two in
        // the closing rows, yet one request goes out.
        QCOMPARE(a.web.requisicoes().size(), 1);
        QCOMPARE(a.web.requisicoes().first().alvo, alvo);
        QVERIFY(!r.falha.isEmpty());
        QCOMPARE(s.recuoServico().falhas(), 1);
        // Without a "Retry-After" the draw can be so close to 0 that the pause is already over
        // here.
        QVERIFY(!s.pausaAte().hasExpired() || minimoMs == 0);
        const qint64 pausa = s.proximaPassagemMs();
        // With a hint of 2 s the pause must lie between 1900 and 2000 ms: the 100 ms allow for the
        // time since the answer, and the top shows that the backoff's 400 ms are not added to the
        // hint. Without a hint the top is 400.
        QVERIFY2(pausa >= minimoMs - 100 && pausa <= qMax(minimoMs, 400), qPrintable(QString::number(pausa)));
        const QStringList log = a.log();
        QVERIFY2(log.filter(QRegularExpression("^Serviço de importação indisponível: nada será enviado a ele nos próximos \\d+ s\\.$")).size() == 1,
                 qPrintable(log.join('\n')));
        // A busy answer is not the closing's fault: ex stays 0 and erro_envio stays null, so it
        // goes again after the pause like the others.
        if (primeiroFechamento) {
            QVERIFY2(log.first().startsWith("Erro ao enviar fechamento: "), qPrintable(log.join('\n')));
            const auto linhas = a.banco.consultar("select ex, erro_envio from WEB_FECHAMENTOS order by codigo");
            for (const auto &l : linhas)
                QVERIFY(l[0].toInt() == 0 && l[1].isNull());
        }

        // Passes during the pause send nothing.
        while (!s.pausaAte().hasExpired()) {
            // A pass that finds the pause still on reports a reason as well, so the caller can
            // tell it from a pass with nothing to do.
            QVERIFY(!s.executarPasse().falha.isEmpty());
            QThread::msleep(200); // a pass every 200 ms: none of them may reach the service
        }
        QCOMPARE(a.web.requisicoes().size(), 1);

        ocupado = false;
        s.executarPasse();
        // Both closings go now. If closing 1 was the one that met the busy service, it has been
        // sent twice, which makes three requests; likewise invoice 21 makes four for the three
        // invoices.
        QCOMPARE(a.pedidos("/api/import_fechamento/").size(), 2 + int(primeiroFechamento));
        if (!primeiroFechamento) {
            QCOMPARE(a.pedidos("/api/import_nf/").size(), 4);
            for (int n : {21, 22, 23})
                QCOMPARE(a.webEx(n), 1);
        }
        QCOMPARE(s.recuoServico().falhas(), 0);
        QVERIFY(s.notasComErro().isEmpty());
    }

    // Busy passes in a row: each pause drawn between 0 and a bound that doubles up to the
    // cap (full jitter: stores that failed together come back apart); once the service takes
    // an upload, the next pass is an interval drawn around the setting again.
    void recuoDoServicoComJitterCompleto()
    {
        AmbienteSync a;
        a.nota(31);
        a.noLugar(31, AmbienteSync::Arquivo(31));
        a.statusPorAlvo = {{"/api/import_nf/", 503}};
        Configuracao cfg = a.configuracao();
        cfg.atrasoRepeticao = std::chrono::milliseconds(100);
        cfg.atrasoRepeticaoMax = std::chrono::milliseconds(1600);
        cfg.intervalo = std::chrono::milliseconds(120000);
        Sincronizador s(cfg, a.programa.path());
        s.sorteio() = comum::Sorteio(5);
        s.conectar();
        // The bound doubles from 100 ms and stops at the cap: 100, 200, 400, 800, 1600, then 1600
        // for each further failure.
        const QList<qint64> limites{100, 200, 400, 800, 1600, 1600, 1600, 1600};
        bool abaixoDaMetade = false;
        for (qsizetype i = 0; i < limites.size(); ++i) {
            s.executarPasse();
            const qint64 pausa = s.proximaPassagemMs();
            QVERIFY2(pausa <= limites[i], qPrintable(QStringLiteral("%1: %2").arg(i).arg(pausa)));
            // One pause below half its bound is enough to show that the draw starts at 0; a scheme
            // that keeps half the bound and draws the rest would never get there.
            abaixoDaMetade = abaixoDaMetade || pausa < limites[i] / 2;
            // The next pass as the timer would bring it.
            QVERIFY(QTest::qWaitFor([&] { return s.pausaAte().hasExpired(); }, 20000));
        }
        QVERIFY(abaixoDaMetade);
        QCOMPARE(a.pedidos("/api/import_nf/").size(), limites.size());

        {
            // The handler reads this table from the server's side, so it is changed under the same
            // lock.
            QMutexLocker trava(&a.mutex);
            a.statusPorAlvo.clear();
        }
        s.executarPasse();
        QCOMPARE(a.webEx(31), 1);
        QCOMPARE(s.recuoServico().falhas(), 0);
        QList<qint64> intervalos;
        // Each call draws a new interval, between half and one and a half times the setting: 60000
        // to 180000 ms for 120000. The spread checked below rules out a constant that merely lies
        // in that range.
        for (int i = 0; i < 20; ++i)
            intervalos << s.proximaPassagemMs();
        for (qint64 v : std::as_const(intervalos))
            QVERIFY2(v >= 60000 && v <= 180000, qPrintable(QString::number(v)));
        QVERIFY(*std::max_element(intervalos.cbegin(), intervalos.cend()) - *std::min_element(intervalos.cbegin(), intervalos.cend()) > 10000);
        for (int i = 0; i < 20; ++i) {
            // The first pass after a start is drawn from 0 to one whole interval, so stores
            // switched on together do not all call at once.
            const qint64 primeira = s.primeiraPassagemMs();
            QVERIFY(primeira >= 0 && primeira <= 120000);
        }
    }

    // A refused invoice costs later passes nothing: no search for its file, no wait.
    void recusadaPuladaSemBuscaNemEspera()
    {
        AmbienteSync a;
        a.statusPorNumero = {{"00000126", 500}};
        a.nota(126);
        // Not at its place: found by the folder search.
        exemplo::Gravar(a.nfce("Validadas/x/126.xml"), AmbienteSync::Arquivo(126));
        auto cfg = a.configuracao();
        // The wait between uploads is made long enough to be seen: if the skipped invoice cost
        // one, the second pass would take at least 3000 ms.
        cfg.esperaEnvio = std::chrono::milliseconds(3000);
        sincronizador::Sincronizador s(cfg, a.programa.path());
        s.conectar();
        s.executarPasse();
        QCOMPARE(s.notasComErro(), QList<qint64>({126}));
        const qsizetype linhas = a.log().size();

        QElapsedTimer t;
        t.start();
        s.executarPasse();
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        // The folder search logs the folders it visits, so an unchanged line count shows that no
        // search took place.
        QCOMPARE(a.log().size(), linhas);
        QCOMPARE(a.pedidos("/api/import_nf/").size(), 1);
    }

    void caracteresEspeciaisSoCodificados()
    {
        AmbienteSync a;
        a.nota(5);
        // The text already holds CR LF, which must come out as one %0D%0A and not gain a second CR
        // when the line ends are converted.
        a.noLugar(5, exemplo::Nfce(AmbienteSync::kCnpjDigitos, "00000005", "2026-12-14T10:30:00-03:00",
                                   QString::fromUtf8(" \"AÇAÍ\" 1/2 C:\\x\r\nlinha")));
        a.sincronizador()->executarPasse();
        const auto pedidos = a.pedidos("/api/import_nf/");
        QCOMPARE(pedidos.size(), 1);
        const QByteArray corpo = pedidos[0].corpo;
        const QByteArray xml = Json(corpo).value("xml").toString().toUtf8();
        QVERIFY(!xml.isEmpty());
        for (const char *cru : {"\"", "\\", "\r", "\n", " ", "<"})
            QVERIFY2(!xml.contains(cru), cru);
        // "/" and ":" stay as they are, while the quote, backslash, spaces and line ends are
        // encoded; Ç becomes the two UTF-8 bytes %C3%87.
        QVERIFY(xml.contains("%20%22A%C3%87A%C3%8D%22%201/2%20C:%5Cx%0D%0Alinha"));
        // Four keys and four string values, two quotes each, make 16. One more would mean a quote
        // or an escape from the invoice text got into the JSON.
        QCOMPARE(corpo.count('"'), 16); // only the JSON's own quotes
    }

    // A file that is not XML is logged with its path and skipped; the rest of the pass goes on.
    void arquivoQuebradoNaoSegura()
    {
        AmbienteSync a;
        a.nota(1);
        a.nota(2);
        // Well-formed up to its end but never closed, so it fails as XML and not as a missing
        // file.
        const QString quebrado = a.noLugar(1, "<nfeProc><NFe>");
        a.noLugar(2, AmbienteSync::Arquivo(2));
        a.banco.executar("insert into WEB_FECHAMENTOS (codigo, json, ex) values (1, '{}', 0)");
        auto s = a.sincronizador();
        s->executarPasse();
        QCOMPARE(a.webEx(2), 1);
        QCOMPARE(a.pedidos("/api/import_fechamento/").size(), 1);
        bool achou = false;
        // Only the start of the line and the path are checked, since the text between them is the
        // parser's own.
        for (const QString &l : a.log())
            achou |= l.startsWith("Nota numero 1 não enviada: ") && l.contains(quebrado);
        QVERIFY2(achou, qPrintable(a.log().join('\n')));
        QCOMPARE(s->notasComErro(), QList<qint64>({1}));
    }

    // No answer at all (connection refused, or nothing within the time limit) ends the
    // pass: closings wait, nothing is marked or listed.
    void semRespostaEncerraPasse_data()
    {
        QTest::addColumn<bool>("recusar");
        QTest::newRow("conexao recusada") << true;
        QTest::newRow("sem resposta no prazo") << false;
    }
    void semRespostaEncerraPasse()
    {
        QFETCH(bool, recusar);
        AmbienteSync a;
        a.nota(1);
        a.noLugar(1, AmbienteSync::Arquivo(1));
        a.banco.executar("insert into WEB_FECHAMENTOS (codigo, json, ex) values (1, '{}', 0)");
        Configuracao cfg = a.configuracao();
        cfg.limiteHttp = std::chrono::milliseconds(300);
        Sincronizador s(cfg, a.programa.path());
        s.conectar();
        if (recusar) {
            // Stopped after conectar(), which concerns the database, so the failure falls on the
            // upload itself.
            a.web.parar();
        } else {
            a.web.definirTratador([](const ferramentas::RequisicaoHttp &) {
                QThread::msleep(1200);
                return ferramentas::RespostaHttp();
            });
        }
        s.executarPasse();
        QCOMPARE(a.webEx(1), 0);
        QVERIFY(s.notasComErro().isEmpty());
        const QStringList log = a.log();
        QVERIFY2(log.last().startsWith("Falha na conexão com " + a.web.base()), qPrintable(log.join('\n')));
        if (!recusar)
            QVERIFY(log.last().endsWith("sem resposta em 300 ms"));
        // Written without its first letter to catch both "Fechamento" and "fechamento", as the log
        // uses both.
        QVERIFY(!log.join('\n').contains("echamento"));
        QVERIFY(!log.join('\n').contains(AmbienteSync::kToken));
        QVERIFY(a.pedidos("/api/import_fechamento/").isEmpty());
    }

    void fechamentos()
    {
        AmbienteSync a;
        const QString json = QString::fromUtf8("{\"loja\":\"Açaí\",\"total\":12.5}");
        for (int codigo : {10, 11, 12})
            a.banco.executar("insert into WEB_FECHAMENTOS (codigo, json, ex) values (?, ?, 0)", {codigo, json});
        // Already marked as sent: a fourth request would show that the pass ignores ex.
        a.banco.executar("insert into WEB_FECHAMENTOS (codigo, json, ex) values (13, 'x', 1)");
        // 10 -> 500, 11 -> 201, 12 -> 200, by order of arrival.
        auto contador = std::make_shared<int>(0);
        a.web.definirTratador([contador](const ferramentas::RequisicaoHttp &) {
            ferramentas::RespostaHttp r;
            const int statuses[] = {500, 201, 200};
            // The index is held at 2, so a request beyond the third gets 200 instead of reading
            // past the array.
            r.status = statuses[qMin((*contador)++, 2)];
            return r;
        });
        a.sincronizador()->executarPasse();

        const auto pedidos = a.pedidos("/api/import_fechamento/");
        QCOMPARE(pedidos.size(), 3);
        // The stored text goes out as it is, in UTF-8, with no parsing or reordering on the way.
        QCOMPARE(pedidos[0].corpo, json.toUtf8());
        QCOMPARE(pedidos[0].cabecalho("Authorization"), "Token " + AmbienteSync::kToken.toUtf8());
        QCOMPARE(a.log(), QStringList({"Erro ao enviar fechamento: HTTP/1.1 500 Internal Server Error",
                                       "Fechamento numero 11 Erro: HTTP/1.1 201 Created",
                                       "Fechamento numero 12 enviado."}));
        // The three outcomes differ in the table. A 500 changes nothing, so closing 10 stays
        // pending; the 201 keeps ex at 0 but writes its status line to erro_envio; the 200 sets ex
        // and leaves no error. Neither failure stops the closings after it.
        const auto linhas = a.banco.consultar("select codigo, ex, erro_envio from WEB_FECHAMENTOS order by codigo");
        QCOMPARE(linhas[0][1].toInt(), 0);
        QVERIFY(linhas[0][2].isNull());
        QCOMPARE(linhas[1][1].toInt(), 0);
        QCOMPARE(linhas[1][2].toString(), QString("HTTP/1.1 201 Created"));
        QCOMPARE(linhas[2][1].toInt(), 1);
        QVERIFY(linhas[2][2].isNull());
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TstSincronizador)
#include "tst_sincronizador.moc"
