/*
 * Runs the whole program inside the test process and judges it by its exit code, its log, the
 * requests that reached the web service and the marks left in the database. A run takes its
 * settings from an ini file that has to be written to the program's folder beforehand. Start-up
 * errors must end with 1; a run that got as far as its passes ends with 0, even when an upload
 * failed. The hourly rule of the summary lines is tested apart from the program, with invented
 * times. VIVIVOZOZA_RAIZ belongs to the whole process, so the tests that build their folders by
 * hand set it before each run.
 */
#include "sync/programa.h"
#include "sync/tests/ambiente_sync.h"
#include "tests/suporte/certificados_teste.h"

#include "common/ini.h"
#include "sync/sincronizador.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace sincronizador;

class TstPrograma : public QObject
{
    Q_OBJECT

    static void Configurar(const QString &pasta, const QList<QPair<QString, QString>> &chaves)
    {
        // The program looks for this file name in the folder passed to ExecutarPrograma, and reads
        // the keys from the section "config".
        comum::ArquivoIni ini(QDir(pasta).filePath("mirtana_sync.ini"));
        for (const auto &[chave, valor] : chaves)
            ini.gravarTexto("config", chave, valor);
    }

private slots:
    void bancoInalcancavelTerminaComErro_data()
    {
        QTest::addColumn<QString>("banco");
        // Text that must appear in the log, so that the message tells which database could not be
        // reached.
        QTest::addColumn<QString>("noLog");
        QTest::newRow("arquivo local ausente") << "C:\\Vivivozoza\\PDV\\BD\\NAOEXISTE.FDB" << "NAOEXISTE.FDB";
        // The form is host/port:path. Port 1 on loopback is expected to have no listener, so the
        // connection is refused.
        QTest::newRow("servidor sem resposta") << "127.0.0.1/1:C:\\BD\\DATPDV.FDB" << "127.0.0.1/1:";
    }
    void bancoInalcancavelTerminaComErro()
    {
        QFETCH(QString, banco);
        QFETCH(QString, noLog);
        QTemporaryDir raiz;
        QTemporaryDir pasta;
        qputenv("VIVIVOZOZA_RAIZ", raiz.path().toUtf8());
        // The row's path decides the mode: one starting with "C:" is opened embedded ("1"), one
        // with a host goes through the server ("0").
        Configurar(pasta.path(), {{"banco", banco}, {"banco_embutido", banco.startsWith("C:") ? "1" : "0"},
                                  {"senha", "segredo-nao-logar"}, {"url_base", "http://127.0.0.1:1"},
                                  {"token", AmbienteSync::kToken}});
        QCOMPARE(ExecutarPrograma({"mirtana_sync.exe", kOpcaoUmaPassada}, pasta.path()), 1);
        const QString log = comum::LerArquivoTexto(pasta.filePath("log_mirtanasync.txt")).texto;
        QVERIFY2(log.contains(noLog), qPrintable(log));
        // The password is set to a text that could not turn up in the log by chance, so finding it
        // would mean that it was written there.
        QVERIFY(!log.contains("segredo-nao-logar"));
        QVERIFY(!QFileInfo::exists(pasta.filePath("mt_errors"))); // no pass ran
    }

    // Without the installation root there is no installation: an error, not a second copy.
    void semPastaDaInstalacaoTerminaComErro()
    {
        QTemporaryDir base;
        QTemporaryDir pasta;
        // Named inside a fresh temporary folder but never created, so it is certain not to exist.
        const QString raiz = base.filePath("Vivivozoza");
        qputenv("VIVIVOZOZA_RAIZ", raiz.toUtf8());
        Configurar(pasta.path(), {{"banco", "127.0.0.1/1:C:\\BD\\DATPDV.FDB"}, {"url_base", "http://127.0.0.1:1"},
                                  {"token", AmbienteSync::kToken}});
        // The database here would not answer either, so exit code 1 alone proves little; the log
        // message below tells which check ended the run.
        QCOMPARE(ExecutarPrograma({"mirtana_sync.exe", kOpcaoUmaPassada}, pasta.path()), 1);
        const QString log = comum::LerArquivoTexto(pasta.filePath("log_mirtanasync.txt")).texto;
        QVERIFY2(log.contains("Instalação não encontrada: a pasta " + QDir::toNativeSeparators(raiz) + " não existe"),
                 qPrintable(log));
        QVERIFY2(!log.contains("Outro sincronizador"), qPrintable(log));
        // The program must not create the missing root itself.
        QVERIFY(!QFileInfo::exists(raiz));
    }

    void semEnderecoDoServicoNaoInicia()
    {
        AmbienteSync a;
        // The keys for the database and the token are present, which leaves the missing service
        // address as the reason for the refusal.
        Configurar(a.programa.path(), {{"banco", a.banco.caminho()}, {"banco_embutido", "1"}, {"token", AmbienteSync::kToken}});
        // Run without the single-pass switch: if the program did start, it would go on cycling and
        // this call would not return.
        QCOMPARE(ExecutarPrograma({"mirtana_sync.exe"}, a.programa.path()), 1);
        QVERIFY(a.log().last().contains("url_base"));
    }

    // Settings beside the program; without the switch a pass runs at once and then one per
    // interval until the program is ended.
    void passaAoIniciarEDepoisACadaIntervalo_data()
    {
        QTest::addColumn<bool>("umaVez");
        QTest::newRow("uma vez") << true;
        QTest::newRow("em ciclo") << false;
    }
    void passaAoIniciarEDepoisACadaIntervalo()
    {
        QFETCH(bool, umaVez);
        AmbienteSync a;
        a.statusPorAlvo = {{"/api/import_fechamento/", 201}}; // stays pending: sent in every pass
        // A pending closing with the code 1; ex = 0 marks it as not yet sent.
        a.banco.executar("insert into WEB_FECHAMENTOS (codigo, json, ex) values (1, '{}', 0)");
        a.nota(3);
        a.noLugar(3, AmbienteSync::Arquivo(3));
        // The short interval lets several passes fit into the 1500 ms of the cycling row, and no
        // wait between uploads slows them down.
        Configurar(a.programa.path(), {{"banco", a.banco.caminho()}, {"banco_embutido", "1"}, {"url_base", a.web.base()}, {"token", AmbienteSync::kToken},
                                       {"intervalo_ms", "100"}, {"espera_envio_ms", "0"}});
        // Set before the blocking call below; it fires inside the program's own event loop and
        // ends the cycle, which has no end of its own.
        if (!umaVez)
            QTimer::singleShot(1500, qApp, &QCoreApplication::quit);
        QStringList args{"mirtana_sync.exe"};
        if (umaVez)
            args << kOpcaoUmaPassada;
        QCOMPARE(ExecutarPrograma(args, a.programa.path()), 0);
        QCOMPARE(a.webEx(3), 1);
        // The refused closing is sent once in each pass, so its requests count the passes. The
        // invoice could not serve for this, as it is marked after the first upload.
        const qsizetype passes = a.pedidos("/api/import_fechamento/").size();
        if (umaVez)
            QCOMPARE(passes, 1);
        else
            QVERIFY2(passes >= 2, qPrintable(QString::number(passes)));

        // The log tells that it runs: the settings in effect without the token, one summary
        // per pass (each refused the closing), and its end.
        const QStringList log = a.log();
        QVERIFY2(!log.isEmpty() && log.first().startsWith("Sincronizador iniciado (" + a.programa.filePath("mirtana_sync.ini")),
                 qPrintable(log.join('\n')));
        QVERIFY(log.first().contains("serviço " + a.web.base() + ", intervalo 100 ms, espera entre envios 0 ms"));
        QVERIFY(log.first().contains("token configurado (não registrados)"));
        QVERIFY(!log.join('\n').contains(AmbienteSync::kToken));
        const QStringList resumos = log.filter(QRegularExpression("^Passagem: "));
        // Holds for idle-free runs only: every pass here has a refusal, so none falls under the
        // hourly limit.
        QCOMPARE(resumos.size(), passes);
        QVERIFY2(resumos.first().startsWith("Passagem: notas pendentes 1 (enviadas 1, recusadas 0, sem arquivo 0, puladas 0); "
                                            "fechamentos pendentes 1 (enviados 0, recusados 1); "),
                 qPrintable(resumos.first()));
        // The closing line is expected from the cycling run alone; a single pass ends without it.
        QCOMPARE(log.last() == "Sincronizador encerrado.", !umaVez);
    }

    // A summary line for each pass that sent, was refused or failed; an idle pass gets one
    // only when the log had none for an hour, so a quiet store writes a line an hour.
    void resumoDasPassagens_data()
    {
        QTest::addColumn<QList<int>>("minutos");      // when each pass ended
        QTest::addColumn<QList<int>>("enviadas");     // invoices sent by it
        QTest::addColumn<QStringList>("falhas");      // what ended it early, if anything
        QTest::addColumn<QList<bool>>("registradas"); // which passes got a line
        // The hour counts from the last line written, and exactly 60 minutes is enough. Lines fall
        // at 0 and 60; 119 is only 59 minutes after that, and 121 is 61 minutes after, so it gets
        // one.
        QTest::newRow("ociosas: a primeira e uma por hora") << QList<int>{0, 2, 58, 60, 61, 119, 121} << QList<int>{0, 0, 0, 0, 0, 0, 0}
                                                            << QStringList{"", "", "", "", "", "", ""}
                                                            << QList<bool>{true, false, false, true, false, false, true};
        // The pass at minute 6 is the only silent one: it did nothing, and the failure at minute 4
        // has just written a line.
        QTest::newRow("envios e falhas sempre") << QList<int>{0, 2, 4, 6, 8} << QList<int>{0, 3, 0, 0, 1}
                                                << QStringList{"", "", "banco de dados inacessível", "", ""}
                                                << QList<bool>{true, true, true, false, true};
    }
    void resumoDasPassagens()
    {
        QFETCH(QList<int>, minutos);
        QFETCH(QList<int>, enviadas);
        QFETCH(QStringList, falhas);
        QFETCH(QList<bool>, registradas);
        // One object for all the passes of a row, because it remembers when the last line was
        // written.
        ResumoDePassagens resumos;
        const QDateTime inicio(QDate(2026, 12, 15), QTime(8, 0));
        for (qsizetype i = 0; i < minutos.size(); ++i) {
            ResumoPasse r;
            r.notasPendentes = r.notasEnviadas = enviadas.at(i);
            r.falha = falhas.at(i);
            const QString linha = resumos.linha(r, inicio.addSecs(60 * minutos.at(i)));
            // True when exactly one of the two holds: an empty line for a pass that should be
            // silent, or a text for one that should be logged.
            QVERIFY2(linha.isEmpty() != registradas.at(i), qPrintable(QStringLiteral("passagem %1: %2").arg(i).arg(linha)));
            if (!r.falha.isEmpty())
                QVERIFY(linha.startsWith("Passagem interrompida (banco de dados inacessível): "));
        }
    }

    // An import service on HTTPS with a CA of its own: the invoice goes through "url_base_ca"
    // (beside the system's CAs), and stays pending without it.
    void servicoHttpsComCaPropria_data()
    {
        QTest::addColumn<bool>("comCa");
        QTest::newRow("com url_base_ca") << true;
        QTest::newRow("sem url_base_ca") << false;
    }
    void servicoHttpsComCaPropria()
    {
        QFETCH(bool, comCa);
        AmbienteSync a;
        // The certificate has to carry the address that the client connects to, or the row with
        // the CA would fail on the name.
        const auto cert = ferramentas::CertificadosTeste::Criar(a.raiz.filePath("tls"), "importacao", "IP:127.0.0.1");
        ferramentas::ServidorHttpTeste https;
        https.usarTls(cert.certificado, cert.chave);
        QVERIFY(https.iniciar());
        https.definirTratador([](const ferramentas::RequisicaoHttp &) { return ferramentas::RespostaHttp{}; });
        a.nota(3);
        a.noLugar(3, AmbienteSync::Arquivo(3));
        QList<QPair<QString, QString>> chaves{{"banco", a.banco.caminho()}, {"banco_embutido", "1"},
                                              {"url_base", https.base()}, {"token", AmbienteSync::kToken},
                                              {"espera_envio_ms", "0"}};
        if (comCa)
            chaves.append({"url_base_ca", cert.ca});
        Configurar(a.programa.path(), chaves);
        // The exit code is 0 in both rows: an upload that fails is logged and does not make the
        // run fail.
        QCOMPARE(ExecutarPrograma({"mirtana_sync.exe", kOpcaoUmaPassada}, a.programa.path()), 0);
        QCOMPARE(a.webEx(3), comCa ? 1 : 0);
        // Without the CA the TLS handshake fails, so no HTTP request, and with it no token,
        // reaches the service.
        QCOMPARE(https.requisicoes().size(), comCa ? 1 : 0);
        if (!comCa) {
            const QStringList log = a.log();
            // The whole log is searched because other lines, such as the summary of the pass,
            // stand around this one.
            QVERIFY2(std::any_of(log.cbegin(), log.cend(),
                                 [&](const QString &l) { return l.startsWith("Falha na conexão com " + https.base()); }),
                     qPrintable(log.join('\n')));
        }
    }
};

// Creates a QCoreApplication without a GUI, which the timer above and the program's event loop
// both need.
QTEST_GUILESS_MAIN(TstPrograma)
#include "tst_programa.moc"
