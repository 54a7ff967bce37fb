/*
 * Checks the sale model's functions on small lists built by hand, with no files and no terminal. A
 * sale is a list of shared pointers in which each entry is one unit, so the same line object can
 * appear several times. CompararPedidos decides when two separate objects are the same product,
 * and grouping into rows and removing a whole row follow that rule. The other tests cover
 * catalogue lookups, fruit slots, totals, the promotional discount and clearing the customer.
 */
#include "platform/erro.h"
#include "terminal/core/modelo.h"

#include <QTest>

using namespace mirtana;

namespace {

TBatido Batido(const QString &codigo, int classe, double m = 10, double g = 12, const QString &nome = "Suco")
{
    return TBatido{codigo, classe, m, g, nome};
}

// Each call makes a new object, so two calls with the same arguments give lines of equal
// composition but different identity. The total is taken as given: the 1.5 of each extra is not
// added to it.
PedidoRef Pedido(const QString &codigo, const QString &tamanho, double total, const QStringList &frutas = {},
                 const QStringList &extras = {}, int classe = 1)
{
    auto p = std::make_shared<TPedido>();
    p->FBatido = Batido(codigo, classe);
    p->Ftamanho = tamanho;
    p->Ftotal = total;
    for (const QString &f : frutas)
        p->Ffrutas.append(TFruta{f, "nome " + f});
    for (const QString &e : extras)
        p->Fextras.append(TExtra{e, "extra " + e, 1.5, true});
    return p;
}

} // namespace

class TstModelo : public QObject
{
    Q_OBJECT
private slots:
    // When a code is repeated the later entry wins: MTB001 is at positions 0 and 2, and the lookup
    // gives class 3 and price 13 from the second one.
    void localizarUltimaOcorrenciaVence()
    {
        const QList<TBatido> batidos{Batido("MTB001", 1, 10, 12), Batido("MTB002", 2), Batido("MTB001", 3, 11, 13)};
        QCOMPARE(LocalizarBatido("MTB001", batidos).classe, 3);
        QCOMPARE(LocalizarBatido("MTB001", batidos).precoG, 13.0);
        // A code missing from a filled list is no error. The caller gets an empty drink and has to
        // look at its codigo to notice.
        const TBatido nada = LocalizarBatido("MTB999", batidos);
        QVERIFY(nada.codigo.isEmpty());
        QCOMPARE(nada.classe, 0);

        const QList<TFruta> frutas{{"FRUTA001", "Morango"}, {"FRUTA001", "Morango novo"}};
        QCOMPARE(LocalizarFruta("FRUTA001", frutas).nome, QString("Morango novo"));
        QVERIFY(LocalizarFruta("FRUTA002", frutas).nome.isEmpty());

        const QList<TExtra> extras{{"MTE004", "Fruta extra", 3, false}, {"MTE004", "Fruta extra 2", 4, false}};
        QCOMPARE(LocalizarExtra("MTE004", extras).preco, 4.0);
        QCOMPARE(LocalizarExtra("MTE005", extras).preco, 0.0);

        const QList<TForma> formas{{"Dinheiro", 0, 0}, {"Visa", 1, 2}};
        QCOMPARE(LocalizarForma(1, formas).nome, QString("Visa"));
        QVERIFY(LocalizarForma(7, formas).nome.isEmpty());
    }

    // An empty drinks list is treated as a catalogue that was not loaded and raises an error,
    // unlike a code that is merely missing.
    void catalogoDeBatidosVazioLevantaErro()
    {
        try {
            LocalizarBatido("MTB001", {});
            QFAIL("deveria levantar erro");
        } catch (const comum::Erro &e) {
            QCOMPARE(e.mensagem(), QString::fromUtf8("Componente não carregado : 'Batidos'"));
        }
    }

    void frutasDoBatido()
    {
        TFrutaBatido a{"MTB001", {}};
        // Eight slots with two of them filled. Free slots keep their place, so FRUTA003 stays at
        // index 2 while the count is 2.
        a.fruta = {{"FRUTA001", ""}, {"", ""}, {"FRUTA003", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}};
        TFrutaBatido curta{"MTB002", {{"FRUTA009", ""}}};
        // MTB002 appears twice with one fruit each. Both entries are used, which gives 16 slots,
        // with the second fruit at index 8.
        const QList<TFrutaBatido> lista{a, curta, TFrutaBatido{"MTB002", {{"FRUTA010", ""}}}};

        const QList<TFruta> f1 = FrutasDoBatido("MTB001", lista);
        QCOMPARE(f1.size(), 8);
        QCOMPARE(f1.at(2).codigo, QString("FRUTA003"));
        QCOMPARE(ContarFrutasPadrao("MTB001", lista), 2);

        // Each matching entry contributes 8 slots, padded with free ones.
        const QList<TFruta> f2 = FrutasDoBatido("MTB002", lista);
        QCOMPARE(f2.size(), 16);
        QCOMPARE(f2.at(0).codigo, QString("FRUTA009"));
        QCOMPARE(f2.at(8).codigo, QString("FRUTA010"));
        QCOMPARE(ContarFrutasPadrao("MTB002", lista), 2);

        // An unknown drink gives no slots at all, not eight free ones.
        QVERIFY(FrutasDoBatido("MTB404", lista).isEmpty());
        QCOMPARE(ContarFrutasPadrao("MTB404", lista), 0);
    }

    void contagensDaLinha()
    {
        // The fruits are in slots 0 and 2 with free slots between and after them. The extras count
        // is 2 because MTE004 appears twice and MTEB01 is a preparation, not an extra fruit.
        const PedidoRef p = Pedido("MTB001", "G", 12, {"FRUTA001", "", "FRUTA002", ""}, {"MTE004", "MTEB01", "MTE004"});
        QCOMPARE(ContarFrutas(*p), 2);
        QCOMPARE(ContarFrutasExtras(*p), 2);
        QCOMPARE(UltimaFruta(*p), 2);
        // With no fruit the result is 0, the same as for a fruit in the first slot, so
        // ContarFrutas is needed to tell the two apart.
        QCOMPARE(UltimaFruta(*Pedido("MTB001", "G", 12, {"", ""})), 0);
    }

    void compararPedidos_data()
    {
        QTest::addColumn<bool>("iguais");
        QTest::addColumn<int>("caso");
        QTest::newRow("mesma composicao") << true << 0;
        QTest::newRow("total e nomes nao contam") << true << 1;
        QTest::newRow("frutas em outra ordem") << false << 2;
        QTest::newRow("tamanho diferente") << false << 3;
        QTest::newRow("extra a mais") << false << 4;
        QTest::newRow("nome do batido diferente") << false << 5;
        QTest::newRow("preco do catalogo diferente") << false << 6;
        QTest::newRow("uma vaga a menos") << false << 7;
    }
    void compararPedidos()
    {
        QFETCH(bool, iguais);
        QFETCH(int, caso);
        const PedidoRef a = Pedido("MTB001", "G", 12, {"FRUTA001", "FRUTA002", ""}, {"MTE004"});
        PedidoRef b = Pedido("MTB001", "G", 12, {"FRUTA001", "FRUTA002", ""}, {"MTE004"});
        // Case 0 has no branch and leaves b equal to a.
        switch (caso) {
        case 1:
            // Lines are compared by the codes of their fruits and extras, so the total, the names
            // of fruits and extras and the button flag may differ. The drink is stricter: cases 5
            // and 6 show that its name and catalogue price do count.
            b->Ftotal = 99;
            b->Ffrutas[0].nome = "outro";
            b->Fextras[0].extra = "outro";
            b->Fextras[0].showbtn = false;
            break;
        case 2: std::swap(b->Ffrutas[0], b->Ffrutas[1]); break;
        case 3: b->Ftamanho = "M"; break;
        case 4: b->Fextras.append(TExtra{"MTEB02", "", 0, false}); break;
        case 5: b->FBatido.nome = "Outro"; break;
        case 6: b->FBatido.precoM = 10.01; break;
        // The slot removed here is a free one, so the number of slots matters even when the fruits
        // are the same.
        case 7: b->Ffrutas.removeLast(); break;
        }
        QCOMPARE(CompararPedidos(*a, *b), iguais);
        // Compared both ways, because an extra or a slot that only one side has must be noticed
        // whichever side comes first.
        QCOMPARE(CompararPedidos(*b, *a), iguais);
    }

    // AumentarQuantidade appends the same pointer again instead of copying the line, so a change
    // made through one entry shows in all three, and the total reads 12 + 3 = 15 everywhere.
    void unidadesCompartilhamALinha()
    {
        TListaPedidos lista{Pedido("MTB001", "G", 12, {"FRUTA001"})};
        AumentarQuantidade(lista, 0);
        AumentarQuantidade(lista, 0);
        QCOMPARE(lista.size(), 3);
        // Comparing shared pointers compares addresses, so this checks for the same object and not
        // for equal content.
        QVERIFY(lista.at(0) == lista.at(2));
        // Opening the line and adding an extra changes every unit of it.
        lista.at(1)->Fextras.append(TExtra{"MTE004", "Fruta extra", 3, true});
        lista.at(1)->Ftotal += 3;
        QCOMPARE(lista.at(0)->Fextras.size(), 1);
        QCOMPARE(lista.at(2)->Ftotal, 15.0);
        const QList<TGrupoPedido> g = AgruparPedidos(lista);
        QCOMPARE(g.size(), 1);
        QCOMPARE(g.at(0).quantidade, 3);
    }

    void agrupamento()
    {
        const PedidoRef a = Pedido("MTB001", "G", 12, {"FRUTA001", "FRUTA002"});
        const PedidoRef aDepois = Pedido("MTB001", "G", 12, {"FRUTA001", "FRUTA002"});
        const PedidoRef trocada = Pedido("MTB001", "G", 12, {"FRUTA002", "FRUTA001"});
        const PedidoRef outro = Pedido("MTB002", "M", 8);
        // Rows come in order of first appearance, and indice points to the first entry of the row
        // in this list. Entries 0 and 3 form the first row, 1 and 4 the second, and entry 2 stands
        // alone.
        const TListaPedidos lista{a, outro, trocada, aDepois, outro};
        const QList<TGrupoPedido> g = AgruparPedidos(lista);
        QCOMPARE(g.size(), 3);
        QCOMPARE(g.at(0).indice, 0);
        QCOMPARE(g.at(0).quantidade, 2); // composed separately, same product: one row
        QCOMPARE(g.at(1).indice, 1);
        QCOMPARE(g.at(1).quantidade, 2);
        QCOMPARE(g.at(2).indice, 2); // same fruits in other slots: a row of its own
        QCOMPARE(g.at(2).quantidade, 1);
        QVERIFY(a != aDepois); // still separate objects
    }

    void diminuirERemoverTudo()
    {
        const PedidoRef a = Pedido("MTB001", "G", 12, {"FRUTA001"});
        const PedidoRef igual = Pedido("MTB001", "G", 12, {"FRUTA001"});
        const PedidoRef outro = Pedido("MTB002", "M", 8);

        TListaPedidos lista{outro, a};
        DiminuirQuantidade(lista, 1); // "-" on a row of quantity 1 removes the row
        QCOMPARE(lista, TListaPedidos{outro});

        // The index points to igual, a separate object, yet both entries of a go too, because
        // removal follows composition and not identity.
        lista = {a, outro, igual, a};
        RemoverTudo(lista, 2); // "X" removes every entry equal to the row's line
        QCOMPARE(lista, TListaPedidos{outro});
    }

    void totalDaVenda()
    {
        TVenda v;
        v.ListaPedidos = {Pedido("MTB001", "G", 10), Pedido("MTB002", "G", 12)};
        v.DescontoVenda = 2;
        // 10 + 12 - 2 = 20: the delivery fee of 5 is passed in but ignored until the sale is
        // marked as a delivery.
        QCOMPARE(CalcularTotalVenda(v, 5), 20.0);
        v.bEDelivery = true;
        QCOMPARE(CalcularTotalVenda(v, 5), 25.0);
        v.DescontoVenda = 0;
        v.AcrescimoVenda = 1.5;
        v.ListaPedidos.append(v.ListaPedidos.at(0)); // a line referred to twice counts twice
        // 10 + 12 + 10 for the lines, 5 for delivery and 1.5 of surcharge make 38.5.
        QCOMPARE(CalcularTotalVenda(v, 5), 38.5);
    }

    // A size G drink outside class 11 gives a quarter off one class 11 item that comes later in
    // the list: 8 x 0.25 = 2. Each G serves one item and each item is discounted once, so two G
    // with items of 8 and 6 give 2 + 1.5 = 3.5, while two G with a single item still give 2.
    void promo2_data()
    {
        QTest::addColumn<QStringList>("itens"); // "tamanho:classe:total"
        QTest::addColumn<double>("desconto");
        QTest::newRow("G e depois item 11") << QStringList{"G:1:12", "U:11:8"} << 2.0;
        QTest::newRow("item 11 primeiro") << QStringList{"U:11:8", "G:1:12"} << 0.0;
        QTest::newRow("dois G e um item") << QStringList{"G:1:12", "G:1:12", "U:11:8"} << 2.0;
        QTest::newRow("dois G e dois itens") << QStringList{"G:1:12", "G:2:14", "U:11:8", "U:11:6"} << 3.5;
        QTest::newRow("M nao da direito") << QStringList{"M:1:10", "U:11:8"} << 0.0;
        QTest::newRow("G da classe 11 nao da direito") << QStringList{"G:11:10", "U:11:8"} << 0.0;
        QTest::newRow("uma entrada so") << QStringList{"G:1:12"} << 0.0;
        // The second G comes after the only item and has nothing left to discount, so the result
        // is the same as with one G.
        QTest::newRow("parceiro antes do G") << QStringList{"G:1:12", "U:11:8", "G:1:12"} << 2.0;
    }
    void promo2()
    {
        QFETCH(QStringList, itens);
        QFETCH(double, desconto);
        TListaPedidos lista;
        for (const QString &i : itens) {
            // "G:1:12" becomes size G, class 1 and total 12. The code is X for every line because
            // the promotion does not depend on it.
            const QStringList p = i.split(':');
            lista.append(Pedido("X", p[0], p[2].toDouble(), {}, {}, p[1].toInt()));
        }
        QCOMPARE(CalcularDescontoPromocional(lista), desconto);
    }

    // Code, flags and texts are all filled first, since anything left behind would still describe
    // the customer who was removed.
    void limparCliente()
    {
        TVenda v;
        v.iCodCliente = 99999999;
        v.bCliSomenteCPF = true;
        v.sCliCPF = "123";
        v.sCliNome = "Ana";
        v.bENome = true;
        v.LimparCliente();
        QCOMPARE(v.iCodCliente, -1);
        QVERIFY(!v.bCliSomenteCPF && !v.bENome && v.sCliCPF.isEmpty() && v.sCliNome.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstModelo)
#include "tst_modelo.moc"
