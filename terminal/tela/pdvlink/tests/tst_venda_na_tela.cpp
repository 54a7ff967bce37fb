#include "tests/suporte/ambiente_pdv.h"
#include "tests/suporte/controles.h"
#include "tests/suporte/prazo.h"
#include "tests/suporte/primeiro_quadro.h"
#include "common/relogio.h"
#include "common/texto.h"
#include "terminal/tela/principal/frmmirtana.h"
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/pdvlink/diario.h"
#include "terminal/pdvlink/protocolo.h"
#include "terminal/tela/pdvlink/controlador.h"
#include "tests/suporte/terminal_em_teste.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>

using namespace mirtana;

namespace {
// Keeps every exposure from the windows, as for a window that is never on view.
class SemExposicao : public QObject
{
public:
    int comidas = 0;
    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        if (evento->type() == QEvent::Expose && objeto->isWindowType()) {
            ++comidas;
            return true;
        }
        return QObject::eventFilter(objeto, evento);
    }
};
} // namespace

// The real order screen with the PDV link, and the PDV stand-in answering in the commands
// folder: from the start-up requests to a sale recorded in the recent orders.
class TstVendaNaTela : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TTerminal> m_terminal;
    std::unique_ptr<TfrmMirtana> m_tela;
    TControladorPDV *m_pdvLink = nullptr;
    // The recent orders' panels made by the time the first frame was painted.
    int m_paineisNoQuadro = -1;
    std::unique_ptr<teste::PrimeiroQuadro> m_primeiroQuadro;
    PdvNaPasta m_pdv;
    bool m_encerrada = false;

    template<typename T = QWidget>
    T *Controle(const QString &nome)
    {
        T *c = m_tela->findChild<T *>(nome);
        if (!c)
            qWarning("sem o controle %s", qPrintable(nome));
        return c;
    }
    // A missing button fails the test.
    void Tocar(const QString &nome)
    {
        auto *b = m_tela->findChild<QPushButton *>(nome);
        if (!b) {
            QTest::qFail(qPrintable(QStringLiteral("a tela não tem o botão ") + nome), __FILE__, __LINE__);
            return;
        }
        b->click();
    }

    // Starts the terminal over an empty data folder: the catalogue comes from the PDV.
    void Iniciar(const QByteArray &pedidosAntigos = QByteArray(), ferramentas::OpcoesPdv op = {},
                 const std::function<void(const TPastas &)> &preparar = {})
    {
        Mostrar(pedidosAntigos, op, preparar);
        QVERIFY(QTest::qWaitForWindowExposed(m_tela.get()));
        // The recent orders' panels are made right after the first frame.
        QVERIFY(QTest::qWaitFor([this] {
            return m_paineisNoQuadro >= 0 && m_pdvLink->pedidosRecentes().PaineisConstruidos() == m_pdvLink->pedidosRecentes().ListaHistorico().size();
        }));
    }
    void Mostrar(const QByteArray &pedidosAntigos, ferramentas::OpcoesPdv op = {},
                 const std::function<void(const TPastas &)> &preparar = {})
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(m_dir->filePath("mirtana_module"));
        if (!pedidosAntigos.isEmpty())
            comum::GravarArquivo(m_dir->filePath("mirtana_module/Peds.txt"), pedidosAntigos);
        if (preparar)
            preparar(TPastas::Para(m_dir->path()));
        Abrir(op, bool(preparar));
    }
    // The terminal started (again) over the folder of the last start.
    void Abrir(ferramentas::OpcoesPdv op, bool avisosDeRecuperacao)
    {
        // The last start's first frame, if still to be told, is not told about this one.
        m_primeiroQuadro.reset();
        m_pdvLink = nullptr;
        m_terminal = std::make_unique<TTerminal>(m_dir->path());
        if (op.numeroPedido == 1) {
            op.numeroPedido = 41;
            op.qtdBatidos = 7;
        }
        TTerminalMontado montado = teste::IniciarTerminal(*m_terminal, QSize(1366, 788), 50, &m_encerrada, [&](TfrmMirtana &tela) {
            if (avisosDeRecuperacao)
                tela.dialogos()->ResponderProximas({1, 1, 1}); // the notices of the recovery
            m_pdv.ligar(*m_terminal, op);
        });
        m_tela = std::move(montado.tela);
        m_pdvLink = montado.pdv;
        m_paineisNoQuadro = -1;
        m_primeiroQuadro = std::make_unique<teste::PrimeiroQuadro>([this] { m_paineisNoQuadro = m_pdvLink->pedidosRecentes().PaineisConstruidos(); });
        m_tela->windowHandle()->installEventFilter(m_primeiroQuadro.get());
    }

    // Two drinks on the finalisation tab, paid 20,00 in cash.
    void PrepararVenda()
    {
        Tocar("MTB037");
        Tocar("MTB037");
        Tocar("btnFinalizarNotaAux");
        for (const char *tecla : {"btncalc2", "btncalc0"})
            Tocar(tecla);
        Tocar("btnforma_1");
    }
    int VendasRecebidas() const
    {
        int n = 0;
        for (const auto &c : m_pdv.pdv->comandos())
            n += c.tipo == 99;
        return n;
    }
    QByteArray Peds() const { return comum::LerArquivo(m_terminal->pastas.ArquivoDados("PEDs.txt")); }


private slots:
    void cleanup()
    {
        m_pdv.desligar();
        m_tela.reset();
        m_terminal.reset();
    }

    void partidaPedeCatalogoENumeros()
    {
        TVendaHistorico antiga{12, 8, 10, 0, 0, {LinhaDeTeste(8)}};
        QStringList linhas = LinhasDaVenda(antiga);
        std::reverse(linhas.begin(), linhas.end());
        Iniciar(comum::CodificarWindows1252(comum::JuntarLinhas(linhas)));
        QCOMPARE(m_terminal->catalogo.ListaBatidos.size(), 44); // exported by the PDV on request 100
        QCOMPARE(m_pdvLink->pedidosRecentes().ListaHistorico().size(), 1);
        QVERIFY(Controle("panelhist_0"));
        QVERIFY(Controle("btnreimpcupomfi_12"));
        CONTROLE(QLabel, lblStatusSefaz, *m_tela);
        QCOMPARE(lblStatusSefaz->text(), QString("SEFAZ ONLINE"));
        QCOMPARE(m_terminal->venda.NumeroPedido, 41); // the PDV's answer replaces the file's 13
        QCOMPARE(m_terminal->venda.QtdBatidos, 7);
        QVERIFY(m_pdvLink->ligacao().ListaComandos().isEmpty());
        QVERIFY(QDir(m_terminal->pastas.PastaComandos).entryList(QDir::Files).isEmpty());
    }

    void historicoLongoConstroiPaineisAoRolar()
    {
        QStringList linhas;
        for (int n = 1; n <= 100; ++n)
            linhas += LinhasDaVenda(TVendaHistorico{n, 8, 10, 0, 0, {LinhaDeTeste(8)}});
        std::reverse(linhas.begin(), linhas.end());
        Iniciar(comum::CodificarWindows1252(comum::JuntarLinhas(linhas)));
        // Only the newest sales are read at start-up; the rest is counted.
        QCOMPARE(m_pdvLink->pedidosRecentes().ListaHistorico().size(), TPedidosRecentes::kPaineisPorVez);
        QCOMPARE(m_pdvLink->pedidosRecentes().ListaHistorico().last().numero, 100);
        QCOMPARE(m_pdvLink->pedidosRecentes().TotalHistorico(), 100);
        QCOMPARE(m_pdvLink->pedidosRecentes().PaineisConstruidos(), TPedidosRecentes::kPaineisPorVez);
        // The screen's first frame does not wait for them.
#ifdef Q_OS_WIN
        if (m_paineisNoQuadro != 0 && qEnvironmentVariableIsSet("WINEPREFIX"))
            QSKIP("sob o wine os painéis ficam prontos antes do primeiro quadro (em aberto)");
#endif
        QCOMPARE(m_paineisNoQuadro, 0);
        QVERIFY(Controle("panelhist_99"));
        QVERIFY(!Controle("panelhist_0"));
        CONTROLE(QScrollArea, sbUltimosPedidos, *m_tela);
        QScrollBar *barra = sbUltimosPedidos->verticalScrollBar();
        while (m_pdvLink->pedidosRecentes().PaineisConstruidos() < 100) {
            const int antes = m_pdvLink->pedidosRecentes().PaineisConstruidos();
            barra->setValue(barra->minimum());
            QVERIFY(QTest::qWaitFor([&] { return m_pdvLink->pedidosRecentes().PaineisConstruidos() > antes; }));
            QVERIFY(barra->value() > barra->minimum() + 10); // what was in view stays in view
        }
        QVERIFY(Controle("panelhist_0"));
        QVERIFY(Controle("btnreimpcupomfi_1"));
        QCOMPARE(m_pdvLink->pedidosRecentes().ListaHistorico().first().numero, 1);

        // A drink's details from a panel read by scrolling.
        m_tela->dialogos()->ResponderProximas({1});
        auto *painel = Controle("panelhist_3");
        QVERIFY(painel);
        painel->findChild<QPushButton *>("btnverhistorico_0")->click();
        QVERIFY(m_tela->dialogos()->mensagens().last().contains(QString::fromUtf8("Informações do Pedido: ")));
    }

    // A terminal whose window is never exposed (started minimised) still gets its recent
    // orders' panels, a moment later.
    void janelaNuncaExpostaGanhaOsPaineis()
    {
        QStringList linhas;
        for (int n = 1; n <= 3; ++n)
            linhas += LinhasDaVenda(TVendaHistorico{n, 8, 10, 0, 0, {LinhaDeTeste(8)}});
        std::reverse(linhas.begin(), linhas.end());
        SemExposicao semExposicao;
        qApp->installEventFilter(&semExposicao);
        Mostrar(comum::CodificarWindows1252(comum::JuntarLinhas(linhas)));
        QCOMPARE(m_pdvLink->pedidosRecentes().ListaHistorico().size(), 3);
#ifdef Q_OS_WIN
        if (m_pdvLink->pedidosRecentes().PaineisConstruidos() != 0 && qEnvironmentVariableIsSet("WINEPREFIX")) {
            qApp->removeEventFilter(&semExposicao);
            QSKIP("sob o wine a janela é exposta sem o evento de exposição (em aberto)");
        }
#endif
        QCOMPARE(m_pdvLink->pedidosRecentes().PaineisConstruidos(), 0);
        QVERIFY(QTest::qWaitFor([this] { return m_pdvLink->pedidosRecentes().PaineisConstruidos() == 3; },
                                teste::Prazo(10 * TPedidosRecentes::kEsperaPrimeiroQuadroMs)));
        QVERIFY(semExposicao.comidas > 0);
        QCOMPARE(m_paineisNoQuadro, -1); // no exposure reached the window
        QVERIFY(Controle("panelhist_2"));
    }

    // A history too long to count at once: the screen comes up with the newest sales, the
    // count follows from the event loop; the PDV's own drinks count stays.
    void historicoMuitoLongoContadoDepois()
    {
        QStringList linhas;
        const int vendas = 12000; // some 2 MB
        for (int n = 1; n <= vendas; ++n)
            linhas += LinhasDaVenda(TVendaHistorico{n, 8, 10, 0, 0, {LinhaDeTeste(8)}});
        std::reverse(linhas.begin(), linhas.end());
        Iniciar(comum::CodificarWindows1252(comum::JuntarLinhas(linhas)));
        QVERIFY(QTest::qWaitFor([this] { return m_pdvLink->pedidosRecentes().TotalHistorico() >= 0; }, 20000));
        QCOMPARE(m_pdvLink->pedidosRecentes().TotalHistorico(), vendas);
        QCOMPARE(m_pdvLink->pedidosRecentes().ListaHistorico().size(), TPedidosRecentes::kPaineisPorVez);
        QVERIFY(Controle(QStringLiteral("panelhist_%1").arg(vendas - 1)));
        QVERIFY(Controle(QStringLiteral("panelhist_%1").arg(vendas - TPedidosRecentes::kPaineisPorVez)));
        QCOMPARE(m_terminal->venda.QtdBatidos, 7); // the PDV's answer, not the file's
        QCOMPARE(m_terminal->venda.NumeroPedido, 41);
    }

    void historicoDanificadoNaoImpedeAPartida()
    {
        QStringList linhas = LinhasDaVenda(TVendaHistorico{12, 8, 10, 0, 0, {LinhaDeTeste(8)}});
        std::reverse(linhas.begin(), linhas.end());
        const QByteArray arquivo = "lixo;\r\n" + comum::CodificarWindows1252(comum::JuntarLinhas(linhas));
        Iniciar(arquivo);
        QCOMPARE(m_pdvLink->pedidosRecentes().ListaHistorico().size(), 1);
        QVERIFY(comum::LerArquivo(m_terminal->pastas.PastaPrograma + "logMirtanaModule.txt").contains("registro danificado"));
        QCOMPARE(comum::LerArquivo(m_terminal->pastas.ArquivoDados("PEDs.txt")), arquivo);
    }

    void vendaCompletaComTroco()
    {
        Iniciar();
        Tocar("MTB037"); // class 10: added at once
        Tocar("MTB037");
        m_tela->AtualizarTela();
        QCOMPARE(m_terminal->venda.ListaPedidos.size(), 2);
        Tocar("btnFinalizarNotaAux");
        QCOMPARE(PaginaAtual(*m_tela, QStringLiteral("TabControl")), QStringLiteral("tabFinalizacao"));
        for (const char *tecla : {"btncalc2", "btncalc0"})
            Tocar(tecla);
        CONTROLE(QLabel, lbl_valorpag, *m_tela);
        QCOMPARE(lbl_valorpag->text(), QString("20,00"));
        Tocar("btnforma_1"); // "Dinheiro": one form, no selection dialog
        QCOMPARE(m_terminal->venda.ListaPagamentos.size(), 1);
        QVERIFY(Controle("btnformapgto_0"));

        m_tela->dialogos()->ResponderProximas({6, 1}); // confirm, then the change notice
        Tocar("btnFinalizarNota");
        const QStringList mensagens = m_tela->dialogos()->mensagens();
        QVERIFY2(mensagens.join('|').contains("Valor total: R$9,00\r\nTroco: R$ 11,00"), qPrintable(mensagens.join('|')));
        QVERIFY(m_terminal->venda.ListaPedidos.isEmpty());
        QCOMPARE(m_terminal->venda.NumeroPedido, 42);
        QCOMPARE(m_terminal->venda.QtdBatidos, 9);
        QCOMPARE(PaginaAtual(*m_tela, QStringLiteral("TabControl")), QStringLiteral("tabPrincipal"));
        QCOMPARE(PaginaAtual(*m_tela, QStringLiteral("TabPedido")), QStringLiteral("TabPedidoWait"));
        QVERIFY(Controle("panelhist_0"));
        const QByteArray peds = comum::LerArquivo(m_terminal->pastas.ArquivoDados("PEDs.txt"));
        QVERIFY2(peds.endsWith("41;9,00;11,00;0,00;0,00;2;\r\n"), peds.constData());
        QCOMPARE(m_pdv.pdv->numeroPedido(), 42);

        // The drink's details and the reprint of the recorded sale.
        m_tela->dialogos()->ResponderProximas({1});
        Tocar("btnverhistorico_1");
        QVERIFY2(m_tela->dialogos()->mensagens().last().contains(QString::fromUtf8("Informações do Pedido: ")), qPrintable(m_tela->dialogos()->mensagens().join("|")));
        Tocar("btnreimpcupomfi_41");
        QVERIFY(m_pdvLink->ligacao().ListaComandos().isEmpty());
        QCOMPARE(m_pdvLink->ligacao().UltimoProcesso(), 12);
    }

    // "Peds.txt" cannot take a sale the PDV confirmed: the attendant is told, the sale stays
    // out (no other sale goes) and is written as soon as the file can take it; every panel
    // then shows its own sale's drinks.
    void historicoQueNaoGravaMostraAvisoEOsPaineisBatem()
    {
        Iniciar();
        const QString peds = m_terminal->pastas.PastaDados + "PEDs.txt";
        QVERIFY(QDir().mkpath(peds)); // a folder where the file should be: every write fails
        Tocar("MTB037");
        Tocar("btnFinalizarNotaAux");
        for (const char *tecla : {"btncalc5"})
            Tocar(tecla);
        Tocar("btnforma_1");
        m_tela->dialogos()->ResponderProximas({6, 1, 1}); // confirm, the failure, the change
        Tocar("btnFinalizarNota");
        const QString falha = m_tela->dialogos()->mensagens().filter("Erro ao adicionar batidos na lista: ").value(0);
        QVERIFY2(falha.contains("PEDs.txt"), qPrintable(m_tela->dialogos()->mensagens().join('|')));
        QVERIFY(m_pdvLink->ligacao().VendaPendente());
        QCOMPARE(m_pdvLink->pedidosRecentes().ListaHistorico().size(), 0);
        QVERIFY(QDir(peds).removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(!m_pdvLink->ligacao().VendaPendente(), 10000);
        QCOMPARE(m_pdvLink->pedidosRecentes().ListaHistorico().size(), 1);

        PrepararVenda(); // two drinks this time
        m_tela->dialogos()->ResponderProximas({6, 1});
        Tocar("btnFinalizarNota");
        QCOMPARE(m_pdvLink->pedidosRecentes().ListaHistorico().size(), 2);
        QCOMPARE(m_pdvLink->pedidosRecentes().PaineisConstruidos(), 2);
        auto *primeiro = Controle<QWidget>("btnreimpcupomfi_41")->parentWidget();
        auto *segundo = Controle<QWidget>("btnreimpcupomfi_42")->parentWidget();
        QCOMPARE(primeiro->findChildren<QPushButton *>(QRegularExpression("^btnverhistorico_")).size(), 1);
        QCOMPARE(segundo->findChildren<QPushButton *>(QRegularExpression("^btnverhistorico_")).size(), 2);
        QCOMPARE(Peds().count(";9,00;"), 1);
        QCOMPARE(Peds().count(";4,50;"), 1); // the first sale reached the file once
    }

    // A day of sales: the list keeps a bounded number of panels drawn, and the older sales
    // come back from the file, each under its own history index, when scrolled to.
    void paineisLimitadosAoLongoDoDia()
    {
        QStringList linhas;
        for (int n = 1; n <= TPedidosRecentes::kPaineisGuardados; ++n)
            linhas += LinhasDaVenda(TVendaHistorico{n, 8, 10, 0, 0, {LinhaDeTeste(8)}});
        std::reverse(linhas.begin(), linhas.end());
        ferramentas::OpcoesPdv op;
        op.numeroPedido = 100;
        Iniciar(comum::CodificarWindows1252(comum::JuntarLinhas(linhas)), op);
        QTRY_COMPARE(m_pdvLink->pedidosRecentes().TotalHistorico(), TPedidosRecentes::kPaineisGuardados);
        CONTROLE(QScrollArea, sbUltimosPedidos, *m_tela);
        QScrollBar *barra = sbUltimosPedidos->verticalScrollBar();
        while (m_pdvLink->pedidosRecentes().PaineisConstruidos() < TPedidosRecentes::kPaineisGuardados) {
            const int antes = m_pdvLink->pedidosRecentes().PaineisConstruidos();
            barra->setValue(barra->minimum());
            QVERIFY(QTest::qWaitFor([&] { return m_pdvLink->pedidosRecentes().PaineisConstruidos() > antes; }));
        }
        for (int venda = 0; venda < 5; ++venda) {
            PrepararVenda();
            m_tela->dialogos()->ResponderProximas({6, 1});
            Tocar("btnFinalizarNota");
        }
        const int total = TPedidosRecentes::kPaineisGuardados + 5;
        QCOMPARE(m_pdvLink->pedidosRecentes().TotalHistorico(), total);
        QCOMPARE(m_pdvLink->pedidosRecentes().ListaHistorico().size(), TPedidosRecentes::kPaineisGuardados);
        QTRY_COMPARE(sbUltimosPedidos->widget()->findChildren<QFrame *>(QRegularExpression("^panelhist_"), Qt::FindDirectChildrenOnly).size(),
                     TPedidosRecentes::kPaineisGuardados); // the panels let go are deleted from the event loop
        QVERIFY(Controle(QStringLiteral("panelhist_%1").arg(total - 1)));
        QVERIFY(!m_tela->findChild<QWidget *>("panelhist_4"));
        QCOMPARE(m_pdvLink->pedidosRecentes().ListaHistorico().first().numero, 6);

        // Scrolled back up: the sales let go are read again, each panel under its own index.
        while (m_pdvLink->pedidosRecentes().PaineisConstruidos() < total) {
            const int antes = m_pdvLink->pedidosRecentes().PaineisConstruidos();
            barra->setValue(barra->minimum());
            QVERIFY(QTest::qWaitFor([&] { return m_pdvLink->pedidosRecentes().PaineisConstruidos() > antes; }));
        }
        QCOMPARE(m_pdvLink->pedidosRecentes().ListaHistorico().first().numero, 1);
        QVERIFY(Controle("panelhist_0")->findChild<QWidget *>("btnreimpcupomfi_1"));
        QVERIFY(Controle(QStringLiteral("panelhist_%1").arg(total - 1))->findChild<QWidget *>("btnreimpcupomfi_104"));
    }

    // The PDV drops the sale's request without answering: past the limit, a touch asks the
    // PDV, which never recorded it, and the order comes back for editing and goes out again.
    void vendaDescartadaPeloPdvVoltaParaEdicao()
    {
        ferramentas::OpcoesPdv op;
        op.tiposSemResposta = {99};
        Iniciar(QByteArray(), op);
        m_terminal->config.timeOut = 300;
        m_terminal->config.limiteVendaSemResposta = 0;
        PrepararVenda();
        m_tela->dialogos()->ResponderProximas({6});
        Tocar("btnFinalizarNota");
        QVERIFY(m_pdvLink->ligacao().VendaPendente());
        m_tela->dialogos()->ResponderProximas({1, 1});
        Tocar("btnFinalizarNota"); // the touch settles it
        const QString mensagens = m_tela->dialogos()->mensagens().join('|');
        QVERIFY2(mensagens.contains(QString::fromUtf8("O PDV será consultado sobre o registro da venda."))
                     && mensagens.contains(QString::fromUtf8("A venda não foi registrada pelo PDV.\r\nO pedido volta para edição.")),
                 qPrintable(mensagens));
        QVERIFY(!m_pdvLink->ligacao().VendaPendente());
        QCOMPARE(m_terminal->venda.ListaPedidos.size(), 2);
        QVERIFY(!QFile::exists(m_terminal->pastas.ArquivoDados("PEDs.txt")));

        m_pdv.desligar();
        ferramentas::OpcoesPdv atende;
        atende.numeroPedido = 41;
        m_pdv.ligar(*m_terminal, atende);
        m_tela->dialogos()->ResponderProximas({6, 1});
        Tocar("btnFinalizarNota");
        QVERIFY(m_terminal->venda.ListaPedidos.isEmpty());
        QVERIFY2(Peds().endsWith("41;9,00;11,00;0,00;0,00;2;\r\n"), Peds().constData());
        QCOMPARE(m_pdv.pdv->vendas().size(), 1);
    }

    // A PDV slower than the time-out and a second "Finalizar Nota": one sale, recorded once.
    void pdvLentoESegundoFinalizar()
    {
        ferramentas::OpcoesPdv op;
        op.atrasoPorTipo = {{99, 1500}};
        Iniciar({}, op);
        m_terminal->config.timeOut = 300;
        PrepararVenda();
        m_tela->dialogos()->ResponderProximas({6}); // confirm
        Tocar("btnFinalizarNota");
        QVERIFY(m_pdvLink->ligacao().VendaPendente());
        QCOMPARE(m_terminal->venda.ListaPedidos.size(), 2); // still on screen, locked
        // The "not answered yet" notices and the change, whenever the PDV's answer comes.
        m_tela->dialogos()->ResponderProximas({1, 1, 1, 1});
        Tocar("btnFinalizarNota");
        QVERIFY(m_tela->dialogos()->mensagens().join('|').contains(QString::fromUtf8("O PDV ainda não respondeu")));
        Tocar("btnsomabatido_0"); // the order's buttons are locked too, if the sale is still out
        QTRY_VERIFY_WITH_TIMEOUT(!m_pdvLink->ligacao().VendaPendente(), 10000);
        QVERIFY(m_terminal->venda.ListaPedidos.isEmpty());
        QCOMPARE(m_terminal->venda.NumeroPedido, 42);
        QCOMPARE(VendasRecebidas(), 1);
        QCOMPARE(m_pdv.pdv->vendas().size(), 1);
        QCOMPARE(m_pdv.pdv->vendas().first().pedidos.size(), 2);
        QVERIFY2(Peds().endsWith("41;9,00;11,00;0,00;0,00;2;\r\n"), Peds().constData());
        QCOMPARE(Peds().count("41;9,00;11,00;"), 1);
        QCOMPARE(Peds().count(";0,00;0,00;0,00;0,00;0;"), 0); // no empty sale
        QVERIFY(!QFile::exists(m_terminal->pastas.ArquivoDados(kArquivoDiario)));
    }

    // The commands folder replaced by a plain file: a reprint reports it, the order stays.
    void reimpressaoSemPastaDeComandos()
    {
        Iniciar();
        PrepararVenda();
        m_tela->dialogos()->ResponderProximas({6, 1});
        Tocar("btnFinalizarNota");
        Tocar("MTB037");
        const QString pasta = m_terminal->pastas.PastaComandos.chopped(1);
        QVERIFY(QDir(pasta).removeRecursively());
        try {
            comum::GravarArquivo(pasta, "arquivo");
        } catch (const comum::Erro &e) {
            // Windows keeps a folder that a watcher still holds until the watcher lets go.
            QSKIP(qUtf8Printable(QStringLiteral("a pasta de comandos não pôde dar lugar a um arquivo: ") + e.mensagem()));
        }
        m_tela->dialogos()->ResponderProximas({1});
        Tocar("btnreimpcupomfi_41");
        QVERIFY2(m_tela->dialogos()->mensagens().last().contains(pasta), qPrintable(m_tela->dialogos()->mensagens().last()));
        QCOMPARE(m_terminal->venda.ListaPedidos.size(), 1);
        QVERIFY(m_pdvLink->ligacao().ListaComandos().isEmpty());
    }

    // Request ids are drawn at random, so a new sale's id is often one an earlier sale among
    // the last recorded ones had: the new sale is still written to "Peds.txt". Here every id
    // was an earlier sale's (order 7).
    void idDeVendaAnteriorNaoImpedeAGravacao()
    {
        Iniciar();
        QStringList anteriores;
        for (int id = 0; id <= 99999; ++id)
            anteriores << QStringLiteral("%1;7;").arg(id);
        comum::GravarArquivoTexto(m_terminal->pastas.ArquivoDados("VendasRegistradas.txt"), comum::JuntarLinhas(anteriores));
        PrepararVenda();
        m_tela->dialogos()->ResponderProximas({6, 1});
        Tocar("btnFinalizarNota");
        QVERIFY(m_terminal->venda.ListaPedidos.isEmpty());
        QCOMPARE(VendasRecebidas(), 1);
        QVERIFY(QFileInfo::exists(m_terminal->pastas.ArquivoDados("PEDs.txt")));
        QVERIFY2(Peds().endsWith("41;9,00;11,00;0,00;0,00;2;\r\n"), Peds().constData());
        QCOMPARE(m_terminal->venda.NumeroPedido, 42);
    }

    // The PDV's order number outlives a restart where the PDV does not give it (its answer to
    // request 2 an error): the number on screen never goes back to the one "Peds.txt" gives,
    // with the screen empty or with an order open.
    void numeroDoPdvNaoVoltaNoReinicio_data()
    {
        QTest::addColumn<bool>("pedidoAberto");
        QTest::newRow("tela vazia") << false;
        QTest::newRow("pedido em aberto") << true;
    }
    void numeroDoPdvNaoVoltaNoReinicio()
    {
        QFETCH(bool, pedidoAberto);
        TVendaHistorico antiga{12, 8, 10, 0, 0, {LinhaDeTeste(8)}};
        QStringList linhas = LinhasDaVenda(antiga);
        std::reverse(linhas.begin(), linhas.end());
        Iniciar(comum::CodificarWindows1252(comum::JuntarLinhas(linhas)));
        QCOMPARE(m_terminal->venda.NumeroPedido, 41);
        if (pedidoAberto)
            Tocar("MTB037");

        m_pdv.desligar();
        m_tela.reset();
        m_terminal.reset();
        ferramentas::OpcoesPdv semNumero;
        semNumero.tiposComErro = {2};
        Abrir(semNumero, true);
        QVERIFY(QTest::qWaitForWindowExposed(m_tela.get()));
        QTRY_VERIFY(m_tela->dialogos()->mensagens().join('|').contains("Erro ao puxar numero do pedido"));
        QCOMPARE(m_terminal->venda.NumeroPedido, 41);
        QCOMPARE(m_terminal->venda.ListaPedidos.size(), pedidoAberto ? 1 : 0);
    }

    // The journal of a killed run: an order not yet sent comes back on screen, less a drink
    // the catalogue lost; a sale that was out comes back as sent and is completed by the
    // PDV's answer, never sent again.
    void pedidoEmAbertoRecuperado()
    {
        auto linha = [](const QString &codigo, const QString &nome, double total) {
            auto p = std::make_shared<TPedido>();
            p->FBatido = TBatido{codigo, 10, total, total, nome};
            p->Ftamanho = "G";
            p->Ftotal = total;
            return p;
        };
        TVenda aberta;
        aberta.ListaPedidos = {linha("MTB037", "Água", 4.5), linha("MTB999", "Batido extinto", 7)};
        Iniciar({}, {}, [&](const TPastas &pastas) {
            comum::GravarArquivo(pastas.ArquivoDados(kArquivoDiario), SerializarDiario(aberta, std::nullopt));
        });
        QTRY_VERIFY(m_tela->dialogos()->mensagens().join('|').contains("Pedido em aberto recuperado."));
        QVERIFY(m_tela->dialogos()->mensagens().join('|').contains(QString::fromUtf8("\"Batido extinto\" não está mais no catálogo")));
        QCOMPARE(m_terminal->venda.ListaPedidos.size(), 1);
        QCOMPARE(PaginaAtual(*m_tela, QStringLiteral("TabPedido")), QStringLiteral("tabPedidoLista"));
        QVERIFY(!comum::LerArquivo(m_terminal->pastas.ArquivoDados(kArquivoDiario)).contains("MTB999"));
        cleanup();

        // Sent as 4321 before the crash: request and sale file are still in the folder.
        TVenda enviada;
        enviada.ListaPedidos = {linha("MTB037", "Água", 4.5)};
        enviada.ListaPagamentos = {TPagamento{5, 0}};
        enviada.NumeroPedido = 41;
        TVendaEnviada e{4321, "REALIZAR", enviada};
        e.venda.TotalVenda = 4.5;
        e.venda.TotalPago = 5;
        ferramentas::OpcoesPdv op;
        op.atrasoPorTipo = {{99, 800}};
        Iniciar({}, op, [&](const TPastas &pastas) {
            comum::GravarArquivo(pastas.ArquivoDados(kArquivoDiario), SerializarDiario(enviada, e));
            QDir().mkpath(pastas.PastaComandos);
            TCatalogo cat;
            cat.ListaClasses = QStringList(10, "Bebidas");
            comum::GravarArquivo(pastas.PastaComandos + NomeArquivoVenda(4321), XmlVenda(enviada, cat, false, 0));
            comum::GravarArquivo(pastas.PastaComandos + NomeArquivoComando(4321), XmlComando(99, "REALIZAR"));
        });
        QTRY_VERIFY_WITH_TIMEOUT(m_terminal->venda.ListaPedidos.isEmpty(), 10000);
        QCOMPARE(VendasRecebidas(), 1);
        // The start-up requests may be answered before or after it: the one sale went under the id
        // it had before the crash.
        const auto &comandos = m_pdv.pdv->comandos();
        QVERIFY(std::any_of(comandos.begin(), comandos.end(),
                            [](const ferramentas::ComandoRecebido &c) { return c.tipo == 99 && c.id == 4321; }));
        QVERIFY2(Peds().endsWith("41;4,50;0,50;0,00;0,00;1;\r\n"), Peds().constData());
        QTRY_VERIFY(!QFile::exists(m_terminal->pastas.ArquivoDados(kArquivoDiario)));
    }

    void formaComVariasOpcoesAbreASelecao()
    {
        Iniciar();
        Tocar("MTB037");
        Tocar("btnFinalizarNotaAux");
        Tocar("btncalc4");
        Tocar("btncalcv");
        Tocar("btncalc5");
        // "Cartão de Crédito" has two forms: the selection dialog opens; its "X" adds nothing.
        QTimer::singleShot(50, this, [this] {
            auto *dialogo = qApp->activeModalWidget();
            if (auto *x = dialogo ? dialogo->findChild<QPushButton *>("btncancela") : nullptr)
                x->click();
        });
        Tocar("btnforma_3");
        QVERIFY(m_terminal->venda.ListaPagamentos.isEmpty());
        QTimer::singleShot(50, this, [this] {
            auto *dialogo = qApp->activeModalWidget();
            if (auto *b = dialogo ? dialogo->findChild<QPushButton *>("btnforma_3") : nullptr) // "Master Crédito", id 2
                b->click();
        });
        Tocar("btnforma_3");
        QCOMPARE(m_terminal->venda.ListaPagamentos.size(), 1);
        QCOMPARE(m_terminal->venda.ListaPagamentos.first().tipo, 2);
        QCOMPARE(m_terminal->venda.ListaPagamentos.first().valor, 4.5);
        Tocar("btnformapgto_0");
        QVERIFY(m_terminal->venda.ListaPagamentos.isEmpty());
    }
};

QTEST_MAIN(TstVendaNaTela)
#include "tst_venda_na_tela.moc"
