/*
 * Checks the open order's journal at two levels. The first cases pass a sale through
 * SerializarDiario and LerDiario in memory and compare what returns; the later ones use
 * TDiarioPedido on real files, covering removal, damaged content and power cuts. Linha and
 * Catalogo supply the shared data: MTB001 is in the catalogue and MTB099 is not, which decides
 * whether a line of an open order survives the reading.
 */
#include "common/texto.h"
#include "terminal/pdvlink/diario.h"
#include "terminal/pdvlink/tests/linha_pedido.h"
#include "tests/suporte/disco_esquecido.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtana;

namespace {

// The empty fruit in the middle is deliberate: a reader that skipped blanks would move Banana from
// position 2 to 1.
PedidoRef Linha(const QString &codigo, const QString &nome, double total)
{
    PedidoRef p = LinhaPedido(codigo, nome, total);
    p->Ffrutas = {TFruta{"FRUTA001", "Morango"}, TFruta{}, TFruta{"FRUTA003", "Banana"}};
    p->Fextras = {TExtra{"MTE004", "Fruta extra", 2.5, true}};
    return p;
}

TCatalogo Catalogo()
{
    TCatalogo c;
    // The catalogue's drink has no name, so a name found after reading can only have come from the
    // journal.
    c.ListaBatidos = {TBatido{"MTB001", 1, 10, 12, ""}};
    return c;
}

} // namespace

// The open order's journal: what a killed terminal puts back on screen.
class TstDiario : public QObject
{
    Q_OBJECT

private slots:
    void idaEVoltaMantemOPedidoInteiro()
    {
        TVenda v;
        const PedidoRef a = Linha("MTB001", "Morango + Banana", 12.5);
        // Three references to one line plus a separate line with equal content. The reader must
        // return two distinct objects, not four and not one, since the references are compared by
        // identity.
        v.ListaPedidos = {a, a, a, Linha("MTB001", "Morango + Banana", 12.5)};
        v.ListaPagamentos = {TPagamento{20, 0}, TPagamento{30.75, 2}};
        v.DescontoVenda = 1.25;
        v.bEDelivery = true;
        v.bImprimirCupom = false;
        v.iCodCliente = 1007;
        v.bCliSomenteCPF = true;
        v.sCliNome = "JOSÉ";
        v.bENome = true;
        const TDiarioLido lido = LerDiario(SerializarDiario(v, std::nullopt), Catalogo());
        const TVenda &r = lido.venda;
        QCOMPARE(r.ListaPedidos.size(), 4);
        QCOMPARE(r.ListaPedidos.at(0), r.ListaPedidos.at(2)); // quantity 3 is still one shared line
        QVERIFY(r.ListaPedidos.at(0) != r.ListaPedidos.at(3));
        const TPedido &p = *r.ListaPedidos.at(0);
        QCOMPARE(p.Ffrutas.size(), 3);
        QCOMPARE(p.Ffrutas.at(2).nome, QString("Banana"));
        QVERIFY(p.Ffrutas.at(1).codigo.isEmpty());
        QCOMPARE(p.Fextras.at(0).preco, 2.5);
        QVERIFY(p.Fextras.at(0).showbtn);
        QCOMPARE(p.FBatido.nome, QString("Morango + Banana"));
        QCOMPARE(r.ListaPagamentos.at(1).valor, 30.75);
        QCOMPARE(r.ListaPagamentos.at(1).tipo, 2);
        QCOMPARE(r.DescontoVenda, 1.25);
        QVERIFY(r.bEDelivery && !r.bImprimirCupom && r.bCliSomenteCPF && r.bENome);
        QCOMPARE(r.iCodCliente, 1007);
        QCOMPARE(r.sCliNome, QString("JOSÉ"));
        QVERIFY(!lido.enviada);
        QVERIFY(lido.retirados.isEmpty());
    }

    void vendaEnviadaVoltaComoEnviadaEInteira()
    {
        TVenda v;
        v.ListaPedidos = {Linha("MTB099", "Fora do cardápio", 9)};
        v.NumeroPedido = 41;
        TVendaEnviada e{4321, "REALIZAR", v};
        // Set after v was copied into e, so these totals exist only in the sent sale and show that
        // it is journaled with its own values.
        e.venda.TotalVenda = 9;
        e.venda.TotalPago = 10;
        const TDiarioLido lido = LerDiario(SerializarDiario(v, e), Catalogo());
        QVERIFY(lido.enviada);
        QCOMPARE(lido.enviada->id, 4321);
        QCOMPARE(lido.enviada->texto, QString("REALIZAR"));
        QCOMPARE(lido.enviada->venda.NumeroPedido, 41);
        QCOMPARE(lido.enviada->venda.TotalPago, 10.0);
        // What was sent is kept whole, also a drink the catalogue has lost since.
        QCOMPARE(lido.venda.ListaPedidos.size(), 1);
        // The lists hold references, so equality here means that the open order and the sent sale
        // share the same line objects after reading.
        QCOMPARE(lido.enviada->venda.ListaPedidos, lido.venda.ListaPedidos);
    }

    void batidoForaDoCatalogoSaiComONome()
    {
        TVenda v;
        v.ListaPedidos = {Linha("MTB001", "Morango + Banana", 12), Linha("MTB099", "Açaí da casa", 9)};
        const TDiarioLido lido = LerDiario(SerializarDiario(v, std::nullopt), Catalogo());
        QCOMPARE(lido.venda.ListaPedidos.size(), 1);
        // The catalogue cannot name a drink it lacks; the name reported comes from the journaled
        // line.
        QCOMPARE(lido.retirados, QStringList{"Açaí da casa"});
    }

    void diarioGravadoApagadoEDanificado()
    {
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(kArquivoDiario);
        TDiarioPedido diario(arquivo);
        TVenda v;
        // An empty sale serializes to nothing, the same state in which Gravar removes the file
        // further down.
        QVERIFY(SerializarDiario(v, std::nullopt).isEmpty());
        v.ListaPedidos = {Linha("MTB001", "Morango + Banana", 12)};
        diario.Gravar(v, std::nullopt);
        QVERIFY(QFile::exists(arquivo));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{kArquivoDiario}); // no temporary left
        v.ListaPedidos.clear();
        diario.Gravar(v, std::nullopt); // the order emptied: nothing to keep
        QVERIFY(!QFile::exists(arquivo));

        // A missing journal is not a failure: nothing is returned and erro stays empty, unlike the
        // damaged files that follow.
        QString afastado, erro;
        QVERIFY(!diario.Recuperar(Catalogo(), afastado, erro));
        QVERIFY(erro.isEmpty());
        // Three kinds of damage: JSON cut before its closing brace, valid JSON without its lines,
        // and an entry 3 while the list of lines is empty.
        for (const QByteArray &lixo : {QByteArray("{\"versao\":1,\"linhas\":[{}]"), QByteArray("{\"versao\":1}"),
                                       QByteArray("{\"versao\":1,\"linhas\":[],\"entradas\":[3]}")}) {
            comum::GravarArquivo(arquivo, lixo);
            // Cleared each round, so a value left by the previous sample cannot satisfy the
            // checks.
            afastado.clear();
            erro.clear();
            QVERIFY(!diario.Recuperar(Catalogo(), afastado, erro));
            QVERIFY(!erro.isEmpty());
            QVERIFY(!QFile::exists(arquivo));
            QCOMPARE(comum::LerArquivo(afastado), lixo); // kept aside under a new name
            QFile::remove(afastado);
        }
    }

    // The journal of an order that ended stays gone after a power cut: its removal reaches the
    // disk with its folder. Each rule of forgetting; the journal written durably before.
    void diarioApagadoNaoVoltaAposCorteDeEnergia()
    {
        QTemporaryDir dir;
        teste::DiscoEsquecido disco;
        QString motivo;
        // Skips where the special disk cannot be mounted, rather than failing.
        if (!disco.montar(dir.filePath("fundo"), dir.filePath("disco"), &motivo))
            QSKIP(qPrintable(motivo));
        const QString arquivo = disco.ponto() + "/" + kArquivoDiario;
        for (const char *regra : {"tudo", "prefixo", "nomes"}) {
            TDiarioPedido diario(arquivo);
            TVenda v;
            v.ListaPedidos = {Linha("MTB001", "Morango + Banana", 12)};
            diario.Gravar(v, std::nullopt);
            // The first cut proves that the write itself lasts. Without it, the final check would
            // also pass if the journal had never reached the disk.
            QVERIFY(disco.cortar(regra, 1).startsWith("ok"));
            QVERIFY2(QFile::exists(arquivo), regra); // written durably
            // A new object writes the order again and then empties it, so the second cut tests a
            // removal that directly follows a write. The file is gone at the end, and the next
            // rule starts without one.
            TDiarioPedido depois(arquivo);
            depois.Gravar(v, std::nullopt);
            v.ListaPedidos.clear();
            depois.Gravar(v, std::nullopt);
            QVERIFY(disco.cortar(regra, 2).startsWith("ok"));
            QVERIFY2(!QFile::exists(arquivo), regra);
        }
    }
};

// Runs without a graphical application, so no display is needed.
QTEST_GUILESS_MAIN(TstDiario)
#include "tst_diario.moc"
