/*
 * Drives the real main window over demo data and reads back its labels, pages and sizes. Each test
 * that needs the window builds its own TAmbienteTela, so no sale or setting carries over. Its
 * timers are stopped, so a test either taps a control, which runs the screen's own handlers, or
 * changes the sale or the configuration directly and then calls AtualizarTela to have the change
 * drawn. Checks on geometry mostly use the QTRY macros, because layouts settle only while the
 * event loop runs. The functions ending in _data supply the rows that the test of the same name
 * fetches.
 */
#include "terminal/tela/principal/tests/ambiente_tela.h"

#include "common/regional.h"
#include "terminal/tela/principal/cardapio.h"
#include "terminal/tela/principal/componentes.h"

#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

using namespace mirtana;

// The redraw of the order screen, its page flow and the side panel.
class TstRedesenho : public QObject
{
    Q_OBJECT

private:
    // Builds an order line without the menu or the drink dialog. The total is set directly, so a
    // test can choose an amount that no drink costs. Code, class and size are fixed, so two lines
    // with the same name and total are alike to the list and share a row; pass different names to
    // get separate rows.
    static PedidoRef Linha(double total, const QString &nome = QStringLiteral("Linha"))
    {
        auto linha = std::make_shared<TPedido>();
        linha->FBatido.codigo = QStringLiteral("MTB999");
        linha->FBatido.classe = 2;
        linha->FBatido.nome = nome;
        linha->Ftamanho = QStringLiteral("M");
        linha->Ftotal = total;
        return linha;
    }

private slots:
    // The number in a row's control names is the index in ListaPedidos of the first entry of its
    // group, not the position of the row. Three MTB037 take entries 0 to 2 and MTB001 takes entry
    // 3, so the rows are PanelBatido_0 and PanelBatido_3, and there is no PanelBatido_1.
    void linhas_agrupadas_e_quantidades()
    {
        TAmbienteTela a;
        CONTROLE(QScrollArea, sbListaPedidos, *a.tela);
        CONTROLE(QLabel, lblvalor, *a.tela);
        CONTROLE(QLabel, lblvalordecimal, *a.tela);
        for (int i = 0; i < 3; ++i)
            a.Tocar(QStringLiteral("MTB037"));
        // This drink opens the dialog, so its answer has to be armed before the tap. With no
        // option taps the dialog is confirmed as it opens.
        a.Pedir(QStringLiteral("MTB001"));
        QVERIFY(a.Controle(QStringLiteral("PanelBatido_0")));
        QVERIFY(a.Controle(QStringLiteral("PanelBatido_3")));
        // The pattern is anchored at the start so that only the row panels count: four entries,
        // two rows.
        QCOMPARE(sbListaPedidos->findChildren<TPainelClicavel *>(QRegularExpression(QStringLiteral("^PanelBatido_"))).size(), 2);
        QCOMPARE(a.Controle<QLabel>(QStringLiteral("lblqtdbatido_0"))->text(), QStringLiteral("3"));
        QCOMPARE(a.Controle<QLabel>(QStringLiteral("lblqtdbatido_3"))->text(), QStringLiteral("1"));
        QVERIFY(a.Controle(QStringLiteral("PanelBatido_0"))->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly));
        QStringList textos;
        for (QLabel *l : a.Controle(QStringLiteral("PanelBatido_3"))->findChildren<QLabel *>())
            textos << l->text();
        QVERIFY(textos.contains(QStringLiteral("Morango + Banana #4")));
        QCOMPARE(lblvalor->text(), QStringLiteral("26")); // 3 × 4,50 + 12,90
        QCOMPARE(lblvalordecimal->text(), QStringLiteral("40"));

        // Minus takes one entry out of the group, so the entries after it move down by one and the
        // controls of the later rows are renamed.
        a.Tocar(QStringLiteral("btndimibatido_0"));
        QCOMPARE(a.Controle<QLabel>(QStringLiteral("lblqtdbatido_0"))->text(), QStringLiteral("2"));
        // The second row is now the entry at index 2.
        a.Tocar(QStringLiteral("btnsomabatido_2"));
        QCOMPARE(a.Controle<QLabel>(QStringLiteral("lblqtdbatido_2"))->text(), QStringLiteral("2"));
        // Remove takes out the whole group, not one entry. The list holds 2 + 2 entries here; the
        // two that stay move to index 0, so the row named _2 must be gone.
        a.Tocar(QStringLiteral("btnremovebatido_0"));
        QCOMPARE(a.venda().ListaPedidos.size(), 2);
        QVERIFY(!a.Controle(QStringLiteral("PanelBatido_2")));
        QCOMPARE(a.Controle<QLabel>(QStringLiteral("lblqtdbatido_0"))->text(), QStringLiteral("2"));
    }

    // Tapping a row opens the page of that line, and the finish button must both return to the
    // list and clear PedidoAtual; otherwise the sale would still point at a line that is no longer
    // being edited.
    void linha_tocada_abre_a_pagina_da_linha()
    {
        TAmbienteTela a;
        CONTROLE(QLabel, lblPedidoNome, *a.tela);
        CONTROLE(QLabel, lblPedidoTamanho, *a.tela);
        CONTROLE_NOMEADO(QLabel, ifruta_1, *a.tela, QStringLiteral("ifruta_1"));
        CONTROLE_NOMEADO(QLabel, ifruta_3, *a.tela, QStringLiteral("ifruta_3"));
        CONTROLE(QLabel, lblvalor, *a.tela);
        // The large option has to reach both the size letter and the price: the same drink
        // confirmed without options costs 12,90, and here the whole part reads 15.
        a.Pedir(QStringLiteral("MTB001"), {QStringLiteral("CGrande")});
        a.Tocar(QStringLiteral("PanelBatido_0"));
        QCOMPARE(PaginaAtual(*a.tela, QStringLiteral("TabPedido")), QStringLiteral("tabPedidoPrincipal"));
        QCOMPARE(lblPedidoNome->text(), QStringLiteral("Mix de Frutas"));
        QCOMPARE(lblPedidoTamanho->text(), QStringLiteral("G"));
        QCOMPARE(ifruta_1->property("fruta").toString(), QStringLiteral("FRUTA001"));
        QVERIFY(!ifruta_1->pixmap().isNull());
        // A fruit slot the drink does not use must have no picture, so nothing is left showing in
        // it.
        QVERIFY(ifruta_3->pixmap().isNull());
        QCOMPARE(lblvalor->text(), QStringLiteral("15"));
        a.Tocar(QStringLiteral("btnFinalizarPedido"));
        QCOMPARE(PaginaAtual(*a.tela, QStringLiteral("TabPedido")), QStringLiteral("tabPedidoLista"));
        QVERIFY(!a.venda().PedidoAtual);
    }

    // The label grows by 80 pixels a line, so one, two and three lines give 80, 160 and 240. While
    // there is no change to give, the first line is the sum paid. Once the payments pass the total
    // due it becomes that total, followed by the change: 22 less 2 is 20, paid with 20 + 5, so the
    // change is 5,00.
    void rotulo_do_total_pago_data()
    {
        QTest::addColumn<double>("linhas");
        QTest::addColumn<double>("desconto");
        QTest::addColumn<double>("acrescimo");
        QTest::addColumn<QList<double>>("pagamentos");
        QTest::addColumn<int>("altura");
        QTest::addColumn<QString>("texto");
        QTest::newRow("falta pagar") << 20.0 << 0.0 << 0.0 << QList<double>{15.0} << 80 << "R$ 15,00";
        QTest::newRow("troco e desconto") << 22.0 << 2.0 << 0.0 << QList<double>{20.0, 5.0} << 240
                                          << "Total: R$ 20,00\r\nTroco: R$ 5,00\r\nDesconto R$ -2,00";
        // Here 10 + 1,50 is 11,50, exactly what is paid, so there is no change line and only the
        // surcharge line is added.
        QTest::newRow("acréscimo") << 10.0 << 0.0 << 1.5 << QList<double>{11.5} << 160 << "R$ 11,50\r\nAcrescimo R$ -1,50";
        QTest::newRow("milhar") << 1500.0 << 0.0 << 0.0 << QList<double>{1234.5} << 80 << "R$ 1.234,50";
    }

    void rotulo_do_total_pago()
    {
        QFETCH(double, linhas);
        QFETCH(double, desconto);
        QFETCH(double, acrescimo);
        QFETCH(QList<double>, pagamentos);
        QFETCH(int, altura);
        QFETCH(QString, texto);
        TAmbienteTela a;
        CONTROLE(QLabel, lbl_totalpag, *a.tela);
        CONTROLE(QScrollArea, sbFormasPgto, *a.tela);
        CONTROLE(QLabel, lblforma_pgto, *a.tela);
        CONTROLE(QLabel, lbl_valorpag, *a.tela);
        a.venda().ListaPedidos = {Linha(linhas)};
        a.venda().DescontoVenda = desconto;
        a.venda().AcrescimoVenda = acrescimo;
        for (double valor : pagamentos)
            a.venda().ListaPagamentos.append({valor, 0});
        // The payment being entered has its own two labels and is not part of ListaPagamentos, so
        // the number of payment buttons below must stay that of the list alone.
        a.venda().PagamentoAtual = {7.5, 3};
        // The label compares with the total of the previous redraw, as the timer's next tick does.
        a.tela->AtualizarTela();
        a.tela->AtualizarTela();
        QCOMPARE(lbl_totalpag->text(), texto);
        QCOMPARE(lbl_totalpag->height(), altura);
        QCOMPARE(a.Controle<QPushButton>(QStringLiteral("btnformapgto_0"))->text(),
                 QStringLiteral("Dinheiro R$ ") + comum::FormatarMoeda(pagamentos.at(0)));
        QCOMPARE(sbFormasPgto->findChildren<QPushButton *>(QRegularExpression(QStringLiteral("^btnformapgto_"))).size(),
                 pagamentos.size());
        QCOMPARE(lblforma_pgto->text(), QStringLiteral("Elo Débito"));
        QCOMPARE(lbl_valorpag->text(), QStringLiteral("7,50"));
    }

    // A payment summary of several lines must not widen the payment page: the page control
    // takes the size of its widest page, so the right-hand panel would leave the screen.
    void resumo_de_varias_linhas_nao_empurra_o_painel_data()
    {
        QTest::addColumn<QSize>("tamanho");
        // The two sizes start differently: at 1366 the side panel is open, at 1280 it is collapsed
        // until an order line is added.
        QTest::newRow("1366") << QSize(1366, 788);
        QTest::newRow("1280, painel recolhido na finalização") << QSize(1280, 800);
    }
    void resumo_de_varias_linhas_nao_empurra_o_painel()
    {
        QFETCH(QSize, tamanho);
        TAmbienteTela a(tamanho);
        CONTROLE(QLabel, lbl_totalpag, *a.tela);
        // The rectangle comes from the requested size and not from the window. A window pushed
        // wider by its contents would still contain its own panel, and the check would pass for
        // nothing.
        const QRect tela(QPoint(0, 0), tamanho);
        // True only if the control is visible and lies wholly inside the screen. Its corner is
        // mapped to window coordinates because its own position is relative to its parent.
        auto naTela = [&](const QString &nome) {
            QWidget *w = a.Controle(nome);
            const QRect area(w->mapTo(a.tela.get(), QPoint(0, 0)), w->size());
            return w->isVisible() && tela.contains(area);
        };
        a.Tocar(QStringLiteral("MTB037"));
        a.tela->MostrarFinalizacao();
        a.venda().DescontoVenda = 1.5;
        // The drink costs 4,50 and the discount is 1,50, so 3,00 is due against 3.264,50 paid.
        // That forces the change and the discount lines together, the three-line summary with two
        // line breaks expected below.
        a.venda().ListaPagamentos = {{1000, 0}, {2234.5, 1}, {30, 2}};
        // Both flags are needed for the customer line to show the name, which is long enough to
        // strain the width of the page as well.
        a.venda().bCliSomenteCPF = a.venda().bENome = true;
        a.venda().sCliNome = QStringLiteral("MARIA APARECIDA DOS SANTOS OLIVEIRA DE ALBUQUERQUE CAVALCANTI E SILVA");
        a.tela->AtualizarTela();
        a.tela->AtualizarTela();
        QCOMPARE(lbl_totalpag->text().count(QStringLiteral("\r\n")), 2);
        QTRY_VERIFY(naTela(QStringLiteral("lbl_totalpag")));

        // The sale ends; the next order is taken on the same window.
        a.venda().ListaPagamentos.clear();
        // The sale is emptied by hand, in place of a real closing, before the screen goes back to
        // the menu. A line left here would join the next order.
        a.venda().ListaPedidos.clear();
        a.venda().LimparCliente();
        a.tela->VoltarAoCardapio();
        a.tela->AtualizarTela();
        a.Tocar(QStringLiteral("MTB037"));
        QCOMPARE(PaginaAtual(*a.tela, QStringLiteral("TabPedido")), QStringLiteral("tabPedidoLista"));
        QTRY_VERIFY(naTela(QStringLiteral("btnFinalizarNotaAux")) && naTela(QStringLiteral("btnNotaVoltar")));
        QVERIFY(naTela(QStringLiteral("pDireito")));
        // A window cannot be laid out narrower than its minimum hint, so a hint above the screen
        // width would push the right-hand panel out even if it fits at this moment.
        QVERIFY(a.tela->minimumSizeHint().width() <= tamanho.width());
    }

    // The amounts are chosen for what binary doubles do to them: 0.29 * 100 gives
    // 28.999999999999996, which truncation would turn into 28 cents. The last row also fixes the
    // format: no thousands separator in the whole part, unlike the payment label, and cents padded
    // to two digits.
    void valor_em_reais_e_centavos_data()
    {
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("reais");
        QTest::addColumn<QString>("centavos");
        QTest::newRow("7,90") << 7.9 << "7" << "90";
        QTest::newRow("12,00") << 12.0 << "12" << "00";
        QTest::newRow("14,29 não vira 14,28") << 14.29 << "14" << "29";
        QTest::newRow("0,29") << 0.29 << "0" << "29";
        QTest::newRow("1.234,05") << 1234.05 << "1234" << "05";
    }

    void valor_em_reais_e_centavos()
    {
        QFETCH(double, valor);
        QFETCH(QString, reais);
        QFETCH(QString, centavos);
        TAmbienteTela a;
        CONTROLE(QLabel, lblvalor, *a.tela);
        CONTROLE(QLabel, lblvalordecimal, *a.tela);
        a.venda().ListaPedidos = {Linha(valor)};
        a.tela->AtualizarTela();
        QCOMPARE(lblvalor->text(), reais);
        QCOMPARE(lblvalordecimal->text(), centavos);
    }

    // The group shows from 11:00 inclusive to 15:00 exclusive, hence a row on each side of both
    // limits. The last row shows that the hour alone is not enough without promo1.
    void grupo_do_meio_do_dia_data()
    {
        QTest::addColumn<bool>("promo1");
        QTest::addColumn<QTime>("hora");
        QTest::addColumn<bool>("visivel");
        QTest::newRow("10:59") << true << QTime(10, 59) << false;
        QTest::newRow("11:00") << true << QTime(11, 0) << true;
        QTest::newRow("14:59") << true << QTime(14, 59) << true;
        QTest::newRow("15:00") << true << QTime(15, 0) << false;
        QTest::newRow("sem promo1 ao meio-dia") << false << QTime(12, 0) << false;
    }

    void grupo_do_meio_do_dia()
    {
        QFETCH(bool, promo1);
        QFETCH(QTime, hora);
        QFETCH(bool, visivel);
        TAmbienteTela a;
        a.terminal->config.promo1 = promo1;
        // The clock is replaced after the environment is built, because its constructor sets noon;
        // its destructor restores the real clock. The redraw has to follow, since visibility is
        // decided there.
        comum::Relogio::definir([hora] { return QDateTime(QDate(2019, 9, 20), hora); });
        a.tela->AtualizarTela();
        QCOMPARE(a.Controle(QStringLiteral("pCMenu1Promo1"))->isVisible(), visivel);
    }

    // The coffee column accounts for 230 of the designed width, 1130 with it and 900 without. A
    // 1366 window less the 462 panel leaves at most 904, so the full menu has to shrink to the
    // room there is, while the one without coffee fits as designed.
    void coluna_do_cafe()
    {
        TAmbienteTela a;
        CONTROLE(QWidget, pCCenterFix, *a.tela);
        QVERIFY(a.terminal->config.att_cafe);
        QVERIFY(a.Controle(QStringLiteral("pCMenu9"))->isVisible());
        // As designed where the room allows it; beside the open side panel of 462 the columns
        // shrink to the room there is.
        CONTROLE(QWidget, pCCentro, *a.tela);
        QCOMPARE(a.tela->LarguraCardapioProjetada(), 1130);
        QCOMPARE(pCCenterFix->width(), qMin(1130, pCCentro->width()));
        QVERIFY(pCCentro->width() < 1130);
        a.terminal->config.att_cafe = false;
        a.tela->AtualizarTela();
        QVERIFY(!a.Controle(QStringLiteral("pCMenu9"))->isVisible());
        QCOMPARE(a.tela->LarguraCardapioProjetada(), 900);
        QCOMPARE(pCCenterFix->width(), 900);
        // The menu never widens the window past the screen.
        QCOMPARE(a.tela->width(), 1366);
    }

    // Checks the built buttons against the menu table: each code has a captioned button inside the
    // panel of its group. Entries with an empty code have no button to look up and are skipped.
    void cardapio_completo_com_legendas()
    {
        TAmbienteTela a;
        QStringList codigos;
        for (const TGrupoCardapio &grupo : Cardapio()) {
            QVERIFY(a.Controle(grupo.painel));
            for (const TItemCardapio &item : grupo.itens) {
                if (item.codigo.isEmpty())
                    continue;
                auto *botao = a.Controle<QPushButton>(item.codigo);
                QVERIFY2(botao, qPrintable(item.codigo));
                QVERIFY(!botao->text().isEmpty());
                // The panel is expected exactly four parents above the button, so adding or
                // removing a container in the menu layout breaks this line even if the screen
                // looks the same.
                QCOMPARE(botao->parentWidget()->parentWidget()->parentWidget()->parentWidget()->objectName(), grupo.painel);
                codigos << item.codigo;
            }
        }
        QCOMPARE(codigos.size(), 41);
        // removeDuplicates returns how many entries it removed, so zero means the codes are
        // unique. They must be, because buttons are found by code as object name and a repeated
        // one would hide the other.
        QCOMPARE(codigos.removeDuplicates(), 0);
    }

    // The CPF-only flag is looked at first, and eNome then chooses between name and number.
    // Without it the customer code decides, and the name comes from the register rather than from
    // sCliNome. Codes -1 and 999999 both count as no customer: the text is blank and the top
    // margin of the payment list drops from 50 to 10.
    void linha_do_cliente_data()
    {
        QTest::addColumn<bool>("somenteCpf");
        QTest::addColumn<bool>("eNome");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("margem");
        QTest::newRow("só CPF") << true << false << -1 << "CPF/CNPJ: 12345678909" << 50;
        QTest::newRow("CPF com nome") << true << true << -1 << "Nome: Ana" << 50;
        QTest::newRow("cliente do cadastro") << false << false << 2 << "Consumidor: João Pereira Lima" << 50;
        QTest::newRow("999999 sem linha") << false << false << 999999 << "   " << 10;
        QTest::newRow("nenhum") << false << false << -1 << "   " << 10;
    }

    void linha_do_cliente()
    {
        QFETCH(bool, somenteCpf);
        QFETCH(bool, eNome);
        QFETCH(int, codigo);
        QFETCH(QString, texto);
        QFETCH(int, margem);
        TAmbienteTela a;
        CONTROLE(QLabel, lbl_consumidor, *a.tela);
        CONTROLE(QScrollArea, sbFormasPgto, *a.tela);
        TVenda &v = a.venda();
        v.bCliSomenteCPF = somenteCpf;
        v.bENome = eNome;
        v.iCodCliente = codigo;
        // Number and name are filled in for every row, so what the label shows depends on the
        // flags and the code, not on which field happens to be empty.
        v.sCliCPF = QStringLiteral("12345678909");
        v.sCliNome = QStringLiteral("Ana");
        a.tela->AtualizarTela();
        QCOMPARE(lbl_consumidor->text(), texto);
        QCOMPARE(sbFormasPgto->contentsMargins().top(), margem);
    }

    // With no lines in the order, the redraw itself resets the discount and the surcharge in the
    // sale, so they cannot pass to the next order. The order number and the drink count are kept
    // and shown.
    void pedido_vazio_zera_desconto_e_acrescimo()
    {
        TAmbienteTela a;
        CONTROLE(QLabel, lblnumeropedido, *a.tela);
        a.venda().DescontoVenda = 3;
        a.venda().AcrescimoVenda = 2;
        a.venda().NumeroPedido = 41;
        a.venda().QtdBatidos = 7;
        a.tela->AtualizarTela();
        QCOMPARE(a.venda().DescontoVenda, 0.0);
        QCOMPARE(a.venda().AcrescimoVenda, 0.0);
        QCOMPARE(lblnumeropedido->text(), QStringLiteral("Nº 41\r\n7 bat."));
    }

    // The redraw owns DescontoPromocional: whatever was there is overwritten, with zero when
    // promo2 is off and with the calculation over the lines when it is on. The 99 is a leftover
    // value that must not survive. The expected amount comes from the same function, so this
    // covers when it is applied, not the sum.
    void desconto_promocional_so_com_promo2()
    {
        TAmbienteTela a;
        a.venda().ListaPedidos = {Linha(10), Linha(10)};
        a.venda().DescontoPromocional = 99;
        a.terminal->config.promo2 = false;
        a.tela->AtualizarTela();
        QCOMPARE(a.venda().DescontoPromocional, 0.0);
        a.terminal->config.promo2 = true;
        a.tela->AtualizarTela();
        QCOMPARE(a.venda().DescontoPromocional, CalcularDescontoPromocional(a.venda().ListaPedidos));
    }

    void erro_no_redesenho_so_vai_para_o_log()
    {
        TAmbienteTela a;
        CONTROLE(QLabel, lblnumeropedido, *a.tela);
        a.venda().NumeroPedido = 5;
        // The order is empty, so the redraw emits pedidoVazio, and the slot runs directly inside
        // that call. Its exception therefore surfaces in the middle of the redraw, before the
        // order number is written: the label still shows 0 although NumeroPedido is 5.
        connect(a.tela.get(), &TfrmMirtana::pedidoVazio, this, [] { throw comum::Erro(QStringLiteral("falha simulada")); });
        a.tela->AtualizarTela();
        // The redraw stopped at the error.
        QCOMPARE(lblnumeropedido->text(), QStringLiteral("Nº 0\r\n0 bat."));
        QFile log(a.terminal->pastas.PastaPrograma + QStringLiteral("logMirtanaModule.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString texto = QString::fromLatin1(log.readAll());
        QVERIFY2(texto.contains(QStringLiteral("] : Erro ao desenhar tela: falha simulada")), qPrintable(texto));
        // The redraw repeats on a timer in normal use, so an error in it must not open a dialog
        // over the screen each time.
        QVERIFY(!a.tela->dialogos()->AvisoAberto());
    }

    void relogio_com_nomes_regionais()
    {
        QCOMPARE(TfrmMirtana::TextoRelogio(QDateTime(QDate(2019, 9, 20), QTime(12, 33))),
                 QStringLiteral("Sexta-feira, 20 de setembro de 2019    12:33"));
        TAmbienteTela a;
        CONTROLE(QLabel, lbl_hora, *a.tela);
        // The timer is stopped, so its handler is called by hand; it reads the fixed clock, hence
        // 12:00.
        a.tela->tmrHoraTimer();
        QCOMPARE(lbl_hora->text(), QStringLiteral("Sexta-feira, 20 de setembro de 2019    12:00"));
    }

    void voltar_da_lista_data()
    {
        QTest::addColumn<bool>("comPedido");
        QTest::newRow("lista vazia volta") << false;
        QTest::newRow("pedidos em aberto ficam") << true;
    }

    // The list page can be left only when the order is empty. With a line in it, the tap must keep
    // the page and give exactly one warning; without one, it goes to the waiting page and gives
    // none.
    void voltar_da_lista()
    {
        QFETCH(bool, comPedido);
        TAmbienteTela a;
        a.Tocar(QStringLiteral("MTB037"));
        if (!comPedido)
            a.Tocar(QStringLiteral("btnremovebatido_0"));
        // The answer is queued before the tap because the warning comes up while the tap is being
        // handled.
        a.tela->dialogos()->ResponderProximas({1});
        a.Tocar(QStringLiteral("btnNotaVoltar"));
        QCOMPARE(PaginaAtual(*a.tela, QStringLiteral("TabPedido")),
                 comPedido ? QStringLiteral("tabPedidoLista") : QStringLiteral("TabPedidoWait"));
        QCOMPARE(a.tela->dialogos()->mensagens(),
                 comPedido ? QStringList{QStringLiteral("Aviso: Impossível voltar, existem pedidos em aberto.")} : QStringList());
    }

    // Opening the menu from the page of a line must also close that page. The order panel returns
    // to the list and PedidoAtual is cleared, so that coming back does not resume a half-open
    // line.
    void menu_e_voltar()
    {
        TAmbienteTela a;
        a.Pedir(QStringLiteral("MTB001"));
        a.Tocar(QStringLiteral("PanelBatido_0"));
        a.Tocar(QStringLiteral("btnMenu"));
        QCOMPARE(PaginaAtual(*a.tela, QStringLiteral("TabControl")), QStringLiteral("tabMenu"));
        QCOMPARE(PaginaAtual(*a.tela, QStringLiteral("TabPedido")), QStringLiteral("tabPedidoLista"));
        QVERIFY(!a.venda().PedidoAtual);
        QVERIFY(a.tela->MenuLateralRecolhido());
        QVERIFY(!a.Controle(QStringLiteral("btnFecharOperador"))->isVisible());
        a.Tocar(QStringLiteral("btnMenuVoltar"));
        QCOMPARE(PaginaAtual(*a.tela, QStringLiteral("TabControl")), QStringLiteral("tabPrincipal"));
    }

    // On a 1280 screen the side panel starts collapsed to 70 pixels and the space goes to larger
    // text and the information strip. Adding a drink opens it to 462 without a tap on the toggle,
    // the menu page collapses it again, and the toggle works from there.
    void painel_lateral_em_tela_estreita()
    {
        TAmbienteTela a(QSize(1280, 800));
        CONTROLE(QLabel, locultarmenulateral, *a.tela);
        CONTROLE(QWidget, pDireito, *a.tela);
        CONTROLE(QLabel, lblvalor, *a.tela);
        CONTROLE(QLabel, lblvalordecimal, *a.tela);
        CONTROLE(QLabel, lbl_hora, *a.tela);
        CONTROLE(QWidget, pCInfo, *a.tela);
        CONTROLE(QLabel, mirtana_logo, *a.tela);
        QVERIFY(a.tela->MenuLateralRecolhido());
        QCOMPARE(locultarmenulateral->text(), QStringLiteral("<"));
        QTRY_COMPARE(pDireito->width(), 70);
        // The font sizes follow the state of the panel only at a redraw, so one is needed after
        // each change before they are read.
        a.tela->AtualizarTela();
        QCOMPARE(lblvalor->font().pixelSize(), 90);
        QCOMPARE(lblvalordecimal->font().pixelSize(), 50);
        QCOMPARE(lbl_hora->font().pixelSize(), 30);
        QTRY_COMPARE(pCInfo->height(), 30);
        QTRY_COMPARE(mirtana_logo->width(), 335);

        a.Tocar(QStringLiteral("MTB037"));
        QVERIFY(!a.tela->MenuLateralRecolhido());
        QCOMPARE(locultarmenulateral->text(), QStringLiteral(">"));
        QTRY_COMPARE(pDireito->width(), 462);
        a.tela->AtualizarTela();
        QCOMPARE(lbl_hora->font().pixelSize(), 20);
        QTRY_COMPARE(pCInfo->height(), 0);

        a.Tocar(QStringLiteral("btnMenu"));
        QVERIFY(a.tela->MenuLateralRecolhido());
        a.Tocar(QStringLiteral("pOcultarMenuLateral"));
        QVERIFY(!a.tela->MenuLateralRecolhido());
    }

    // The counterpart at 1366: the panel is open from the start, and adding a drink must not
    // toggle it closed.
    void painel_lateral_em_tela_larga_comeca_aberto()
    {
        TAmbienteTela a;
        CONTROLE(QLabel, locultarmenulateral, *a.tela);
        QVERIFY(!a.tela->MenuLateralRecolhido());
        QCOMPARE(locultarmenulateral->text(), QStringLiteral(">"));
        a.Tocar(QStringLiteral("MTB037"));
        QVERIFY(!a.tela->MenuLateralRecolhido());
    }

    void rolagem_pelo_dedo()
    {
        TAmbienteTela a;
        CONTROLE(QScrollArea, sbListaPedidos, *a.tela);
        for (int i = 0; i < 12; ++i)
            a.Tocar(QStringLiteral("MTB037"));
        // Twelve identical lines are one row: make them distinct so the list overflows.
        for (int i = 0; i < 12; ++i)
            a.venda().ListaPedidos[i] = Linha(1, QStringLiteral("L%1").arg(i));
        a.tela->AtualizarTela();
        QScrollArea *lista = sbListaPedidos;
        QScrollBar *barra = lista->verticalScrollBar();
        // The range has to exceed the positions used below; with a shorter one the bar would stop
        // at its maximum and the differences could not be checked.
        QTRY_VERIFY(barra->maximum() > 100);
        TRolagemToque &rolagem = TRolagemToque::instancia();
        // Sets the starting position of the finger. The scroller is a single shared instance, so
        // the first drag must not be measured from whatever position it held before.
        rolagem.MouseMoveTouchRolagem(lista, Qt::NoButton, 300);
        QCOMPARE(barra->value(), 0);
        // The list moves against the finger: from 300 up to 240 adds 60 to the bar, and from 240
        // down to 250 takes 10 off, leaving 50.
        rolagem.MouseMoveTouchRolagem(lista, Qt::LeftButton, 240);
        QCOMPARE(barra->value(), 60);
        rolagem.MouseMoveTouchRolagem(lista, Qt::LeftButton, 250);
        QCOMPARE(barra->value(), 50);
        // A move without the finger down only takes the position.
        rolagem.MouseMoveTouchRolagem(lista, Qt::NoButton, 100);
        // Measured from the 100 just taken, this drag adds 10 and gives 60. Measured from the last
        // pressed position, 250, it would jump by 160.
        rolagem.MouseMoveTouchRolagem(lista, Qt::LeftButton, 90);
        QCOMPARE(barra->value(), 60);
    }
};

// Supplies the main function with a QApplication, which widgets need. The moc file is included
// below because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TstRedesenho)
#include "tst_redesenho.moc"
