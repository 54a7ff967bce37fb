/*
 * Takes drink buttons through to order lines on a live demo window and checks what lands in the
 * sale. The tests build their own TAmbienteTela, so no sale carries over from one to the next;
 * Pedir arms the answer to the drink dialog and then taps, and the result is read from venda() and
 * from the controls. A line in the list is tapped (PanelBatido_0) to become PedidoAtual before its
 * fruits or extras change, while the drinks of classes 6 and 9 open their line as soon as the
 * dialog is confirmed. Message box answers must be queued with ResponderProximas before the tap
 * that raises the box.
 */
#include "terminal/tela/principal/tests/ambiente_tela.h"

#include <QScrollArea>
#include <QStackedWidget>

using namespace mirtana;

// From a tap on a drink button to an order line; fruits and extras of the open line.
class TstComposicao : public QObject
{
    Q_OBJECT

private slots:
    // A row gives the drink code, the option buttons tapped in its dialog and the line that must
    // result. An empty tap list confirms the dialog as it opens, which gives size M in the rows of
    // classes 3, 4, 5 and 11 and size P in class 8. Class 10 has no dialog and gets size X.
    void linha_por_classe_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QStringList>("toques");
        QTest::addColumn<QString>("tamanho");
        QTest::addColumn<double>("preco");
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QStringList>("extras");
        QTest::addColumn<int>("frutas");
        QTest::newRow("classe 10 sem diálogo") << "MTB037" << QStringList() << "X" << 4.50 << "Água Mineral" << QStringList() << 0;
        QTest::newRow("classe 3 MTB017 confirmado") << "MTB017" << QStringList() << "M" << 9.90 << "Limonada Suíça"
                                                    << QStringList{"MTEB04", "MTEB02", "MTEB09"} << 1;
        // The extras do not follow the order of the taps: MTEB13, found in the two rows that tap
        // rProva and in no other, comes first although rProva is tapped fifth. MTEB04, which a
        // dialog confirmed untouched gives, is gone once rSemAcucar is tapped.
        QTest::newRow("classe 3 com base, complemento e prova")
            << "MTB013" << QStringList{"rLeite", "rLaranja", "rYogurte", "rSemAcucar", "rProva", "CGrande"} << "G" << 18.90
            << "Açaí Power" << QStringList{"MTEB13", "MTEB06", "MTEB01", "MTEB03", "MTEB15"} << 2;
        QTest::newRow("classe 4 MTB023 confirmado") << "MTB023" << QStringList() << "M" << 16.90 << "Milkshake"
                                                    << QStringList{"MTEB04", "MTEB14", "MTEB07", "MTEB08"} << 0;
        QTest::newRow("classe 8 MTB034 com mel e prova") << "MTB034" << QStringList{"rMel", "rProva"} << "P" << 14.50
                                                         << "Salada de Frutas" << QStringList{"MTEB13", "MTEB04", "MTEB10"} << 4;
        QTest::newRow("classe 8 MTB036") << "MTB036" << QStringList() << "P" << 16.50 << "Salada de Frutas"
                                         << QStringList{"MTEB04", "MTEB14"} << 4;
        // rAdocante puts MTEB05 where the next row has MTEB04, and rMenosAcucar adds MTEB17 behind
        // it, so the sweetener and its amount are two separate extras.
        QTest::newRow("classe 2 adoçante e menos") << "MTB001" << QStringList{"CGrande", "rAdocante", "rMenosAcucar"} << "G" << 15.90
                                                   << "Morango + Banana" << QStringList{"MTEB05", "MTEB17"} << 2;
        QTest::newRow("classe 2 açúcar e mais") << "MTB002" << QStringList{"rMaisAcucar"} << "M" << 12.90
                                                << "Manga + Abacaxi + Maracujá" << QStringList{"MTEB04", "MTEB11"} << 3;
        // In classes 5 and 11 FBatido.nome takes the name of the class, while the class 2 rows
        // above keep a name made of their fruits.
        QTest::newRow("classe 5 leva o nome da classe") << "MTB006" << QStringList() << "M" << 13.50 << "Funcional"
                                                        << QStringList{"MTEB04"} << 2;
        QTest::newRow("classe 11 leva o nome da classe") << "MTB038" << QStringList() << "M" << 8.00 << "Promoção"
                                                         << QStringList{"MTEB04"} << 1;
    }

    // Orders one drink in an empty sale and compares the stored line, then the screen: after a
    // confirmed dialog the line is in the list, closed, and the list page is in front.
    void linha_por_classe()
    {
        QFETCH(QString, codigo);
        QFETCH(QStringList, toques);
        QFETCH(QString, tamanho);
        QFETCH(double, preco);
        QFETCH(QString, nome);
        QFETCH(QStringList, extras);
        QFETCH(int, frutas);
        TAmbienteTela a;
        a.Pedir(codigo, toques);
        QCOMPARE(a.venda().ListaPedidos.size(), 1);
        const TPedido &linha = *a.venda().ListaPedidos.at(0);
        QCOMPARE(linha.Ftamanho, tamanho);
        // QCOMPARE compares doubles with a tolerance, so a computed price need not match the
        // literal to the last bit.
        QCOMPARE(linha.Ftotal, preco);
        QCOMPARE(linha.FBatido.nome, nome);
        QCOMPARE(a.CodigosExtras(0), extras);
        QCOMPARE(ContarFrutas(linha), frutas);
        QCOMPARE(linha.FCodigo, QStringLiteral("1"));
        // What the dialog adds is preparation, not a paid extra, so showbtn must be false;
        // fruta_extra_sai_com_o_seu_extra checks that such an extra gets no remove button on the
        // screen.
        for (const TExtra &e : linha.Fextras)
            QVERIFY(!e.showbtn);
        QVERIFY(!a.venda().PedidoAtual);
        QCOMPARE(PaginaAtual(*a.tela, QStringLiteral("TabPedido")), QStringLiteral("tabPedidoLista"));
        QVERIFY(a.Controle(QStringLiteral("PanelBatido_0")));
        // For MTB037 no dialog appears: the timer armed by Pedir finds nothing to answer, polls on
        // until the window that owns it is destroyed, and ultimoDialogo stays empty. For the other
        // drinks the title proves that the dialog was really shown and answered.
        QCOMPARE(a.ultimoDialogo.isEmpty(), codigo == QLatin1String("MTB037"));
    }

    // Cancelling a second drink while a line is open must neither add an entry nor close the open
    // line.
    void cancelar_nao_muda_a_venda()
    {
        TAmbienteTela a;
        a.Pedir(QStringLiteral("MTB001"));
        a.Tocar(QStringLiteral("PanelBatido_0"));
        // PedidoRef is a shared pointer, so the comparison below asks for the very same line
        // object, not for one with equal contents.
        const PedidoRef aberta = a.venda().PedidoAtual;
        QVERIFY(aberta);
        a.Pedir(QStringLiteral("MTB002"), {QStringLiteral("CGrande")}, false);
        QCOMPARE(a.venda().ListaPedidos.size(), 1);
        QCOMPARE(a.venda().PedidoAtual, aberta);
        // The title shows that the second dialog did open. Without this check the test would also
        // pass if the tap on MTB002 had done nothing.
        QCOMPARE(a.ultimoDialogo, QStringLiteral("Configuração de Pedido - Manga + Abacaxi + Maracujá"));
    }

    // A button whose code has no catalogue entry must end in one warning that names the code, and
    // in no order line.
    void codigo_fora_do_catalogo_avisa_e_nao_adiciona()
    {
        TAmbienteTela a;
        a.BotaoAvulso(QStringLiteral("MTB999"), QStringLiteral("Suco Novo"));
        // Queued before the tap, because the warning is raised and answered while the click is
        // still being handled.
        a.tela->dialogos()->ResponderProximas({1});
        a.Tocar(QStringLiteral("MTB999"));
        QVERIFY(a.venda().ListaPedidos.isEmpty());
        QCOMPARE(a.tela->dialogos()->mensagens().size(), 1);
        QVERIFY(a.tela->dialogos()->mensagens().at(0).startsWith(QStringLiteral("Aviso: ")));
        QVERIFY(a.tela->dialogos()->mensagens().at(0).contains(QStringLiteral("MTB999")));
    }

    // Class numbers that lead to no usable name: below the first class, past the end of the list,
    // negative, or pointing at a blank line.
    void classe_sem_nome_avisa_e_nao_adiciona_data()
    {
        QTest::addColumn<int>("classe");
        QTest::addColumn<bool>("linhaVazia"); // the class's line of "Classes.txt" is blank
        QTest::newRow("classe 0") << 0 << false;
        QTest::newRow("classe alem do arquivo") << 40 << false;
        QTest::newRow("classe negativa") << -1 << false;
        QTest::newRow("linha em branco") << 5 << true;
        QTest::newRow("classe 10 em branco") << 10 << true; // no drink dialog: the check comes first all the same
    }
    // Adds a drink of the given class to the loaded catalogue and taps a button for it. The
    // warning must come before the drink dialog and leave the sale and the page as they were.
    void classe_sem_nome_avisa_e_nao_adiciona()
    {
        QFETCH(int, classe);
        QFETCH(bool, linhaVazia);
        TAmbienteTela a;
        // Classes count from 1 and the list from 0, so class 5 blanks entry 4. The entry is set to
        // two spaces rather than to an empty string: a name made of blanks must count as no name.
        if (linhaVazia)
            a.terminal->catalogo.ListaClasses[classe - 1] = QStringLiteral("  ");
        TBatido b;
        b.codigo = QStringLiteral("MTB990");
        b.classe = classe;
        b.precoM = 9;
        b.precoG = 11;
        // With the drink in the catalogue the lookup by code succeeds, so the warning can only be
        // about the class. The check for "não está no cadastro" below keeps the two warnings
        // apart.
        a.terminal->catalogo.ListaBatidos << b;
        a.BotaoAvulso(QStringLiteral("MTB990"), QStringLiteral("Suco Novo"));
        a.ResponderBatido({}); // should the drink dialog open after all, it is confirmed, not left hanging
        a.tela->dialogos()->ResponderProximas({1});
        a.Tocar(QStringLiteral("MTB990"));
        QVERIFY(a.venda().ListaPedidos.isEmpty());
        QVERIFY(a.ultimoDialogo.isEmpty());
        const QStringList mensagens = a.tela->dialogos()->mensagens();
        QCOMPARE(mensagens.size(), 1);
        QVERIFY2(mensagens.at(0).startsWith(QStringLiteral("Aviso: O batido MTB990 é da classe %1, que não tem nome").arg(classe)),
                 qPrintable(mensagens.at(0)));
        QVERIFY(!mensagens.at(0).contains(QStringLiteral("não está no cadastro")));
        QCOMPARE(PaginaAtual(*a.tela, QStringLiteral("TabPedido")), QStringLiteral("TabPedidoWait"));
    }

    // A class 6 line starts without its fruit: confirming the dialog opens the line and goes
    // straight to the fruit page, and the chosen fruit brings up the page of the line.
    void classe_6_abre_a_escolha_de_uma_fruta()
    {
        TAmbienteTela a;
        CONTROLE_NOMEADO(QPushButton, excluirFruta1, *a.tela, QStringLiteral("excluirFruta1"));
        CONTROLE(QPushButton, PedidoFrutasAddBtn, *a.tela);
        CONTROLE(QLabel, ifruta_topping, *a.tela);
        a.BotaoAvulso(QStringLiteral("MTB025"), QStringLiteral("Suco de Laranja"));
        a.Pedir(QStringLiteral("MTB025"));
        QCOMPARE(PaginaAtual(*a.tela, QStringLiteral("TabPedido")), QStringLiteral("TabPedidoFrutas"));
        // No tap on the list was needed: the new line is already PedidoAtual, the same object as
        // the entry in the list.
        QCOMPARE(a.venda().PedidoAtual, a.venda().ListaPedidos.at(0));
        QCOMPARE(a.venda().PedidoAtual->FBatido.nome, QStringLiteral("Suco Simples"));
        a.Tocar(QStringLiteral("FRUTA006"));
        QCOMPARE(PaginaAtual(*a.tela, QStringLiteral("TabPedido")), QStringLiteral("tabPedidoPrincipal"));
        QCOMPARE(a.venda().PedidoAtual->Ffrutas.at(0).nome, QStringLiteral("Laranja"));
        // One fruit fills this line, so it can be removed but the add button is hidden and there
        // is no topping slot.
        QVERIFY(excluirFruta1->isVisible());
        QVERIFY(!PedidoFrutasAddBtn->isVisible());
        QVERIFY(!ifruta_topping->isVisible());
    }

    // Follows a class 9 line from its first fruit to a full line and back. The label of the add
    // button tells what the next fruit will be: "+" for an ordinary one, "T" for the topping.
    void classe_9_quarta_fruta_vira_topping()
    {
        TAmbienteTela a;
        CONTROLE(QLabel, lblPedidoFrutasAddBtn, *a.tela);
        CONTROLE(QLabel, ifruta_topping, *a.tela);
        CONTROLE(QLabel, lbltopping, *a.tela);
        CONTROLE(QPushButton, btnexcluirtopping, *a.tela);
        CONTROLE_NOMEADO(QLabel, ifruta_4, *a.tela, QStringLiteral("ifruta_4"));
        CONTROLE_NOMEADO(QPushButton, excluirFruta4, *a.tela, QStringLiteral("excluirFruta4"));
        CONTROLE(QPushButton, PedidoFrutasAddBtn, *a.tela);
        a.BotaoAvulso(QStringLiteral("MTB035"), QStringLiteral("Açaí na Tigela"));
        a.Pedir(QStringLiteral("MTB035"));
        QCOMPARE(PaginaAtual(*a.tela, QStringLiteral("TabPedido")), QStringLiteral("TabPedidoFrutas"));
        // Keeps hold of the line so that the counts below are read from the same object after each
        // change of page.
        const PedidoRef linha = a.venda().PedidoAtual;
        QCOMPARE(linha->Ftamanho, QStringLiteral("G"));
        QCOMPARE(linha->Ftotal, 19.90);
        a.Tocar(QStringLiteral("FRUTA001"));
        QCOMPARE(lblPedidoFrutasAddBtn->text(), QStringLiteral("+"));
        a.Tocar(QStringLiteral("PedidoFrutasAddBtn"));
        a.Tocar(QStringLiteral("FRUTA002"));
        // Two fruits were tapped and the count is three, so the line already had one when it was
        // created. Three is the point where the label turns to "T".
        QCOMPARE(ContarFrutas(*linha), 3);
        QCOMPARE(lblPedidoFrutasAddBtn->text(), QStringLiteral("T"));
        QVERIFY(!ifruta_topping->isVisible());
        a.Tocar(QStringLiteral("PedidoFrutasAddBtn"));
        a.Tocar(QStringLiteral("FRUTA012"));
        QCOMPARE(ContarFrutas(*linha), 4);
        QVERIFY(ifruta_topping->isVisible());
        QVERIFY(lbltopping->isVisible());
        QVERIFY(btnexcluirtopping->isVisible());
        // The fourth fruit is drawn in ifruta_topping, with its own label and remove button. Its
        // code is kept in the "fruta" property, and the regular fourth slot stays empty with its
        // button hidden.
        QCOMPARE(ifruta_topping->property("fruta").toString(), QStringLiteral("FRUTA012"));
        QVERIFY(ifruta_4->pixmap().isNull());
        QVERIFY(!excluirFruta4->isVisible());
        QVERIFY(!PedidoFrutasAddBtn->isVisible());

        // 6 is the answer yes and 7 is no, as in remover_fruta_respeita_a_resposta_data.
        a.tela->dialogos()->ResponderProximas({6});
        a.Tocar(QStringLiteral("btnexcluirtopping"));
        QCOMPARE(a.tela->dialogos()->mensagens(), QStringList{QStringLiteral("Confirmação: Deseja remover a fruta \r\nUva ?")});
        QCOMPARE(ContarFrutas(*linha), 3);
        QVERIFY(!ifruta_topping->isVisible());
        // With the topping gone the count is back to three, so the add button offers the topping
        // again.
        QCOMPARE(lblPedidoFrutasAddBtn->text(), QStringLiteral("T"));
    }

    // MTB001 starts with FRUTA001 and FRUTA002, and the first one is asked to go. On yes the
    // second moves up into its place; on no both stay.
    void remover_fruta_respeita_a_resposta_data()
    {
        QTest::addColumn<int>("resposta");
        QTest::addColumn<QStringList>("frutas");
        QTest::newRow("sim remove e as seguintes sobem") << 6 << QStringList{"FRUTA002"};
        QTest::newRow("não mantém") << 7 << QStringList{"FRUTA001", "FRUTA002"};
    }

    void remover_fruta_respeita_a_resposta()
    {
        QFETCH(int, resposta);
        QFETCH(QStringList, frutas);
        TAmbienteTela a;
        CONTROLE_NOMEADO(QPushButton, excluirFruta2, *a.tela, QStringLiteral("excluirFruta2"));
        a.Pedir(QStringLiteral("MTB001"));
        a.Tocar(QStringLiteral("PanelBatido_0"));
        a.tela->dialogos()->ResponderProximas({resposta});
        a.Tocar(QStringLiteral("excluirFruta1"));
        QStringList codigos;
        // Ffrutas can hold slots with an empty code. They are skipped, and the order of the others
        // is kept, so the comparison also sees a fruit in the wrong place.
        for (const TFruta &f : a.venda().PedidoAtual->Ffrutas) {
            if (!f.codigo.isEmpty())
                codigos << f.codigo;
        }
        QCOMPARE(codigos, frutas);
        // The remove buttons belong to positions, not to fruits: after a yes there is one fruit
        // left, in position 1, and the button of position 2 disappears.
        QCOMPARE(excluirFruta2->isVisible(), resposta != 6);
    }

    // Buying the extra MTE004 opens room for a third fruit, and removing that extra has to take
    // the fruit and the price away with it.
    void fruta_extra_sai_com_o_seu_extra()
    {
        TAmbienteTela a;
        CONTROLE(QPushButton, PedidoFrutasAddBtn, *a.tela);
        CONTROLE_NOMEADO(QPushButton, excluirFruta3, *a.tela, QStringLiteral("excluirFruta3"));
        a.Pedir(QStringLiteral("MTB001"));
        a.Tocar(QStringLiteral("PanelBatido_0"));
        // The two fruits of MTB001 fill the line, so there is no add button until the extra is
        // bought.
        QVERIFY(!PedidoFrutasAddBtn->isVisible());
        a.Tocar(QStringLiteral("btnAdicionarExtra"));
        QCOMPARE(PaginaAtual(*a.tela, QStringLiteral("TabPedido")), QStringLiteral("TabPedidoExtras"));
        a.Tocar(QStringLiteral("lblextra_MTE004"));
        QCOMPARE(PaginaAtual(*a.tela, QStringLiteral("TabPedido")), QStringLiteral("tabPedidoPrincipal"));
        const PedidoRef linha = a.venda().PedidoAtual;
        QCOMPARE(linha->Ftotal, 12.90 + 3.00);
        QVERIFY(PedidoFrutasAddBtn->isVisible());
        a.Tocar(QStringLiteral("PedidoFrutasAddBtn"));
        a.Tocar(QStringLiteral("FRUTA009"));
        QCOMPARE(ContarFrutas(*linha), 3);
        QVERIFY(!PedidoFrutasAddBtn->isVisible());
        // The extras are numbered from 0 in the order of the line: MTEB04 from the dialog is 0 and
        // the bought MTE004 is 1.
        QVERIFY(a.Controle(QStringLiteral("PanelExtra_1")));

        a.tela->dialogos()->ResponderProximas({6});
        a.Tocar(QStringLiteral("btnremoveextra_1"));
        QCOMPARE(a.tela->dialogos()->mensagens(), QStringList{QStringLiteral("Confirmação: Deseja realmente remover o Extra:\r\nFruta extra?")});
        QCOMPARE(a.CodigosExtras(0), QStringList{QStringLiteral("MTEB04")});
        // Three fruits become two and 15.90 becomes 12.90. If the third fruit stayed, the customer
        // would keep it without paying.
        QCOMPARE(ContarFrutas(*linha), 2);
        QCOMPARE(linha->Ftotal, 12.90);
        QVERIFY(!excluirFruta3->isVisible());
        // Preparation extras carry no remove button.
        QVERIFY(a.Controle(QStringLiteral("PanelExtra_0")));
        QVERIFY(!a.Controle(QStringLiteral("btnremoveextra_0")));
    }

    // Two units of one drink are two entries in ListaPedidos that point to one shared line, so a
    // change of fruit reaches both.
    void fruta_muda_todas_as_unidades_da_linha()
    {
        TAmbienteTela a;
        a.Pedir(QStringLiteral("MTB001"));
        a.Tocar(QStringLiteral("btnsomabatido_0"));
        QCOMPARE(a.Controle<QLabel>(QStringLiteral("lblqtdbatido_0"))->text(), QStringLiteral("2"));
        a.Tocar(QStringLiteral("PanelBatido_0"));
        a.tela->dialogos()->ResponderProximas({6});
        a.Tocar(QStringLiteral("excluirFruta2"));
        a.Tocar(QStringLiteral("PedidoFrutasAddBtn"));
        a.Tocar(QStringLiteral("FRUTA005"));
        QCOMPARE(a.venda().ListaPedidos.at(1)->Ffrutas.at(1).nome, QStringLiteral("Maracujá"));
        // Compares pointers: both entries are the same object. With separate copies the fruit
        // change would reach one unit, and the quantity of 2 checked at the end could no longer
        // stand for equal drinks.
        QCOMPARE(a.venda().ListaPedidos.at(0), a.venda().ListaPedidos.at(1));
        a.Tocar(QStringLiteral("btnFinalizarPedido"));
        QVERIFY(!a.venda().PedidoAtual);
        QCOMPARE(a.Controle<QLabel>(QStringLiteral("lblqtdbatido_0"))->text(), QStringLiteral("2"));
    }

    // The fruit page has 42 buttons, so 14 rows of three. Buttons 1, 3 and 4 are enough to check
    // the grid: 3 shares the row of 1, and 4 starts the next row in the same column.
    void escolha_de_frutas_tem_42_botoes_em_linhas_de_tres()
    {
        TAmbienteTela a;
        CONTROLE(QScrollArea, sbFrutas, *a.tela);
        a.Pedir(QStringLiteral("MTB001"));
        a.Tocar(QStringLiteral("PanelBatido_0"));
        a.tela->PedidoFrutasAddBtnClick();
        a.tela->PedidoFrutasAddBtnClick(); // rebuilt, not doubled
        // Delivers the events already posted, such as layout requests, before the buttons are
        // counted and their positions read.
        QCoreApplication::sendPostedEvents();
        // The anchored pattern takes names of FRUTA and exactly three digits, which leaves out
        // other buttons in the scroll area.
        const auto botoes = sbFrutas->findChildren<QPushButton *>(QRegularExpression(QStringLiteral("^FRUTA\\d{3}$")));
        QCOMPARE(botoes.size(), 42);
        auto *primeiro = a.Controle<QPushButton>(QStringLiteral("FRUTA001"));
        auto *terceiro = a.Controle<QPushButton>(QStringLiteral("FRUTA003"));
        auto *quarto = a.Controle<QPushButton>(QStringLiteral("FRUTA004"));
        QCOMPARE(primeiro->size(), QSize(80, 100));
        QCOMPARE(terceiro->y(), primeiro->y());
        QVERIFY(terceiro->x() > primeiro->x());
        QVERIFY(quarto->y() > primeiro->y());
        QCOMPARE(quarto->x(), primeiro->x());
        QVERIFY(!a.Controle<QPushButton>(QStringLiteral("FRUTA041"))->icon().isNull());
        QVERIFY(a.Controle<QPushButton>(QStringLiteral("FRUTA042"))->icon().isNull());
        // The last button has no fruit: the line stays as it was.
        const QList<TFruta> antes = a.venda().PedidoAtual->Ffrutas;
        a.Tocar(QStringLiteral("FRUTA042"));
        QCOMPARE(ContarFrutas(*a.venda().PedidoAtual), 2);
        QCOMPARE(a.venda().PedidoAtual->Ffrutas.size(), antes.size());
    }

    // The extras page offers MTE002 to MTE007, leaving out MTE001 and the preparation extras. It
    // is opened twice so that rows left over from the first visit would show up as duplicates.
    void escolha_de_extras_pula_o_primeiro_e_os_de_preparo()
    {
        TAmbienteTela a;
        CONTROLE(QScrollArea, sbExtrasM, *a.tela);
        a.Pedir(QStringLiteral("MTB001"));
        a.Tocar(QStringLiteral("PanelBatido_0"));
        a.Tocar(QStringLiteral("btnAdicionarExtra"));
        a.Tocar(QStringLiteral("btnExtrasVoltar"));
        a.Tocar(QStringLiteral("btnAdicionarExtra"));
        QStringList oferecidos;
        // "^MTE" also matches a code such as MTEB04, so a preparation extra in the list would be
        // caught. The anchor is needed because a QLabel is a QFrame too, and a name such as
        // lblextra_MTE004 contains the code.
        for (QFrame *linha : sbExtrasM->widget()->findChildren<QFrame *>(QRegularExpression(QStringLiteral("^MTE"))))
            oferecidos << linha->objectName();
        QCOMPARE(oferecidos, (QStringList{"MTE002", "MTE003", "MTE004", "MTE005", "MTE006", "MTE007"}));
    }
};

QTEST_MAIN(TstComposicao)
#include "tst_composicao.moc"
