/*
 * Checks the sales history file by writing sales, reading them back and comparing bytes, fields,
 * counts and error texts. Each sale is a block of text lines put on top of the file and meant to
 * be read from the bottom up: sale line, drink line, fruits, extras. Linha builds the order lines;
 * GravarVendaNoArquivo or reversed LinhasDaVenda output makes the file; LerHistorico,
 * TLeitorHistorico and TContagemHistorico then read or count it. The tests share one temporary
 * folder, so each works on a file name of its own, and a file left by an earlier data row must be
 * removed, overwritten or named differently.
 */
#include "platform/erro.h"
#include "common/texto.h"
#include "terminal/pdvlink/historico.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtana;

namespace {

// Builds one order line with fixed size, prices and name, so that tests vary just the drink code,
// total, fruits and extras. The accented name makes encoding errors show up in any test that
// compares it.
PedidoRef Linha(const QString &codigo, double total, const QList<TFruta> &frutas, const QList<TExtra> &extras)
{
    auto p = std::make_shared<TPedido>();
    p->FBatido = TBatido{codigo, 3, 12.9, 15.9, QString::fromUtf8("Açaí + Banana")};
    p->FCodigo = "1";
    p->Ftamanho = "G";
    p->Ftotal = total;
    p->Ffrutas = frutas;
    p->Fextras = extras;
    return p;
}

} // namespace

class TstHistorico : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Pins the exact bytes of one sale. Its lines stand in reverse: the extra, the second fruit,
    // the first fruit, the drink, and the sale line last. An empty fruit still takes a line, ";;",
    // because the drink line announces 2 fruits and 1 extra and a reader counts on them.
    void primeiraVendaLidaDeBaixoParaCima()
    {
        const QString arq = m_dir.filePath("Peds57.txt");
        TVendaHistorico v{57, 30, 50, 0, 0, {}};
        v.pedidos = {Linha("MTB001", 30, {{"FRUTA013", QString::fromUtf8("Açaí")}, {"", ""}},
                           {TExtra{"MTE004", "Fruta extra", 3, true}})};
        GravarVendaNoArquivo(arq, v);
        // The text is one byte per letter (E7 is ç, ED is í). The plain "a" is spelled \x61
        // because a literal a after \xE7 would be taken as another hex digit. The sale line holds
        // the change, 50 - 30 = 20,00, not the amount paid, and true is written as -1.
        QCOMPARE(comum::LerArquivo(arq), QByteArray("MTE004;Fruta extra;3;-1;\r\n"
                                                    ";;\r\n"
                                                    "FRUTA013;A\xE7\x61\xED;\r\n"
                                                    "MTB001;3;12,9;15,9;A\xE7\x61\xED + Banana;1;G;30;2;1;\r\n"
                                                    "57;30,00;20,00;0,00;0,00;1;\r\n"));
    }

    void idaEVolta()
    {
        const QString arq = m_dir.filePath("Peds.txt");
        const PedidoRef semExtras = Linha("MTB002", 625, {{"FRUTA001", "Morango"}}, {});
        // The same order object is listed twice, so it must be written out twice. Paid 1300 minus
        // total 1250 is stored as change 50,00; reading has to add them up again to give 1300, and
        // the discount of 2,50 plays no part in that sum.
        TVendaHistorico primeira{41, 1250, 1300, 2.5, 0, {semExtras, semExtras}};
        TVendaHistorico segunda{42, 8, 8, 0, 1.5, {Linha("MTB037", 8, {}, {TExtra{"MTEB13", "Prova", 0, false}})}};
        GravarVendaNoArquivo(arq, primeira);
        GravarVendaNoArquivo(arq, segunda);
        QVERIFY(comum::LerArquivo(arq).contains("41;1.250,00;50,00;2,50;0,00;2;\r\n"));
        // The second sale went in above the first, so the file now opens with its extra; showbtn
        // false is written as 0.
        QVERIFY(comum::LerArquivo(arq).startsWith("MTEB13;Prova;0;0;\r\n"));

        const TLeituraHistorico lido = LerHistorico(arq);
        QCOMPARE(lido.vendas.size(), 2);
        // One more than the newest sale, 42. The drink count below adds two from sale 41 and one
        // from sale 42, and the list runs from oldest to newest although the file is the other way
        // round.
        QCOMPARE(lido.proximoNumero, 43);
        QCOMPARE(lido.qtdBatidos, 3);
        const TVendaHistorico &a = lido.vendas.at(0);
        QCOMPARE(a.numero, 41);
        QCOMPARE(a.totalVenda, 1250.0);
        QCOMPARE(a.totalPago, 1300.0);
        QCOMPARE(a.desconto, 2.5);
        QCOMPARE(a.pedidos.size(), 2);
        QVERIFY(a.pedidos.at(0) != a.pedidos.at(1)); // two separate lines after reading
        QVERIFY(CompararPedidos(*a.pedidos.at(0), *semExtras));
        QVERIFY(a.pedidos.at(0)->Fextras.isEmpty());
        const TVendaHistorico &b = lido.vendas.at(1);
        QCOMPARE(b.acrescimo, 1.5);
        QCOMPARE(b.pedidos.at(0)->Fextras.at(0).codigo, QString("MTEB13"));
        QVERIFY(!b.pedidos.at(0)->Fextras.at(0).showbtn);
        QCOMPARE(b.pedidos.at(0)->FBatido.nome, QString::fromUtf8("Açaí + Banana"));
    }

    void registroDanificadoPassadoPorCima_data()
    {
        QTest::addColumn<QByteArray>("danificado"); // lines between two good sales
        QTest::addColumn<QString>("trecho");
        QTest::newRow("numero da venda") << QByteArray("x;1,00;0,00;0,00;0,00;0;\r\n") << "linha 3: o campo 1";
        // Sale 7 announces 2 drinks but has one drink line above it; the reader must not take
        // lines of the sale higher up to make up the number.
        QTest::newRow("faltam linhas") << QByteArray("MTB1;3;1;1;n;1;G;1;0;0;\r\n7;1,00;0,00;0,00;0,00;2;\r\n")
                                      << "linha 3: a venda termina antes da linha de batido";
        QTest::newRow("preco invalido") << QByteArray("MTB1;3;1;um;n;1;G;1;0;0;\r\n7;1,00;0,00;0,00;0,00;1;\r\n")
                                       << "linha 3: o campo 4";
        QTest::newRow("linha solta") << QByteArray("lixo;\r\n") << "linha 3: linha fora de qualquer venda";
    }
    void registroDanificadoPassadoPorCima()
    {
        QFETCH(QByteArray, danificado);
        QFETCH(QString, trecho);
        const QString arq = m_dir.filePath("danificado.txt");
        // The rows share this file name, and recording a sale adds to a file that exists, so the
        // previous row's content has to go first.
        QFile::remove(arq);
        GravarVendaNoArquivo(arq, TVendaHistorico{5, 8, 8, 0, 0, {Linha("MTB037", 8, {}, {})}});
        const QByteArray antiga = comum::LerArquivo(arq);
        // Sale 9 must be written alone: the file is put together by hand below as sale 9, the
        // damage, then sale 5, keeping the newest on top.
        QFile::remove(arq);
        GravarVendaNoArquivo(arq, TVendaHistorico{9, 8, 8, 0, 0, {Linha("MTB037", 8, {}, {})}});
        const QByteArray conteudo = comum::LerArquivo(arq) + danificado + antiga;
        comum::GravarArquivo(arq, conteudo);
        const TLeituraHistorico lido = LerHistorico(arq);
        QCOMPARE(lido.vendas.size(), 2); // the good sales above and below the damage
        QCOMPARE(lido.vendas.at(0).numero, 5);
        // Follows sale 9. The damaged sale 7 adds neither to the numbering nor to the two drinks
        // counted next.
        QCOMPARE(lido.proximoNumero, 10);
        QCOMPARE(lido.qtdBatidos, 2);
        QVERIFY2(lido.erro.contains(arq) && lido.erro.contains(trecho), qPrintable(lido.erro));
        QCOMPARE(comum::LerArquivo(arq), conteudo); // left as it is
    }

    void arquivoSemLinhaDeVendaNoFim()
    {
        const QString arq = m_dir.filePath("sem_venda.txt");
        GravarVendaNoArquivo(arq, TVendaHistorico{5, 8, 8, 0, 0, {Linha("MTB037", 8, {}, {})}});
        comum::GravarArquivo(arq, comum::LerArquivo(arq) + "MTB1;3;1;1;n;1;G;1;0;0;\r\n");
        const TLeituraHistorico lido = LerHistorico(arq);
        QCOMPARE(lido.vendas.size(), 1);
        QVERIFY2(lido.erro.contains("linha 3: o arquivo termina antes da linha de venda"), qPrintable(lido.erro));
    }

    // A history far longer than one read: the newest sales first, a few at a time, and a
    // sale recorded in between neither moves the place reached nor is read twice.
    void leituraAosPoucosDeCimaParaBaixo()
    {
        const QString arq = m_dir.filePath("longo.txt");
        QStringList linhas;
        const PedidoRef p = Linha("MTB001", 15.9, {{"FRUTA001", "Morango"}, {"", ""}}, {TExtra{"MTEB04", "Gelo", 0, false}});
        const int vendas = 3000; // about 600 kB: many blocks, lines cut at block ends
        for (int n = 1; n <= vendas; ++n)
            linhas += LinhasDaVenda(TVendaHistorico{n, 31.8, 40, 0, 0, {p, p}});
        // LinhasDaVenda returns the sale line first, the bottom-up order. Reversing the whole list
        // turns each block the right way and also puts sale 3000 on top.
        std::reverse(linhas.begin(), linhas.end());
        comum::GravarArquivoTexto(arq, comum::JuntarLinhas(linhas));

        TLeitorHistorico leitor(arq);
        QList<TVendaHistorico> primeiras = leitor.LerAnteriores(15);
        QCOMPARE(primeiras.size(), 15);
        QCOMPARE(primeiras.first().numero, vendas);
        QCOMPARE(primeiras.last().numero, vendas - 14);
        // The place reached is measured from the end of the file, so lines added at the top leave
        // it valid.
        QVERIFY(leitor.RestanteDoFim() < QFileInfo(arq).size());

        // The number of lines written is handed to the reader, which has no part in this write and
        // must be told that the top has grown.
        leitor.LinhasInseridasNoTopo(GravarVendaNoArquivo(arq, TVendaHistorico{vendas + 1, 8, 8, 0, 0, {Linha("MTB037", 8, {}, {})}}));
        // Counts from where the reader stopped, so the 15 sales already read and the new sale 3001
        // stay out: 2985 sales of two drinks, 5970 drinks.
        TContagemHistorico contagem(arq, leitor.RestanteDoFim());
        int fatias = 1;
        // Avancar returns true once the count is complete. Starting fatias at 1 includes that last
        // call; about 600 kB in 64 KiB slices takes well over three.
        while (!contagem.Avancar(64 * 1024))
            ++fatias;
        QVERIFY(fatias > 3);
        QCOMPARE(contagem.vendas, vendas - 15);
        QCOMPARE(contagem.batidos, 2 * (vendas - 15));

        // Goes down by one per sale read, from 2985. Ending at 0 shows that no sale was skipped or
        // repeated across the batches, the last of which is shorter than 700.
        int esperado = vendas - 15;
        while (!leitor.Fim()) {
            for (const TVendaHistorico &v : leitor.LerAnteriores(700)) {
                QCOMPARE(v.numero, esperado--);
                QCOMPARE(v.pedidos.size(), 2);
                QVERIFY(CompararPedidos(*v.pedidos.at(1), *p));
            }
        }
        QCOMPARE(esperado, 0);
        QVERIFY2(leitor.erros.isEmpty(), qPrintable(leitor.erros.join('\n')));
    }

    // A file begun in UTF-8 or UTF-16 goes on in that encoding and reads back.
    void outrasCodificacoes_data()
    {
        QTest::addColumn<int>("codificacao");
        QTest::newRow("utf-8 com marca") << int(comum::Codificacao::Utf8ComBom);
        QTest::newRow("utf-16 le") << int(comum::Codificacao::Utf16LE);
        QTest::newRow("utf-16 be") << int(comum::Codificacao::Utf16BE);
    }
    void outrasCodificacoes()
    {
        QFETCH(int, codificacao);
        const auto cod = comum::Codificacao(codificacao);
        const QString arq = m_dir.filePath("codificado.txt");
        QStringList linhas = LinhasDaVenda(TVendaHistorico{7, 8, 10, 0, 0, {Linha("MTB037", 8, {}, {})}});
        std::reverse(linhas.begin(), linhas.end());
        comum::GravarArquivoTexto(arq, comum::JuntarLinhas(linhas), cod);
        // No encoding is passed here: the writer has to find it in the existing file. Mixing
        // encodings would garble one of the two sales.
        GravarVendaNoArquivo(arq, TVendaHistorico{8, 8, 8, 0, 0, {Linha("MTB038", 8, {}, {})}});
        const comum::TextoLido texto = comum::LerArquivoTexto(arq);
        QCOMPARE(int(texto.codificacao), codificacao);
        QCOMPARE(comum::DividirLinhas(texto.texto).size(), 4);
        const TLeituraHistorico lido = LerHistorico(arq);
        QVERIFY2(lido.erro.isEmpty(), qPrintable(lido.erro));
        QCOMPARE(lido.vendas.size(), 2);
        QCOMPARE(lido.vendas.at(1).pedidos.at(0)->FBatido.nome, QString::fromUtf8("Açaí + Banana"));
        // With -1 the count covers the whole file, and 1 << 20 is more than its size, so a single
        // call finishes.
        TContagemHistorico contagem(arq, -1);
        QVERIFY(contagem.Avancar(1 << 20));
        QCOMPARE(contagem.vendas, 2);
        QCOMPARE(contagem.batidos, 2);
    }

    // A first line beginning with the characters whose Windows-1252 bytes are a byte-order
    // mark must not make the file read as UTF-8 or UTF-16: every sale would be lost.
    void inicioComBytesDeMarca_data()
    {
        QTest::addColumn<QString>("codigo");
        // In Windows-1252 these characters become the bytes FE FF; the rows below give FF FE and
        // EF BB BF.
        QTest::newRow("utf-16 be") << QString::fromUtf8("\u00fe\u00ff#");
        QTest::newRow("utf-16 le") << QString::fromUtf8("\u00ff\u00feX");
        QTest::newRow("utf-8") << QString::fromUtf8("\u00ef\u00bb\u00bfMTE");
    }
    void inicioComBytesDeMarca()
    {
        QFETCH(QString, codigo);
        // One file per row, so each starts without a file and the code under test lands at the
        // very beginning.
        const QString arq = m_dir.filePath(QStringLiteral("marca-%1.txt").arg(QTest::currentDataTag()));
        // The code goes into an extra because the extra's line is the topmost of the block.
        const TVendaHistorico v{57, 30, 30, 0, 0, {Linha("MTB001", 30, {}, {TExtra{codigo, "Fruta extra", 3, true}})}};
        // Four lines for a sale of three: a blank line comes first and keeps the mark bytes away
        // from the start of the file.
        QCOMPARE(GravarVendaNoArquivo(arq, v), 4);
        QVERIFY(comum::LerArquivo(arq).startsWith("\r\n"));
        TVendaHistorico seguinte = v;
        seguinte.numero = 58;
        GravarVendaNoArquivo(arq, seguinte);

        const TLeituraHistorico lido = LerHistorico(arq);
        // The blank line must pass as no damage, also after a second sale has been put on top.
        QVERIFY2(lido.erro.isEmpty(), qPrintable(lido.erro));
        QCOMPARE(lido.vendas.size(), 2);
        QCOMPARE(lido.vendas.at(0).pedidos.at(0)->Fextras.at(0).codigo, codigo);
        QCOMPARE(LinhasDaVenda(lido.vendas.at(1)), LinhasDaVenda(seguinte));
        TContagemHistorico contagem(arq, -1);
        QVERIFY(contagem.Avancar(1 << 20));
        QCOMPARE(contagem.vendas, 2);
    }

    void arquivoBomNaoTemErro()
    {
        const QString arq = m_dir.filePath("bom.txt");
        GravarVendaNoArquivo(arq, TVendaHistorico{5, 8, 8, 0, 0, {Linha("MTB037", 8, {}, {})}});
        QVERIFY(LerHistorico(arq).erro.isEmpty());
    }

    void detalheDoPedido()
    {
        const QList<TFruta> frutas{{"FRUTA001", "Morango"}, {"FRUTA002", "Banana"}, {"FRUTA003", "Manga"}};
        // The order carries fruit codes with empty names, so the names must come from the list
        // passed in; the fruit without a code leaves no gap or extra comma.
        const PedidoRef p = Linha("MTB001", 15.9, {{"FRUTA001", ""}, {"", ""}, {"FRUTA002", ""}, {"FRUTA003", ""}},
                                  {TExtra{"MTEB04", QString::fromUtf8("Açúcar"), 0, false}, TExtra{"MTE004", "Fruta extra", 3, true}});
        QCOMPARE(TextoDetalhePedido(*p, frutas),
                 QString::fromUtf8("Informações do Pedido: Açaí + Banana\r\nTamanho: G\r\nTotal Individual: R$15,90\r\n\r\n"
                                   "Frutas: Morango, Banana, Manga\r\n\r\nAdicionais: Açúcar, Fruta extra"));
        const PedidoRef vazio = Linha("MTB037", 4.5, {}, {});
        // With no fruits or extras both labels stay, each followed by its space.
        QVERIFY(TextoDetalhePedido(*vazio, frutas).endsWith("Frutas: \r\n\r\nAdicionais: "));
    }
};

// Runs without a GUI application, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstHistorico)
#include "tst_historico.moc"
