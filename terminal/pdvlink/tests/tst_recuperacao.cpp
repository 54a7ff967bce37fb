#include "common/texto.h"
#include "platform/gravacao.h"
#include "terminal/pdvlink/recuperacao.h"
#include "terminal/pdvlink/tests/linha_pedido.h"
#include "terminal/pdvlink/tests/tela_gravada.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtana;

namespace {

PedidoRef Linha(const QString &codigo, const QString &nome, double total) { return LinhaPedido(codigo, nome, total); }

// The screen as the order screen's controller is to the link: its journal and its record of
// confirmed sales are the recovery's.
class TelaComRecuperacao : public TelaGravada
{
public:
    TRecuperacao *recuperacao = nullptr;
    void GravarDiario() override { recuperacao->GravarDiario(); }
    void GravarDiarioOuFalhar() override { recuperacao->GravarDiarioOuFalhar(); }
    void RegistrarVendaConfirmada(const TVendaHistorico &v) override
    {
        TelaGravada::RegistrarVendaConfirmada(v);
        recuperacao->GravarNoHistorico(v);
    }
};

} // namespace

// What a killed terminal finds at its next start, without a screen: the open order put back
// from its journal, a sale that was out tracked again and never sent twice, a sale that had
// reached "Peds.txt" known to be over, a damaged journal set aside, and the leftovers of
// interrupted writes and stray answers cleared.
class TstRecuperacao : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TTerminal> m_terminal;
    std::unique_ptr<TelaComRecuperacao> m_tela;
    std::unique_ptr<TLigacaoPDV> m_ligacao;
    std::unique_ptr<TRecuperacao> m_recuperacao;

    QString Dados(const QString &nome) const { return m_terminal->pastas.ArquivoDados(nome); }
    QString Comandos(const QString &nome) const { return m_terminal->pastas.PastaComandos + nome; }
    QByteArray Log() const
    {
        QFile f(m_terminal->pastas.PastaPrograma + "logMirtanaModule.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void Diario(const TVenda &venda, const std::optional<TVendaEnviada> &enviada)
    {
        comum::GravarArquivo(Dados(kArquivoDiario), SerializarDiario(venda, enviada));
    }
    // The sale of order 41 sent as request 4321: one drink of R$ 4,50 paid with R$ 5,00.
    static TVendaEnviada Enviada()
    {
        TVenda v;
        v.ListaPedidos = {Linha("MTB001", "Morango", 4.5)};
        v.ListaPagamentos = {TPagamento{5, 0}};
        v.NumeroPedido = 41;
        v.TotalVenda = 4.5;
        v.TotalPago = 5;
        return TVendaEnviada{4321, "REALIZAR", v};
    }
    static TVendaHistorico Historico(const TVendaEnviada &e)
    {
        const TVenda &v = e.venda;
        return TVendaHistorico{v.NumeroPedido, v.TotalVenda, v.TotalPago, 0, 0, v.ListaPedidos, e.id};
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_terminal = std::make_unique<TTerminal>(m_dir->path());
        QDir().mkpath(m_terminal->pastas.PastaComandos);
        m_terminal->catalogo.ListaBatidos = {TBatido{"MTB001", 1, 10, 12, "Morango"}};
        m_tela = std::make_unique<TelaComRecuperacao>();
        m_ligacao = std::make_unique<TLigacaoPDV>(*m_terminal, *m_tela, 60000);
        m_tela->ligacao = m_ligacao.get();
        m_recuperacao = std::make_unique<TRecuperacao>(*m_terminal, *m_ligacao);
        m_tela->recuperacao = m_recuperacao.get();
    }
    void cleanup()
    {
        m_recuperacao.reset();
        m_ligacao.reset();
    }

    // An order not sent comes back less a drink the catalogue lost, on the page its state asks for.
    void pedidoAbertoVoltaNaPaginaDoSeuEstado_data()
    {
        QTest::addColumn<bool>("comPagamento");
        QTest::addColumn<int>("pagina");
        QTest::newRow("so as linhas") << false << int(TPaginaRecuperada::ListaPedidos);
        QTest::newRow("com pagamento") << true << int(TPaginaRecuperada::Finalizacao);
    }
    void pedidoAbertoVoltaNaPaginaDoSeuEstado()
    {
        QFETCH(bool, comPagamento);
        QFETCH(int, pagina);
        TVenda aberta;
        aberta.ListaPedidos = {Linha("MTB001", "Morango", 12), Linha("MTB999", "Batido extinto", 7)};
        if (comPagamento)
            aberta.ListaPagamentos = {TPagamento{10, 0}};
        aberta.iCodCliente = 1007;
        aberta.bEDelivery = true;
        Diario(aberta, std::nullopt);
        const TPedidoRecuperado r = m_recuperacao->Restaurar();
        QVERIFY(r.restaurado);
        QCOMPARE(int(r.pagina), pagina);
        QCOMPARE(r.avisos, (QStringList{"Pedido em aberto recuperado.",
                                        QString::fromUtf8("O batido \"Batido extinto\" não está mais no catálogo e foi retirado do pedido.")}));
        const TVenda &v = m_terminal->venda;
        QCOMPARE(v.ListaPedidos.size(), 1);
        QCOMPARE(v.ListaPedidos.first()->FBatido.codigo, QString("MTB001"));
        QCOMPARE(v.ListaPagamentos.size(), comPagamento ? 1 : 0);
        QCOMPARE(v.iCodCliente, 1007);
        QVERIFY(v.bEDelivery);
        QVERIFY(!m_ligacao->VendaPendente());
        // Written again from here on: the lost drink is out of the journal.
        m_recuperacao->GravarDiario();
        QVERIFY(!comum::LerArquivo(Dados(kArquivoDiario)).contains("MTB999"));
    }

    // The journal a killed run left is never overwritten before it is read.
    void diarioSoEhGravadoDepoisDeLido()
    {
        TVenda aberta;
        aberta.ListaPedidos = {Linha("MTB001", "Morango", 12)};
        Diario(aberta, std::nullopt);
        const QByteArray deixado = comum::LerArquivo(Dados(kArquivoDiario));
        m_recuperacao->GravarDiario();
        m_recuperacao->GravarDiarioOuFalhar();
        QCOMPARE(comum::LerArquivo(Dados(kArquivoDiario)), deixado);
        QVERIFY(m_recuperacao->Restaurar().restaurado);
        m_terminal->venda.ListaPedidos.clear();
        m_recuperacao->GravarDiario();
        QVERIFY(!QFile::exists(Dados(kArquivoDiario))); // nothing left to keep
    }

    // A sale out at the PDV when the terminal was killed: tracked again under its request,
    // never sent again, its order locked on the finalisation page; a late answer completes it
    // once. Its request already in the folder is left as it is.
    void vendaEnviadaVoltaComoPendente()
    {
        const TVendaEnviada e = Enviada();
        Diario(e.venda, e);
        comum::GravarArquivo(Comandos(NomeArquivoComando(4321)), XmlComando(99, "REALIZAR"));
        const TPedidoRecuperado r = m_recuperacao->Restaurar();
        QVERIFY(r.restaurado);
        QCOMPARE(int(r.pagina), int(TPaginaRecuperada::Finalizacao));
        QVERIFY(r.avisos.contains(QString::fromUtf8("A venda deste pedido já foi enviada ao PDV e aguarda a resposta dele.")));
        QVERIFY(m_ligacao->VendaPendente());
        QCOMPARE(m_ligacao->VendaEnviada()->id, 4321);
        QCOMPARE(m_ligacao->ListaComandos().size(), 1);
        QCOMPARE(QDir(Comandos("")).entryList({"COMANDO*"}, QDir::Files), QStringList{NomeArquivoComando(4321)});

        QFile::remove(Comandos(NomeArquivoComando(4321))); // the PDV took it
        comum::GravarArquivo(Comandos(NomeArquivoResposta(4321)),
                             "<?xml version=\"1.0\" encoding=\"utf-8\"?><MIRTANA><tipo>99</tipo><resposta>REALIZADA</resposta>"
                             "<mensagem>41</mensagem></MIRTANA>");
        m_ligacao->Passo();
        QCOMPARE(m_tela->vendasRegistradas, QList<int>{1});
        QVERIFY(!m_ligacao->VendaPendente());
        QVERIFY(comum::LerArquivo(Dados("PEDs.txt")).contains("41;4,50;0,50;"));
        QVERIFY(!QFile::exists(Dados(kArquivoDiario)));
    }

    // The journal's sale had reached "Peds.txt" (its id recorded, or the file as the journal
    // said it would be): it is over and never recorded again. Killed before the file took it,
    // it is tracked again.
    void vendaQueChegouAoPedsNaoVolta_data()
    {
        QTest::addColumn<bool>("registrada");
        QTest::addColumn<bool>("marcada");
        QTest::addColumn<bool>("pedsGravado");
        QTest::addColumn<bool>("concluida");
        QTest::newRow("id registrado") << true << false << true << true;
        QTest::newRow("Peds.txt como marcado") << false << true << true << true;
        QTest::newRow("marcada, Peds.txt sem ela") << false << true << false << false;
        QTest::newRow("sem marca nem registro") << false << false << true << false;
    }
    void vendaQueChegouAoPedsNaoVolta()
    {
        QFETCH(bool, registrada);
        QFETCH(bool, marcada);
        QFETCH(bool, pedsGravado);
        QFETCH(bool, concluida);
        TVendaEnviada e = Enviada();
        const QString peds = Dados("PEDs.txt");
        const TVendaPreparada preparada = PrepararVendaNoArquivo(peds, Historico(e));
        if (marcada)
            e.registro = TMarcaRegistro{preparada.tamanhoDepois, preparada.topo.size(), ResumoTopo(preparada.topo)};
        if (pedsGravado)
            GravarVendaPreparada(peds, preparada);
        if (registrada)
            comum::GravarArquivoTexto(Dados("VendasRegistradas.txt"), "4321;41;\r\n");
        Diario(e.venda, e);
        QCOMPARE(m_recuperacao->VendaJaGravada(e), concluida);
        const TPedidoRecuperado r = m_recuperacao->Restaurar();
        QCOMPARE(r.restaurado, !concluida);
        QCOMPARE(m_ligacao->VendaPendente(), !concluida);
        QCOMPARE(m_terminal->venda.ListaPedidos.size(), concluida ? 0 : 1);
        QCOMPARE(QFile::exists(Dados(kArquivoDiario)), !concluida);
        QCOMPARE(Log().contains("quando o terminal parou"), concluida);
        if (concluida) {
            // Recorded now: a journal that still named it would not need the file's top again.
            TVendaEnviada semMarca = e;
            semMarca.registro.reset();
            QVERIFY(m_recuperacao->VendaJaGravada(semMarca));
        }
    }

    // A damaged journal is set aside under a name of its own and ignored.
    void diarioDanificadoAfastado()
    {
        comum::GravarArquivo(Dados(kArquivoDiario), "{ isto não é um diário");
        const TPedidoRecuperado r = m_recuperacao->Restaurar();
        QVERIFY(!r.restaurado);
        QVERIFY(r.avisos.isEmpty());
        QVERIFY(!QFile::exists(Dados(kArquivoDiario)));
        const QStringList afastados = QDir(m_terminal->pastas.PastaDados).entryList({kArquivoDiario + ".danificado-*"}, QDir::Files);
        QCOMPARE(afastados.size(), 1);
        QVERIFY(Log().contains("danificado, ignorado e guardado como"));
        QVERIFY(m_terminal->venda.ListaPedidos.isEmpty());
    }

    // The temporary files of writes a kill cut short are removed, and answers that match
    // nothing pending are set aside once the journal's sale is pending again; its own stays.
    void sobrasDaQuedaLimpasNaPartida()
    {
        const QString tmpDados = plataforma::NomeTemporarioPara(Dados("PEDs.txt"));
        const QString tmpComandos = plataforma::NomeTemporarioPara(Comandos(NomeArquivoVenda(77)));
        comum::GravarArquivo(tmpDados, "meia gravação");
        comum::GravarArquivo(tmpComandos, "meia gravação");
        const QByteArray resposta = "<?xml version=\"1.0\" encoding=\"utf-8\"?><MIRTANA><tipo>99</tipo><resposta>OK</resposta>"
                                    "<mensagem>1</mensagem></MIRTANA>";
        comum::GravarArquivo(Comandos(NomeArquivoResposta(777)), resposta);
        comum::GravarArquivo(Comandos(NomeArquivoResposta(4321)), resposta);
        const TVendaEnviada e = Enviada();
        Diario(e.venda, e);
        m_recuperacao->Restaurar();
        QVERIFY(!QFile::exists(tmpDados));
        QVERIFY(!QFile::exists(tmpComandos));
        QVERIFY(!QFile::exists(Comandos(NomeArquivoResposta(777))));
        QCOMPARE(QDir(m_ligacao->PastaDescartadas()).entryList(QDir::Files).size(), 1);
        QVERIFY(QFile::exists(Comandos(NomeArquivoResposta(4321))));
        QVERIFY(Log().contains("interrompida removido"));
    }

    // A confirmed sale goes into "Peds.txt" once per request id, whatever asks again.
    void vendaGravadaUmaVezPorId()
    {
        QVERIFY(m_recuperacao->Restaurar().pagina == TPaginaRecuperada::Nenhuma);
        const TVendaHistorico venda = Historico(Enviada());
        const std::optional<qsizetype> linhas = m_recuperacao->GravarNoHistorico(venda);
        QVERIFY(linhas && *linhas > 0);
        const QByteArray peds = comum::LerArquivo(Dados("PEDs.txt"));
        QVERIFY(!m_recuperacao->GravarNoHistorico(venda));
        QCOMPARE(comum::LerArquivo(Dados("PEDs.txt")), peds);
        QVERIFY(comum::LerArquivo(Dados("VendasRegistradas.txt")).contains("4321;41"));
        // A later sale under the same id (ids come back) is another sale.
        TVendaHistorico outra = venda;
        outra.numero = 42;
        QVERIFY(m_recuperacao->GravarNoHistorico(outra));
    }
};

QTEST_GUILESS_MAIN(TstRecuperacao)
#include "tst_recuperacao.moc"
