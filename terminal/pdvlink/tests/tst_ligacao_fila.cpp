/*
 * Exercises the request queue through real files in a command folder and checks what reaches the
 * screen double, the sale data and the log. A test sets the terminal's configuration, calls Montar
 * to build the link, then has answers written either by the simulated PDV that LigarPdv starts or
 * by a hook that runs when the wait opens. EnviarComando returns only after its wait has ended, by
 * answer or by time-out, so the checks can follow it directly. Hooks and configuration persist
 * between requests of one test, so they are changed or cleared before the next send.
 */
#include "terminal/pdvlink/tests/ligacao_em_teste.h"

#include <QDir>
#include <QTest>

using namespace mirtana;

// The queue of requests and its polling: each request with its wait, the answer matched
// to it, the reactions of each type, the time-outs and the late answers.
class TstLigacaoFila : public TLigacaoEmTeste
{
    Q_OBJECT

private slots:
    void consultaDoNumeroDoPedido()
    {
        Montar();
        ferramentas::OpcoesPdv op;
        op.numeroPedido = 57;
        LigarPdv(op);
        m_ligacao->EnviarComando(2);
        QCOMPARE(m_terminal->venda.NumeroPedido, 57);
        QCOMPARE(m_tela->esperas.size(), 1);
        QVERIFY(!m_tela->EsperaAberta());
        // One lock and one unlock: the screen is blocked while the wait is open and released when
        // the answer has been handled.
        QCOMPARE(m_tela->bloqueios, (QList<bool>{true, false}));
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
        QCOMPARE(m_ligacao->UltimoProcesso(), 2);
        // Neither the request nor its answer may stay in the folder after a completed exchange.
        QVERIFY(QDir(Comandos()).entryList(QDir::Files).isEmpty());
        QVERIFY(m_tela->avisos.isEmpty());
    }

    void respostaImediataNaoEsperaOTimer()
    {
        Montar(60000); // only the folder watch can bring the step forward
        LigarPdv();
        m_ligacao->EnviarComando(3);
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
        QVERIFY(!m_tela->EsperaAberta());
    }

    void tresComandosDaPartidaCadaUmComSuaEspera()
    {
        Montar();
        LigarPdv();
        // Each send finishes before the next starts, so the locks below alternate true, false
        // instead of piling up as true, true, true.
        for (int tipo : {1, 2, 3})
            m_ligacao->EnviarComando(tipo);
        QCOMPARE(m_tela->esperas.size(), 3);
        QCOMPARE(m_tela->statusSefaz, QString("SEFAZ ONLINE"));
        QCOMPARE(m_tela->bloqueios, (QList<bool>{true, false, true, false, true, false}));
    }

    void modoTesteConcluiSemArquivos()
    {
        m_terminal->config.modoTeste = true;
        m_terminal->venda.NumeroPedido = 10;
        Montar();
        // No PDV is running and no answer is written, yet the request must leave the queue by
        // itself.
        m_ligacao->EnviarComando(2);
        QCOMPARE(m_terminal->venda.NumeroPedido, 10); // not taken over in test mode
        m_terminal->venda.ListaPedidos = {LinhaDeTeste(12)};
        m_ligacao->EnviarComando(99, "REALIZAR");
        // The recorded value is the number of lines in the sale: one line in ListaPedidos gives 1,
        // whatever number LinhaDeTeste received. The completed sale then moves the order number
        // from 10 to 11.
        QCOMPARE(m_tela->vendasRegistradas, QList<int>{1});
        QCOMPARE(m_terminal->venda.NumeroPedido, 11);
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
        QVERIFY(Log().contains("] : "));
    }

    // Each row gives a request type, the answer to it and the two texts expected on screen. An
    // empty text means that nothing may be shown. The "sem exame" rows answer ERRO and still
    // expect silence, because for those types the result is not looked at.
    void reacoes_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("resposta");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("aviso");
        // The short confirmation that does not block, for what the PDV did without a notice.
        QTest::addColumn<QString>("confirmacao");
        // The comparison with OK is case-sensitive: a lower-case "ok" is treated as a failure, and
        // the message is appended to the error notice after a line break.
        QTest::newRow("gaveta ok minusculo e erro") << 0 << "ok" << "sem gaveta" << "Erro na abertura de Gaveta: \r\nsem gaveta" << "";
        QTest::newRow("gaveta ok") << 0 << "OK" << "" << "" << "Gaveta aberta.";
        QTest::newRow("sangria") << 9 << "ERRO" << "sem caixa" << "Erro ao fazer Sangria: \r\nsem caixa" << "";
        QTest::newRow("sangria ok") << 9 << "OK" << "" << "" << "Sangria registrada.";
        QTest::newRow("suprimento") << 10 << "ERRO" << "x" << "Erro ao fazer Suprimento: \r\nx" << "";
        QTest::newRow("suprimento ok") << 10 << "OK" << "" << "" << "Suprimento registrado.";
        QTest::newRow("numero do pedido") << 2 << "ERRO" << "x" << "Erro ao puxar numero do pedido: \r\nx" << "";
        QTest::newRow("reimpressao") << 12 << "ERRO" << "x" << "Erro ao reimprimir cupom: \r\nx" << "";
        QTest::newRow("reimpressao ok") << 12 << "OK" << "" << "" << "Cupom enviado para reimpressão.";
        QTest::newRow("clientes sem exame") << 101 << "ERRO" << "x" << "" << "";
        QTest::newRow("minimizar sem exame") << 14 << "ERRO" << "x" << "" << "";
        QTest::newRow("batidos") << 3 << "ERRO" << "x" << "Erro ao puxar numero de batidos: \r\nx" << "";
        QTest::newRow("ultimo cupom") << 4 << "ERRO" << "x" << "Erro ao cancelar ultimo cupom: \r\nx" << "";
        QTest::newRow("ultimo cupom ok") << 4 << "OK" << "" << "" << "Último cupom cancelado.";
        QTest::newRow("impressao do pedido") << 5 << "ERRO" << "x" << "Erro ao imprimir o pedido: \r\nx" << "";
        QTest::newRow("impressao do pedido ok") << 5 << "OK" << "" << "" << "Pedido enviado para impressão.";
        QTest::newRow("cadastro") << 6 << "ERRO" << "x" << "Erro ao cadastrar cliente: \r\nx" << "";
        // Success is silent for this type, unlike the drawer or the cancellations, so an empty
        // confirmation here is the expected result.
        QTest::newRow("cadastro ok sem confirmacao") << 6 << "OK" << "" << "" << "";
        QTest::newRow("impressao do cliente") << 7 << "ERRO" << "x" << "Erro ao imprimir cliente: \r\nx" << "";
        QTest::newRow("cancelar cupom") << 11 << "ERRO" << "x" << "Erro ao cancelar cupom: \r\nx" << "";
        QTest::newRow("cancelar cupom ok") << 11 << "OK" << "" << "" << "Cupom cancelado.";
        // A type with no reaction of its own must still be consumed; otherwise it would stay in
        // the queue and its wait would run to the time-out.
        QTest::newRow("tipo desconhecido sem exame") << 42 << "ERRO" << "x" << "" << "";
    }
    void reacoes()
    {
        QFETCH(int, tipo);
        QFETCH(QString, resposta);
        QFETCH(QString, mensagem);
        QFETCH(QString, aviso);
        QFETCH(QString, confirmacao);
        Montar();
        // Must be set before the send, since the answer is written at the moment the wait opens.
        ResponderAoAbrir(QString::number(tipo), resposta, mensagem);
        m_ligacao->EnviarComando(tipo);
        // An empty expectation becomes an empty list, not a list holding one empty string, so an
        // unexpected blank notice also fails.
        QCOMPARE(m_tela->avisos, aviso.isEmpty() ? QStringList() : QStringList{aviso});
        QCOMPARE(m_tela->confirmacoes, confirmacao.isEmpty() ? QStringList() : QStringList{confirmacao});
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
        QVERIFY(!m_tela->EsperaAberta());
        // Only answer files are checked: no PDV runs here to take the request file out of the
        // folder.
        QVERIFY(QDir(Comandos()).entryList({"RESPOSTA*"}, QDir::Files).isEmpty());
    }

    void statusDoServico()
    {
        Montar();
        ResponderAoAbrir("1", "FALHA", "");
        m_ligacao->EnviarComando(1);
        QCOMPARE(m_tela->statusSefaz, QString("SEFAZ OFFLINE"));
        // With the offline mode forced, even an OK answer clears the status text. The OFFLINE text
        // left by the first request shows that the second one really changed it.
        m_terminal->config.forcaOffline = true;
        ResponderAoAbrir("1", "OK", "");
        m_ligacao->EnviarComando(1);
        QCOMPARE(m_tela->statusSefaz, QString());
    }

    void respostaDeOutroTipoFicaETempoEsgota()
    {
        m_terminal->config.timeOut = 300;
        Montar();
        int id = -1;
        // The answer carries the right id in its file name but type 3 inside, while the request is
        // of type 2. Both must match before an answer is accepted.
        m_tela->aoAbrirEspera = [&](const ITelaPDV::TEspera &e) {
            id = e.idEspera;
            comum::GravarArquivo(Comandos(NomeArquivoResposta(id)), Resposta("3", "OK", "9"));
        };
        m_ligacao->EnviarComando(2);
        QCOMPARE(m_tela->avisos, QStringList{"Time Out! Favor verificar o PDV"});
        QVERIFY(!m_tela->EsperaAberta());
        QCOMPARE(m_tela->bloqueios.last(), false);
        QCOMPARE(m_ligacao->ListaComandos().size(), 1); // still queued
        QVERIFY(QFile::exists(Comandos(NomeArquivoResposta(id)))); // never consumed
        QVERIFY(Log().contains("Time out\r\nProcessamento na fila: 2\r\nUltimo Processo: 0\r\nPasso: "));

        // A late answer to a query that timed out is deleted unread once the next request is out.
        comum::GravarArquivo(Comandos(NomeArquivoResposta(id)), Resposta("2", "OK", "88"));
        QFile::remove(Comandos(NomeArquivoComando(id))); // the PDV took the request long ago
        // Left in place, the hook would answer the next request itself, as it writes a type 3
        // answer, and would overwrite id, so the check on the late file would look at another one.
        m_tela->aoAbrirEspera = nullptr;
        m_terminal->config.timeOut = 10000;
        LigarPdv();
        m_ligacao->EnviarComando(3);
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
        // The deletion may come after EnviarComando has returned, so the check keeps the event
        // loop running until the file is gone.
        QTRY_VERIFY(!QFile::exists(Comandos(NomeArquivoResposta(id))));
        // Neither the 9 of the mismatched answer nor the 88 of the late one may reach the sale.
        QCOMPARE(m_terminal->venda.NumeroPedido, 0); // never applied
        QVERIFY(Log().contains("Resposta atrasada descartada sem ser lida: RESPOSTA"));
    }

    // The start-up status answer never comes: the requests after it are not held behind it,
    // and when it finally comes it is dropped.
    void respostaPerdidaNaoSeguraAsSeguintes()
    {
        m_terminal->config.timeOut = 300;
        Montar(50);
        ferramentas::OpcoesPdv op;
        op.numeroPedido = 57;
        // The simulated PDV receives the type 1 request but leaves it unanswered, so only that one
        // runs into the 300 ms limit.
        op.tiposSemResposta = {1};
        LigarPdv(op);
        m_ligacao->EnviarComando(1);
        QCOMPARE(m_tela->avisos, QStringList{"Time Out! Favor verificar o PDV"});
        // The id is taken from the PDV's own record of requests, where the unanswered one is the
        // first.
        const int idPerdido = m_pdv.pdv->comandos().first().id;
        m_terminal->config.timeOut = 10000;
        m_ligacao->EnviarComando(2);
        QCOMPARE(m_terminal->venda.NumeroPedido, 57);
        m_terminal->venda.ListaPedidos = {LinhaDeTeste(8)};
        m_terminal->venda.NumeroPedido = 57;
        m_ligacao->EnviarComando(99, "REALIZAR");
        QCOMPARE(m_tela->vendasRegistradas, QList<int>{1});
        QVERIFY(m_ligacao->ListaComandos().isEmpty());

        comum::GravarArquivo(Comandos(NomeArquivoResposta(idPerdido)), Resposta("1", "OK", ""));
        m_ligacao->EnviarComando(3);
        QTRY_VERIFY(!QFile::exists(Comandos(NomeArquivoResposta(idPerdido))));
        // Had the late OK been applied, the text would have become SEFAZ ONLINE; the initial text
        // shows it was dropped.
        QCOMPARE(m_tela->statusSefaz, QString("STATUS SERVIÇO"));
        QCOMPARE(m_tela->vendasRegistradas, QList<int>{1}); // no ghost sale
        QCOMPARE(m_terminal->venda.NumeroPedido, 58);
    }

    // While the PDV's own error notice is up, the wait's time-out does not replace it.
    void erroNaColetaSemTimeOutENadaMaisSai()
    {
        m_terminal->config.timeOut = 200;
        Montar(20);
        // The notice stays up for 400 ms against a time-out of 200 ms, and qWait keeps timers
        // running meanwhile. A wait still counting would therefore add a time-out notice to the
        // two expected below.
        ResponderAoAbrir("100", "ERRO", "base fechada");
        // The attendant reads the notice for longer than the time-out.
        m_tela->aoAvisar = [](const QString &) { QTest::qWait(400); };
        m_ligacao->EnviarComando(100);
        QCOMPARE(m_tela->avisos, (QStringList{QString::fromUtf8("Erro na coleta de dados Majoritários: \r\nbase fechada"),
                                              QString::fromUtf8("A aplicação será encerrada.")}));
        QVERIFY(m_tela->encerrada);
        QVERIFY(m_ligacao->Encerrando());
        m_tela->aoAbrirEspera = nullptr;
        // Once the link is closing, a send is refused with false and writes no request file, which
        // the count below confirms.
        QVERIFY(!m_ligacao->EnviarComando(1));
        QCOMPARE(QDir(Comandos()).entryList({"COMANDO*"}, QDir::Files).size(), 1); // request 100 alone
    }

    void respostaIncompletaETipoInvalido()
    {
        m_terminal->config.timeOut = 400;
        Montar();
        int id = -1;
        m_tela->aoAbrirEspera = [&](const ITelaPDV::TEspera &e) {
            id = e.idEspera;
            // Id, type and result are right, but the message is absent. Such a file counts as not
            // yet complete and is read again until the 400 ms run out, instead of being taken as
            // an OK.
            comum::GravarArquivo(Comandos(NomeArquivoResposta(id)),
                                 "<MIRTANA><tipo>2</tipo><resposta>OK</resposta></MIRTANA>");
        };
        m_ligacao->EnviarComando(2);
        QCOMPARE(m_tela->avisos, QStringList{"Time Out! Favor verificar o PDV"}); // retried, never consumed
        QVERIFY(QFile::exists(Comandos(NomeArquivoResposta(id))));
    }

    void erroAoReagirMostraOPassoEMantemAResposta()
    {
        Montar();
        int id = -1;
        m_tela->aoAbrirEspera = [&](const ITelaPDV::TEspera &e) {
            id = e.idEspera;
            // "abc" passes the checks of id, type and result and fails only when the reaction
            // converts it to an order number.
            comum::GravarArquivo(Comandos(NomeArquivoResposta(id)), Resposta("2", "OK", "abc"));
        };
        m_tela->aoAvisar = [&](const QString &) {
            // The operator reads the notice; meanwhile the PDV corrects its answer.
            comum::GravarArquivo(Comandos(NomeArquivoResposta(id)), Resposta("2", "OK", "12"));
        };
        m_ligacao->EnviarComando(2);
        QCOMPARE(m_tela->avisos.size(), 1);
        QCOMPARE(m_tela->avisos.first(),
                 QString::fromUtf8("Erro no processamento: iPassoAtual 4| Processo 2\r\n'abc' não é um valor inteiro válido"));
        // The request stayed in the queue after the failure, so a later pass read the corrected
        // file and took 12. If the answer were deleted once the notice closed, the correction
        // would be lost with it.
        QCOMPARE(m_terminal->venda.NumeroPedido, 12);
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
    }

    // The drawer's wait ends at its own time-out although a late sale completed during it.
    void esperaTerminaNoSeuTempoMesmoComVendaConcluidaNela()
    {
        m_terminal->config.timeOut = 300;
        Montar(20);
        ferramentas::OpcoesPdv op;
        op.numeroPedido = 41;
        // The sale's answer comes at about 700 ms, after its own wait ended at 300 ms. That is
        // some 400 ms into the drawer's wait, which lasts 1500 ms and gets no answer because type
        // 0 is silent.
        op.atrasoPorTipo = {{99, 700}};
        op.tiposSemResposta = {0};
        LigarPdv(op);
        // v refers to the terminal's live sale, so the number set here is the one the late
        // completion raises from 41 to 42.
        TVenda &v = VendaDeDoisBatidosPagaCom25();
        v.NumeroPedido = 41;
        m_ligacao->EnviarComando(99, "REALIZAR");
        QVERIFY(m_ligacao->VendaPendente());
        m_terminal->config.timeOut = 1500;
        m_ligacao->EnviarComando(0);
        QCOMPARE(m_tela->vendasRegistradas, QList<int>{2}); // completed during the drawer's wait
        QCOMPARE(v.NumeroPedido, 42);
        QVERIFY(m_tela->avisos.contains("Time Out! Favor verificar o PDV"));
        // The sale finishing in the meantime must neither close the drawer's wait early nor leave
        // it open and the screen locked after its time-out.
        QVERIFY(!m_tela->EsperaAberta());
        QCOMPARE(m_tela->bloqueios.last(), false);
    }
};

// Runs without a GUI but still with the event loop that the timers need. The class is declared in
// a .cpp with Q_OBJECT, so its generated .moc has to be included after it.
QTEST_GUILESS_MAIN(TstLigacaoFila)
#include "tst_ligacao_fila.moc"
