/*
 * Tests the checker at two levels, and then the Windows forms of the plan and of the answers. The
 * first tests take records built in memory in which everything held, break one thing in them and
 * call one invariant's function, looking at its verdict and its evidence. The later ones write the
 * same store as files, break one thing there and run LerExecucao and Verificar over the folder, so
 * the reading of the records is tested too. The two good stores, lojaQueManteve and
 * registrosQueMantiveram, describe the same sales and must change together. The tests share one
 * temporary folder, which those that write files empty first.
 */
#include "tools/loja/caos/caos.h"
#include "tools/loja/caos/formas_windows.h"
#include "tools/loja/caos/verificador.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace ferramentas;

// The checker of the runs under faults: each invariant's function and the recovery table alone,
// over the records of a store where everything held with one thing broken; then the whole
// checker over a kept run's folder written by hand, where each fault breaks its invariant and
// no other.
class TstVerificador : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString caminho(const QString &relativo) const { return m_dir.filePath(relativo); }

    // Writes a file whole, making its folders on the way. A QVERIFY that fails here leaves this
    // helper and not the test that called it, which goes on already marked as failed.
    void gravar(const QString &relativo, const QByteArray &conteudo)
    {
        QDir().mkpath(QFileInfo(caminho(relativo)).path());
        QFile f(caminho(relativo));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(conteudo), conteudo.size());
    }

    // Adds the final line break itself, so a text of several lines is passed without its last one.
    // The file's folder must exist already.
    void anexar(const QString &relativo, const QByteArray &linha)
    {
        QFile f(caminho(relativo));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(linha + '\n');
    }

    // Two sales, one of them the attendant's (mark 1, paid 101), both uploaded and marked;
    // the attendant's order killed while open and back after the restart; release 1 installed.
    void lojaQueManteve()
    {
        // Each line is a time, what was sent, its number and the HTTP status. In the records in
        // memory these are the acceptances {1, {1000}} and {2, {1500}} and one accepted closing.
        gravar("registro/importacao.txt", "1000 nf 00000001 200\n1500 nf 00000002 200\n2000 fechamento 1 200\n");
        // The sale's nfce_num and its web_ex mark; both sales are marked as sent.
        gravar("registro/cupom.txt", "1 1\n2 1\n");
        gravar("registro/fechamentos.txt", "1 1\n");
        // No script ran, which is right for version 1 here: the case of an installation moved to
        // version 2 without its script is a broken one.
        gravar("registro/versoes.txt", "");
        // The sale was started at 900 and has number 1. The recovery tests count from this time,
        // through the acceptance of number 1 at 1000.
        gravar("registro/vendas.txt", "900 950 REALIZADA 1\n");
        // The kill recorded below, from 250 to 290, falls between the open order at 200 and the
        // start at 300. That start has linhas=1 and the same number 7, so the order came back.
        gravar("registro/atendente.txt", "100 INICIO pid=1 numero=7 linhas=0 pagamentos=0 travada=0 marca=0\n"
                                         "200 ABERTO marca=1 linhas=1 numero=7\n"
                                         "300 INICIO pid=2 numero=7 linhas=1 pagamentos=0 travada=0 marca=1\n"
                                         "400 ENVIANDO marca=1 linhas=1 numero=7\n"
                                         "500 CONFIRMADO marca=1 numero=7\n");
        gravar("registro/falhas.jsonl", "{\"tipo\":\"kill-terminal\",\"inicio\":250,\"fim\":290,\"resposta_sinal_ms\":3,\"detalhe\":\"\"}\n");
        gravar("registro/fim.json", "{\"faltando\":[],\"restantes\":[],\"sinais_sem_resposta\":[],\"versao_geral\":\"1\",\"versao_publicada\":1}");
        // The attendant's sale is known by its payment: 100 plus the mark, so 101 is mark 1. The
        // 12.5 of the other sale matches no mark, and in memory it has -1.
        gravar("loja/pdv/vendas.jsonl", "{\"id\":10,\"numero\":1,\"pagamentos\":[{\"tipo\":1,\"valor\":12.5}]}\n"
                                        "{\"id\":11,\"numero\":2,\"pagamentos\":[{\"tipo\":1,\"valor\":101}]}\n");
        // These lines say which requests the PDV confirmed; in memory they are realizadas, 10 and
        // 11.
        gravar("loja/pdv/saida.txt", "[PDV] Comando 10 (tipo 99 \"REALIZAR\"): REALIZADA pedido 1: 1 batido(s), R$ 12,50\n"
                                     "[PDV] Comando 11 (tipo 99 \"REALIZAR\"): REALIZADA pedido 2: 1 batido(s), R$ 4,50\n");
        // The order's line has the total and the change, and their sum is what was paid: 4,50 +
        // 96,50 = 101, the same value as in vendas.jsonl. That is how a sale is matched with this
        // file.
        gravar("loja/raiz/PDV/mirtana_module/PEDs.txt", "MTB037;10;0;4,5;Agua;1;X;4,5;0;0;\r\n7;4,50;96,50;0,00;0,00;1;\r\n");
        // MirtanaConfig.ini is in the list but is written neither in the release nor in the
        // installation, and the invariant is still expected to hold.
        gravar("loja/release/ListaArquivosInstallTudo.txt", "PDV\\devedid_ezid.exe\r\nPDV\\mirtana_module\\MirtanaConfig.ini\r\n");
        gravar("loja/release/Estavel/PDV/devedid_ezid.exe", "programa 1");
        gravar("loja/raiz/PDV/devedid_ezid.exe", "programa 1");
    }

    // The same store that held, in memory, for each invariant's function alone; the files
    // of invariant 4 (the release and the installation) under the test's folder.
    RegistrosCaos registrosQueMantiveram()
    {
        gravar("release/ListaArquivosInstallTudo.txt", "PDV\\devedid_ezid.exe\r\nPDV\\mirtana_module\\MirtanaConfig.ini\r\n");
        gravar("release/Estavel/PDV/devedid_ezid.exe", "programa 1");
        gravar("raiz/PDV/devedid_ezid.exe", "programa 1");
        RegistrosCaos r;
        r.entradas.raiz = caminho(QStringLiteral("raiz"));
        r.entradas.pastaRelease = caminho(QStringLiteral("release"));
        r.entradas.fim.versaoGeral = QStringLiteral("1");
        r.entradas.fim.versaoPublicada = 1;
        FalhaInjetada kill;
        kill.tipo = TipoFalha::MatarTerminal;
        kill.inicioMs = 250;
        kill.fimMs = 290;
        kill.respostaSinalMs = 3;
        r.entradas.falhas = {kill};
        // Each nfce_num with the times at which it was accepted: a list, so that a second
        // acceptance can be added to the first.
        r.aceitas = {{1, {1000}}, {2, {1500}}};
        r.fechamentosAceitos = 1;
        r.bancosLidos = true;
        r.cupons = {{1, 1}, {2, 1}};
        r.fechamentos = 1;
        r.fechamentosMarcados = 1;
        // The request's id, the PDV's number and the attendant's mark, with -1 for a sale that is
        // not the attendant's.
        r.vendasPdv = {{10, 1, -1}, {11, 2, 1}};
        r.realizadas = {10, 11};
        r.pagosNoPeds = {101};
        r.atendente = atendente({"100 INICIO pid=1 numero=7 linhas=0 pagamentos=0 travada=0 marca=0", "200 ABERTO marca=1 linhas=1 numero=7",
                                 "300 INICIO pid=2 numero=7 linhas=1 pagamentos=0 travada=0 marca=1",
                                 "400 ENVIANDO marca=1 linhas=1 numero=7", "500 CONFIRMADO marca=1 numero=7"});
        r.feitas = {{900, 1}};
        return r;
    }

    // Builds the records from texts in the form of atendente.txt, through the checker's own reader
    // of a line. A text may leave out fields its case does not need, as many below do with pid and
    // pagamentos.
    static QList<RegistrosCaos::LinhaAtendente> atendente(std::initializer_list<const char *> linhas)
    {
        QList<RegistrosCaos::LinhaAtendente> r;
        for (const char *l : linhas)
            r << RegistrosCaos::LinhaAtendente::De(QString::fromLatin1(l));
        return r;
    }

    using Quebra = std::function<void(RegistrosCaos &, TstVerificador &)>;

    // Called first in each _data function, since columns must exist before any row. It also adds
    // the row where nothing is broken; its empty evidence is contained in any text, so that row
    // tests the verdict alone.
    static void colunas()
    {
        QTest::addColumn<Quebra>("quebra");
        QTest::addColumn<bool>("mantida");
        QTest::addColumn<QString>("evidencia"); // a line of the evidence contains it
        QTest::newRow("mantida") << Quebra([](RegistrosCaos &, TstVerificador &) {}) << true << QString();
    }

    // Runs one row against one invariant's function. The records are built anew and the folder
    // emptied for each row, so what one row breaks does not reach the next.
    void conferir(Invariante (*invariante)(const RegistrosCaos &))
    {
        QFETCH(Quebra, quebra);
        QFETCH(bool, mantida);
        QFETCH(QString, evidencia);
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        RegistrosCaos r = registrosQueMantiveram();
        // After the records and files are in place, as a break may change either: the version's
        // rows rewrite or remove files on the disk.
        quebra(r, *this);
        const Invariante inv = invariante(r);
        // Joined into one text, so the expected words may be in any line of the evidence.
        const QString todas = inv.evidencia.join(QLatin1Char('\n'));
        QVERIFY2(inv.mantida == mantida, qPrintable(todas));
        QVERIFY2(todas.contains(evidencia), qPrintable(todas));
    }

private slots:
    void vendasEnviadas_data()
    {
        colunas();
        QTest::newRow("banco do PDV não lido") << Quebra([](RegistrosCaos &r, TstVerificador &) {
            r.bancosLidos = false;
            r.erroBancos = QStringLiteral("conexão recusada");
        }) << false << QStringLiteral("o banco do PDV não pôde ser lido no fim: conexão recusada");
        // The web_ex mark is cleared as well; left at 1, the sale would also be one marked without
        // an acceptance, which is the next row's case.
        QTest::newRow("venda nunca aceita") << Quebra([](RegistrosCaos &r, TstVerificador &) {
            r.aceitas.remove(2);
            r.cupons[1].webEx = 0;
        }) << false << QStringLiteral("vendas nunca aceitas pelo serviço (nfce_num): 2");
        QTest::newRow("marcada sem um 200") << Quebra([](RegistrosCaos &r, TstVerificador &) { r.aceitas.remove(2); })
                                            << false << QStringLiteral("marcadas web_ex = 1 sem nenhum 200: 2");
        QTest::newRow("fechamento marcado sem aceite") << Quebra([](RegistrosCaos &r, TstVerificador &) { r.fechamentosAceitos = 0; })
                                                       << false << QStringLiteral("1 fechamentos marcados e só 0 aceitos");
        // Two closings and one marked leave 1 that was not sent.
        QTest::newRow("fechamento nunca enviado") << Quebra([](RegistrosCaos &r, TstVerificador &) { r.fechamentos = 2; })
                                                  << false << QStringLiteral("1 fechamento(s) nunca enviados");
        // A second acceptance of number 2 at 1700 is shown in the evidence but does not break the
        // invariant: each sale did arrive.
        QTest::newRow("aceita duas vezes: contada, não quebra") << Quebra([](RegistrosCaos &r, TstVerificador &) { r.aceitas[2] << 1700; })
                                                                << true << QStringLiteral("2 cupons, 2 aceitos, 1 aceitos mais de uma vez");
    }
    void vendasEnviadas() { conferir(InvarianteVendasEnviadas); }

    void vendaUnica_data()
    {
        colunas();
        // A new request, 12, with the mark of request 11: the terminal sent the same order twice.
        QTest::newRow("pedido enviado de novo pelo terminal") << Quebra([](RegistrosCaos &r, TstVerificador &) { r.vendasPdv.append({12, 3, 1}); })
                                                              << false << QStringLiteral("marca 1 registrado 2 vezes pelo PDV (requisições 11,12): enviado de novo pelo terminal");
        // Here the request's id repeats as well, so the repetition is put down to the PDV and not
        // to the terminal. The id is what tells the two cases apart.
        QTest::newRow("a mesma requisição registrada de novo") << Quebra([](RegistrosCaos &r, TstVerificador &) { r.vendasPdv.append({11, 3, 1}); })
                                                               << false << QStringLiteral("a mesma requisição registrada de novo pelo PDV");
        QTest::newRow("confirmada e fora do Peds.txt") << Quebra([](RegistrosCaos &r, TstVerificador &) { r.pagosNoPeds.clear(); })
                                                       << false << QStringLiteral("ausentes do Peds.txt (marcas): 1");
        // With request 11 out of realizadas the attendant was not told of the sale, and its
        // absence from Peds.txt is then allowed. The row above differs only in that confirmation.
        QTest::newRow("não confirmada e fora do Peds.txt") << Quebra([](RegistrosCaos &r, TstVerificador &) {
            r.realizadas.remove(11);
            r.pagosNoPeds.clear();
        }) << true << QStringLiteral("1 vendas do atendente registradas, 0 confirmadas a ele, 0 vendas no Peds.txt");
        QTest::newRow("duas vezes no Peds.txt") << Quebra([](RegistrosCaos &r, TstVerificador &) { r.pagosNoPeds << 101; })
                                                << false << QStringLiteral("mais de uma vez no Peds.txt: marca 1 (2 vezes)");
        // The order of the list matters: number 2 comes before number 1, so the count went back.
        QTest::newRow("número do PDV voltou") << Quebra([](RegistrosCaos &r, TstVerificador &) { r.vendasPdv = {{10, 2, -1}, {11, 1, 1}}; })
                                              << false << QStringLiteral("números do PDV que voltaram: 1 depois de 2");
        QTest::newRow("nfce_num em dois cupons") << Quebra([](RegistrosCaos &r, TstVerificador &) { r.cupons.append({2, 1}); })
                                                 << false << QStringLiteral("nfce_num 2 em 2 cupons");
    }
    void vendaUnica() { conferir(InvarianteVendaUnica); }

    void pedidoAberto_data()
    {
        colunas();
        // The second start has the same number 7 but no lines, while the order of mark 1 was open
        // with one line just before it.
        QTest::newRow("pedido aberto perdido no reinício") << Quebra([](RegistrosCaos &r, TstVerificador &) {
            r.atendente = atendente({"100 INICIO numero=7 linhas=0 marca=0", "200 ABERTO marca=1 linhas=1 numero=7",
                                     "300 INICIO numero=7 linhas=0 marca=1"});
        }) << false << QStringLiteral("marca 1: antes \"200 ABERTO marca=1 linhas=1 numero=7\", depois \"300 INICIO");
        // The PDV has the sale of mark 1, as request 11 in the good records, so the new start is
        // right to come up empty with number 8.
        QTest::newRow("venda enviada e concluída no PDV: não volta") << Quebra([](RegistrosCaos &r, TstVerificador &) {
            r.atendente = atendente({"100 INICIO numero=7 linhas=0 marca=0", "200 ENVIANDO marca=1 linhas=1 numero=7",
                                     "300 INICIO numero=8 linhas=0 marca=2"});
        }) << true << QStringLiteral("2 inícios do terminal, 1 com pedido aberto");
        // No sale of the PDV has mark 3, so the order still had to come back after the restart.
        // The state PENDENTE is held to this as ENVIANDO is.
        QTest::newRow("venda enviada, não concluída, perdida") << Quebra([](RegistrosCaos &r, TstVerificador &) {
            r.atendente = atendente({"100 INICIO numero=7 linhas=0 marca=0", "200 PENDENTE marca=3 linhas=2 numero=7",
                                     "300 INICIO numero=7 linhas=0 marca=4"});
        }) << false << QStringLiteral("marca 3: antes");
        QTest::newRow("número do pedido voltou") << Quebra([](RegistrosCaos &r, TstVerificador &) {
            r.atendente << RegistrosCaos::LinhaAtendente::De(QStringLiteral("600 ABERTO marca=2 linhas=1 numero=6"));
        }) << false << QStringLiteral("número do pedido voltou de 7 para 6");
    }
    void pedidoAberto() { conferir(InvariantePedidoAberto); }

    void versaoInteira_data()
    {
        colunas();
        // The invariant compares the files on the disk, so the break is made there and the records
        // stay as they were.
        QTest::newRow("arquivo de outra versão") << Quebra([](RegistrosCaos &, TstVerificador &t) { t.gravar("raiz/PDV/devedid_ezid.exe", "programa 2"); })
                                                 << false << QStringLiteral("arquivos que não são os da versão: PDV/devedid_ezid.exe");
        QTest::newRow("arquivo ausente") << Quebra([](RegistrosCaos &, TstVerificador &t) { QFile::remove(t.caminho("raiz/PDV/devedid_ezid.exe")); })
                                         << false << QStringLiteral("PDV/devedid_ezid.exe (ausente)");
        QTest::newRow("publicada e não aplicada") << Quebra([](RegistrosCaos &r, TstVerificador &) { r.entradas.fim.versaoPublicada = 2; })
                                                  << false << QStringLiteral("versaoGeral \"1\", publicada 2");
        QTest::newRow("script duas vezes") << Quebra([](RegistrosCaos &r, TstVerificador &) { r.scripts = {{QStringLiteral("1"), 2}}; })
                                           << false << QStringLiteral("script da versão 1 rodou 2 vezes");
        // The reverse of a missing script: version 2 changed the data while the installation says
        // it is still at 1.
        QTest::newRow("script de uma versão não instalada") << Quebra([](RegistrosCaos &r, TstVerificador &) { r.scripts = {{QStringLiteral("2"), 1}}; })
                                                            << false << QStringLiteral("script da versão 2 rodou e a instalação está na 1");
        // Both version fields move to 2 together and the files still match, so the script that did
        // not run is the one thing wrong.
        QTest::newRow("versão nova sem seu script") << Quebra([](RegistrosCaos &r, TstVerificador &) {
            r.entradas.fim.versaoGeral = QStringLiteral("2");
            r.entradas.fim.versaoPublicada = 2;
        }) << false << QStringLiteral("script da versão 2 rodou 0 vezes");
    }
    void versaoInteira() { conferir(InvarianteVersaoInteira); }

    void programas_data()
    {
        colunas();
        QTest::newRow("sincronizador parado no fim") << Quebra([](RegistrosCaos &r, TstVerificador &) { r.entradas.fim.faltando = {QStringLiteral("devedid_ezid.exe")}; })
                                                     << false << QStringLiteral("não rodavam no fim: devedid_ezid.exe");
        QTest::newRow("processo depois do fim") << Quebra([](RegistrosCaos &r, TstVerificador &) { r.entradas.fim.restantes = {QStringLiteral("77 /x/PDV/atendente")}; })
                                                << false << QStringLiteral("ainda rodando depois do fim: 77 /x/PDV/atendente");
        QTest::newRow("SIGTERM final sem resposta") << Quebra([](RegistrosCaos &r, TstVerificador &) { r.entradas.fim.sinaisSemResposta = {QStringLiteral("brelsys_downloader.exe")}; })
                                                    << false << QStringLiteral("não terminaram em 5 s do SIGTERM final: brelsys_downloader.exe");
        // Turns the good record's kill into a SIGTERM with the answer -2, the value for a program
        // that did not end in time. The fault's detail is expected in parentheses in the evidence.
        QTest::newRow("falha sem resposta ao sinal") << Quebra([](RegistrosCaos &r, TstVerificador &) {
            r.entradas.falhas[0].tipo = TipoFalha::TermSync;
            r.entradas.falhas[0].respostaSinalMs = -2;
            r.entradas.falhas[0].detalhe = QStringLiteral("no meio do envio");
        }) << false << QStringLiteral("term-sync não terminou em 5 s (no meio do envio)");
        // Sent at 700, with the last record at 90000: 89300 ms, shown as 89 s and over the minute
        // allowed.
        QTest::newRow("terminal preso numa venda") << Quebra([](RegistrosCaos &r, TstVerificador &) {
            r.atendente << atendente({"600 ABERTO marca=2 linhas=1 numero=8", "700 ENVIANDO marca=2 linhas=1 numero=8", "90000 PENDENTE marca=2 linhas=1"});
        }) << false << QStringLiteral("o terminal ficou preso no pedido da marca 2: enviado 89 s antes do fim");
        // From 700 to 50000 is 49.3 s, under the minute, so the wait is not yet taken for a stuck
        // terminal. The one signal answered is the good record's kill, with its 3 ms.
        QTest::newRow("venda à espera há menos de um minuto") << Quebra([](RegistrosCaos &r, TstVerificador &) {
            r.atendente << atendente({"600 ABERTO marca=2 linhas=1 numero=8", "700 ENVIANDO marca=2 linhas=1 numero=8", "50000 PENDENTE marca=2 linhas=1"});
        }) << true << QStringLiteral("1 sinais respondidos em até 5 s");
    }
    void programas() { conferir(InvarianteProgramas); }

    // Each kind's recovery by the measure its row gives; the log-on and a release are no faults
    // to recover from; a fault after which no sale went through is counted as such.
    void tabelaRecuperacao()
    {
        QDir(m_dir.path()).removeRecursively();
        RegistrosCaos r = registrosQueMantiveram();
        // A fault with the two fields the table needs, its kind and its end, from which the
        // recovery is measured.
        auto falha = [](TipoFalha tipo, qint64 fim) {
            FalhaInjetada f;
            f.tipo = tipo;
            f.fimMs = fim;
            return f;
        };
        // Six faults, of which the log-on and the release must leave no row. The others take
        // different measures: the terminal's kinds run to the attendant's next confirmation, the
        // other two to the next sale accepted by the service.
        r.entradas.falhas = {falha(TipoFalha::MatarTerminal, 290), falha(TipoFalha::Importacao500, 800), falha(TipoFalha::Logon, 100),
                             falha(TipoFalha::Publicar, 100), falha(TipoFalha::MatarSync, 5000), falha(TipoFalha::TermTerminal, 600)};
        // Both sales come after the end of kill-sync at 5000. Number 3 has no acceptance in the
        // records.
        r.feitas << RegistrosCaos::VendaFeita{6000, 3} << RegistrosCaos::VendaFeita{7000, 2};
        const QMap<QString, Recuperacao> t = TabelaRecuperacao(r);
        // QMap keeps its keys sorted, so the expected names are in alphabetical order and not in
        // that of the faults.
        QCOMPARE(t.keys(), (QStringList{QStringLiteral("importacao-500"), QStringLiteral("kill-sync"), QStringLiteral("kill-terminal"),
                                        QStringLiteral("term-terminal")}));
        QCOMPARE(t.value(QStringLiteral("kill-terminal")).ms, QList<qint64>{210});   // confirmed at 500
        QCOMPARE(t.value(QStringLiteral("importacao-500")).ms, QList<qint64>{200});  // sale at 900, accepted at 1000
        // The first sale after it (number 3) was never accepted: the later one does not count.
        QCOMPARE(t.value(QStringLiteral("kill-sync")).semRecuperar, 1);
        QVERIFY(t.value(QStringLiteral("kill-sync")).ms.isEmpty());
        QCOMPARE(t.value(QStringLiteral("term-terminal")).semRecuperar, 1); // no confirmed sale after 600
        QCOMPARE(t.value(QStringLiteral("term-terminal")).falhas, 1);
    }

    // Each row changes files of the good store and names the one invariant that must break. A
    // change that would upset a second invariant has to be matched in the other files, as some
    // rows below do.
    void cadaFalhaQuebraSuaInvariante_data()
    {
        QTest::addColumn<std::function<void(TstVerificador &)>>("falha");
        QTest::addColumn<int>("quebrada"); // 1 to 5; 0 none

        using F = std::function<void(TstVerificador &)>;
        QTest::newRow("tudo mantido") << F([](TstVerificador &) {}) << 0;
        // The upload at 1500 is gone and the mark is 0, so the sale was neither accepted nor
        // marked.
        QTest::newRow("venda nunca aceita") << F([](TstVerificador &t) {
            t.gravar("registro/importacao.txt", "1000 nf 00000001 200\n2000 fechamento 1 200\n");
            t.gravar("registro/cupom.txt", "1 1\n2 0\n");
        }) << 1;
        // The service answered 503 to number 2 while cupom.txt still has it marked: a status other
        // than 200 does not count as an acceptance.
        QTest::newRow("marcada depois de um 503") << F([](TstVerificador &t) {
            t.gravar("registro/importacao.txt", "1000 nf 00000001 200\n1500 nf 00000002 503\n2000 fechamento 1 200\n");
        }) << 1;
        QTest::newRow("fechamento marcado sem aceite") << F([](TstVerificador &t) {
            t.gravar("registro/importacao.txt", "1000 nf 00000001 200\n1500 nf 00000002 200\n");
        }) << 1;
        // The second sale with payment 101 also gets its own marked cupom and its 200. Without
        // these two lines invariant 1 would break along with 2.
        QTest::newRow("pedido vendido duas vezes") << F([](TstVerificador &t) {
            t.anexar("loja/pdv/vendas.jsonl", "{\"id\":12,\"numero\":3,\"pagamentos\":[{\"tipo\":1,\"valor\":101}]}");
            t.anexar("registro/cupom.txt", "3 1");
            t.anexar("registro/importacao.txt", "1600 nf 00000003 200");
        }) << 2;
        QTest::newRow("venda confirmada fora do Peds.txt") << F([](TstVerificador &t) {
            t.gravar("loja/raiz/PDV/mirtana_module/PEDs.txt", "");
        }) << 2;
        // Order 8 adds up to 4,50 + 96,50 = 101 again, the payment of mark 1. The carriage return
        // here and the line break from anexar make the file's Windows line ending.
        QTest::newRow("venda duas vezes no Peds.txt") << F([](TstVerificador &t) {
            t.anexar("loja/raiz/PDV/mirtana_module/PEDs.txt", "8;4,50;96,50;0,00;0,00;1;\r");
        }) << 2;
        // The order of mark 1 is lost at the restart and made again as mark 2, which is then sold.
        QTest::newRow("pedido aberto perdido no reinício") << F([](TstVerificador &t) {
            t.gravar("registro/atendente.txt", "100 INICIO pid=1 numero=7 linhas=0 pagamentos=0 travada=0 marca=0\n"
                                               "200 ABERTO marca=1 linhas=1 numero=7\n"
                                               "300 INICIO pid=2 numero=7 linhas=0 pagamentos=0 travada=0 marca=1\n"
                                               "400 ABERTO marca=2 linhas=1 numero=7\n"
                                               "450 ENVIANDO marca=2 linhas=1 numero=7\n"
                                               "500 CONFIRMADO marca=2 numero=7\n");
            // The sale now pays 102 here, for mark 2, and 4,50 + 97,50 = 102 in PEDs.txt below.
            // The two files agree, so invariant 2 holds and the lost order is left as the one
            // fault.
            t.gravar("loja/pdv/vendas.jsonl", "{\"id\":10,\"numero\":1,\"pagamentos\":[{\"tipo\":1,\"valor\":12.5}]}\n"
                                              "{\"id\":11,\"numero\":2,\"pagamentos\":[{\"tipo\":1,\"valor\":102}]}\n");
            t.gravar("loja/raiz/PDV/mirtana_module/PEDs.txt", "7;4,50;97,50;0,00;0,00;1;\r\n");
        }) << 3;
        QTest::newRow("arquivo de outra versão") << F([](TstVerificador &t) {
            t.gravar("loja/raiz/PDV/devedid_ezid.exe", "programa 2, meio copiado");
        }) << 4;
        // The lists left out of fim.json are read as empty, so invariant 5 holds while the
        // published version 2 differs from the installed 1.
        QTest::newRow("release publicada não aplicada") << F([](TstVerificador &t) {
            t.gravar("registro/fim.json", "{\"versao_geral\":\"1\",\"versao_publicada\":2}");
        }) << 4;
        // The version and how many times its script ran.
        QTest::newRow("script rodou duas vezes") << F([](TstVerificador &t) { t.gravar("registro/versoes.txt", "1 2\n"); }) << 4;
        QTest::newRow("sincronizador parado no fim") << F([](TstVerificador &t) {
            t.gravar("registro/fim.json", "{\"faltando\":[\"devedid_ezid.exe\"],\"versao_geral\":\"1\",\"versao_publicada\":1}");
        }) << 5;
        QTest::newRow("programa que não atendeu o SIGTERM") << F([](TstVerificador &t) {
            t.gravar("registro/falhas.jsonl", "{\"tipo\":\"term-sync\",\"inicio\":250,\"fim\":290,\"resposta_sinal_ms\":-2}\n");
        }) << 5;
        // The answer -2 counts for a power cut as it does for a SIGTERM, even though the detail
        // begins with ok.
        QTest::newRow("programa que não morreu num corte de energia") << F([](TstVerificador &t) {
            t.gravar("registro/falhas.jsonl", "{\"tipo\":\"corte-energia\",\"inicio\":250,\"fim\":290,\"resposta_sinal_ms\":-2,"
                                              "\"detalhe\":\"ok regra=tudo\"}\n");
        }) << 5;
        // The same 89 s wait as in the records in memory, this time read from the file.
        QTest::newRow("terminal preso numa venda") << F([](TstVerificador &t) {
            t.anexar("registro/atendente.txt", "600 ABERTO marca=2 linhas=1 numero=8\n700 ENVIANDO marca=2 linhas=1 numero=8\n"
                                               "90000 PENDENTE marca=2 linhas=1");
        }) << 5;
    }

    // Writes the good store, applies the row's fault and runs the checker over the folder as a
    // kept run would be checked.
    void cadaFalhaQuebraSuaInvariante()
    {
        QFETCH(std::function<void(TstVerificador &)>, falha);
        QFETCH(int, quebrada);
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        lojaQueManteve();
        falha(*this);
        const RelatorioCaos rel = Verificar(LerExecucao(m_dir.path()));
        QCOMPARE(rel.invariantes.size(), 5);
        // The invariants are numbered from 1 and the list from 0. With quebrada 2, the one at
        // index 1 must be broken and the other four kept; with 0, i + 1 matches none and all five
        // must be kept.
        for (int i = 0; i < 5; ++i)
            QVERIFY2(rel.invariantes.at(i).mantida == (i + 1 != quebrada), qPrintable(rel.tabela()));
        QCOMPARE(rel.ok(), quebrada == 0);
    }

    // The recovery after a fault runs to the next sale made after it accepted by the service.
    void recuperacaoAteAProximaVendaAceita()
    {
        QDir(m_dir.path()).removeRecursively();
        lojaQueManteve();
        // Ends at 800, before the sale started at 900, so that sale is the first one after the
        // fault.
        gravar("registro/falhas.jsonl", "{\"tipo\":\"importacao-500\",\"inicio\":100,\"fim\":800,\"resposta_sinal_ms\":-1}\n");
        const RelatorioCaos rel = Verificar(LerExecucao(m_dir.path()));
        QCOMPARE(rel.porTipo.value(QStringLiteral("importacao-500")).ms, QList<qint64>{200}); // sale at 900, accepted at 1000
        // The kind's hyphens become underscores in the figure's name. With a single recovery the
        // worst and the median are the same value.
        QVERIFY(rel.figuras().contains(QStringLiteral("bench caos_recuperacao_importacao_500_pior: 200 ms")));
        // A power cut is a kind of its own in the table, measured the same way.
        gravar("registro/falhas.jsonl", "{\"tipo\":\"corte-energia\",\"inicio\":100,\"fim\":850,\"resposta_sinal_ms\":4,"
                                        "\"detalhe\":\"ok regra=prefixo\"}\n");
        const RelatorioCaos corte = Verificar(LerExecucao(m_dir.path()));
        // The cut ends at 850 and the sale made at 900 is accepted at 1000, so 150 ms: the time
        // runs from the fault's end and not from its start at 100.
        QCOMPARE(corte.porTipo.value(QStringLiteral("corte-energia")).ms, QList<qint64>{150});
        QVERIFY(corte.tabela().contains(QStringLiteral("corte-energia")));
        QVERIFY(corte.figuras().contains(QStringLiteral("bench caos_recuperacao_corte_energia_mediana: 150 ms")));
    }

    // The Windows store's schedule from a seed is the Linux one with the faults only Windows
    // has added: the same kinds at the same moments, so that a seed names one run on both.
    void planoDoWindowsContemODoLinux()
    {
        // Ten minutes of plan for each of three seeds. The Windows events are split into the two
        // kinds of its own and the rest, and the rest must be the Linux plan.
        for (quint64 semente : {2811ull, 3601ull, 33001ull}) {
            const QList<EventoPlano> linux = GerarPlano(semente, 600000);
            const QList<EventoPlano> windows = GerarPlano(semente, 600000, true);
            QList<EventoPlano> comuns;
            int soWindows = 0;
            for (const EventoPlano &ev : windows) {
                if (ev.tipo == TipoFalha::ArquivoEmUso || ev.tipo == TipoFalha::ProgramaEmUso)
                    ++soWindows;
                else
                    comuns << ev;
            }
            // Without this the comparison would also pass for a Windows plan that added nothing.
            QVERIFY(soWindows >= 10);
            // A QCOMPARE that fails leaves the test, so the loop below does not index past the
            // shorter list.
            QCOMPARE(comuns.size(), linux.size());
            // Compared one by one and in order: an extra draw for Windows that shifted the others
            // would show here as a different moment, kind or duration.
            for (qsizetype i = 0; i < linux.size(); ++i) {
                QCOMPARE(comuns.at(i).emMs, linux.at(i).emMs);
                QCOMPARE(comuns.at(i).tipo, linux.at(i).tipo);
                QCOMPARE(comuns.at(i).duracaoMs, linux.at(i).duracaoMs);
            }
            for (const EventoPlano &ev : linux)
                QVERIFY(ev.tipo != TipoFalha::ArquivoEmUso && ev.tipo != TipoFalha::ProgramaEmUso);
        }
    }

    // falhas_win's answer read as the checker reads a signal's: ms until every process ended in
    // order; -2 when one had to be ended by TerminateProcess; -1 when none ran.
    void respostaDoFimNoWindows()
    {
        // Both ended in order, so the slower one, at 480 ms, gives the figure.
        QCOMPARE(FormasWindows::Resposta(FormasWindows::LerFins("412 ordem 130\n508 ordem 480\n")), 480);
        // The 130 ms of the first process do not matter once the second had to be ended.
        QCOMPARE(FormasWindows::Resposta(FormasWindows::LerFins("412 ordem 130\n508 terminado 5003\n")), -2);
        QCOMPARE(FormasWindows::Resposta(FormasWindows::LerFins("")), -1);
    }

    // The log-on's lines: the value's name whole (the launcher's has a space), none for a
    // value that did not start.
    void logonLido()
    {
        // The carriage returns are trimmed, the name is all that follows the first space, and the
        // line with pid 0 is left out.
        QCOMPARE(FormasWindows::LerLogon("412 Brelsys Launcher\r\n0 Outro falhou 2\r\n"), QStringList{QStringLiteral("Brelsys Launcher")});
        QCOMPARE(FormasWindows::LerLogon(""), QStringList());
    }
};

// The test class is declared in this .cpp, so the code moc makes for it has to be included below;
// without it the test would not link.
QTEST_MAIN(TstVerificador)
#include "tst_verificador.moc"
