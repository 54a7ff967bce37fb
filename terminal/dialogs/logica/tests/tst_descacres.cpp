/*
 * Tests the keypad state by itself and then the whole discount or surcharge flow against a
 * scripted screen. TelaDescAcres hands out queued amounts, records the bases and notices it is
 * given, and recomputes the sale's total whenever it is refreshed. The flow tests fill the sale,
 * queue the answers, call DescontoOuAcrescimo and compare what was recorded with what the sale now
 * holds. init rebuilds terminal and screen before each test and data row, so nothing carries over.
 */
#include "terminal/dialogs/logica/descacres.h"

#include <QTemporaryDir>
#include <QTest>
#include <deque>

using namespace mirtana;

namespace {

class TelaDescAcres : public ITelaDescAcres
{
public:
    TVenda *venda = nullptr;
    double valorDelivery = 0;
    std::deque<std::optional<TValorAplicado>> valores;
    QList<double> bases;
    QStringList avisos;
    int limpezas = 0;

    // No password is ever given, so a test that turns on senhaDescAcres ends in a refusal.
    std::optional<QString> PedirSenhaSupervisor() override { return std::nullopt; }
    void ExibirAviso(const QString &t) override { avisos << t; }
    int ExibirConfirmacao(const QString &) override { return 7; }
    std::optional<TValorAplicado> PedirValorDescAcres(double base) override
    {
        bases << base;
        // An exhausted queue answers as an abort, which ends the asking loop instead of repeating
        // it forever.
        if (valores.empty())
            return std::nullopt;
        auto v = valores.front();
        valores.pop_front();
        return v;
    }
    // The flow derives its base from TotalVenda, so a test that changes a discount by hand must
    // refresh before the total reflects it.
    void AtualizarTela() override { venda->TotalVenda = CalcularTotalVenda(*venda, valorDelivery); }
    void LimparValorDigitado() override { ++limpezas; }
};

} // namespace

class TstDescAcres : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TTerminal> m_terminal;
    TelaDescAcres m_tela;

    void Pedido(double total)
    {
        auto p = std::make_shared<TPedido>();
        p->Ftotal = total;
        m_terminal->venda.ListaPedidos.append(p);
        m_tela.AtualizarTela();
    }

private slots:
    void init()
    {
        m_terminal = std::make_unique<TTerminal>(m_dir.path());
        // The new screen has a null venda, so it must be pointed at the new terminal's sale before
        // Pedido refreshes through it.
        m_tela = TelaDescAcres();
        m_tela.venda = &m_terminal->venda;
    }

    // The expected texts are written with a decimal comma, so the rows need a system locale that
    // uses one.
    void teclado_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<QStringList>("teclas");
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<double>("retorno");
        QTest::addColumn<QString>("visor");
        QTest::newRow("acima da base recusado") << 0 << QStringList{"3", "5"} << "3" << 3.0 << "3,00";
        // The fourth key would make 1000, above the limit of 100, and is undone.
        QTest::newRow("cem por cento e nada mais") << 1 << QStringList{"1", "0", "0", "0"} << "100" << 100.0 << "100";
        // cl leaves a 0 in the text and the digit is appended to it, so the text is 05 but the
        // number is 5.
        QTest::newRow("cl e cinco") << 0 << QStringList{"cl", "5"} << "05" << 5.0 << "5,00";
        QTest::newRow("virgula primeiro") << 0 << QStringList{"v", "5"} << ",5" << 0.5 << "0,50";
        QTest::newRow("percentual com decimais") << 1 << QStringList{"2", "v", "5"} << "2,5" << 2.5 << "3";
        QTest::newRow("del de um caractere") << 0 << QStringList{"7", "del"} << "0" << 0.0 << "0,00";
        // With no text entered, the switch to percent leaves the display empty instead of showing
        // 0.
        QTest::newRow("nada digitado") << 1 << QStringList{} << "" << 0.0 << "";
    }
    void teclado()
    {
        QFETCH(int, modo);
        QFETCH(QStringList, teclas);
        QFETCH(QString, entrada);
        QFETCH(double, retorno);
        QFETCH(QString, visor);
        TValorDescAcres v(30);
        // The switch comes before the first key, so percent rows are held to 100 and money rows to
        // the total of 30.
        if (modo == 1)
            v.AlternarModo();
        for (const QString &t : teclas)
            v.Tecla(t);
        QCOMPARE(v.entrada(), entrada);
        QCOMPARE(v.retorno(), retorno);
        QCOMPARE(v.visor(), visor);
        QCOMPARE(v.sinal(), modo == 0 ? QString("R$") : QString("%"));
    }

    void trocaDeModoMantemOValor()
    {
        TValorDescAcres v(5000);
        // 1250 stays under the total of 5000, so all four keys are accepted before the switch.
        for (const QString &t : {"1", "2", "5", "0"})
            v.Tecla(t);
        QCOMPARE(v.visor(), QString("1.250,00"));
        v.AlternarModo();
        QCOMPARE(v.visor(), QString("1.250"));
        QCOMPARE(v.retorno(), 1250.0); // not held to 100 by the switch
        QCOMPARE(v.iTipo(), 1);
    }

    void descontoPercentualComPromocao()
    {
        Pedido(40);
        m_terminal->venda.DescontoPromocional = 2;
        // DescontoVenda includes the promotional share, so both fields are set to 2 and the total
        // drops from 40 to 38.
        m_terminal->venda.DescontoVenda = 2;
        m_tela.AtualizarTela();
        QCOMPARE(m_terminal->venda.TotalVenda, 38.0);
        m_terminal->venda.ListaPagamentos = {TPagamento{10, 0}};
        m_terminal->venda.TotalPago = 10;
        // The base is 38 + 2 = 40; 10 percent is 4, and with the promotional 2 the discount
        // becomes 6 and the total 34.
        m_tela.valores = {TValorAplicado{1, 10}};
        DescontoOuAcrescimo(*m_terminal, 0, m_tela);
        QCOMPARE(m_tela.bases, QList<double>{40});
        QCOMPARE(m_terminal->venda.DescontoVenda, 6.0);
        QCOMPARE(m_terminal->venda.AcrescimoVenda, 0.0);
        QCOMPARE(m_terminal->venda.TotalVenda, 34.0);
        QVERIFY(m_terminal->venda.ListaPagamentos.isEmpty());
        QCOMPARE(m_tela.limpezas, 1);
    }

    void baseArredondadaAoCentavo_data()
    {
        QTest::addColumn<QList<double>>("linhas");
        QTest::addColumn<double>("promocao");
        QTest::addColumn<double>("base");
        QTest::newRow("3,10 com promoção de 1,05") << QList<double>{3.10} << 1.05 << 3.10;
        QTest::newRow("soma de linhas 8,22") << QList<double>{4.02, 4.20} << 1.05 << 8.22;
    }
    void baseArredondadaAoCentavo()
    {
        QFETCH(QList<double>, linhas);
        QFETCH(double, promocao);
        QFETCH(double, base);
        for (double l : linhas)
            Pedido(l);
        m_terminal->venda.DescontoPromocional = promocao;
        m_terminal->venda.DescontoVenda = promocao;
        m_tela.AtualizarTela();
        QVERIFY(m_terminal->venda.TotalVenda + promocao < base); // the fault this guards against
        // The whole base is keyed as the discount: with an unrounded base it would lie a fraction
        // above the limit and bring up a notice.
        m_tela.valores = {TValorAplicado{0, base}};
        DescontoOuAcrescimo(*m_terminal, 0, m_tela);
        QCOMPARE(m_tela.bases, QList<double>{base});
        QVERIFY(m_tela.avisos.isEmpty());
        QCOMPARE(m_terminal->venda.DescontoVenda, base + promocao);
    }

    void acrescimoZeraODesconto()
    {
        Pedido(30);
        m_terminal->venda.DescontoPromocional = 2;
        m_terminal->venda.DescontoVenda = 4;
        m_tela.valores = {TValorAplicado{0, 5}};
        DescontoOuAcrescimo(*m_terminal, 1, m_tela);
        // The surcharge clears the whole discount of 4, the promotional share of 2 included.
        QCOMPARE(m_terminal->venda.DescontoVenda, 0.0);
        QCOMPARE(m_terminal->venda.AcrescimoVenda, 5.0);
    }

    void acimaDoTotalPedeDeNovo_data()
    {
        QTest::addColumn<int>("descOuAcres");
        QTest::addColumn<int>("modo");
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("aviso");
        const QString desconto = QString::fromUtf8("Não é possível atribuir valor de desconto maior do que o total.");
        QTest::newRow("desconto em dinheiro acima da base") << 0 << 0 << 80.0 << desconto;
        QTest::newRow("desconto acima de cem por cento") << 0 << 1 << 150.0 << desconto;
        QTest::newRow("acrescimo acima de cem por cento") << 1 << 1 << 120.0
                                                          << QString::fromUtf8("Não é possível atribuir acréscimo maior do que o total (100%).");
    }
    void acimaDoTotalPedeDeNovo()
    {
        QFETCH(int, descOuAcres);
        QFETCH(int, modo);
        QFETCH(double, valor);
        QFETCH(QString, aviso);
        Pedido(50);
        // Set after Pedido computed the total and not refreshed, so the base is 50 + 1 = 51. All
        // three rows exceed it: 80 in money, 150 percent as 76.50 and 120 percent as 61.20.
        m_terminal->venda.DescontoVenda = 1;
        m_terminal->venda.ListaPagamentos = {TPagamento{10, 0}};
        // The first answer is refused and the loop asks again; the second one aborts.
        m_tela.valores = {TValorAplicado{modo, valor}, std::nullopt};
        DescontoOuAcrescimo(*m_terminal, descOuAcres, m_tela);
        QCOMPARE(m_tela.bases.size(), 2); // a fresh dialog after the notice
        QCOMPARE(m_tela.avisos, (QStringList{aviso, QString::fromUtf8("Operação Abortada.")}));
        QCOMPARE(m_terminal->venda.DescontoVenda, 1.0); // unchanged
        QVERIFY(m_terminal->venda.ListaPagamentos.isEmpty()); // discarded all the same
    }

    void semPedidoOuSemAutorizacao()
    {
        // No order exists yet, so the flow stops before any password or amount is asked for.
        DescontoOuAcrescimo(*m_terminal, 0, m_tela);
        QCOMPARE(m_tela.avisos, QStringList{QString::fromUtf8("Não há cupom aberto!")});
        Pedido(10);
        m_terminal->config.senhaDescAcres = true;
        m_terminal->venda.ListaPagamentos = {TPagamento{10, 0}};
        m_tela.avisos.clear();
        DescontoOuAcrescimo(*m_terminal, 0, m_tela);
        // Two notices in this order: the password step reports its own cancellation, then the flow
        // adds its refusal.
        QCOMPARE(m_tela.avisos, (QStringList{QString::fromUtf8("Operação cancelada."), QString::fromUtf8("Não autorizado.")}));
        QVERIFY(m_tela.bases.isEmpty());
        QCOMPARE(m_terminal->venda.ListaPagamentos.size(), 1); // nothing else changes
    }
};

QTEST_GUILESS_MAIN(TstDescAcres)
#include "tst_descacres.moc"
