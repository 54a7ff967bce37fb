#include "terminal/pdvlink/tests/ligacao_em_teste.h"
#include "platform/ponto_de_falha.h"
#include "tests/suporte/disco_esquecido.h"

#include <QDir>
#include <QTest>

using namespace mirtana;

// The sale in flight: sent, confirmed and written once, retried or given up on an error,
// completed by a late answer, and settled by asking the PDV when no answer comes.
class TstLigacaoVenda : public TLigacaoEmTeste
{
    Q_OBJECT

private slots:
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

    // The PDV answers the sale after the wait timed out; the attendant tries again meanwhile.
    void vendaLentaSaiUmaVezEConcluiQuandoOPdvResponde()
    {
        m_terminal->config.timeOut = 300;
        Montar(50);
        ferramentas::OpcoesPdv op;
        op.numeroPedido = 41;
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

        QTRY_VERIFY_WITH_TIMEOUT(!m_ligacao->VendaPendente(), 10000);
        QCOMPARE(m_tela->vendasRegistradas, QList<int>{2});
        QCOMPARE(m_tela->historico.first().numero, 41);
        QCOMPARE(m_tela->historico.first().totalVenda, 20.0);
        QCOMPARE(m_tela->avisos, QStringList{"Valor total: R$20,00\r\nTroco: R$ 5,00"});
        QCOMPARE(v.NumeroPedido, 42);
        QVERIFY(v.ListaPedidos.isEmpty());
        QCOMPARE(m_pdv.pdv->vendas().size(), 1);
        int vendasRecebidas = 0;
        for (const auto &c : m_pdv.pdv->comandos())
            vendasRecebidas += c.tipo == 99;
        QCOMPARE(vendasRecebidas, 1);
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
        }
        // Taken for an answer still being written for its first 2 s, then set aside.
        QTRY_VERIFY_WITH_TIMEOUT(!m_ligacao->VendaPendente(), 15000);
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

QTEST_GUILESS_MAIN(TstLigacaoVenda)
#include "tst_ligacao_venda.moc"
