#include "common/texto.h"
#include "terminal/pdvlink/tests/tela_gravada.h"
#include "tests/suporte/ambiente_pdv.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include "tests/suporte/disco_esquecido.h"
#include "platform/ponto_de_falha.h"

using namespace mirtana;

namespace {

// The texts are joined into the XML without escaping, so a message passed here must not hold
// markup characters. The tipo is free text as well, which lets a test send one that is not a
// number.
QByteArray Resposta(const QString &tipo, const QString &resposta, const QString &mensagem)
{
    return ("<?xml version=\"1.0\" encoding=\"utf-8\"?><MIRTANA><tipo>" + tipo + "</tipo><resposta>" + resposta
            + "</resposta><mensagem>" + mensagem + "</mensagem></MIRTANA>")
        .toUtf8();
}

} // namespace

class TstLigacao : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TTerminal> m_terminal;
    std::unique_ptr<TelaGravada> m_tela;
    std::unique_ptr<TLigacaoPDV> m_ligacao;
    PdvNaPasta m_pdv;

    QString Comandos(const QString &nome = QString()) const { return m_terminal->pastas.PastaComandos + nome; }

    // intervaloMs is the period of the link's own timer, which looks for answers besides the
    // folder watch. Tests with waits of a few hundred milliseconds pass 20 or 50, so that the
    // timer fires several times within one wait. The screen gets its pointer to the link here, so
    // Montar has to come before the first request.
    void Montar(int intervaloMs = 500)
    {
        m_ligacao = std::make_unique<TLigacaoPDV>(*m_terminal, *m_tela, intervaloMs);
        m_tela->ligacao = m_ligacao.get();
    }

    void LigarPdv(ferramentas::OpcoesPdv op = {}) { m_pdv.ligar(*m_terminal, op); }

    // One drink twice, R$ 20,00, paid with R$ 25,00.
    TVenda &VendaDeDoisBatidosPagaCom25()
    {
        TVenda &v = m_terminal->venda;
        const PedidoRef linha = LinhaDeTeste(10);
        v.ListaPedidos = {linha, linha};
        v.ListaPagamentos = {TPagamento{25, 0}};
        v.TotalVenda = 20;
        v.TotalPago = 25;
        return v;
    }

    // Answers the head command by hand when its wait opens.
    void ResponderAoAbrir(const QString &tipo, const QString &resposta, const QString &mensagem)
    {
        // The strings are captured by value because the hook runs after this method has returned.
        // It stays in place for later waits until a test replaces or clears it.
        m_tela->aoAbrirEspera = [=, this](const ITelaPDV::TEspera &e) {
            comum::GravarArquivo(Comandos(NomeArquivoResposta(e.idEspera)), Resposta(tipo, resposta, mensagem));
        };
    }

    // A log that does not exist yet reads as empty, so a test looking for a text in it fails at
    // its own check.
    QByteArray Log() const
    {
        QFile f(m_terminal->pastas.PastaPrograma + "logMirtanaModule.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // Runs before each test and each data row, so folder, terminal and screen start fresh every
    // time. The link is left to the test, which can set the config first and choose the timer's
    // interval.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_terminal = std::make_unique<TTerminal>(m_dir->path());
        QDir().mkpath(m_terminal->pastas.PastaComandos);
        m_tela = std::make_unique<TelaGravada>();
        m_pdv.desligar();
    }
    // The link is destroyed here, before the next init replaces the terminal and the screen it was
    // given.
    void cleanup()
    {
        QVERIFY(!m_tela->travou());
        m_pdv.desligar();
        m_ligacao.reset();
    }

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
        // One lock and one unlock: the screen is blocked while the wait is open and free again
        // when the call returns.
        QCOMPARE(m_tela->bloqueios, (QList<bool>{true, false}));
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
        QCOMPARE(m_ligacao->UltimoProcesso(), 2);
        QVERIFY(QDir(Comandos()).entryList(QDir::Files).isEmpty());
        QVERIFY(m_tela->avisos.isEmpty());
    }

    // The timer would first fire after 60 seconds. The answer has to be noticed through the folder
    // itself for the request to be finished when EnviarComando returns.
    void respostaImediataNaoEsperaOTimer()
    {
        Montar(60000); // only the folder watch can bring the step forward
        LigarPdv();
        m_ligacao->EnviarComando(3);
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
        QVERIFY(!m_tela->EsperaAberta());
    }

    // Each request opens and closes a wait of its own before the next one is sent, hence three
    // waits and three pairs of lock and unlock rather than one pair around them all.
    void tresComandosDaPartidaCadaUmComSuaEspera()
    {
        Montar();
        LigarPdv();
        for (int tipo : {1, 2, 3})
            m_ligacao->EnviarComando(tipo);
        QCOMPARE(m_tela->esperas.size(), 3);
        QCOMPARE(m_tela->statusSefaz, QString("SEFAZ ONLINE"));
        QCOMPARE(m_tela->bloqueios, (QList<bool>{true, false, true, false, true, false}));
    }

    // No PDV is connected and no answer is written, so the link has to complete both requests by
    // itself. The order number stays 10 after the query but still moves to 11 after the sale.
    void modoTesteConcluiSemArquivos()
    {
        m_terminal->config.modoTeste = true;
        m_terminal->venda.NumeroPedido = 10;
        Montar();
        m_ligacao->EnviarComando(2);
        QCOMPARE(m_terminal->venda.NumeroPedido, 10); // not taken over in test mode
        m_terminal->venda.ListaPedidos = {LinhaDeTeste(12)};
        m_ligacao->EnviarComando(99, "REALIZAR");
        QCOMPARE(m_tela->vendasRegistradas, QList<int>{1});
        QCOMPARE(m_terminal->venda.NumeroPedido, 11);
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
        QVERIFY(Log().contains("] : "));
    }

    // The change is 25 - 20 = 5, and the sale counts two units although both entries are the same
    // line. So QtdBatidos goes from 3 to 5 and the order number from 41 to 42, while the delivery
    // mark and the customer go back to their empty values, with -1 meaning no customer.
    void vendaConcluidaComTroco()
    {
        Montar();
        LigarPdv();
        TVenda &v = VendaDeDoisBatidosPagaCom25();
        v.bEDelivery = true;
        v.iCodCliente = 7;
        v.NumeroPedido = 41;
        v.QtdBatidos = 3;
        m_ligacao->EnviarComando(99, "REALIZAR");
        QCOMPARE(m_tela->avisos, QStringList{"Valor total: R$20,00\r\nTroco: R$ 5,00"});
        QCOMPARE(m_tela->vendasRegistradas, QList<int>{2});
        QVERIFY(v.ListaPedidos.isEmpty() && v.ListaPagamentos.isEmpty());
        QVERIFY(!v.bEDelivery);
        QCOMPARE(v.iCodCliente, -1);
        QCOMPARE(v.QtdBatidos, 5);
        QCOMPARE(v.NumeroPedido, 42);
        QCOMPARE(m_tela->vendasEncerradas, 1);
        QCOMPARE(m_pdv.pdv->qtdBatidos(), 2); // the PDV read both units from the sale file
    }

    // Also when the payments add up to the total only to the cent (binary fractions): no
    // "Troco: R$ 0,00" to answer.
    void vendaPagaNoValorExatoNaoMostraTroco_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("pago");
        QTest::newRow("exato") << 10.0 << 10.0;
        QTest::newRow("exato ao centavo") << 0.3 << 0.1 + 0.2;
    }
    void vendaPagaNoValorExatoNaoMostraTroco()
    {
        QFETCH(double, total);
        QFETCH(double, pago);
        Montar();
        LigarPdv();
        m_terminal->venda.ListaPedidos = {LinhaDeTeste(10)};
        m_terminal->venda.TotalVenda = total;
        m_terminal->venda.TotalPago = pago;
        m_ligacao->EnviarComando(99, "REALIZAR");
        QVERIFY(m_tela->avisos.isEmpty());
        QCOMPARE(m_tela->vendasRegistradas.size(), 1);
    }

    // The value is the attendant's reply to the question whether to try again: 6 sends the sale
    // once more, 7 gives it up.
    void vendaComErro_data()
    {
        QTest::addColumn<int>("escolha");
        QTest::newRow("tentar de novo") << 6;
        QTest::newRow("desistir") << 7;
    }
    void vendaComErro()
    {
        QFETCH(int, escolha);
        Montar();
        ferramentas::OpcoesPdv op;
        // Just one sale fails, so the retry after a 6 succeeds and completes the sale like any
        // other. After a 7 the second wait belongs to the give-up request. Both ways empty the
        // order, but only the completed sale moves the number to 42 and clears the customer.
        op.vendasComErro = 1;
        op.numeroPedido = 41;
        LigarPdv(op);
        TVenda &v = m_terminal->venda;
        v.ListaPedidos = {LinhaDeTeste(10)};
        v.NumeroPedido = 41;
        v.iCodCliente = 7;
        m_tela->respostas = {escolha};
        QList<int> passoAoAbrir;
        m_tela->aoAbrirEspera = [&](const ITelaPDV::TEspera &) { passoAoAbrir << m_ligacao->iPassoAtual(); };
        m_ligacao->EnviarComando(99, "REALIZAR");
        QCOMPARE(m_tela->avisos.value(0), QString("Erro ao realizar venda: \r\nImpressora fiscal sem papel"));
        QCOMPARE(m_tela->perguntas, QStringList{"Deseja tentar novamente?"});
        QCOMPARE(m_tela->esperas.size(), 2); // the retry or the give-up waits on its own
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
        QVERIFY(!m_tela->EsperaAberta());
        QVERIFY(v.ListaPedidos.isEmpty());
        if (escolha == 6) {
            QCOMPARE(m_tela->vendasRegistradas, QList<int>{1});
            QCOMPARE(v.NumeroPedido, 42);
            QCOMPARE(v.iCodCliente, -1);
        } else {
            QVERIFY(m_tela->vendasRegistradas.isEmpty());
            QCOMPARE(v.NumeroPedido, 41); // given up: number and customer stay
            QCOMPARE(v.iCodCliente, 7);
            QCOMPARE(passoAoAbrir.value(1), 6); // the give-up is sent from step 6
        }
        QVERIFY(QDir(Comandos()).entryList(QDir::Files).isEmpty());
    }

    void reacoes_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("resposta");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("aviso");
        // The short confirmation that does not block, for what the PDV did without a notice.
        QTest::addColumn<QString>("confirmacao");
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
        QTest::newRow("cadastro ok sem confirmacao") << 6 << "OK" << "" << "" << "";
        QTest::newRow("impressao do cliente") << 7 << "ERRO" << "x" << "Erro ao imprimir cliente: \r\nx" << "";
        QTest::newRow("cancelar cupom") << 11 << "ERRO" << "x" << "Erro ao cancelar cupom: \r\nx" << "";
        QTest::newRow("cancelar cupom ok") << 11 << "OK" << "" << "" << "Cupom cancelado.";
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
        ResponderAoAbrir(QString::number(tipo), resposta, mensagem);
        m_ligacao->EnviarComando(tipo);
        QCOMPARE(m_tela->avisos, aviso.isEmpty() ? QStringList() : QStringList{aviso});
        QCOMPARE(m_tela->confirmacoes, confirmacao.isEmpty() ? QStringList() : QStringList{confirmacao});
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
        QVERIFY(!m_tela->EsperaAberta());
        QVERIFY(QDir(Comandos()).entryList({"RESPOSTA*"}, QDir::Files).isEmpty());
    }

    void statusDoServico()
    {
        Montar();
        ResponderAoAbrir("1", "FALHA", "");
        m_ligacao->EnviarComando(1);
        QCOMPARE(m_tela->statusSefaz, QString("SEFAZ OFFLINE"));
        // With forcaOffline set, even an OK leaves the status text empty instead of showing the
        // service as online.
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
        // The answer has the right id but type 3, while the request is type 2. It must neither
        // finish the request nor be deleted, so the wait runs out after 300 ms with the request
        // still in the queue.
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
        m_tela->aoAbrirEspera = nullptr;
        // The first part needed a short wait. The next request gets 10 seconds, so that a slow
        // machine does not bring a second time-out into the checks that follow.
        m_terminal->config.timeOut = 10000;
        LigarPdv();
        m_ligacao->EnviarComando(3);
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
        // The late answer may be removed only after request 3 is done, so the check keeps the
        // event loop running until it is. Had its 88 been applied, the order number would no
        // longer be 0.
        QTRY_VERIFY(!QFile::exists(Comandos(NomeArquivoResposta(id))));
        QCOMPARE(m_terminal->venda.NumeroPedido, 0); // never applied
        QVERIFY(Log().contains("Resposta atrasada descartada sem ser lida: RESPOSTA"));
    }

    // The PDV answers the sale after the wait timed out; the attendant tries again meanwhile.
    void vendaLentaSaiUmaVezEConcluiQuandoOPdvResponde()
    {
        m_terminal->config.timeOut = 300;
        Montar(50);
        ferramentas::OpcoesPdv op;
        op.numeroPedido = 41;
        // The answer comes after 1200 ms and the wait ends after 300. EnviarComando still returns
        // true, because the sale did go out; it then stays pending and refuses a second sale until
        // the answer arrives.
        op.atrasoPorTipo = {{99, 1200}};
        LigarPdv(op);
        TVenda &v = VendaDeDoisBatidosPagaCom25();
        v.NumeroPedido = 41;
        QVERIFY(m_ligacao->EnviarComando(99, "REALIZAR"));
        QVERIFY(m_tela->avisos.isEmpty()); // a sale's time-out has no notice of its own
        QVERIFY(m_ligacao->VendaPendente());
        QVERIFY(!m_tela->EsperaAberta());
        QVERIFY(!m_ligacao->EnviarComando(99, "REALIZAR")); // the order is locked as sent
        QCOMPARE(QDir(Comandos()).entryList({"COMANDO*"}, QDir::Files).size(), 1);

        // The waiting macro runs the event loop, which gives the link's timer and folder watch the
        // chance to pick up the late answer after the wait has closed.
        QTRY_VERIFY_WITH_TIMEOUT(!m_ligacao->VendaPendente(), 10000);
        QCOMPARE(m_tela->vendasRegistradas, QList<int>{2});
        QCOMPARE(m_tela->historico.first().numero, 41);
        QCOMPARE(m_tela->historico.first().totalVenda, 20.0);
        QCOMPARE(m_tela->avisos, QStringList{"Valor total: R$20,00\r\nTroco: R$ 5,00"});
        QCOMPARE(v.NumeroPedido, 42);
        QVERIFY(v.ListaPedidos.isEmpty());
        QCOMPARE(m_pdv.pdv->vendas().size(), 1);
        int vendasRecebidas = 0;
        // Counts what the PDV received rather than what the screen recorded. The refused second
        // attempt must not have reached the folder at all.
        for (const auto &c : m_pdv.pdv->comandos())
            vendasRecebidas += c.tipo == 99;
        QCOMPARE(vendasRecebidas, 1);
    }

    // The start-up status answer never comes: the requests after it are not held behind it,
    // and when it finally comes it is dropped.
    void respostaPerdidaNaoSeguraAsSeguintes()
    {
        m_terminal->config.timeOut = 300;
        Montar(50);
        ferramentas::OpcoesPdv op;
        op.numeroPedido = 57;
        op.tiposSemResposta = {1};
        LigarPdv(op);
        m_ligacao->EnviarComando(1);
        QCOMPARE(m_tela->avisos, QStringList{"Time Out! Favor verificar o PDV"});
        // The id is noted from the PDV's own list of requests, because the forged late answer
        // further down must carry the number of the request that was lost.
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
        // Applying the late OK would have changed this text to SEFAZ ONLINE, as the start-up test
        // shows. The sale must not be recorded again by it either, so the number stays at 58, one
        // after 57.
        QCOMPARE(m_tela->statusSefaz, QString("STATUS SERVIÇO"));
        QCOMPARE(m_tela->vendasRegistradas, QList<int>{1}); // no ghost sale
        QCOMPARE(m_terminal->venda.NumeroPedido, 58);
    }

    // The commands folder is a plain file: every request reports it and nothing changes.
    void pedidoQueNaoPodeSerGravado_data()
    {
        QTest::addColumn<int>("tipo");
        for (int tipo : {0, 1, 5, 6, 12, 99, 100})
            QTest::newRow(qPrintable(QString::number(tipo))) << tipo;
    }
    // The order gets a line, a payment and a current line, so that the test can tell a failed
    // request from one that touched the sale. A refusal has to leave no trace in the queue, no
    // pending sale and no open wait, only one notice and one line in the log.
    void pedidoQueNaoPodeSerGravado()
    {
        QFETCH(int, tipo);
        Montar();
        TVenda &v = m_terminal->venda;
        v.ListaPedidos = {LinhaDeTeste(10)};
        v.ListaPagamentos = {TPagamento{10, 0}};
        v.PedidoAtual = v.ListaPedidos.first();
        QVERIFY(QDir(Comandos()).removeRecursively());
        try {
            // PastaComandos ends in a separator. Cutting it off gives the path of the folder
            // itself, where a plain file is now written so that nothing can be created below it.
            comum::GravarArquivo(m_terminal->pastas.PastaComandos.chopped(1), "não sou uma pasta");
        } catch (const comum::Erro &e) {
            // Windows keeps a folder that a watcher still holds until the watcher lets go.
            QSKIP(qUtf8Printable(QStringLiteral("a pasta de comandos não pôde dar lugar a um arquivo: ") + e.mensagem()));
        }
        QVERIFY(!m_ligacao->EnviarComando(tipo, tipo == 12 ? "41" : ""));
        QCOMPARE(m_tela->avisos.size(), 1);
        QVERIFY2(m_tela->avisos.first().contains("Comandos") && m_tela->avisos.first().startsWith(QString::fromUtf8("Não foi possível enviar")),
                 qPrintable(m_tela->avisos.first()));
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
        QVERIFY(!m_ligacao->VendaPendente());
        QVERIFY(m_tela->esperas.isEmpty());
        QCOMPARE(v.ListaPedidos.size(), 1);
        QCOMPARE(v.ListaPagamentos.size(), 1);
        QVERIFY(QString::fromLatin1(Log()).contains(QString::fromUtf8("Comando tipo %1 não enviado").arg(tipo)));
    }

    // While the PDV's own error notice is up, the wait's time-out does not replace it.
    void erroNaColetaSemTimeOutENadaMaisSai()
    {
        // The notice stays up for 400 ms, twice the time-out. The list must therefore hold the
        // error and the closing message, with no time-out notice between or after them.
        m_terminal->config.timeOut = 200;
        Montar(20);
        ResponderAoAbrir("100", "ERRO", "base fechada");
        // The attendant reads the notice for longer than the time-out.
        m_tela->aoAvisar = [](const QString &) { QTest::qWait(400); };
        m_ligacao->EnviarComando(100);
        QCOMPARE(m_tela->avisos, (QStringList{QString::fromUtf8("Erro na coleta de dados Majoritários: \r\nbase fechada"),
                                              QString::fromUtf8("A aplicação será encerrada.")}));
        QVERIFY(m_tela->encerrada);
        QVERIFY(m_ligacao->Encerrando());
        m_tela->aoAbrirEspera = nullptr;
        // The failed collection ends the application, and from then on the link refuses requests.
        // No PDV is connected here to take request 100, so its file is still in the folder and is
        // the only one found.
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
            // This answer has the right type and an OK but no mensagem element. It counts as not
            // yet complete, so it is looked at again until the wait ends after 400 ms, and the
            // file stays where it is.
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
            // The query expects a number in the message, so abc fails while the answer is being
            // applied. The file is not consumed by that failure: the hook rewrites it with 12
            // while the notice is up, and the next look at the same file completes the request.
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
        QCOMPARE(m_terminal->venda.NumeroPedido, 12);
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
    }

    void arquivosDeDadosAntesDoComando()
    {
        Montar();
        m_terminal->venda.ListaPedidos = {LinhaDeTeste(10)};
        m_terminal->venda.PedidoAtual = LinhaDeTeste(7);
        QStringList vistos;
        m_tela->aoAbrirEspera = [&](const ITelaPDV::TEspera &e) {
            // The folder is listed at the moment the wait opens, when both files must already be
            // there. Sorted by name, COMANDO comes before PED, and cutting off the 7 and 3 letters
            // of the prefixes leaves the id and ending, which must be equal.
            vistos = QDir(Comandos()).entryList(QDir::Files, QDir::Name);
            comum::GravarArquivo(Comandos(NomeArquivoResposta(e.idEspera)), Resposta("5", "OK", ""));
        };
        m_ligacao->EnviarComando(5);
        QCOMPARE(vistos.size(), 2);
        QVERIFY(vistos.at(0).startsWith("COMANDO"));
        QVERIFY(vistos.at(1).startsWith("PED"));
        QCOMPARE(vistos.at(0).mid(7), vistos.at(1).mid(3)); // same id
    }

    // Stale answers under every id but two, each a "REALIZADA": the new sale and its give-up
    // take the ids no file carries, and the PDV's real answer (an error) is the one read.
    void respostaVelhaNuncaEhTomadaPorOutroPedido()
    {
        if (qEnvironmentVariableIsSet("WINEPREFIX"))
            QSKIP("sob o wine criar 100 mil arquivos leva mais que o limite do teste; a escolha do número é a mesma do Linux");
        const QSet<int> livres{4242, 4243};
        const QByteArray velha = Resposta("99", "REALIZADA", "1");
        // This fills 99997 of the 99999 numbers from 0 to 99998 with an answer saying that the
        // sale was made. If the link took a number without checking the folder, it would almost
        // surely read one of these as the answer to its own request.
        for (int id = 0; id < 99999; ++id) {
            if (!livres.contains(id)) {
                QFile f(Comandos(NomeArquivoResposta(id)));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(velha);
            }
        }
        Montar(50);
        TVenda &v = VendaDeDoisBatidosPagaCom25();
        v.NumeroPedido = 41;
        QList<int> ids;
        m_tela->aoAbrirEspera = [&](const ITelaPDV::TEspera &e) {
            ids << e.idEspera;
            // The PDV takes the request and answers it.
            QFile::remove(Comandos(NomeArquivoComando(e.idEspera)));
            QFile::remove(Comandos(NomeArquivoVenda(e.idEspera)));
            // The first wait is the sale and gets an error; the second is the give-up and gets its
            // CANCELA.
            comum::GravarArquivo(Comandos(NomeArquivoResposta(e.idEspera)),
                                 ids.size() == 1 ? Resposta("99", "ERRO", "Impressora fiscal sem papel") : Resposta("99", "CANCELA", ""));
        };
        m_tela->respostas = {7}; // not again: the sale is given up
        m_ligacao->EnviarComando(99, "REALIZAR");
        QCOMPARE(ids.size(), 2);
        // Compared as a set, since either free number may be taken first.
        QCOMPARE(QSet<int>(ids.begin(), ids.end()), livres);
        QVERIFY(m_tela->vendasRegistradas.isEmpty());
        QCOMPARE(m_tela->avisos.value(0), QString("Erro ao realizar venda: \r\nImpressora fiscal sem papel"));
        QVERIFY(!m_ligacao->VendaPendente());
        QCOMPARE(v.NumeroPedido, 41);
    }

    // At start-up and after every answer handled, answers that match no pending request go to
    // a folder of their own, logged, and are never read.
    void respostasOrfasVaoParaOutraPasta()
    {
        Montar(50);
        LigarPdv();
        comum::GravarArquivo(Comandos(NomeArquivoResposta(777)), Resposta("99", "REALIZADA", "1"));
        // Setting answers aside is permitted first and then asked for. No request is pending, so
        // answer 777 matches nothing: it leaves the folder under its old name plus an ending, and
        // the sale it reports is not recorded.
        m_ligacao->PermitirAfastarRespostas();
        m_ligacao->AfastarRespostasOrfas();
        QVERIFY(!QFile::exists(Comandos(NomeArquivoResposta(777))));
        const QStringList afastadas = QDir(m_ligacao->PastaDescartadas()).entryList(QDir::Files);
        QCOMPARE(afastadas.size(), 1);
        QVERIFY(afastadas.first().startsWith("RESPOSTA777.xml."));
        QVERIFY(Log().contains("Resposta RESPOSTA777.xml afastada para"));

        // A duplicate answer that comes while another request is out is set aside after it.
        m_tela->aoAbrirEspera = [&](const ITelaPDV::TEspera &) {
            // Answer 778 belongs to no request and appears while request 3 is waiting for its own.
            // It is gone when the call returns, and its 99 has not become the order number.
            comum::GravarArquivo(Comandos(NomeArquivoResposta(778)), Resposta("2", "OK", "99"));
        };
        m_ligacao->EnviarComando(3);
        QVERIFY(!QFile::exists(Comandos(NomeArquivoResposta(778))));
        QCOMPARE(QDir(m_ligacao->PastaDescartadas()).entryList(QDir::Files).size(), 2);
        QCOMPARE(m_terminal->venda.NumeroPedido, 0);
    }

    // An answer whose "tipo" is not a number: one notice, the file set aside, and the wait
    // ends at its time-out; an answer above the size limit is set aside without being read.
    void respostaIlegivelOuGrandeDemaisAfastadaUmaVez_data()
    {
        QTest::addColumn<QByteArray>("conteudo");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("tipo ilegivel") << Resposta("2a", "OK", "57") << QString::fromUtf8("Erro no processamento: iPassoAtual 4| Processo 2a\r\n'2a' não é um valor inteiro válido");
        // The text of 5000 letters alone is over the limit of 4096 set below. With the XML around
        // it the size is a little above 5000, so the notice gives a number that begins with 5.
        QTest::newRow("grande demais") << Resposta("2", "ERRO", QString(5000, 'x')) << QString::fromUtf8("tem 5");
    }
    void respostaIlegivelOuGrandeDemaisAfastadaUmaVez()
    {
        QFETCH(QByteArray, conteudo);
        QFETCH(QString, aviso);
        m_terminal->config.timeOut = 600;
        m_terminal->config.tamanhoMaximoResposta = 4096;
        Montar(20);
        m_tela->aoAbrirEspera = [&](const ITelaPDV::TEspera &e) { comum::GravarArquivo(Comandos(NomeArquivoResposta(e.idEspera)), conteudo); };
        m_ligacao->EnviarComando(2);
        // The timer fires about every 20 ms in a wait of 600, so an answer left in place would
        // bring the same notice again and again. Exactly two notices show that the file was set
        // aside at the first one and that the wait then ran to its end.
        QCOMPARE(m_tela->avisos.size(), 2);
        QVERIFY2(m_tela->avisos.at(0).contains(aviso), qPrintable(m_tela->avisos.at(0)));
        QVERIFY(m_tela->avisos.at(0).contains("Descartadas"));
        QCOMPARE(m_tela->avisos.at(1), QString("Time Out! Favor verificar o PDV"));
        QCOMPARE(QDir(Comandos()).entryList({"RESPOSTA*"}, QDir::Files).size(), 0);
        QCOMPARE(QDir(m_ligacao->PastaDescartadas()).entryList(QDir::Files).size(), 1);
        QCOMPARE(m_terminal->venda.NumeroPedido, 0);
    }

    // The drawer's wait ends at its own time-out although a late sale completed during it.
    void esperaTerminaNoSeuTempoMesmoComVendaConcluidaNela()
    {
        m_terminal->config.timeOut = 300;
        Montar(20);
        ferramentas::OpcoesPdv op;
        op.numeroPedido = 41;
        // The sale's own wait ends at 300 ms and its answer comes at 700, inside the drawer's wait
        // of 1500 ms. The drawer is never answered, so completing the sale must not be mistaken
        // for the end of that wait.
        op.atrasoPorTipo = {{99, 700}};
        op.tiposSemResposta = {0};
        LigarPdv(op);
        TVenda &v = VendaDeDoisBatidosPagaCom25();
        v.NumeroPedido = 41;
        m_ligacao->EnviarComando(99, "REALIZAR");
        QVERIFY(m_ligacao->VendaPendente());
        m_terminal->config.timeOut = 1500;
        m_ligacao->EnviarComando(0);
        QCOMPARE(m_tela->vendasRegistradas, QList<int>{2}); // completed during the drawer's wait
        QCOMPARE(v.NumeroPedido, 42);
        QVERIFY(m_tela->avisos.contains("Time Out! Favor verificar o PDV"));
        QVERIFY(!m_tela->EsperaAberta());
        QCOMPARE(m_tela->bloqueios.last(), false);
    }

    // When a sale is journaled as sent, its request's files are on the disk whole under their
    // temporary names, names included: a power cut right then leaves what the next start
    // publishes (tst_terminal_real pedidoPreparadoEPublicadoNaPartida). Nothing the recovery
    // needs is still to be flushed at that step.
    void pedidoPreparadoDuravelAntesDoDiario()
    {
        static teste::DiscoEsquecido *disco = nullptr;
        static QString pendentes;
        teste::DiscoEsquecido montado;
        QString motivo;
        if (!montado.montar(m_dir->filePath("fundo"), m_dir->filePath("disco"), &motivo))
            QSKIP(qPrintable(motivo));
        disco = &montado;
        pendentes.clear();
        m_terminal = std::make_unique<TTerminal>(montado.ponto());
        QVERIFY(QDir().mkpath(m_terminal->pastas.PastaComandos));
        m_terminal->config.timeOut = 200;
        Montar(20);
        QCOMPARE(montado.comando("sincronizar"), QStringLiteral("ok"));
        plataforma::ArmarPontosDeFalha([](const char *ponto) {
            if (QByteArray(ponto) == "pedido-no-diario")
                pendentes = disco->comando("pendentes");
        });
        VendaDeDoisBatidosPagaCom25();
        m_ligacao->EnviarComando(99, "REALIZAR");
        plataforma::ArmarPontosDeFalha(nullptr);
        QVERIFY(m_ligacao->VendaPendente());
        QCOMPARE(pendentes, QStringLiteral("ok escritas=0 nomes=0"));
        m_ligacao.reset();
        m_terminal = std::make_unique<TTerminal>(m_dir->path());
    }

    // A sale answered with a file that never reads as an answer (the PDV stand-in's empty
    // answer on a full disk, chaos seed 2811): set aside once, and the PDV is asked at once
    // whether it recorded the sale, without waiting for the limit. The sale completes once,
    // or comes back for editing; the attendant is told.
    void vendaComRespostaIlegivelResolvidaPeloPdv_data()
    {
        QTest::addColumn<bool>("registrou");
        QTest::newRow("PDV registrou") << true;
        QTest::newRow("PDV nao registrou") << false;
    }
    void vendaComRespostaIlegivelResolvidaPeloPdv()
    {
        QFETCH(bool, registrou);
        m_terminal->config.timeOut = 300;
        m_terminal->config.limiteVendaSemResposta = 600000;
        Montar(20);
        ferramentas::OpcoesPdv op;
        op.numeroPedido = 41;
        op.qtdBatidos = 10;
        if (registrou)
            op.vendasSemResposta = 1; // recorded, its request removed, never answered
        else
            op.tiposSemResposta = {99};
        LigarPdv(op);
        TVenda &v = VendaDeDoisBatidosPagaCom25();
        v.NumeroPedido = 41;
        m_ligacao->EnviarComando(99, "REALIZAR");
        QVERIFY(m_ligacao->VendaPendente());
        const int id = m_ligacao->VendaEnviada()->id;
        QTRY_VERIFY(!QFile::exists(Comandos(NomeArquivoComando(id))));
        m_tela->avisos.clear();
        {
            QFile vazia(Comandos(NomeArquivoResposta(id)));
            QVERIFY(vazia.open(QIODevice::WriteOnly));
            // Written a while ago: not an answer still being written.
            QVERIFY(vazia.setFileTime(QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime));
        }
        QTRY_VERIFY(!m_ligacao->VendaPendente());
        QCOMPARE(QDir(Comandos()).entryList({"RESPOSTA*", "COMANDO*", "ENV*"}, QDir::Files), QStringList());
        QCOMPARE(QDir(m_ligacao->PastaDescartadas()).entryList(QDir::Files).size(), 1);
        QVERIFY2(m_tela->avisos.value(0).contains(QString::fromUtf8("ilegível")), qPrintable(m_tela->avisos.join('|')));
        if (registrou) {
            QCOMPARE(m_tela->vendasRegistradas, QList<int>{2});
            QCOMPARE(v.NumeroPedido, 42);
            QVERIFY(v.ListaPedidos.isEmpty());
        } else {
            QVERIFY(m_tela->vendasRegistradas.isEmpty());
            QCOMPARE(v.ListaPedidos.size(), 2); // back for editing
            QVERIFY(m_tela->avisos.join('|').contains(QString::fromUtf8("não foi registrada")));
            QCOMPARE(m_pdv.pdv->vendas().size(), 0);
        }
    }

    // A sale the PDV never answers, past the limit: the PDV is asked, and the sale completes
    // once, comes back for editing, or stays locked until the supervisor releases it. Asked at
    // once, before the limit (the supervisor's "Consultar PDV agora"), the same except that a
    // sale the PDV took and has not recorded stays out: the PDV may still be at work on it.
    void vendaSemRespostaResolvidaPeloPdv_data()
    {
        QTest::addColumn<bool>("pdvLigado");
        QTest::addColumn<bool>("registraSemResponder");
        QTest::addColumn<QList<int>>("semResposta");
        QTest::addColumn<bool>("antesDoLimite");
        QTest::addColumn<int>("desfecho");
        QTest::newRow("PDV parado: comando retirado") << false << false << QList<int>{} << false << int(TDesfechoVenda::Devolvida);
        QTest::newRow("PDV apaga sem registrar") << true << false << QList<int>{99} << false << int(TDesfechoVenda::Devolvida);
        QTest::newRow("PDV registra sem responder") << true << true << QList<int>{} << false << int(TDesfechoVenda::Concluida);
        QTest::newRow("PDV nao sabe dizer") << true << false << QList<int>{99, 2, 3} << false << int(TDesfechoVenda::Indefinida);
        QTest::newRow("agora: PDV parado, comando retirado") << false << false << QList<int>{} << true << int(TDesfechoVenda::Devolvida);
        QTest::newRow("agora: PDV registra sem responder") << true << true << QList<int>{} << true << int(TDesfechoVenda::Concluida);
        QTest::newRow("agora: PDV recebeu e nao registrou") << true << false << QList<int>{99} << true << int(TDesfechoVenda::EmAndamento);
    }
    void vendaSemRespostaResolvidaPeloPdv()
    {
        QFETCH(bool, pdvLigado);
        QFETCH(bool, registraSemResponder);
        QFETCH(QList<int>, semResposta);
        QFETCH(bool, antesDoLimite);
        QFETCH(int, desfecho);
        m_terminal->config.timeOut = 300;
        m_terminal->config.limiteVendaSemResposta = antesDoLimite ? 600000 : 500;
        Montar(20);
        ferramentas::OpcoesPdv op;
        op.numeroPedido = 41;
        op.qtdBatidos = 10;
        op.vendasSemResposta = registraSemResponder ? 1 : 0;
        op.tiposSemResposta = QSet<int>(semResposta.begin(), semResposta.end());
        if (pdvLigado)
            LigarPdv(op);
        TVenda &v = VendaDeDoisBatidosPagaCom25();
        v.NumeroPedido = 41;
        m_ligacao->EnviarComando(99, "REALIZAR");
        QVERIFY(m_ligacao->VendaPendente());
        QVERIFY(!m_ligacao->VendaPendenteVencida());
        const int id = m_ligacao->VendaEnviada()->id;
        if (!antesDoLimite)
            QTRY_VERIFY(m_ligacao->VendaPendenteVencida());
        else if (pdvLigado) // asked once the PDV has taken the request
            QTRY_VERIFY(!QFile::exists(Comandos(NomeArquivoComando(id))));
        m_tela->avisos.clear();
        QCOMPARE(int(m_ligacao->VerificarVendaPendente()), desfecho);
        // Only a sale that stays locked keeps its sale file (the PDV took the request).
        const bool travada = desfecho == int(TDesfechoVenda::Indefinida) || desfecho == int(TDesfechoVenda::EmAndamento);
        QCOMPARE(QDir(Comandos()).entryList({"COMANDO*", "ENV*"}, QDir::Files).size(), travada ? 1 : 0);
        switch (TDesfechoVenda(desfecho)) {
        case TDesfechoVenda::Concluida:
            QCOMPARE(m_tela->vendasRegistradas, QList<int>{2});
            QCOMPARE(m_tela->historico.first().numero, 41);
            QCOMPARE(v.NumeroPedido, 42);
            QCOMPARE(v.QtdBatidos, 12);
            QVERIFY(v.ListaPedidos.isEmpty());
            QVERIFY(!m_ligacao->VendaPendente());
            break;
        case TDesfechoVenda::Devolvida: {
            QVERIFY(!m_ligacao->VendaPendente());
            QCOMPARE(v.ListaPedidos.size(), 2); // back for editing, as it was
            QVERIFY(m_tela->vendasRegistradas.isEmpty());
            // Sent again, it is answered and recorded once.
            m_pdv.desligar();
            ferramentas::OpcoesPdv denovo;
            denovo.numeroPedido = 41;
            LigarPdv(denovo);
            QVERIFY(m_ligacao->EnviarComando(99, "REALIZAR"));
            QCOMPARE(m_tela->vendasRegistradas, QList<int>{2});
            QCOMPARE(m_pdv.pdv->vendas().size(), 1);
            break;
        }
        case TDesfechoVenda::EmAndamento:
            // Locked as sent, its answer still awaited: a late "REALIZADA" completes it once.
            QVERIFY(m_ligacao->VendaPendente());
            QCOMPARE(v.ListaPedidos.size(), 2);
            comum::GravarArquivo(Comandos(NomeArquivoResposta(id)), Resposta("99", "REALIZADA", "41"));
            QTRY_COMPARE(m_tela->vendasRegistradas, QList<int>{2});
            QVERIFY(!m_ligacao->VendaPendente());
            break;
        case TDesfechoVenda::Indefinida: {
            // The PDV cannot tell: the order stays locked until the supervisor releases it.
            QVERIFY(m_ligacao->VendaPendente());
            m_pdv.desligar();
            m_ligacao->LiberarVendaPendente();
            QVERIFY(!m_ligacao->VendaPendente());
            QCOMPARE(v.ListaPedidos.size(), 2);
            QVERIFY(QDir(Comandos()).entryList({"COMANDO*", "ENV*"}, QDir::Files).isEmpty());
            // Its late answer is set aside unread.
            comum::GravarArquivo(Comandos(NomeArquivoResposta(id)), Resposta("99", "REALIZADA", "41"));
            QTRY_VERIFY(!QFile::exists(Comandos(NomeArquivoResposta(id))));
            QVERIFY(m_tela->vendasRegistradas.isEmpty());
            break;
        }
        case TDesfechoVenda::Respondida:
            QFAIL("sem resposta esperada");
        }
    }
};

QTEST_GUILESS_MAIN(TstLigacao)
#include "tst_ligacao.moc"
