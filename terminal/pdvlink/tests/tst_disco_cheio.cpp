#include "platform/erro.h"
#include "common/texto.h"
#include "terminal/pdvlink/diario.h"
#include "terminal/pdvlink/historico.h"
#include "terminal/pdvlink/tests/tela_gravada.h"
#include "tests/suporte/ambiente_pdv.h"
#include "tests/suporte/disco_pequeno.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtana;

namespace {

// The journal written for real where the test puts it.
class TelaComDiario : public TelaGravada
{
public:
    explicit TelaComDiario(const QString &arquivo, TTerminal &terminal)
        : m_diario(arquivo)
        , m_terminal(terminal)
    {
    }
    void GravarDiario() override
    {
        try {
            GravarDiarioOuFalhar();
        } catch (const comum::Erro &) {
        }
    }
    void GravarDiarioOuFalhar() override { m_diario.Gravar(m_terminal.venda, ligacao->VendaEnviada()); }

private:
    TDiarioPedido m_diario;
    TTerminal &m_terminal;
};

// A confirmed sale is journaled before it is recorded, as the order screen does, and then
// appended to a record file: both meet the disk as it is.
class TelaQueRegistra : public TelaComDiario
{
public:
    TelaQueRegistra(const QString &arquivo, TTerminal &terminal, QString registro)
        : TelaComDiario(arquivo, terminal)
        , m_registro(std::move(registro))
    {
    }
    void RegistrarVendaConfirmada(const TVendaHistorico &v) override
    {
        const QByteArray antes = QFile::exists(m_registro) ? comum::LerArquivo(m_registro) : QByteArray();
        const QByteArray depois = antes + QByteArray::number(v.numero) + "\n";
        ligacao->MarcarRegistro(TMarcaRegistro{depois.size(), depois.size(), depois});
        comum::GravarArquivo(m_registro, depois);
        TelaGravada::RegistrarVendaConfirmada(v);
    }

private:
    QString m_registro;
};

QStringList Arquivos(const QString &pasta)
{
    return QDir(pasta).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// The terminal's data folder on a small file system that the test fills: nothing it writes
// may be left half written or replace a good file, and a request that cannot be written
// whole never goes out.
class TstDiscoCheio : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    DiscoPequeno m_disco;
    std::unique_ptr<TTerminal> m_terminal;
    std::unique_ptr<TelaGravada> m_tela;
    std::unique_ptr<TLigacaoPDV> m_ligacao;
    PdvNaPasta m_pdv;

    // The terminal's folder on a tmpfs of its own; false (the test skips) where mounting fails.
    bool MontarTerminal(int kb)
    {
        QString motivo;
        if (!m_disco.montar(m_dir->filePath("raiz"), kb, &motivo)) {
            m_motivo = motivo;
            return false;
        }
        m_terminal = std::make_unique<TTerminal>(m_dir->filePath("raiz"));
        QDir().mkpath(m_terminal->pastas.PastaComandos);
        return true;
    }
    QString m_motivo;

    // The terminal's folder with room; the journal (and what else the test puts there) on the
    // small disk, mounted at `pasta`.
    bool MontarDiarioAParte(const QString &pasta, int kb)
    {
        if (!m_disco.montar(m_dir->filePath(pasta), kb, &m_motivo))
            return false;
        m_terminal = std::make_unique<TTerminal>(m_dir->filePath("raiz"));
        QDir().mkpath(m_terminal->pastas.PastaComandos);
        return true;
    }

    // Order 57, one line of R$ 10,00 paid in full, journaled as open.
    void PrepararVenda57()
    {
        TVenda &v = m_terminal->venda;
        v.ListaPedidos = {Linha(10)};
        v.ListaPagamentos = {TPagamento{10, 0}};
        v.TotalVenda = v.TotalPago = 10;
        v.NumeroPedido = 57;
        v.PedidoAtual = v.ListaPedidos.first();
        m_tela->GravarDiario();
    }

    void Ligar(TelaGravada *tela)
    {
        m_tela.reset(tela);
        m_ligacao = std::make_unique<TLigacaoPDV>(*m_terminal, *m_tela, 50);
        m_tela->ligacao = m_ligacao.get();
    }

    static PedidoRef Linha(double total)
    {
        auto p = LinhaDeTeste(total);
        p->Ffrutas = {TFruta{"FRUTA001", "Morango"}, TFruta{"FRUTA003", "Banana"}};
        return p;
    }

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void cleanup()
    {
        m_pdv.desligar();
        m_ligacao.reset();
        m_tela.reset();
        m_terminal.reset();
        m_disco.desmontar();
    }

    // A confirmed sale meets a full disk: the history stays as it was, whatever its size,
    // and the failure names the file and the reason.
    void historicoFicaInteiroComDiscoCheio()
    {
        if (!MontarTerminal(256))
            QSKIP(qPrintable(m_motivo));
        const QString peds = m_terminal->pastas.PastaDados + "Peds.txt";
        QDir().mkpath(m_terminal->pastas.PastaDados);
        for (int n = 1; n <= 100; ++n)
            GravarVendaNoArquivo(peds, TVendaHistorico{n, 8, 10, 0, 0, {Linha(8)}});
        const QByteArray antes = comum::LerArquivo(peds);
        QVERIFY(antes.size() > 6000 && antes.size() < 16 * 1024); // what the write buffer used to hide
        m_disco.encher(4096);
        try {
            GravarVendaNoArquivo(peds, TVendaHistorico{101, 8, 10, 0, 0, {Linha(8)}});
            QFAIL("gravou num disco cheio");
        } catch (const comum::Erro &e) {
            QVERIFY2(e.mensagem().contains("Peds.txt") && e.mensagem().contains(QString::fromUtf8("sem espaço em disco")),
                     qPrintable(e.mensagem()));
        }
        QCOMPARE(comum::LerArquivo(peds), antes);
        QCOMPARE(Arquivos(m_terminal->pastas.PastaDados), QStringList{"Peds.txt"}); // no temporary file left

        m_disco.esvaziar();
        GravarVendaNoArquivo(peds, TVendaHistorico{101, 8, 10, 0, 0, {Linha(8)}});
        const TLeituraHistorico lido = LerHistorico(peds);
        QCOMPARE(lido.vendas.size(), 101);
        QCOMPARE(lido.proximoNumero, 102);
    }

    // A request whose files do not fit is not sent: no file of it in the folder, nothing
    // queued, the sale not journaled as sent, and the attendant told which file and why.
    void pedidoNaoSaiComDiscoCheio_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::newRow("venda") << 99;
        QTest::newRow("pedido") << 5;
        QTest::newRow("consulta") << 2;
    }
    void pedidoNaoSaiComDiscoCheio()
    {
        QFETCH(int, tipo);
        if (!MontarTerminal(256))
            QSKIP(qPrintable(m_motivo));
        const QString diario = m_terminal->pastas.PastaDados + kArquivoDiario;
        Ligar(new TelaComDiario(diario, *m_terminal));
        PrepararVenda57();
        const QByteArray diarioAntes = comum::LerArquivo(diario);
        m_disco.encher();

        QVERIFY(!m_ligacao->EnviarComando(tipo, tipo == 99 ? "REALIZAR" : ""));
        QCOMPARE(m_tela->avisos.size(), 1);
        const QString aviso = m_tela->avisos.first();
        QVERIFY2(aviso.contains("Comandos/") && aviso.contains(QString::fromUtf8("sem espaço em disco")), qPrintable(aviso));
        QVERIFY2(Arquivos(m_terminal->pastas.PastaComandos).isEmpty(), qPrintable(Arquivos(m_terminal->pastas.PastaComandos).join(' ')));
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
        QVERIFY(!m_ligacao->VendaPendente());
        QVERIFY(m_tela->esperas.isEmpty());
        QCOMPARE(comum::LerArquivo(diario), diarioAntes);

        // Space again: the same request goes out and is answered.
        m_disco.esvaziar();
        ferramentas::OpcoesPdv op;
        op.numeroPedido = 57;
        m_pdv.ligar(*m_terminal, op);
        QVERIFY(m_ligacao->EnviarComando(tipo, tipo == 99 ? "REALIZAR" : ""));
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
        QCOMPARE(m_pdv.pdv->comandos().size(), 1);
        if (tipo == 99)
            QCOMPARE(m_tela->vendasRegistradas, QList<int>{1});
    }

    // The PDV confirms a sale while the disk is full: the sale is not forgotten. It stays out
    // (journaled as sent, its answer kept for a restart, no second sale meanwhile), the
    // attendant is told once, and it is recorded as soon as there is room, its number kept.
    void vendaConfirmadaComDiscoCheioNaoSePerde()
    {
        // The journal and the record on the small disk; the PDV's folder has room for its answer.
        if (!MontarDiarioAParte("dados", 256))
            QSKIP(qPrintable(m_motivo));
        const QString diario = m_dir->filePath("dados/") + kArquivoDiario;
        const QString registro = m_dir->filePath("dados/registro.txt");
        Ligar(new TelaQueRegistra(diario, *m_terminal, registro));
        PrepararVenda57();
        const TVenda &v = m_terminal->venda;
        ferramentas::OpcoesPdv op;
        op.numeroPedido = 57;
        op.atrasoPorTipo = {{99, 300}};
        m_pdv.ligar(*m_terminal, op);
        // The request is out; the disk fills before the PDV answers.
        m_tela->aoAbrirEspera = [this](const ITelaPDV::TEspera &) { m_disco.encher(); };

        QVERIFY(m_ligacao->EnviarComando(99, "REALIZAR"));
        QTRY_COMPARE_WITH_TIMEOUT(m_tela->avisos.size(), 1, 10000);
        QVERIFY2(m_tela->avisos.first().contains(QString::fromUtf8("sem espaço em disco"))
                     && m_tela->avisos.first().contains(QString::fromUtf8("será gravada")),
                 qPrintable(m_tela->avisos.first()));
        QVERIFY(m_tela->vendasRegistradas.isEmpty());
        QVERIFY(m_ligacao->VendaPendente());
        const int id = m_ligacao->VendaEnviada()->id;
        QVERIFY(QFile::exists(m_terminal->pastas.PastaComandos + QString("RESPOSTA%1.xml").arg(id)));
        const TDiarioLido lido = LerDiario(comum::LerArquivo(diario), TCatalogo{});
        QVERIFY(lido.enviada && lido.enviada->id == id);
        QVERIFY(!m_ligacao->EnviarComando(99, "REALIZAR"));
        QCOMPARE(m_pdv.pdv->comandos().size(), 1);

        m_disco.esvaziar();
        QTRY_COMPARE_WITH_TIMEOUT(m_tela->vendasRegistradas, QList<int>{1}, 10000);
        QVERIFY(!m_ligacao->VendaPendente());
        QCOMPARE(comum::LerArquivo(registro), QByteArray("57\n"));
        QCOMPARE(v.NumeroPedido, 58);
        QVERIFY(!QFile::exists(m_terminal->pastas.PastaComandos + QString("RESPOSTA%1.xml").arg(id)));
        QVERIFY(!QFile::exists(diario) || !LerDiario(comum::LerArquivo(diario), TCatalogo{}).enviada);
        QCOMPARE(m_tela->avisos.size(), 1);
    }

    // The journal cannot take the sale as sent: the sale does not go out, so it can never be
    // sent twice.
    void vendaSemDiarioNaoSai()
    {
        if (!MontarDiarioAParte("diario", 64))
            QSKIP(qPrintable(m_motivo));
        Ligar(new TelaComDiario(m_dir->filePath("diario/") + kArquivoDiario, *m_terminal));
        m_terminal->venda.ListaPedidos = {Linha(10)};
        m_disco.encher();
        QVERIFY(!m_ligacao->EnviarComando(99, "REALIZAR"));
        QVERIFY2(m_tela->avisos.value(0).contains(kArquivoDiario) && m_tela->avisos.value(0).contains(QString::fromUtf8("sem espaço em disco")),
                 qPrintable(m_tela->avisos.value(0)));
        QVERIFY(Arquivos(m_terminal->pastas.PastaComandos).isEmpty());
        QVERIFY(!m_ligacao->VendaPendente());
    }
};

QTEST_GUILESS_MAIN(TstDiscoCheio)
#include "tst_disco_cheio.moc"
