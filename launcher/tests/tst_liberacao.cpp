/*
 * Runs the launcher's release check against a test MariaDB server and a scratch installation,
 * comparing its return value, its log lines and the rows it leaves in versoes_clientes. The cases
 * share one server, one installation and its settings, prepared once, so they clear the tables or
 * rewrite the settings they depend on. Other cases call the quota registration directly from many
 * threads, hold a staged release back by phases, and follow a pending version through refusal,
 * confirmation and discard.
 */
#include "tests/suporte/ambiente_launcher.h"

#include "launcher/nucleo/bancoweb.h"
#include "launcher/nucleo/lancador.h"
#include "launcher/nucleo/manifesto.h"
#include "launcher/nucleo/ubrelguid.h"
#include "tests/suporte/servidor_mariadb_teste.h"

#include <QDateTime>
#include <QTest>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

using launcher::Lancador;

class TstLiberacao : public QObject
{
    Q_OBJECT

    teste::Instalacao m_inst;
    ferramentas::ServidorMariaDbTeste m_mariadb;

    // A new object over the same installation: fields set on an earlier launcher do not carry
    // over, while the settings file and the log do.
    std::unique_ptr<Lancador> Novo()
    {
        return std::make_unique<Lancador>(Lancador::Ambiente{m_inst.em("Brelsys_launcher.exe"), {}});
    }

    // The offset is the log's length noted just before the action under test, so messages from
    // earlier cases or rows cannot satisfy a check or break it.
    QString LogDesde(qsizetype inicio) const { return m_inst.log().mid(inicio); }

private slots:
    void initTestCase()
    {
        m_mariadb.iniciar();
        m_inst.configBasica();
        m_inst.configWeb(m_mariadb);
    }

    void liberacao_data()
    {
        QTest::addColumn<QString>("release");
        QTest::addColumn<bool>("mirtana");
        QTest::addColumn<int>("programa");      // program code of the published rows
        QTest::addColumn<double>("versaoWeb");
        QTest::addColumn<bool>("cancelado");
        QTest::addColumn<int>("agendadoSegundos"); // release date relative to now
        QTest::addColumn<int>("quantidadeDia");
        QTest::addColumn<int>("clientesHoje");
        QTest::addColumn<bool>("liberado");
        QTest::addColumn<QStringList>("mensagens");

        const QString mais = "Existe uma versão mais recente disponível, talvez uma versão de correção?";
        const QString aguarda = "Launcher irá aguardar que o Downloader faça o seu trabalho.";
        // The pending version is 1.4 in all rows of this table. Here the server lists 1.5 and 1.3,
        // so the pending one is not the newest and has to wait.
        QTest::newRow("versao mais nova listada") << "Estavel" << false << 0 << 1.5 << false << -60 << 0 << 0 << false
                                                  << QStringList{mais, aguarda};
        QTest::newRow("cancelada") << "Estavel" << false << 0 << 1.4 << true << -60 << 0 << 0 << false
                                   << QStringList{"Atualização foi cancelada pelo servidor"};
        // Only the fixed start of the message can be listed, since the date depends on the moment
        // of the run; the test body checks the date itself.
        QTest::newRow("agendada") << "Estavel" << false << 0 << 1.4 << false << 120 << 0 << 0 << false
                                  << QStringList{"Essa atualização foi agendada para "};
        // A release date one second in the past already counts as reached, and a daily quantity of
        // 0 means no quota, so the update is released without registering the machine.
        QTest::newRow("sem limite") << "Estavel" << false << 0 << 1.4 << false << -1 << 0 << 0 << true
                                    << QStringList{"Atualização liberada."};
        QTest::newRow("limite atingido") << "Estavel" << false << 0 << 1.4 << false << -60 << 3 << 3 << false
                                         << QStringList{"Verificando limite de clientes.",
                                                        "Quantidade de atualizações por dia atingida, aguardando minha vez."};
        // Two of three slots are taken, so this machine gets the last one; with three taken, as in
        // the row above, it is turned away.
        QTest::newRow("vaga no limite") << "Estavel" << false << 0 << 1.4 << false << -60 << 3 << 2 << true
                                        << QStringList{"Atualização disponível, me colocarei como tentativa.",
                                                       "Registrado, agora irei continuar a atualização..."};
        // A channel name that is not recognised looks up its versions under program code -1.
        QTest::newRow("canal desconhecido") << "Alfa" << false << -1 << 1.4 << false << -60 << 0 << 0 << true
                                            << QStringList{"Atualização liberada."};
        // With possuiMirtana set, the Beta channel looks under program code 2. The quota of 1 has
        // no registration yet, so the machine takes the slot.
        QTest::newRow("rede em beta usa 2") << "Beta" << true << 2 << 1.4 << false << -60 << 1 << 0 << true
                                            << QStringList{"Registrado, agora irei continuar a atualização..."};
        // The rows are published under program 7, which the Estavel channel does not read. Finding
        // no version at all gives the same answer as finding a newer one.
        QTest::newRow("nenhuma versao") << "Estavel" << false << 7 << 1.4 << false << -60 << 0 << 0 << false
                                        << QStringList{mais, aguarda};
    }
    void liberacao()
    {
        QFETCH(QString, release);
        QFETCH(bool, mirtana);
        QFETCH(int, programa);
        QFETCH(double, versaoWeb);
        QFETCH(bool, cancelado);
        QFETCH(int, agendadoSegundos);
        QFETCH(int, quantidadeDia);
        QFETCH(int, clientesHoje);
        QFETCH(bool, liberado);
        QFETCH(QStringList, mensagens);

        m_mariadb.executar("DELETE FROM versoes");
        m_mariadb.executar("DELETE FROM versoes_clientes");
        const QDateTime data = QDateTime::currentDateTime().addSecs(agendadoSegundos);
        const QString dataSql = data.toString("yyyy-MM-dd HH:mm:ss");
        m_mariadb.executar("INSERT INTO versoes (programa, versao, cancelado, data_release, quantidade_dia) "
                           "VALUES (?, ?, ?, ?, ?)",
                           {programa, versaoWeb, cancelado ? 1 : 0, dataSql, quantidadeDia});
        // An older release of the same program, which must not be picked in place of the row under
        // test.
        m_mariadb.executar("INSERT INTO versoes (programa, versao, data_release) VALUES (?, 1.3, ?)", {programa, dataSql});
        // Another program's newer release and registrations of other days or versions do not count.
        m_mariadb.executar("INSERT INTO versoes (programa, versao) VALUES (?, 9)", {programa + 10});
        // These ids cannot equal this machine's 32-digit identifier, so the rows use up quota
        // without making the machine look already registered.
        for (int i = 0; i < clientesHoje; ++i)
            m_mariadb.executar("INSERT INTO versoes_clientes (pc_id, prog_id, versao, data) VALUES (?, ?, 1.4, NOW())",
                               {QString("PC%1").arg(i), programa});
        // Together with the next insert this adds two rows that must stay out of the count. With
        // clientesHoje at 2 the table holds four rows, yet only two weigh against a quota of 3 and
        // a slot is still free.
        m_mariadb.executar("INSERT INTO versoes_clientes (pc_id, prog_id, versao, data) "
                           "VALUES ('ONTEM', ?, 1.4, NOW() - INTERVAL 1 DAY)", {programa});
        m_mariadb.executar("INSERT INTO versoes_clientes (pc_id, prog_id, versao, data) VALUES ('OUTRA', ?, 1.3, NOW())",
                           {programa});

        auto l = Novo();
        l->release = release;
        l->possuiMirtana = mirtana;
        l->versaoGeral = 1.3;
        l->versaoGeralUp = 1.4;
        const qsizetype inicio = m_inst.log().size();
        QCOMPARE(l->VerificarLiberacao(), liberado);
        const QString log = LogDesde(inicio);
        QVERIFY(log.contains("][Launcher] : Verificando se a atualização está disponível...\r\n"));
        for (const QString &m : mensagens)
            QVERIFY2(log.contains("][Launcher] : " + m), qPrintable(log));
        // The log shows the scheduled time to the minute, in day/month/year order.
        if (QTest::currentDataTag() == QByteArray("agendada"))
            QVERIFY(log.contains("agendada para " + data.toString("dd/MM/yyyy HH:mm") + "\r\n"));

        // The log decides what the table must hold: one row for this machine, version and day if
        // it says the machine registered, none otherwise. A release without quota must therefore
        // leave no row.
        const bool registra = log.contains("Registrado,");
        const int registros = m_mariadb.valor("SELECT COUNT(*) FROM versoes_clientes WHERE pc_id = ? AND prog_id = ? "
                                              "AND versao = 1.4 AND DATE(data) = CURDATE()",
                                              {launcher::DOZurozorIRIZ().RETORNARGUID(), programa})
                                  .toInt();
        QCOMPARE(registros, registra ? 1 : 0);
        // Outside the scheduled row, whose text carries a date, the status must equal the last
        // listed message exactly, not merely contain it.
        QCOMPARE(l->statusAtual(), mensagens.last().startsWith("Essa") ? l->statusAtual() : mensagens.last());
    }

    // However many machines gate at the same moment, no more than "quantidade_dia" register
    // for a program and version on a day: 60 machines, each on its own connection, released
    // together against a quota of 5, five times over.
    void cotaExataComMuitasMaquinasAoMesmoTempo()
    {
        m_mariadb.executar("DELETE FROM versoes_clientes");
        const launcher::Configuracao config = launcher::LerConfiguracao(m_inst.ini());
        constexpr int kMaquinas = 60;
        constexpr int kCota = 5;
        for (int rodada = 0; rodada < 5; ++rodada) {
            // Each round has its own version, 3.0 to 3.4, so the rows left by earlier rounds do
            // not count against its quota and the table need not be cleared in between.
            const double versao = 3.0 + rodada / 10.0;
            // One count per thread: none asks for a slot until all connections are open, so the
            // requests overlap instead of being spread out by connection times.
            std::latch largada(kMaquinas);
            std::atomic<int> registradas = 0, esgotadas = 0, erros = 0;
            std::vector<std::thread> maquinas;
            for (int i = 0; i < kMaquinas; ++i) {
                // The index is captured by value because the loop goes on changing it while the
                // threads run; the latch and the counters are shared by reference and outlive the
                // threads through the join below.
                maquinas.emplace_back([&, i] {
                    bool chegou = false;
                    try {
                        launcher::BancoWeb web(config);
                        web.abrir();
                        // Set before the latch is touched, so the handler can tell a failure to
                        // connect from a failure after arrival.
                        chegou = true;
                        largada.arrive_and_wait();
                        const auto vaga = web.ocuparVaga(QString("PC%1").arg(i), 0, versao, kCota,
                                                         QDateTime::currentDateTime());
                        (vaga == launcher::BancoWeb::Vaga::Registrada ? registradas : esgotadas)++;
                    } catch (const comum::Erro &) {
                        // A thread that never reached the latch must still give up its count, or
                        // the others would wait forever. One that has arrived must not count
                        // again, since that would take the latch below zero.
                        if (!chegou)
                            largada.count_down();
                        ++erros;
                    }
                });
            }
            for (auto &t : maquinas)
                t.join();
            QCOMPARE(erros.load(), 0);
            QCOMPARE(registradas.load(), kCota);
            QCOMPARE(esgotadas.load(), kMaquinas - kCota);
            // The answers given to the threads and the stored rows must agree: 5 registered, 55
            // turned away, 5 rows.
            QCOMPARE(m_mariadb.valor("SELECT COUNT(*) FROM versoes_clientes WHERE prog_id = 0 AND versao = ? "
                                     "AND DATE(data) = CURDATE()", {versao}).toInt(), kCota);
        }
    }

    // A machine that registered and did not get the release applied takes it again in its
    // own slot the same day: no second row, and a full quota does not keep it out.
    void maquinaRegistradaNaoTomaSegundaVaga()
    {
        m_mariadb.executar("DELETE FROM versoes");
        m_mariadb.executar("DELETE FROM versoes_clientes");
        m_mariadb.executar("INSERT INTO versoes (programa, versao, data_release, quantidade_dia) "
                           "VALUES (0, 1.4, NOW() - INTERVAL 1 HOUR, 2)");
        const QString id = launcher::DOZurozorIRIZ().RETORNARGUID();
        auto daMaquina = [&] {
            return m_mariadb.valor("SELECT COUNT(*) FROM versoes_clientes WHERE pc_id = ?", {id}).toInt();
        };
        // Both passes stand for the same machine on the same day. The first registers and logs it;
        // the second finds its own row, is released again and must not log a registration.
        for (int tentativa = 1; tentativa <= 2; ++tentativa) {
            auto l = Novo();
            l->versaoGeralUp = 1.4;
            const qsizetype inicio = m_inst.log().size();
            QVERIFY(l->VerificarLiberacao());
            QCOMPARE(daMaquina(), 1);
            QCOMPARE(LogDesde(inicio).contains("Registrado, agora irei continuar a atualização..."), tentativa == 1);
        }
        // Another machine takes the second and last slot, so the quota of 2 is full when this
        // machine asks for the third time.
        m_mariadb.executar("INSERT INTO versoes_clientes (pc_id, prog_id, versao, data) VALUES ('OUTRA', 0, 1.4, NOW())");
        auto l = Novo();
        l->versaoGeralUp = 1.4;
        QVERIFY(l->VerificarLiberacao());
        QCOMPARE(l->statusAtual(), QString("Máquina já registrada hoje para esta versão, continuando a atualização..."));
        QCOMPARE(daMaquina(), 1);
        // One row for this machine and one for the other: the third check added nothing.
        QCOMPARE(m_mariadb.valor("SELECT COUNT(*) FROM versoes_clientes").toInt(), 2);
    }

    // A rollout in phases: the staged manifest names them, the machine falls in one by its
    // id and takes the release only once that phase's hours after "data_release" have
    // passed; the daily quota still applies after it.
    void liberacaoEmFases_data()
    {
        QTest::addColumn<QString>("fases");
        QTest::addColumn<int>("horasDesdeRelease");
        QTest::addColumn<int>("quantidadeDia");
        QTest::addColumn<bool>("liberado");
        QTest::addColumn<QString>("mensagem");
        // The phase boundaries below are built around this machine's own position, so the rows
        // give the same result on any computer. A phase is written as "percentage:hours", and a
        // position divided by 100 gives its percentage: 4237 falls inside "43:0" but past "42:0".
        const int pos = launcher::PosicaoNaLiberacao(launcher::DOZurozorIRIZ().RETORNARGUID());
        QTest::newRow("sem fases") << "" << 1 << 0 << true << "Atualização liberada.";
        // The only phase covers every machine but opens 24 hours after the release date, and just
        // one hour has passed.
        QTest::newRow("fase única ainda não chegou") << "100:24" << 1 << 0 << false
                                                     << "Liberação em fases: esta máquina está na fase 1 de 1";
        QTest::newRow("fase única já chegou") << "100:1" << 2 << 0 << true << "Atualização liberada.";
        // Rounds up to the next whole percentage so that the first phase includes this machine.
        // When that would reach 100, a single phase for everyone is used, as a second one would
        // have nothing left to cover.
        QTest::newRow("na primeira fase") << (pos / 100 + 1 < 100 ? QString("%1:0,100:24").arg(pos / 100 + 1) : "100:0")
                                          << 1 << 0 << true << "Atualização liberada.";
        // Rounds down instead, which leaves the machine just outside the first phase. A position
        // below 100 would give that phase 0 percent, so the row is left out.
        if (pos >= 100)
            QTest::newRow("na segunda fase") << QString("%1:0,100:24").arg(pos / 100) << 1 << 0 << false
                                             << "Liberação em fases: esta máquina está na fase 2 de 2";
        QTest::newRow("fase chegou, cota cheia") << "100:1" << 2 << 1 << false
                                                 << "Quantidade de atualizações por dia atingida, aguardando minha vez.";
    }
    void liberacaoEmFases()
    {
        QFETCH(QString, fases);
        QFETCH(int, horasDesdeRelease);
        QFETCH(int, quantidadeDia);
        QFETCH(bool, liberado);
        QFETCH(QString, mensagem);
        m_mariadb.executar("DELETE FROM versoes");
        m_mariadb.executar("DELETE FROM versoes_clientes");
        const QDateTime data = QDateTime::currentDateTime().addSecs(-3600 * horasDesdeRelease);
        m_mariadb.executar("INSERT INTO versoes (programa, versao, data_release, quantidade_dia) VALUES (0, 1.4, ?, ?)",
                           {data.toString("yyyy-MM-dd HH:mm:ss"), quantidadeDia});
        // Another machine holds the single slot, so a quota of 1 is already full when the phase
        // lets this machine through.
        if (quantidadeDia > 0)
            m_mariadb.executar("INSERT INTO versoes_clientes (pc_id, prog_id, versao, data) VALUES ('OUTRA', 0, 1.4, NOW())");
        m_inst.config("installType", "2");
        m_inst.config("versaoGeral", "1,3");
        m_inst.config("versaoGeralUp", "1,4");
        // Clears what an earlier row staged, so that only the manifest prepared next is found.
        QDir(m_inst.em("Update")).removeRecursively();
        m_inst.preparar("InstallPDV.txt", "Estavel/", "1.4", {}, QString(), 0,
                        fases.isEmpty() ? QList<launcher::FaseManifesto>{} : launcher::LerFases(fases));

        auto l = Novo();
        l->versaoGeral = 1.3;
        l->versaoGeralUp = 1.4;
        // The phases come from the staged manifest, so it has to be accepted and loaded before the
        // release check can apply them.
        QVERIFY(l->UsarManifestoPreparado(false));
        const qsizetype inicio = m_inst.log().size();
        QCOMPARE(l->VerificarLiberacao(), liberado);
        const QString log = LogDesde(inicio);
        QVERIFY2(log.contains("][Launcher] : " + mensagem), qPrintable(log));
        if (mensagem.startsWith("Liberação em fases")) {
            // In both rows that are held back the machine's phase opens at 24 hours, so the
            // announced time is the release date plus one day.
            const QDateTime aPartir = data.addSecs(24 * 3600);
            QVERIFY2(log.contains("recebe a atualização a partir de " + aPartir.toString("dd/MM/yyyy HH:mm") + "\r\n"),
                     qPrintable(log));
            // The phase is decided before the quota: a machine still waiting for its phase must
            // not reach the client limit, let alone take a slot.
            QVERIFY(!log.contains("Verificando limite de clientes."));
        }
    }

    void bancoInacessivel()
    {
        // Sends the connection to a port other than the test server's so that it fails. The real
        // port is written back at the end because the other cases share this settings file.
        m_inst.config("webPorta", "1");
        auto l = Novo();
        l->versaoGeralUp = 1.4;
        // A server that cannot be reached means no release, not a release by default.
        QVERIFY(!l->VerificarLiberacao());
        QVERIFY(l->statusAtual().startsWith("Não foi possível verificar a versão: "));
        // The status carries the reason for the failure, so the whole log is searched to make sure
        // the database password did not end up in it.
        QVERIFY(!m_inst.log().contains(m_mariadb.senha()));
        m_inst.config("webPorta", QString::number(m_mariadb.porta()));
    }

    // A pending version with nothing staged (not even a file in a subfolder) is no refused
    // release: the start goes on without an alarm in the log.
    void nadaPreparadoNaoERecusa()
    {
        m_inst.config("versaoGeral", "1,3");
        m_inst.config("versaoGeralUp", "1,4");
        QDir(m_inst.em("Update")).removeRecursively();
        // An empty subfolder only: the folder exists, but there is no file in it.
        QVERIFY(QDir().mkpath(m_inst.em("Update/PDV")));
        auto l = Novo();
        const qsizetype inicio = m_inst.log().size();
        QVERIFY(l->VerificarLauncher() == Lancador::ResultadoLauncher::Continuar);
        const QString log = LogDesde(inicio);
        QVERIFY2(!log.contains("recusad"), qPrintable(log));
        QVERIFY2(log.contains("][Launcher] : Nenhuma atualização preparada na pasta de atualização.\r\n"), qPrintable(log));
        // The pending version falls back to the installed 1.3, so the next start no longer sees an
        // update waiting.
        QCOMPARE(launcher::LerVersoes(m_inst.ini()).geralUp, 1.3);
    }

    void confirmarEDescartar()
    {
        m_inst.config("versaoGeral", "1,3");
        m_inst.config("versaoGeralUp", "1,4");
        // Files without a manifest count as a refused release, unlike the empty folder of the
        // previous case, which is only noted in the log. Either way the pending version returns to
        // 1.3.
        teste::Gravar(m_inst.em("Update/a.exe"), "a");
        teste::Gravar(m_inst.em("Update/PDV/b.exe"), "b");
        auto l = Novo();
        // Nothing staged, not even a manifest: the pending release is discarded and the start goes on.
        QCOMPARE(l->VerificarLauncher() == Lancador::ResultadoLauncher::Continuar, true);
        QVERIFY(l->statusAtual().startsWith("Atualização recusada: Manifesto recusado (ausente na pasta de atualização)"));
        QCOMPARE(launcher::LerVersoes(m_inst.ini()).geralUp, 1.3);
        QVERIFY(!QFile::exists(m_inst.em("Update/a.exe")));

        m_inst.config("versaoGeralUp", "1,4");
        teste::Gravar(m_inst.em("Update/a.exe"), "a");
        // The launcher object was created before the settings were changed again, so its own field
        // is set to match the file.
        l->versaoGeralUp = 1.4;
        l->ConfirmarAtualizacao();
        // Confirming turns the pending 1.4 into the installed version and removes the staged file.
        QCOMPARE(launcher::LerVersoes(m_inst.ini()).geral, 1.4);
        QVERIFY(!QFile::exists(m_inst.em("Update/a.exe")));
        QVERIFY(QFile::exists(m_inst.em("Update/PDV/b.exe"))); // only the top level is emptied

        m_inst.config("versaoGeralUp", "1,5");
        teste::Gravar(m_inst.em("Update/c.exe"), "c");
        // With the subfolder gone, c.exe is the only thing left in Update, so discarding empties
        // the folder and the folder itself goes too.
        QFile::remove(m_inst.em("Update/PDV/b.exe"));
        QDir().rmdir(m_inst.em("Update/PDV"));
        // Discarding sets the pending version back to the installed one: 1.5 becomes 1.4 and the
        // installed version stays as it is.
        l->versaoGeral = 1.4;
        l->DescartarAtualizacao();
        const launcher::Versoes v = launcher::LerVersoes(m_inst.ini());
        QCOMPARE(v.geral, 1.4);
        QCOMPARE(v.geralUp, 1.4);
        QVERIFY(!QFileInfo::exists(m_inst.em("Update"))); // emptied and not created again
    }
};

QTEST_GUILESS_MAIN(TstLiberacao)
#include "tst_liberacao.moc"
