/*
 * Exercises the payment step of a sale: the amount keypad, the list of payment forms, and
 * FinalizarNota, which refuses with a notice or asks for confirmation and sends the sale. The
 * keypad, list and opening rules run on a local TVenda or TCatalogo. The other tests fill the
 * shared terminal through Venda, call FinalizarNota and then read the notices, questions, waits
 * and registered sales the screen recorded. Requests and answers travel as files in the commands
 * folder, and the answer comes from the PDV started by LigarPdv or from a callback run as the wait
 * opens. Replies to questions must be queued before FinalizarNota, in the order it asks them.
 */
#include "common/texto.h"
#include "terminal/pdvlink/tests/tela_gravada.h"
#include "terminal/pdvlink/pagamento.h"
#include "tests/suporte/ambiente_pdv.h"

#include <QDir>
#include <QDomDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtana;

// Qt Test runs every function and data row on this one object, so whatever a test leaves in the
// members lasts until init replaces it.
class TstPagamento : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TTerminal> m_terminal;
    std::unique_ptr<TelaFinalizacaoGravada> m_tela;
    // Holds on to the terminal and the screen it was built with. Declared after both, it is
    // destroyed before them when the test object goes.
    std::unique_ptr<TLigacaoPDV> m_ligacao;
    PdvNaPasta m_pdv;

    // Not called from init: a test that expects a refusal needs no PDV, and two tests write the
    // answers themselves.
    void LigarPdv()
    {
        ferramentas::OpcoesPdv op;
        op.numeroPedido = 41;
        m_pdv.ligar(*m_terminal, op);
    }

    // A sale of the given lines, with these payments (form id, amount), redrawn.
    void Venda(const QList<double> &linhas, const QList<QPair<int, double>> &pagamentos)
    {
        for (double l : linhas)
            m_terminal->venda.ListaPedidos.append(LinhaDeTeste(l));
        // The pair carries the form first and TPagamento the amount first, so they swap here: {0,
        // 50} becomes TPagamento{50, 0}, 50 paid with form 0.
        for (const auto &p : pagamentos)
            m_terminal->venda.ListaPagamentos.append(TPagamento{p.second, p.first});
        // Comes after both lists are filled. The tests that use this helper never set TotalVenda
        // or TotalPago themselves, yet expect totals that match the lines.
        m_tela->AtualizarTela();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_terminal = std::make_unique<TTerminal>(m_dir->path());
        m_tela = std::make_unique<TelaFinalizacaoGravada>();
        m_tela->terminal = m_terminal.get();
        m_ligacao = std::make_unique<TLigacaoPDV>(*m_terminal, *m_tela);
        m_tela->ligacao = m_ligacao.get();
        m_tela->respostas = {6, 6, 6}; // yes to every question unless a test says otherwise
        m_pdv.desligar();
    }
    // A failed QVERIFY returns at once, so the PDV is then stopped only by the next init.
    void cleanup()
    {
        QVERIFY(!m_tela->travou());
        m_pdv.desligar();
    }

    // Each row starts from the text "antes", applies the keys in turn and gives the expected text
    // and the amount it reads as. The sale has 30 to pay, 12,5 already paid and a delivery fee of
    // 5.
    void teclado_data()
    {
        QTest::addColumn<QString>("antes");
        QTest::addColumn<QStringList>("teclas");
        QTest::addColumn<QString>("depois");
        QTest::addColumn<double>("valor");
        QTest::newRow("digitos e virgula") << "" << QStringList{"1", "2", "v", "5"} << "12,5" << 12.5;
        QTest::newRow("segunda virgula ignorada") << "" << QStringList{"5", "v", "v"} << "5," << 5.0;
        QTest::newRow("virgula sozinha vale zero") << "" << QStringList{"v"} << "," << 0.0;
        // Deleting the only digit leaves "0", not an empty text, while an already empty text stays
        // empty, as the "del no vazio" row shows.
        QTest::newRow("del de um digito") << "7" << QStringList{"del"} << "0" << 0.0;
        QTest::newRow("del apaga o ultimo") << "12,5" << QStringList{"del"} << "12," << 12.0;
        QTest::newRow("del no vazio") << "" << QStringList{"del"} << "" << 0.0;
        // The key replaces what was typed instead of adding to it: 30 - 12,5 = 17,5, and the 3 is
        // gone.
        QTest::newRow("complemento") << "3" << QStringList{"comp"} << "17,5" << 17.5;
        QTest::newRow("entrega soma a taxa") << "10" << QStringList{"tx"} << "15" << 15.0;
        // An empty text counts as zero, so the fee alone remains.
        QTest::newRow("entrega no vazio") << "" << QStringList{"tx"} << "5" << 5.0;
        QTest::newRow("limpar") << "99" << QStringList{"cl"} << "0" << 0.0;
    }
    void teclado()
    {
        QFETCH(QString, antes);
        QFETCH(QStringList, teclas);
        QFETCH(QString, depois);
        QFETCH(double, valor);
        TVenda v;
        v.TotalVenda = 30;
        v.TotalPago = 12.5;
        QString t = antes;
        for (const QString &tecla : teclas)
            t = TeclaFinalizacao(t, tecla, v, 5);
        QCOMPARE(t, depois);
        QCOMPARE(ValorDigitado(t), valor);
    }

    // With 40 paid on a total of 30 the remainder would be -10, so the key leaves the typed text
    // as it was.
    void complementoComPagoAMais()
    {
        TVenda v;
        v.TotalVenda = 30;
        v.TotalPago = 40;
        QCOMPARE(TeclaFinalizacao("8", "comp", v, 0), QString("8"));
    }

    // An empty return means the payment was accepted; otherwise it is the notice to show. The
    // steps build on one another: form 2 goes in first, its repeat is refused, and forms 3 and 4
    // bring the list to its limit of three.
    void adicionarPagamentos()
    {
        TVenda v;
        QString t;
        v.PagamentoAtual = TPagamento{0, 2};
        QCOMPARE(AdicionarPagamento(v, t), QString("Nenhum valor informado para a forma de pagamento."));
        QCOMPARE(t, QString("0"));
        t = "10";
        v.PagamentoAtual = TPagamento{10, 2};
        QVERIFY(AdicionarPagamento(v, t).isEmpty());
        QVERIFY(t.isEmpty());
        // Accepting a payment also resets the chosen form to 0 and clears the text, ready for the
        // next one.
        QCOMPARE(v.PagamentoAtual.tipo, 0);
        t = "5";
        v.PagamentoAtual = TPagamento{5, 2};
        QCOMPARE(AdicionarPagamento(v, t), QString("Forma de pagamento repetida."));
        QCOMPARE(v.PagamentoAtual.tipo, 2); // the choice and the amount stay
        for (int forma : {3, 4}) {
            t = "5";
            v.PagamentoAtual = TPagamento{5, forma};
            QVERIFY(AdicionarPagamento(v, t).isEmpty());
        }
        t = "5";
        // Form 5 is not in the list yet, so the limit is what refuses it, not the repeat check.
        v.PagamentoAtual = TPagamento{5, 5};
        QCOMPARE(AdicionarPagamento(v, t), QString("Maximo de formas de pagamento atingidas."));
        QCOMPARE(v.ListaPagamentos.size(), 3);
    }

    // Opening the payment step starts it afresh: earlier payments, the surcharge of 3 and the
    // typed amount are dropped, and the promotional discount of 2 becomes the discount of the
    // sale.
    void aberturaDescartaPagamentos()
    {
        TVenda v;
        v.ListaPagamentos = {TPagamento{10, 0}};
        v.AcrescimoVenda = 3;
        v.DescontoPromocional = 2;
        v.PagamentoAtual = TPagamento{4, 2};
        QString t = "4";
        AbrirFinalizacao(v, t);
        QVERIFY(v.ListaPagamentos.isEmpty() && t.isEmpty());
        QCOMPARE(v.DescontoVenda, 2.0);
        QCOMPARE(v.AcrescimoVenda, 0.0);
        QCOMPARE(v.PagamentoAtual.tipo, 0);
    }

    void formasDoTipo()
    {
        TCatalogo c;
        // The last number is the type being matched. Visa and Master both carry 2 there, while the
        // middle number would match Master alone.
        c.ListaFormas = {{"Dinheiro", 0, 0}, {"Visa", 1, 2}, {"Master", 2, 2}};
        const QList<TForma> cartoes = FormasDoTipo(c, 2);
        QCOMPARE(cartoes.size(), 2);
        QCOMPARE(cartoes.at(1).nome, QString("Master"));
    }

    // The lists "formas" and "valores" are read by the same index, so a row must give them equal
    // lengths.
    void recusas_data()
    {
        QTest::addColumn<QList<double>>("linhas");
        QTest::addColumn<QList<int>>("formas");
        QTest::addColumn<QList<double>>("valores");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("cartao acima do total") << QList<double>{30} << QList<int>{2} << QList<double>{35}
                                               << QString::fromUtf8("Valor de pagamentos em cartões devem ser iguais ao total da nota.");
        // With no payment at all the sum is 0 against a total of 30, and the notice is still the
        // one about cards. The request to insert a payment appears only when the total is zero
        // too.
        QTest::newRow("sem pagamento com total") << QList<double>{30} << QList<int>{} << QList<double>{}
                                                 << QString::fromUtf8("Valor de pagamentos em cartões devem ser iguais ao total da nota.");
        QTest::newRow("sem pagamento e total zero") << QList<double>{} << QList<int>{} << QList<double>{}
                                                    << "Favor inserir ao menos uma forma de pagamento!";
        QTest::newRow("pagamento sem batidos") << QList<double>{} << QList<int>{0} << QList<double>{134}
                                               << "Favor inserir ao menos um batido!";
        QTest::newRow("dinheiro a menos") << QList<double>{30} << QList<int>{0} << QList<double>{20}
                                          << "Valor total do pagamento menor que total da nota.";
    }
    void recusas()
    {
        QFETCH(QList<double>, linhas);
        QFETCH(QList<int>, formas);
        QFETCH(QList<double>, valores);
        QFETCH(QString, aviso);
        QList<QPair<int, double>> pagamentos;
        for (int i = 0; i < formas.size(); ++i)
            pagamentos.append({formas.at(i), valores.at(i)});
        Venda(linhas, pagamentos);
        FinalizarNota(*m_terminal, *m_ligacao, *m_tela);
        // Exactly one notice: the first rule that fails ends the attempt, before the confirmation
        // question is asked.
        QCOMPARE(m_tela->avisos, QStringList{aviso});
        QVERIFY(m_tela->esperas.isEmpty()); // nothing sent
        QVERIFY(m_tela->perguntas.isEmpty());
    }

    // Cash may exceed the total, unlike a card: 50 paid on 30 is accepted and gives 20 back.
    void vendaComTrocoConfirmada()
    {
        LigarPdv();
        Venda({30}, {{0, 50}});
        FinalizarNota(*m_terminal, *m_ligacao, *m_tela);
        QCOMPARE(m_tela->perguntas, QStringList{QString::fromUtf8("Confirma finalização da nota?\r\nTotal: R$30,00")});
        QCOMPARE(m_tela->esperasFinalizacao, 1);
        QCOMPARE(m_tela->avisos, QStringList{"Valor total: R$30,00\r\nTroco: R$ 20,00"});
        QVERIFY(m_terminal->venda.ListaPedidos.isEmpty());
        QCOMPARE(m_tela->vendasRegistradas, QList<int>{1});
    }

    void naoConfirmarNaoEnvia()
    {
        // 7 is the "no" reply and 6 the "yes". The payment covers the total exactly, so only this
        // refusal stops the sale.
        m_tela->respostas = {7};
        Venda({30}, {{0, 30}});
        FinalizarNota(*m_terminal, *m_ligacao, *m_tela);
        QVERIFY(m_tela->esperas.isEmpty());
        QCOMPARE(m_terminal->venda.ListaPedidos.size(), 1);
    }

    // No customer is queued on the screen, so the one identification yields none and the sale is
    // dropped before anything is sent.
    void deliverySemClienteCancela()
    {
        m_terminal->config.usaDelivery = true;
        Venda({30}, {{0, 40}});
        FinalizarNota(*m_terminal, *m_ligacao, *m_tela);
        QCOMPARE(m_tela->identificacoes, 1);
        QCOMPARE(m_tela->avisos, QStringList{QString::fromUtf8("Cliente não identificado! Cancelando...")});
        QCOMPARE(m_terminal->venda.iCodCliente, -1);
        QVERIFY(m_tela->esperas.isEmpty());
    }

    // The amount paid is checked again once the fee is in: 32 covers the 30 of the lines but not
    // 30 + 5 = 35. The refused sale keeps its delivery mark and the higher total.
    void deliveryComTaxaAcimaDoPagoFicaDelivery()
    {
        m_terminal->config.usaDelivery = true;
        m_terminal->config.valorDelivery = 5;
        m_tela->clientes = {-1, 3}; // the first identification leaves no registered customer
        Venda({30}, {{0, 32}});
        FinalizarNota(*m_terminal, *m_ligacao, *m_tela);
        QCOMPARE(m_tela->identificacoes, 2);
        QCOMPARE(m_tela->avisos, QStringList{"Valor total do pagamento menor que total da nota."});
        QVERIFY(m_terminal->venda.bEDelivery);
        QCOMPARE(m_terminal->venda.TotalVenda, 35.0);
        QVERIFY(m_tela->esperas.isEmpty());
    }

    void deliveryEImpressaoVaoNaVenda()
    {
        m_terminal->config.usaDelivery = true;
        m_terminal->config.perguntaImpressao = true;
        m_terminal->config.valorDelivery = 5;
        m_tela->clientes = {3};
        m_tela->respostas = {6, 6, 7}; // confirm, delivery, do not print
        QByteArray venda;
        // Plays the PDV: the sale file is already in the folder when the wait opens, so it is read
        // here and then answered under the same id.
        m_tela->aoAbrirEspera = [&](const ITelaPDV::TEspera &e) {
            venda = comum::LerArquivo(m_terminal->pastas.PastaComandos + NomeArquivoVenda(e.idEspera));
            comum::GravarArquivo(m_terminal->pastas.PastaComandos + NomeArquivoResposta(e.idEspera),
                                 "<MIRTANA><tipo>99</tipo><resposta>OK</resposta><mensagem/></MIRTANA>");
        };
        Venda({30}, {{0, 40}});
        FinalizarNota(*m_terminal, *m_ligacao, *m_tela);
        QDomDocument doc;
        QVERIFY(doc.setContent(venda));
        const QDomElement config = doc.documentElement().firstChildElement("Config");
        // In the sale file yes is written as -1 and no as 0.
        QCOMPARE(config.firstChildElement("EDelivery").text(), QString("-1"));
        QCOMPARE(config.firstChildElement("ImprimirCupom").text(), QString("0"));
        QCOMPARE(config.firstChildElement("CodCliente").text(), QString("3"));
        QVERIFY(!m_terminal->venda.bEDelivery); // the next sale starts without the fee
    }

    // The sale gets an answer that is neither success nor error, so the terminal asks the PDV for
    // its order number. It was 7 before the sale: 8 means the sale was recorded, and 7 again means
    // it was not.
    void resultadoDesconhecidoConsultaOPdv_data()
    {
        QTest::addColumn<int>("numeroDepois");
        QTest::addColumn<bool>("encerrada");
        QTest::newRow("pdv registrou") << 8 << true;
        QTest::newRow("pdv nao registrou") << 7 << false;
    }
    void resultadoDesconhecidoConsultaOPdv()
    {
        QFETCH(int, numeroDepois);
        QFETCH(bool, encerrada);
        m_terminal->venda.NumeroPedido = 7;
        m_terminal->venda.QtdBatidos = 20;
        m_terminal->venda.iCodCliente = 5;
        m_tela->aoAbrirEspera = [&](const ITelaPDV::TEspera &e) {
            QDomDocument cmd;
            QFile f(m_terminal->pastas.PastaComandos + NomeArquivoComando(e.idEspera));
            // A failed check returns from the callback only, so the request would stay unanswered
            // while the test goes on.
            QVERIFY(f.open(QIODevice::ReadOnly) && cmd.setContent(&f));
            const QString tipo = cmd.documentElement().firstChildElement("tipo").text();
            // Type 2 asks for the order number. The remaining request gets 20, the unit count the
            // sale already had.
            const QString mensagem = tipo == "99" ? "TALVEZ" : tipo == "2" ? QString::number(numeroDepois) : "20";
            const QString resposta = tipo == "99" ? "TALVEZ" : "OK";
            comum::GravarArquivo(m_terminal->pastas.PastaComandos + NomeArquivoResposta(e.idEspera),
                                 ("<MIRTANA><tipo>" + tipo + "</tipo><resposta>" + resposta + "</resposta><mensagem>"
                                  + mensagem + "</mensagem></MIRTANA>").toUtf8());
        };
        Venda({30}, {{0, 30}});
        FinalizarNota(*m_terminal, *m_ligacao, *m_tela);
        // The sale itself, then two queries to settle it.
        QCOMPARE(m_tela->esperas.size(), 3);
        QCOMPARE(m_terminal->venda.ListaPedidos.isEmpty(), encerrada);
        QCOMPARE(m_tela->vendasEncerradas, encerrada ? 1 : 0);
        QCOMPARE(m_terminal->venda.iCodCliente, 5); // the customer stays either way
        // Even when the PDV proves to have recorded the sale, it is closed on the terminal without
        // being registered there.
        QVERIFY(m_tela->vendasRegistradas.isEmpty());
    }
};

// Runs the tests without a graphical session, which works because the recording screen stands in
// for the real one.
QTEST_GUILESS_MAIN(TstPagamento)
#include "tst_pagamento.moc"
