#include "common/texto.h"
#include "terminal/pdvlink/diario.h"
#include "terminal/pdvlink/protocolo.h"
#include "tests/suporte/disco_esquecido.h"
#include "tests/suporte/disco_pequeno.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace mirtana;

// The order terminal as the store runs it: its own process over a data folder, the PDV
// stand-in in another process on the same commands folder. The test kills the terminal for
// real (SIGKILL, SIGTERM) and starts it again.
class TstTerminalReal : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_pdv, m_terminal, m_tela;
    QString m_display;
    QString m_raiz, m_estadoPdv; // the installation's folder; the PDV stand-in's record

    QString Raiz(const QString &nome = QString()) const { return QDir(m_raiz).filePath(nome); }
    QString Dados(const QString &nome = QString()) const { return Raiz("mirtana_module/" + nome); }
    QString Diario() const { return Dados(kArquivoDiario); }
    QByteArray Arquivo(const QString &caminho) const
    {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString LogTerminal() const { return comum::DecodificarWindows1252(Arquivo(Raiz("logMirtanaModule.txt"))); }
    // "id;tipo;texto" of every request the PDV received, in order.
    QStringList Recebidos() const { return comum::DividirLinhas(QString::fromUtf8(Arquivo(m_estadoPdv + "/comandos.txt"))); }
    int Recebidos(int tipo) const
    {
        int n = 0;
        for (const QString &l : Recebidos())
            n += l.section(';', 1, 1).toInt() == tipo;
        return n;
    }

    void IniciarPdv(const QStringList &extras = {})
    {
        m_pdv = std::make_unique<QProcess>();
        m_pdv->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_pdv->start(PDV_SIMULADO, QStringList{"--dados", Dados(), "--catalogo", DADOS_DEMO, "--estado", m_estadoPdv,
                                               "--numero", "41"}
                                       + extras);
        QVERIFY(m_pdv->waitForStarted(10000));
    }
    // Which program file plays the installed terminal: the shipped one or the crash tests' one.
    void InstalarPrograma(const QString &programa)
    {
        QFile::remove(Raiz("mirtana_module.exe"));
        QVERIFY(QFile::copy(programa, Raiz("mirtana_module.exe")));
        QFile(Raiz("mirtana_module.exe")).setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    }
    // A sale out at the PDV under request 4321 when the last run was killed: its journal, its
    // sale file and its request, as the terminal leaves them.
    void PlantarVendaEnviada()
    {
        TVenda enviada;
        enviada.ListaPedidos = {Linha("MTB037", "Água", 4.5)};
        enviada.ListaPagamentos = {TPagamento{4.5, 0}};
        enviada.NumeroPedido = 41;
        TVendaEnviada e{4321, "REALIZAR", enviada};
        e.venda.TotalVenda = 4.5;
        e.venda.TotalPago = 4.5;
        comum::GravarArquivo(Diario(), SerializarDiario(enviada, e));
        TCatalogo cat;
        cat.ListaClasses = QStringList(10, "Bebidas");
        comum::GravarArquivo(Dados("Comandos/") + NomeArquivoVenda(4321), XmlVenda(enviada, cat, false, 0));
        comum::GravarArquivo(Dados("Comandos/") + NomeArquivoComando(4321), XmlComando(99, "REALIZAR"));
    }
    void IniciarTerminal(const QProcessEnvironment &ambiente = QProcessEnvironment::systemEnvironment())
    {
        m_terminal = std::make_unique<QProcess>();
        m_terminal->setProcessEnvironment(ambiente);
        m_terminal->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_terminal->start(Raiz("mirtana_module.exe"), {});
        QVERIFY(m_terminal->waitForStarted(10000));
    }
    // The start-up is over once the PDV has answered the status, number and count requests.
    void EsperarPartida(int partidas)
    {
        QVERIFY2(QTest::qWaitFor([&] { return Recebidos(3) >= partidas; }, 30000), qPrintable(Recebidos().join('|')));
    }
    void Matar(int sinal)
    {
        ::kill(pid_t(m_terminal->processId()), sinal);
        QVERIFY(m_terminal->waitForFinished(10000));
    }
    static PedidoRef Linha(const QString &codigo, const QString &nome, double total)
    {
        auto p = std::make_shared<TPedido>();
        p->FBatido = TBatido{codigo, 10, total, total, nome};
        p->Ftamanho = "G";
        p->Ftotal = total;
        return p;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_raiz = m_dir->path();
        m_estadoPdv = Raiz("pdv");
        QVERIFY(QDir().mkpath(Dados("Comandos")));
        // The program's folder is the folder of its file: a copy of its own in the test's root.
        QVERIFY(QFile::copy(MIRTANA_MODULE, Raiz("mirtana_module.exe")));
        QFile(Raiz("mirtana_module.exe")).setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    }
    void cleanup()
    {
        for (auto *p : {m_terminal.get(), m_pdv.get(), m_tela.get()}) {
            if (p && p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        m_terminal.reset();
        m_pdv.reset();
        m_tela.reset();
    }

    // An open order survives kill -9 and SIGTERM, as the running program last journaled it.
    void pedidoEmAbertoSobreviveAoKill()
    {
        TVenda aberta;
        const PedidoRef agua = Linha("MTB037", "Água", 4.5);
        aberta.ListaPedidos = {agua, agua, Linha("MTB999", "Batido extinto", 7)};
        aberta.ListaPagamentos = {TPagamento{10, 0}};
        comum::GravarArquivo(Diario(), SerializarDiario(aberta, std::nullopt));
        IniciarPdv();
        IniciarTerminal();
        EsperarPartida(1);
        // Its start-up, each request it sent and each answer it handled are in its log.
        QVERIFY2(QTest::qWaitFor([&] { return LogTerminal().contains(QRegularExpression("Resposta \\d+ tratada: tipo 3, resultado OK")); },
                                 10000),
                 qPrintable(LogTerminal()));
        const QString log = LogTerminal();
        for (const char *esperado : {"] : Terminal iniciado: ", "] : Catálogo carregado\r\n", "] : Batidos: ", "] : Formas de pagamento: ",
                                     "] : Modo teste: não   Offline: não"})
            QVERIFY2(log.contains(QString::fromUtf8(esperado)), esperado);
        for (int tipo : {100, 1, 2, 3}) {
            QVERIFY2(log.contains(QRegularExpression(QStringLiteral("Comando \\d+ enviado: tipo %1\r\n").arg(tipo))), qPrintable(log));
            QVERIFY2(log.contains(QRegularExpression(QStringLiteral("Resposta \\d+ tratada: tipo %1, resultado OK").arg(tipo))),
                     qPrintable(log));
        }
        // The running program rewrote the journal: the lost drink left out, the rest kept.
        QVERIFY(QTest::qWaitFor([&] { return !Arquivo(Diario()).contains("MTB999"); }, 10000));
        const QByteArray diario = Arquivo(Diario());
        QVERIFY(diario.contains("MTB037"));
        Matar(SIGKILL);
        QCOMPARE(Arquivo(Diario()), diario);
        QVERIFY(QDir(Dados()).entryList({"*.danificado-*"}, QDir::Files).isEmpty());

        IniciarTerminal();
        EsperarPartida(2);
        // Nothing may change the journal now, so there is no event to wait for: a bounded
        // wait that covers the first tick of the once-a-second redraw, which journals the order.
        QTest::qWait(1500);
        QCOMPARE(Arquivo(Diario()), diario); // put back on screen as it was
        Matar(SIGTERM);
        QCOMPARE(m_terminal->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_terminal->exitCode(), 0);
        QCOMPARE(Arquivo(Diario()), diario);
        QVERIFY(Arquivo(Raiz("logMirtanaModule.txt")).contains("Encerrado pelo sinal 15"));
        QCOMPARE(LogTerminal().count(QStringLiteral("] : Terminal iniciado: ")), 2); // appended, never rewritten
        QCOMPARE(Recebidos(99), 0);
    }

    // A sale out at the PDV when the terminal was killed is never sent again: the PDV's late
    // answer completes it once, after a second kill and restart.
    void vendaEnviadaSobreviveAoKill()
    {
        PlantarVendaEnviada();

        IniciarPdv({"--atraso-tipo", "99:8000"}); // answered only after the kill
        IniciarTerminal();
        EsperarPartida(1);
        QVERIFY(Arquivo(Diario()).contains("4321"));
        Matar(SIGKILL);
        QVERIFY(Arquivo(Diario()).contains("4321"));

        IniciarTerminal();
        QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(Diario()); }, 30000));
        const QByteArray peds = Arquivo(Dados("PEDs.txt"));
        QVERIFY2(peds.endsWith("41;4,50;0,00;0,00;0,00;1;\r\n"), peds.constData());
        QCOMPARE(peds.count("41;4,50;"), 1);
        QCOMPARE(Recebidos(99), 1);
        QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(Dados("Comandos/") + NomeArquivoResposta(4321)); }, 10000));
    }

    // Killed at each point of recording a confirmed sale (the crash build kills itself there
    // with SIGKILL): after a restart the sale is in "Peds.txt" exactly once, the PDV got it
    // once, and its answer is never taken again.
    void vendaGravadaUmaVezQualquerQueSejaOPontoDaQueda_data()
    {
        QTest::addColumn<QString>("ponto");
        for (const char *ponto : {"antes-peds", "peds-gravado", "registro-gravado", "diario-limpo"})
            QTest::newRow(ponto) << QString::fromLatin1(ponto);
    }
    void vendaGravadaUmaVezQualquerQueSejaOPontoDaQueda()
    {
        QFETCH(QString, ponto);
        PlantarVendaEnviada();
        InstalarPrograma(MIRTANA_MODULE_FALHAS);
        IniciarPdv();
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert("MIRTANA_PONTO_DE_FALHA", ponto);
        IniciarTerminal(ambiente);
        QVERIFY(m_terminal->waitForFinished(30000));
        QCOMPARE(m_terminal->exitStatus(), QProcess::CrashExit); // it died at that point
        QVERIFY(QFile::exists(Dados("Comandos/") + NomeArquivoResposta(4321))); // its answer still there
        const QByteArray antes = Arquivo(Dados("PEDs.txt"));
        QCOMPARE(antes.count("41;4,50;"), ponto == "antes-peds" ? 0 : 1);

        InstalarPrograma(MIRTANA_MODULE);
        const int partidas = Recebidos(3); // the first run may have died before or after its own
        IniciarTerminal();
        EsperarPartida(partidas + 1);
        QVERIFY(QTest::qWaitFor([&] {
            return !QFile::exists(Diario()) && !QFile::exists(Dados("Comandos/") + NomeArquivoResposta(4321));
        }, 10000));
        const QByteArray peds = Arquivo(Dados("PEDs.txt"));
        QCOMPARE(peds.count("41;4,50;"), 1);
        QVERIFY2(peds.endsWith("41;4,50;0,00;0,00;0,00;1;\r\n"), peds.constData());
        QCOMPARE(Recebidos(99), 1);
        QVERIFY(QDir(Dados()).entryList({"*.tmp-*"}, QDir::Files).isEmpty());
    }

    // A power cut at each point of recording a confirmed sale, under each rule of forgetting:
    // the terminal dies there, the PDV with it, and the file system forgets what was not made
    // durable; started again as at the next log-on, the sale is in "Peds.txt" exactly once,
    // the PDV got it once, no order stays open and no answer waits. A second cut after the
    // recovery finds the same: what the recovery did is on the disk.
    void vendaGravadaUmaVezAposCorteDeEnergia_data()
    {
        QTest::addColumn<QString>("ponto");
        QTest::addColumn<QString>("regra");
        QTest::addColumn<quint64>("semente");
        quint64 semente = 36;
        for (const char *ponto : {"antes-peds", "peds-gravado", "registro-gravado", "diario-limpo"})
            for (const char *regra : {"tudo", "prefixo", "nomes"})
                QTest::addRow("%s/%s", ponto, regra) << QString::fromLatin1(ponto) << QString::fromLatin1(regra) << semente++;
    }
    void vendaGravadaUmaVezAposCorteDeEnergia()
    {
        QFETCH(QString, ponto);
        QFETCH(QString, regra);
        QFETCH(quint64, semente);
        teste::DiscoEsquecido disco;
        QString motivo;
        if (!disco.montar(m_dir->filePath("fundo"), m_dir->filePath("disco"), &motivo))
            QSKIP(qPrintable(motivo));
        m_raiz = disco.ponto();
        QVERIFY(QDir().mkpath(Dados("Comandos")));
        InstalarPrograma(MIRTANA_MODULE_FALHAS);
        PlantarVendaEnviada();
        QCOMPARE(disco.comando("sincronizar"), QStringLiteral("ok")); // as the last run left the disk
        IniciarPdv();
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert("MIRTANA_PONTO_DE_FALHA", ponto);
        IniciarTerminal(ambiente);
        QVERIFY(m_terminal->waitForFinished(30000));
        QCOMPARE(m_terminal->exitStatus(), QProcess::CrashExit);
        m_pdv->kill();
        QVERIFY(m_pdv->waitForFinished(10000));
        const QString corte = disco.cortar(regra, semente);
        QVERIFY2(corte.startsWith("ok"), qPrintable(corte));

        for (int vez = 0; vez < 2; ++vez) {
            InstalarPrograma(MIRTANA_MODULE);
            QCOMPARE(disco.comando("sincronizar"), QStringLiteral("ok")); // the program as installed
            const int partidas = Recebidos(3);
            IniciarPdv();
            IniciarTerminal();
            EsperarPartida(partidas + 1);
            QVERIFY2(QTest::qWaitFor([&] {
                return !QFile::exists(Diario()) && !QFile::exists(Dados("Comandos/") + NomeArquivoResposta(4321));
            }, 10000), qPrintable(corte + " | " + LogTerminal()));
            const QByteArray peds = Arquivo(Dados("PEDs.txt"));
            QVERIFY2(peds.count("41;4,50;") == 1, qPrintable(corte + " | " + peds));
            QVERIFY2(peds.endsWith("41;4,50;0,00;0,00;0,00;1;\r\n"), peds.constData());
            QCOMPARE(Recebidos(99), 1);
            // Power cut again, the recovery done: nothing of it is forgotten.
            Matar(SIGKILL);
            m_pdv->kill();
            QVERIFY(m_pdv->waitForFinished(10000));
            QVERIFY(disco.cortar(QStringLiteral("tudo"), semente).startsWith("ok"));
        }
        m_raiz = m_dir->path();
    }

    // The PDV's order number, kept in "NumeroPedido.txt" when it answers request 2, survives a
    // power cut under each rule: started again with a PDV that does not answer the number, the
    // terminal takes it up again instead of the lower one "Peds.txt" gives.
    void numeroDoPdvSobreviveAoCorte_data()
    {
        QTest::addColumn<QString>("regra");
        QTest::addColumn<quint64>("semente");
        quint64 semente = 3646;
        for (const char *regra : {"tudo", "prefixo", "nomes"})
            QTest::newRow(regra) << QString::fromLatin1(regra) << semente++;
    }
    void numeroDoPdvSobreviveAoCorte()
    {
        QFETCH(QString, regra);
        QFETCH(quint64, semente);
        teste::DiscoEsquecido disco;
        QString motivo;
        if (!disco.montar(m_dir->filePath("fundo"), m_dir->filePath("disco"), &motivo))
            QSKIP(qPrintable(motivo));
        m_raiz = disco.ponto();
        m_estadoPdv = m_dir->filePath("pdv");
        QVERIFY(QDir().mkpath(Dados("Comandos")));
        InstalarPrograma(MIRTANA_MODULE);
        QCOMPARE(disco.comando("sincronizar"), QStringLiteral("ok"));
        IniciarPdv({"--numero", "57"});
        IniciarTerminal();
        EsperarPartida(1);
        QVERIFY(QTest::qWaitFor([&] { return Arquivo(Dados("NumeroPedido.txt")).trimmed() == "57"; }, 10000));
        Matar(SIGKILL);
        m_pdv->kill();
        QVERIFY(m_pdv->waitForFinished(10000));
        const QString corte = disco.cortar(regra, semente);
        QVERIFY2(corte.startsWith("ok"), qPrintable(corte));
        QCOMPARE(Arquivo(Dados("NumeroPedido.txt")).trimmed(), QByteArray("57"));
        IniciarPdv({"--numero", "57", "--sem-resposta", "2"});
        IniciarTerminal();
        QVERIFY2(QTest::qWaitFor([&] { return LogTerminal().contains(QString::fromUtf8("Pedido Nº 57 retomado")); }, 10000),
                 qPrintable(corte + " | " + LogTerminal()));
        Matar(SIGKILL);
        m_pdv->kill();
        QVERIFY(m_pdv->waitForFinished(10000));
        m_raiz = m_dir->path();
        m_estadoPdv = Raiz("pdv");
    }

    // Stopped (killed, or the power cut) after the sale was journaled as sent and before its
    // files took their names: what the disk then holds is the journal and the request's files
    // complete under their temporary names (flushed, names and data, before the journal), the
    // data file perhaps already in place. At the next start the request is published and the
    // sale goes through once; the PDV never saw it before. (The temporary files were removed
    // as abandoned and the order waited on "O PDV ainda não respondeu" until the limit.)
    void pedidoPreparadoEPublicadoNaPartida_data()
    {
        QTest::addColumn<bool>("dadosPublicados");
        QTest::newRow("pedido-no-diario") << false;
        QTest::newRow("dados-publicados") << true;
    }
    void pedidoPreparadoEPublicadoNaPartida()
    {
        QFETCH(bool, dadosPublicados);
        teste::DiscoEsquecido disco;
        QString motivo;
        if (!disco.montar(m_dir->filePath("fundo"), m_dir->filePath("disco"), &motivo))
            QSKIP(qPrintable(motivo));
        m_raiz = disco.ponto();
        QVERIFY(QDir().mkpath(Dados("Comandos")));
        InstalarPrograma(MIRTANA_MODULE);
        PlantarVendaEnviada();
        const QString comandos = Dados("Comandos/");
        QVERIFY(QFile::rename(comandos + NomeArquivoComando(4321), comandos + NomeArquivoComando(4321) + ".tmp-Pq3xZ9"));
        if (!dadosPublicados)
            QVERIFY(QFile::rename(comandos + NomeArquivoVenda(4321), comandos + NomeArquivoVenda(4321) + ".tmp-b7Kd2M"));
        // Another write's leftover is still cleaned up.
        comum::GravarArquivo(comandos + "COMANDO999.xml.tmp-aaaaaa", "x");
        QCOMPARE(disco.comando("sincronizar"), QStringLiteral("ok")); // as the stop left the disk
        IniciarPdv();
        IniciarTerminal();
        EsperarPartida(1);
        QVERIFY2(QTest::qWaitFor([&] {
            return !QFile::exists(Diario()) && !QFile::exists(comandos + NomeArquivoResposta(4321));
        }, 15000), qPrintable(LogTerminal()));
        const QByteArray peds = Arquivo(Dados("PEDs.txt"));
        QCOMPARE(peds.count("41;4,50;"), 1);
        QCOMPARE(Recebidos(99), 1);
        QCOMPARE(QDir(comandos).entryList({"*4321*", "*.tmp-*"}, QDir::Files | QDir::Hidden), QStringList());
        Matar(SIGKILL);
        m_pdv->kill();
        QVERIFY(m_pdv->waitForFinished(10000));
        m_raiz = m_dir->path();
    }

    // The disk full when the PDV takes the sale, then a power cut (chaos seed 2811): the PDV
    // records the sale and cannot write its answer; after the cut, under each rule of
    // forgetting, the PDV and the terminal start again as at the next log-on and the sale ends
    // once in "Peds.txt", recorded once by the PDV, no order left open and no answer waiting.
    // (The PDV stand-in put an empty answer in place, which held the order on "O PDV ainda
    // não respondeu" for good, and would have recorded the sale again at its next pass.)
    void vendaComDiscoCheioNoPdvECorteDeEnergia_data()
    {
        QTest::addColumn<QString>("regra");
        QTest::addColumn<quint64>("semente");
        quint64 semente = 2811;
        for (const char *regra : {"tudo", "prefixo", "nomes"})
            QTest::newRow(regra) << QString::fromLatin1(regra) << semente++;
    }
    void vendaComDiscoCheioNoPdvECorteDeEnergia()
    {
        QFETCH(QString, regra);
        QFETCH(quint64, semente);
        DiscoPequeno pequeno;
        teste::DiscoEsquecido disco;
        QString motivo;
        if (!pequeno.montar(m_dir->filePath("fundo"), 48 * 1024, &motivo) // the program's copy and a little more
            || !disco.montar(m_dir->filePath("fundo"), m_dir->filePath("disco"), &motivo))
            QSKIP(qPrintable(motivo));
        m_raiz = disco.ponto();
        m_estadoPdv = m_dir->filePath("pdv"); // the PDV's own records lie on another disk
        QVERIFY(QDir().mkpath(Dados("Comandos")));
        InstalarPrograma(MIRTANA_MODULE);
        PlantarVendaEnviada();
        QCOMPARE(disco.comando("sincronizar"), QStringLiteral("ok"));
        {
            // Everything that is left, through the file system that forgets (nothing of it durable).
            QFile enchimento(Raiz(".enchimento"));
            QVERIFY(enchimento.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            for (const qint64 passo : {qint64(1) << 20, qint64(4096), qint64(1)}) {
                const QByteArray bloco(int(passo), 'x');
                while (enchimento.write(bloco) == bloco.size()) {
                }
            }
        }
        IniciarPdv();
        QVERIFY(QTest::qWaitFor([&] { return Arquivo(m_estadoPdv + "/vendas.jsonl").count('\n') == 1; }, 10000));
        QTest::qWait(600); // a few more passes of the PDV on the full disk
        QCOMPARE(Arquivo(m_estadoPdv + "/vendas.jsonl").count('\n'), 1);
        m_pdv->kill();
        QVERIFY(m_pdv->waitForFinished(10000));
        const QString corte = disco.cortar(regra, semente);
        QVERIFY2(corte.startsWith("ok"), qPrintable(corte));

        IniciarPdv();
        IniciarTerminal();
        EsperarPartida(1);
        QVERIFY2(QTest::qWaitFor([&] {
            return !QFile::exists(Diario()) && !QFile::exists(Dados("Comandos/") + NomeArquivoResposta(4321));
        }, 15000), qPrintable(corte + " | " + LogTerminal()));
        const QByteArray peds = Arquivo(Dados("PEDs.txt"));
        QVERIFY2(peds.count("41;4,50;") == 1, qPrintable(corte + " | " + peds));
        QCOMPARE(Arquivo(m_estadoPdv + "/vendas.jsonl").count('\n'), 1); // recorded once
        QCOMPARE(Recebidos(99), 1);
        QCOMPARE(QDir(Dados("Comandos")).entryList({"*4321*"}, QDir::Files), QStringList());
        Matar(SIGKILL);
        m_pdv->kill();
        QVERIFY(m_pdv->waitForFinished(10000));
        m_raiz = m_dir->path();
        m_estadoPdv = Raiz("pdv");
    }

    // Two starts on one installation: the second says so and ends, the journal untouched and
    // nothing sent; once the first is killed, the system has freed the lock for the next one.
    void umTerminalPorInstalacao()
    {
        TVenda aberta;
        aberta.ListaPedidos = {Linha("MTB037", "Água", 4.5)};
        comum::GravarArquivo(Diario(), SerializarDiario(aberta, std::nullopt));
        IniciarPdv();
        IniciarTerminal();
        EsperarPartida(1);
        const QByteArray diario = Arquivo(Diario());
        const int recebidos = int(Recebidos().size());

        QProcess segundo;
        segundo.setProcessChannelMode(QProcess::MergedChannels);
        segundo.start(Raiz("mirtana_module.exe"), {});
        QVERIFY(segundo.waitForFinished(20000));
        QCOMPARE(segundo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(segundo.exitCode(), 2);
        QVERIFY(QString::fromUtf8(segundo.readAll()).contains(QString::fromUtf8("O terminal já está aberto.")));
        QCOMPARE(Arquivo(Diario()), diario);
        QCOMPARE(int(Recebidos().size()), recebidos);
        QCOMPARE(m_terminal->state(), QProcess::Running);

        Matar(SIGKILL);
        IniciarTerminal();
        EsperarPartida(2); // the lock went with the killed process
        QCOMPARE(m_terminal->state(), QProcess::Running);
    }

    // The PDV refuses the master data: after its two notices the program ends with an error
    // code, shows no main window and sends nothing else.
    void erroNaColetaEncerraOPrograma()
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        const QString xdotool = QStandardPaths::findExecutable("xdotool");
        if (xvfb.isEmpty() || xdotool.isEmpty())
            QSKIP("Xvfb e xdotool são necessários para responder aos avisos");
        m_tela = std::make_unique<QProcess>();
        m_tela->start(xvfb, {"-displayfd", "1", "-screen", "0", "1366x768x24", "-nolisten", "tcp"});
        QVERIFY(m_tela->waitForReadyRead(10000));
        m_display = ":" + QString::fromLatin1(m_tela->readAllStandardOutput()).trimmed();
        IniciarPdv({"--com-erro", "100"});
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert("QT_QPA_PLATFORM", "xcb");
        ambiente.insert("DISPLAY", m_display);
        IniciarTerminal(ambiente);
        QProcessEnvironment x;
        x.insert("DISPLAY", m_display);
        // The attendant answers each notice as it comes, pressing its button with the keyboard.
        auto xdo = [&](const QStringList &argumentos) {
            QProcess p;
            p.setProcessEnvironment(x);
            p.start(xdotool, argumentos);
            p.waitForFinished(3000);
            return QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        };
        const bool terminou = QTest::qWaitFor(
            [&] {
                const QStringList janelas = xdo({"search", "--onlyvisible", "--pid", QString::number(m_terminal->processId())});
                if (!janelas.isEmpty()) {
                    xdo({"windowfocus", janelas.last()}); // the newest: the notice on top
                    xdo({"key", "space"});
                }
                return m_terminal->waitForFinished(300);
            },
            90000); // generous: each key goes through its own process on a loaded machine
        QVERIFY(terminou);
        QCOMPARE(m_terminal->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_terminal->exitCode(), 1);
        // The PDV notes every request before it removes the file: with none left, it has
        // noted all that the terminal sent.
        QVERIFY(QTest::qWaitFor([&] { return QDir(Dados("Comandos")).entryList({"COMANDO*"}, QDir::Files).isEmpty(); }, 10000));
        QCOMPARE(Recebidos().size(), 1);
        QCOMPARE(Recebidos(100), 1);
        QVERIFY(QDir(Dados("Comandos")).entryList({"COMANDO*"}, QDir::Files).isEmpty());
        const QString log = comum::DecodificarWindows1252(Arquivo(Raiz("logMirtanaModule.txt")));
        QVERIFY2(log.contains(QString::fromUtf8("Aplicação encerrada")), qPrintable(log));
    }
};

QTEST_GUILESS_MAIN(TstTerminalReal)
#include "tst_terminal_real.moc"
