/*
 * Checks how a drink code and the answers of the drink dialog become a line of the sale, without
 * opening any dialog. BatidoDoCardapio finds the drink and refuses one that cannot be sold,
 * PedeConfiguracao tells whether its class needs the dialog, and LinhaDoBatido combines drink,
 * answers and catalogue into a line, or into nothing when the dialog was not confirmed.
 * IncluirLinha then numbers the line and adds it to the sale. Catalogo() and Respostas() supply
 * the fixed data and turn words into answers for the large table of cases.
 */
#include "platform/erro.h"
#include "terminal/core/composicao.h"

#include <QTest>

using namespace mirtana;

namespace {

// A small catalogue: one drink per class that matters, every preparation extra priced so that
// a line whose total kept them would show it, two default fruits for MTB001.
TCatalogo Catalogo()
{
    TCatalogo c;
    c.ListaClasses = {"Um",     "Clássico", "Especial", "Milkshake", "Funcional", "Tropical",
                      "Single", "Salada",   "Tigela",   "Água",      "Promoção"};
    // The fields are code, class, M price and G price. MTB099 is in class 12, past the eleven
    // names above, and MTB098 is in class 1, whose name is blanked below: both serve the error
    // cases.
    c.ListaBatidos = {{"MTB001", 2, 10, 12, {}},     {"MTB013", 3, 15, 18.9, {}},   {"MTB016", 3, 9, 11, {}},
                      {"MTB023", 4, 16.9, 19.9, {}}, {"MTB030", 4, 13, 15, {}},     {"MTB034", 8, 13, 14.5, {}},
                      {"MTB036", 8, 14, 16.5, {}},   {"MTB006", 5, 13.5, 15.5, {}}, {"MTB040", 6, 7, 8, {}},
                      {"MTB050", 9, 20, 22, {}},     {"MTB037", 10, 3, 4.5, {}},    {"MTB038", 11, 8, 10, {}},
                      {"MTB099", 12, 1, 2, {}},      {"MTB098", 1, 1, 2, {}}};
    // Class n has its name at index n - 1, so this blanks class 1. It holds spaces and not an
    // empty text, so that a name made of spaces must count as missing too.
    c.ListaClasses[0] = QStringLiteral("  ");
    for (int i = 1; i <= 17; ++i) {
        // The number is padded to two digits, so 4 gives MTEB04. The button flag is set to true
        // here so that the main test can see the rule switch it off.
        const QString codigo = QStringLiteral("MTEB%1").arg(i, 2, 10, QLatin1Char('0'));
        c.ListaExtras.append(TExtra{codigo, QStringLiteral("Preparo ") + codigo, 0.5 * i, true});
    }
    c.ListaExtras.append(TExtra{"MTE004", "Fruta extra", 3, false});
    TFrutaBatido fb{"MTB001", {{"FRUTA001", "Morango"}, {"FRUTA002", "Banana"}}};
    // Filled up to eight slots, the size FrutasDoBatido gives for each entry, so MTB001 has two
    // fruits and six free slots.
    while (fb.fruta.size() < 8)
        fb.fruta.append(TFruta{});
    c.ListaBatidoFrutas = {fb};
    return c;
}

// The dialog's answers from its start values (size M, complement Sorvete, sweetening Açúcar,
// no "+"/"-") and the options tapped; "sem diálogo" is what a drink of class 10 gets.
TRetornoBatido Respostas(const QStringList &toques)
{
    if (toques == QStringList{QStringLiteral("sem diálogo")})
        return RetornoSemConfiguracao();
    TRetornoBatido r;
    // Size 1 is M and 2 is G. Result 1 means confirmed, 2 cancelled and 0 closed. The "+" and "-"
    // answer keeps its default, because 0 already means "+".
    r.tamanho = 1;
    r.complemento = 1;
    r.tipo2 = 1;
    r.result = 1;
    for (const QString &t : toques) {
        if (t == "G")
            r.tamanho = 2;
        else if (t == "leite")
            r.base.leite = !r.base.leite;
        else if (t == "agua")
            r.base.agua = !r.base.agua;
        else if (t == "laranja")
            r.base.laranja = !r.base.laranja;
        else if (t == "sorvete")
            r.complemento = 1;
        else if (t == "yogurte")
            r.complemento = 2;
        else if (t == "nenhum")
            r.complemento = 3;
        else if (t == "acucar")
            r.tipo2 = 1;
        else if (t == "adocante")
            r.tipo2 = 2;
        else if (t == "sem acucar")
            r.tipo2 = 3;
        else if (t == "+")
            r.maismenos = 0;
        else if (t == "-")
            r.maismenos = 1;
        else if (t == "baunilha")
            r.banilha = true;
        else if (t == "canela")
            r.canela = true;
        else if (t == "mel")
            r.mel = true;
        else if (t == "prova")
            r.prova = true;
        else if (t == "cancelar")
            r.result = 2;
        else
            qFatal("toque desconhecido: %s", qPrintable(t));
    }
    return r;
}

} // namespace

// The drink rule without the screen: which answers give which preparation extras, the size
// and price by class, the line's name and fruits.
class TstRegrasBatido : public QObject
{
    Q_OBJECT

private slots:
    // The codes are compared in order, so the table also fixes the sequence: proof, sweetening,
    // its "+" or "-", bases, complement, then vanilla, cinnamon and honey. The order of the taps
    // has no influence on it.
    void linha_por_classe_e_respostas_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QStringList>("toques");
        QTest::addColumn<QString>("tamanho");
        QTest::addColumn<double>("preco");
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QStringList>("extras");
        QTest::addColumn<int>("frutas");
        using L = QStringList;
        // The dialog starts with a complement chosen, but class 2 takes neither base nor
        // complement, so only the sweetening MTEB04 appears. The two fruits are the defaults of
        // MTB001.
        QTest::newRow("classe 2 confirmado de início") << "MTB001" << L{} << "M" << 10.0 << "Botão" << L{"MTEB04"} << 2;
        QTest::newRow("classe 2 G açúcar +")
            << "MTB001" << L{"G", "+"} << "G" << 12.0 << "Botão" << L{"MTEB04", "MTEB11"} << 2;
        QTest::newRow("açúcar -") << "MTB001" << L{"-"} << "M" << 10.0 << "Botão" << L{"MTEB04", "MTEB12"} << 2;
        // "+" and "-" share one answer, so the later tap replaces the earlier one and only MTEB12
        // remains.
        QTest::newRow("+ e depois -") << "MTB001" << L{"+", "-"} << "M" << 10.0 << "Botão" << L{"MTEB04", "MTEB12"} << 2;
        // The sweetener has its own pair of codes for more and less, MTEB16 and MTEB17, where
        // sugar uses MTEB11 and MTEB12.
        QTest::newRow("adoçante +") << "MTB001" << L{"adocante", "+"} << "M" << 10.0 << "Botão" << L{"MTEB05", "MTEB16"} << 2;
        QTest::newRow("adoçante -") << "MTB001" << L{"adocante", "-"} << "M" << 10.0 << "Botão" << L{"MTEB05", "MTEB17"} << 2;
        // Without sugar there is nothing to increase, so the "+" adds no code.
        QTest::newRow("sem açúcar ignora +") << "MTB001" << L{"sem acucar", "+"} << "M" << 10.0 << "Botão" << L{"MTEB06"} << 2;
        QTest::newRow("classe 2 sem base nem complemento")
            << "MTB001" << L{"leite", "yogurte"} << "M" << 10.0 << "Botão" << L{"MTEB04"} << 2;
        // Orange is tapped before water, yet the bases come out as MTEB01, MTEB02 and MTEB03.
        // MTEB13 is the proof, MTEB06 is no sugar and MTEB15 the yogurt.
        QTest::newRow("classe 3 bases, complemento e prova")
            << "MTB013" << L{"leite", "laranja", "agua", "yogurte", "sem acucar", "prova", "G"} << "G" << 18.9 << "Botão"
            << L{"MTEB13", "MTEB06", "MTEB01", "MTEB02", "MTEB03", "MTEB15"} << 0;
        // The two taps on milk cancel out. Choosing no complement is not the same as silence: it
        // leaves its own code, MTEB09.
        QTest::newRow("classe 3 base tocada duas vezes")
            << "MTB013" << L{"leite", "leite", "nenhum"} << "M" << 15.0 << "Botão" << L{"MTEB04", "MTEB09"} << 0;
        QTest::newRow("classe 3 MTB016 água e nenhum")
            << "MTB016" << L{"agua", "nenhum"} << "M" << 9.0 << "Botão" << L{"MTEB04", "MTEB02", "MTEB09"} << 0;
        QTest::newRow("classe 4 MTB023 baunilha e canela") << "MTB023" << L{"baunilha", "canela"} << "M" << 16.9
                                                           << "Milkshake" << L{"MTEB04", "MTEB14", "MTEB07", "MTEB08"} << 0;
        QTest::newRow("classe 4 base laranja")
            << "MTB030" << L{"laranja", "G"} << "G" << 15.0 << "Milkshake" << L{"MTEB04", "MTEB03", "MTEB14"} << 0;
        // Class 8 has the fixed size P and is charged the G price whatever the dialog says. MTB034
        // also drops the milk and the complement, while MTB036 in the next row keeps both its base
        // and its complement.
        QTest::newRow("classe 8 MTB034 só adoçar, mel e prova") << "MTB034" << L{"mel", "prova", "leite", "G"} << "P" << 14.5
                                                                << "Salada" << L{"MTEB13", "MTEB04", "MTEB10"} << 0;
        QTest::newRow("classe 8 MTB036 com base e tamanho M")
            << "MTB036" << L{"agua"} << "P" << 16.5 << "Salada" << L{"MTEB04", "MTEB02", "MTEB14"} << 0;
        QTest::newRow("classe 5 nome da classe")
            << "MTB006" << L{"canela"} << "M" << 13.5 << "Funcional" << L{"MTEB04", "MTEB08"} << 0;
        QTest::newRow("classe 6 nome da classe") << "MTB040" << L{"G"} << "G" << 8.0 << "Tropical" << L{"MTEB04"} << 0;
        QTest::newRow("classe 9 tamanho G do diálogo")
            << "MTB050" << L{"G", "adocante"} << "G" << 22.0 << "Tigela" << L{"MTEB05"} << 0;
        // Without a dialog the size is X, the price is the G one (4.5, not 3) and there are no
        // extras, not even a sweetening.
        QTest::newRow("classe 10 sem diálogo") << "MTB037" << L{"sem diálogo"} << "X" << 4.5 << "Botão" << L{} << 0;
        QTest::newRow("classe 11 nome da classe") << "MTB038" << L{} << "M" << 8.0 << "Promoção" << L{"MTEB04"} << 0;
    }

    void linha_por_classe_e_respostas()
    {
        QFETCH(QString, codigo);
        QFETCH(QStringList, toques);
        QFETCH(QString, tamanho);
        QFETCH(double, preco);
        QFETCH(QString, nome);
        QFETCH(QStringList, extras);
        QFETCH(int, frutas);
        const TCatalogo catalogo = Catalogo();
        TBatido batido = BatidoDoCardapio(codigo, catalogo);
        // Ties the table to the rule: a row may use the answers without a dialog only if its class
        // does not ask for one.
        QCOMPARE(PedeConfiguracao(batido.classe), toques != QStringList{QStringLiteral("sem diálogo")});
        // Stands for the text of the tapped button. Classes 2, 3 and 10 keep it as the name of the
        // line, and the others in the table replace it with the name of their class.
        batido.nome = QStringLiteral("Botão");
        const std::optional<TPedido> linha = LinhaDoBatido(batido, Respostas(toques), catalogo);
        QVERIFY(linha.has_value());
        QCOMPARE(linha->Ftamanho, tamanho);
        QCOMPARE(linha->Ftotal, preco); // the size price, not the preparation extras' prices
        QCOMPARE(linha->FBatido.nome, nome);
        QCOMPARE(linha->FBatido.codigo, codigo);
        QStringList codigos;
        for (const TExtra &e : linha->Fextras) {
            codigos << e.codigo;
            QCOMPARE(e.extra, QStringLiteral("Preparo ") + e.codigo); // looked up in the catalogue
            // The catalogue has this flag set for all the preparations, so a false here can only
            // come from the rule.
            QVERIFY(!e.showbtn);
        }
        QCOMPARE(codigos, extras);
        QCOMPARE(ContarFrutas(*linha), frutas);
        // The line has no number yet: IncluirLinha gives it one.
        QVERIFY(linha->FCodigo.isEmpty());
    }

    void dialogo_cancelado_nao_da_linha()
    {
        const TCatalogo catalogo = Catalogo();
        for (const QString &codigo : QStringList{"MTB001", "MTB013", "MTB034"}) {
            const TBatido batido = BatidoDoCardapio(codigo, catalogo);
            // The taps made before cancelling must leave no trace, so there is no line at all and
            // not a partly filled one.
            QVERIFY(!LinhaDoBatido(batido, Respostas({"G", "prova", "cancelar"}), catalogo).has_value());
            TRetornoBatido fechado = Respostas({});
            fechado.result = 0; // closed without an answer
            QVERIFY(!LinhaDoBatido(batido, fechado, catalogo).has_value());
        }
    }

    void so_a_classe_10_dispensa_o_dialogo_e_6_7_9_abrem_as_frutas()
    {
        // Runs from 0 to 12, one step past each end of the named classes, so a class out of range
        // asks for the dialog too.
        for (int classe = 0; classe <= 12; ++classe) {
            QCOMPARE(PedeConfiguracao(classe), classe != 10);
            QCOMPARE(EscolheFrutasAoIncluir(classe), classe == 6 || classe == 7 || classe == 9);
        }
    }

    void batido_fora_do_cardapio_levanta_erro_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<bool>("catalogoVazio");
        QTest::addColumn<QString>("trecho");
        QTest::newRow("catálogo vazio") << "MTB001" << true << "Componente não carregado";
        // LocalizarBatido raises an error only for an empty list and otherwise returns an empty
        // drink, so BatidoDoCardapio has to detect the missing code itself.
        QTest::newRow("código que o catálogo não tem") << "MTB777" << false << "O batido MTB777 não está no cadastro";
        QTest::newRow("classe além de Classes.txt") << "MTB099" << false << "é da classe 12, que não tem nome";
        QTest::newRow("classe de nome em branco") << "MTB098" << false << "é da classe 1, que não tem nome";
    }

    void batido_fora_do_cardapio_levanta_erro()
    {
        QFETCH(QString, codigo);
        QFETCH(bool, catalogoVazio);
        QFETCH(QString, trecho);
        TCatalogo catalogo = Catalogo();
        if (catalogoVazio)
            catalogo.ListaBatidos.clear();
        try {
            BatidoDoCardapio(codigo, catalogo);
            QFAIL("sem erro");
        } catch (const comum::Erro &e) {
            QVERIFY2(e.mensagem().contains(trecho), qPrintable(e.mensagem()));
        }
    }

    // Unlike the preparations, an extra added here raises the total: 10 + 3 = 13. The unknown code
    // still appends an entry, empty and with price 0, so the line ends up with two extras.
    void extra_soma_o_seu_preco_e_desconhecido_vale_zero()
    {
        const TCatalogo catalogo = Catalogo();
        TPedido linha;
        linha.Ftotal = 10;
        AcrescentarExtra(linha, QStringLiteral("MTE004"), true, catalogo.ListaExtras);
        AcrescentarExtra(linha, QStringLiteral("MTE999"), false, catalogo.ListaExtras);
        QCOMPARE(linha.Ftotal, 13.0);
        QCOMPARE(linha.Fextras.size(), 2);
        QCOMPARE(linha.Fextras.at(0).extra, QStringLiteral("Fruta extra"));
        QVERIFY(linha.Fextras.at(0).showbtn); // the catalogue's flag is replaced by the caller's
        QVERIFY(linha.Fextras.at(1).codigo.isEmpty());
        QCOMPARE(linha.Fextras.at(1).preco, 0.0);
    }

    // The number is the position in the list, counting units and not distinct lines. The first
    // line gets 1, its second unit takes place 2 without a number of its own, and the next line
    // gets 3.
    void linhas_incluidas_sao_numeradas_em_seguida()
    {
        TVenda venda;
        const TCatalogo catalogo = Catalogo();
        const TBatido batido = BatidoDoCardapio(QStringLiteral("MTB001"), catalogo);
        // The optional can be dereferenced directly because Respostas starts out confirmed, so a
        // line is certain to exist.
        const PedidoRef primeira = IncluirLinha(venda, *LinhaDoBatido(batido, Respostas({}), catalogo));
        AumentarQuantidade(venda.ListaPedidos, 0); // a second unit of the same line
        const PedidoRef terceira = IncluirLinha(venda, *LinhaDoBatido(batido, Respostas({"G"}), catalogo));
        QCOMPARE(venda.ListaPedidos.size(), 3);
        QCOMPARE(primeira->FCodigo, QStringLiteral("1"));
        QCOMPARE(terceira->FCodigo, QStringLiteral("3"));
        // These compare pointers: IncluirLinha must return the very object it stored, so that
        // later changes reach the sale.
        QCOMPARE(venda.ListaPedidos.last(), terceira);
        QCOMPARE(venda.ListaPedidos.first(), primeira);
    }
};

QTEST_GUILESS_MAIN(TstRegrasBatido)
#include "tst_regras_batido.moc"
