#include "tests/suporte/controles.h"
#include "common/regional.h"
#include "terminal/operacoes/supervisor.h"
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/tela/pdvlink/controlador.h"
#include "tests/suporte/terminal_em_teste.h"
#include "terminal/tela/principal/frmmirtana.h"
#include "tools/pdv_simulado/pdv_simulado.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>
#include <functional>

using namespace mirtana;

namespace {

// The sizes the store's documents fix, which a finger must make do with.
QMap<QString, QSize> Prescritos()
{
    return {
        // The payment-type buttons and the forms of the selection dialog: 40 high.
        {QStringLiteral("btnforma_"), QSize(48, 40)},
        // A customer row's three icons: 40 by 40 in a row 50 high.
        {QStringLiteral("btnver_"), QSize(40, 40)},
        {QStringLiteral("btnimp_"), QSize(40, 40)},
        {QStringLiteral("btnsel_"), QSize(40, 40)},
        // An extra's "X" in its row 50 high: 46 with the row's margins made small.
        {QStringLiteral("btnremoveextra_"), QSize(48, 46)},
    };
}

} // namespace

// Every state of the order screen at the sizes of the stores' touch screens, with the side
// panel open and collapsed, every page, dialog and keypad: every control within the screen,
// under no other, big enough for a finger, and every text readable.
class TstTelasToque : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TTerminal> m_terminal;
    std::unique_ptr<TfrmMirtana> m_tela;
    TControladorPDV *m_link = nullptr;
    std::unique_ptr<ferramentas::PdvSimulado> m_pdv;
    QTimer m_relogioPdv, m_robo;
    bool m_pdvParado = false;
    QSize m_tamanho;
    QStringList m_problemas;
    QStringList m_vistos; // dialogs inspected, by class
    using Acao = std::function<void(QWidget *)>;
    QList<Acao> m_acoes; // one per dialog (the wait excepted), in the order they open
    QPointer<QWidget> m_dialogoAtual;
    QString m_estado;

    TRegrasToque Regras() const { return {m_tamanho, 48, Prescritos()}; }

    void Inspecionar(QWidget &janela, const QString &estado)
    {
        m_problemas << ProblemasDeToque(janela, Regras(), QStringLiteral("%1 %2").arg(m_tamanho.width()).arg(estado));
    }

    static bool Parado(QWidget *w)
    {
        for (QAbstractAnimation *a : w->findChildren<QAbstractAnimation *>())
            if (a->state() == QAbstractAnimation::Running)
                return false;
        return true;
    }

    // The screen at rest: the redraw done, its slides and eased widths over.
    void Assentar()
    {
        m_tela->AtualizarTela();
        QVERIFY(QTest::qWaitFor([this] { return Parado(m_tela.get()); }));
        m_tela->resize(m_tamanho);
        QApplication::processEvents();
    }

    // The main window in its state, with the side panel open and collapsed where it has one.
    void InspecionarTela(const QString &estado, bool ambosPaineis = true)
    {
        Assentar();
        Inspecionar(*m_tela, estado + (m_tela->MenuLateralRecolhido() ? QStringLiteral(" recolhido") : QStringLiteral(" aberto")));
        if (!ambosPaineis)
            return;
        m_tela->pOcultarMenuLateralClick();
        Assentar();
        Inspecionar(*m_tela, estado + (m_tela->MenuLateralRecolhido() ? QStringLiteral(" recolhido") : QStringLiteral(" aberto")));
        m_tela->pOcultarMenuLateralClick();
        Assentar();
    }

    void Tocar(const QString &nome)
    {
        QWidget *w = m_tela->findChild<QWidget *>(nome);
        QVERIFY2(w, qPrintable(QStringLiteral("a tela não tem o controle ") + nome));
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->click();
        else
            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }

    static void Clicar(QWidget *dialogo, const QString &nome)
    {
        auto *b = dialogo->findChild<QAbstractButton *>(nome);
        if (!b) {
            QTest::qFail(qPrintable(QStringLiteral("sem o botão ") + nome), __FILE__, __LINE__);
            if (auto *d = qobject_cast<QDialog *>(dialogo))
                d->reject();
            return;
        }
        b->click();
    }

    // The next dialog is inspected once it has faded in, then answered by `acao`.
    void Depois(Acao acao) { m_acoes << std::move(acao); }
    Acao Inspecionar(const QString &estado, Acao resposta)
    {
        return [this, estado, resposta](QWidget *d) {
            Inspecionar(*d, estado);
            m_vistos << QString::fromLatin1(d->metaObject()->className());
            resposta(d);
        };
    }
    Acao Clique(const QString &estado, const QString &botao)
    {
        return Inspecionar(estado, [botao](QWidget *d) { Clicar(d, botao); });
    }

    void Iniciar(const QSize &tamanho, std::function<void(ferramentas::OpcoesPdv &)> opcoes = {})
    {
        m_tamanho = tamanho;
        m_dir = std::make_unique<QTemporaryDir>();
        const QDir dados(QStringLiteral(DADOS_DEMO));
        QDir().mkpath(m_dir->filePath("mirtana_module"));
        QDir().mkpath(m_dir->filePath("pdv"));
        // The demo's settings: the coffee column and the midday group are shown.
        for (const QString &arquivo : {QStringLiteral("MirtanaConfig.ini"), QStringLiteral("estilo.style")})
            QFile::copy(dados.filePath(arquivo), m_dir->filePath("mirtana_module/" + arquivo));
        QFile::copy(dados.filePath("Clientes.txt"), m_dir->filePath("pdv/Clientes.txt"));
        m_terminal = std::make_unique<TTerminal>(m_dir->path());
        TTerminalMontado montado = teste::IniciarTerminal(*m_terminal, tamanho, 20, nullptr, [&](TfrmMirtana &) {
            ferramentas::OpcoesPdv op;
            op.pastaDados = m_terminal->pastas.PastaDados;
            op.pastaComandos = m_terminal->pastas.PastaComandos;
            op.pastaCatalogo = DADOS_DEMO;
            op.pastaEstado = m_dir->filePath("pdv");
            if (opcoes)
                opcoes(op);
            m_pdv = std::make_unique<ferramentas::PdvSimulado>(op);
            connect(&m_relogioPdv, &QTimer::timeout, this, [this] {
                if (!m_pdvParado)
                    m_pdv->processar();
            });
            m_relogioPdv.start(10);
        });
        m_tela = std::move(montado.tela);
        m_link = montado.pdv;
        QVERIFY(QTest::qWaitForWindowExposed(m_tela.get()));
        QTRY_VERIFY(m_link->ligacao().ListaComandos().isEmpty());
        m_terminal->catalogo.ListaSenhas = QStringList{DigestoSenha("1234")};
    }

    void EsperarRespostas() { QTRY_VERIFY_WITH_TIMEOUT(m_link->ligacao().ListaComandos().isEmpty() && !qApp->activeModalWidget(), 10000); }

    void PedirBatido(const QString &codigo, const QStringList &toques = {})
    {
        Depois([toques](QWidget *d) {
            for (const QString &t : toques)
                Clicar(d, t);
            Clicar(d, QStringLiteral("btnConfirmar"));
        });
        Tocar(codigo);
        QTRY_VERIFY(m_acoes.isEmpty());
    }

private slots:
    void init()
    {
        m_problemas.clear();
        m_vistos.clear();
        m_acoes.clear();
        m_pdvParado = false;
        m_robo.disconnect();
        connect(&m_robo, &QTimer::timeout, this, [this] {
            QWidget *d = qApp->activeModalWidget();
            if (!d || d == m_dialogoAtual || !d->isVisible() || !Parado(d))
                return;
            const bool espera = d->inherits("mirtana::TfrmMirtanaMessageEspera");
            if (espera && !m_pdvParado)
                return;
            if (m_acoes.isEmpty())
                return;
            m_dialogoAtual = d;
            Acao acao = m_acoes.takeFirst();
            QTimer::singleShot(0, d, [acao, d] { acao(d); });
        });
        m_robo.start(5);
    }
    void cleanup()
    {
        m_robo.stop();
        m_relogioPdv.stop();
        m_relogioPdv.disconnect();
        QVERIFY2(m_acoes.isEmpty(), "um diálogo que o teste esperava não abriu");
        m_tela.reset();
        m_pdv.reset();
        m_terminal.reset();
    }

    void todosOsEstados_data()
    {
        QTest::addColumn<QSize>("tamanho");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1366x768") << QSize(1366, 768);
    }
    void todosOsEstados()
    {
        QFETCH(QSize, tamanho);
        Iniciar(tamanho);
        InspecionarTela(QStringLiteral("cardápio vazio"));

        // A first sale, so the recent orders show: paid in exact cash, both questions asked.
        PedirBatido(QStringLiteral("MTB001"), {QStringLiteral("CGrande")});
        Tocar(QStringLiteral("btnFinalizarNotaAux"));
        Tocar(QStringLiteral("btncalccomp"));
        Tocar(QStringLiteral("btnforma_1"));
        Depois(Clique(QStringLiteral("pergunta de finalização"), QStringLiteral("btnSim")));
        Depois([](QWidget *d) { Clicar(d, QStringLiteral("btnNao")); }); // print?
        Tocar(QStringLiteral("btnFinalizarNota"));
        EsperarRespostas();
        QTRY_VERIFY(m_link->pedidosRecentes().ListaHistorico().size() == 1);
        InspecionarTela(QStringLiteral("últimos pedidos"));
        // A drink's detail from the recent orders.
        Depois(Clique(QStringLiteral("detalhe do pedido"), QStringLiteral("btnSim")));
        Tocar(QStringLiteral("btnverhistorico_0"));
        QTRY_VERIFY(m_acoes.isEmpty());

        // Drink dialogs of every layout.
        for (const char *codigo : {"MTB001", "MTB013", "MTB023", "MTB036", "MTB034"}) {
            Depois(Inspecionar(QStringLiteral("diálogo do batido ") + QLatin1String(codigo),
                               [](QWidget *d) { Clicar(d, QStringLiteral("btnConfirmar")); }));
            Tocar(QLatin1String(codigo));
            QTRY_VERIFY(m_acoes.isEmpty());
        }
        InspecionarTela(QStringLiteral("lista de pedidos"));

        // The line page of a mix with an extra fruit and extras, its choosers.
        Tocar(QStringLiteral("PanelBatido_0"));
        Assentar();
        m_tela->AdicionarExtra(QStringLiteral("MTE004"), true, m_terminal->venda.PedidoAtual);
        m_tela->AdicionarExtra(QStringLiteral("MTE001"), true, m_terminal->venda.PedidoAtual);
        InspecionarTela(QStringLiteral("página da linha"));
        Tocar(QStringLiteral("PedidoFrutasAddBtn"));
        InspecionarTela(QStringLiteral("escolha de frutas"));
        Tocar(QStringLiteral("FRUTA009"));
        Tocar(QStringLiteral("btnAdicionarExtra"));
        InspecionarTela(QStringLiteral("escolha de extras"));
        Tocar(QStringLiteral("btnExtrasVoltar"));
        InspecionarTela(QStringLiteral("linha com frutas"));
        Depois(Clique(QStringLiteral("pergunta de remover fruta"), QStringLiteral("btnNao")));
        Tocar(QStringLiteral("excluirFruta1"));
        QTRY_VERIFY(m_acoes.isEmpty());
        Tocar(QStringLiteral("btnFinalizarPedido"));
        Depois(Clique(QStringLiteral("aviso de pedidos em aberto"), QStringLiteral("btnSim")));
        Tocar(QStringLiteral("btnNotaVoltar"));
        QTRY_VERIFY(m_acoes.isEmpty());

        // The functions page and its dialogs.
        Tocar(QStringLiteral("btnMenu"));
        InspecionarTela(QStringLiteral("funções"));
        Depois(Inspecionar(QStringLiteral("senha de supervisor"), [](QWidget *d) {
            for (const char *t : {"btncalc1", "btncalc2", "btncalc3", "btncalc4"})
                Clicar(d, QLatin1String(t));
            Clicar(d, QStringLiteral("btnSim"));
        }));
        Depois(Clique(QStringLiteral("número do cupom"), QStringLiteral("btnNao")));
        Depois(Clique(QStringLiteral("aviso"), QStringLiteral("btnSim")));
        Tocar(QStringLiteral("btnCancelarCupom"));
        EsperarRespostas();
        Depois([](QWidget *d) {
            for (const char *t : {"btncalc1", "btncalc2", "btncalc3", "btncalc4"})
                Clicar(d, QLatin1String(t));
            Clicar(d, QStringLiteral("btnSim"));
        });
        Depois(Inspecionar(QStringLiteral("sangria"), [](QWidget *d) { Clicar(d, QStringLiteral("btncancela")); }));
        Depois(Clique(QStringLiteral("pergunta de cancelar"), QStringLiteral("btnSim")));
        Depois([](QWidget *d) { Clicar(d, QStringLiteral("btnSim")); });
        Tocar(QStringLiteral("btnSangriaSuprimento"));
        EsperarRespostas();
        Depois(Clique(QStringLiteral("desconto"), QStringLiteral("btnNao")));
        Depois([](QWidget *d) { Clicar(d, QStringLiteral("btnSim")); });
        Tocar(QStringLiteral("btnDesconto"));
        EsperarRespostas();
        Depois(Inspecionar(QStringLiteral("identificar cliente"), [this](QWidget *d) {
            for (const char *t : {"btntecla_A", "btntecla_N"})
                Clicar(d, QLatin1String(t));
            QTest::qWait(0);
            Inspecionar(*d, QStringLiteral("identificar cliente com resultados"));
            Clicar(d, QStringLiteral("btncadastrarcliente"));
        }));
        Depois(Inspecionar(QStringLiteral("cadastrar cliente"), [](QWidget *d) { Clicar(d, QStringLiteral("btncancela")); }));
        Depois([](QWidget *d) { Clicar(d, QStringLiteral("btnSim")); });
        Depois([](QWidget *d) { Clicar(d, QStringLiteral("btncancela")); });
        Depois([](QWidget *d) { Clicar(d, QStringLiteral("btnSim")); });
        Tocar(QStringLiteral("btnIdentificarCliente"));
        EsperarRespostas();
        Tocar(QStringLiteral("btnMenuVoltar"));

        // The payment page, with payments, and the selection of a form.
        Tocar(QStringLiteral("btnFinalizarNotaAux"));
        for (const char *t : {"btncalc5", "btnforma_1", "btncalc5"})
            Tocar(QLatin1String(t));
        Depois(Clique(QStringLiteral("seleção da forma"), QStringLiteral("btncancela")));
        Tocar(QStringLiteral("btnforma_3"));
        QTRY_VERIFY(m_acoes.isEmpty());
        InspecionarTela(QStringLiteral("finalização"));

        // The wait for an answer the PDV does not give at once.
        m_pdvParado = true;
        Depois(Inspecionar(QStringLiteral("espera"), [this](QWidget *) { m_pdvParado = false; }));
        emit m_tela->comandoSolicitado(3);
        EsperarRespostas();

        QCOMPARE(m_vistos.size(), 19);
        ListarProblemas();
    }

    // A sale the PDV records and never answers: the wait moves, then a banner stays and counts,
    // and the supervisor's "Consultar PDV agora" settles the sale at once.
    void vendaSemRespostaNaFaixa_data() { todosOsEstados_data(); }
    void vendaSemRespostaNaFaixa()
    {
        QFETCH(QSize, tamanho);
        Iniciar(tamanho, [](ferramentas::OpcoesPdv &op) {
            op.numeroPedido = 41;
            op.vendasSemResposta = 1;
        });
        m_terminal->config.timeOut = 2500;
        CONTROLE(QWidget, pFaixaPDV, *m_tela);
        CONTROLE(QLabel, lblFaixaPDV, *m_tela);
        QVERIFY(!pFaixaPDV->isVisible());
        Tocar(QStringLiteral("MTB037")); // class 10: no dialog
        Tocar(QStringLiteral("btnFinalizarNotaAux"));
        Tocar(QStringLiteral("btncalccomp"));
        Tocar(QStringLiteral("btnforma_1"));
        Depois([](QWidget *d) { Clicar(d, QStringLiteral("btnSim")); });
        Depois([](QWidget *d) { Clicar(d, QStringLiteral("btnNao")); });
        // The wait dialog moves while nothing comes: its counter and its turning mark.
        QString tempoNaAbertura;
        bool moveu = false;
        m_pdvParado = true; // the wait is inspected before the stand-in takes the sale
        Depois(Inspecionar(QStringLiteral("espera da venda"), [this, &tempoNaAbertura, &moveu](QWidget *d) {
            auto *tempo = d->findChild<QLabel *>(QStringLiteral("lblTempoEspera"));
            QVERIFY(tempo);
            tempoNaAbertura = tempo->text();
            QWidget *indicador = d->findChild<QWidget *>(QStringLiteral("indicadorEspera"));
            QVERIFY(indicador && indicador->isVisible());
            const QImage antes = indicador->grab().toImage();
            moveu = QTest::qWaitFor([&] { return tempo->text() != tempoNaAbertura && indicador->grab().toImage() != antes; });
            m_pdvParado = false;
        }));
        Tocar(QStringLiteral("btnFinalizarNota"));
        QTRY_VERIFY(m_acoes.isEmpty());
        QVERIFY2(moveu, qPrintable(tempoNaAbertura));
        QTRY_VERIFY_WITH_TIMEOUT(!qApp->activeModalWidget(), 10000); // the wait's time-out
        QVERIFY(m_link->ligacao().VendaPendente());
        // The banner stays and counts.
        QTRY_VERIFY(pFaixaPDV->isVisible());
        QVERIFY2(lblFaixaPDV->text().startsWith(QStringLiteral("Pedido Nº 41 enviado ao PDV — aguardando 0:0")), qPrintable(lblFaixaPDV->text()));
        const QString antes = lblFaixaPDV->text();
        QTRY_VERIFY(lblFaixaPDV->text() != antes);
        QVERIFY2(lblFaixaPDV->text().contains(QRegularExpression(QStringLiteral("aguardando 0:\\d\\d$"))), qPrintable(lblFaixaPDV->text()));
        InspecionarTela(QStringLiteral("venda no PDV"));
        // "Consultar PDV agora": the supervisor's password, then the PDV's numbers settle it.
        Depois([](QWidget *d) {
            for (const char *t : {"btncalc1", "btncalc2", "btncalc3", "btncalc4"})
                Clicar(d, QLatin1String(t));
            Clicar(d, QStringLiteral("btnSim"));
        });
        Tocar(QStringLiteral("btnConsultarPDV"));
        EsperarRespostas();
        QVERIFY(!m_link->ligacao().VendaPendente());
        QVERIFY(m_terminal->venda.ListaPedidos.isEmpty());
        QCOMPARE(m_link->pedidosRecentes().ListaHistorico().size(), 1);
        QCOMPARE(m_link->pedidosRecentes().ListaHistorico().first().numero, 41);
        QCOMPARE(m_pdv->vendas().size(), 1);
        QTRY_VERIFY(!pFaixaPDV->isVisible());
        ListarProblemas();
    }

    // What the attendant sees without a dialog: a short confirmation that goes by itself, the
    // drinks counted on the collapsed panel, the order's sizes and prices, the fruits' names,
    // the extras' prices, and the till's dangerous buttons apart from the others.
    void retornoSemDialogo()
    {
        Iniciar(QSize(1366, 768));
        m_terminal->config.bSenhaGaveta = false;
        CONTROLE(QLabel, lblConfirmacao, *m_tela);
        Tocar(QStringLiteral("btnMenu"));
        Tocar(QStringLiteral("btnAbrirGaveta"));
        QTRY_VERIFY(lblConfirmacao->isVisible());
        QCOMPARE(lblConfirmacao->text(), QStringLiteral("✔ Gaveta aberta."));
        QVERIFY(!qApp->activeModalWidget());
        QVERIFY(QRect(QPoint(0, 0), m_tela->size()).contains(lblConfirmacao->geometry()));
        QTRY_VERIFY_WITH_TIMEOUT(!lblConfirmacao->isVisible(), TfrmMirtana::kDuracaoConfirmacaoMs + 2000);

        // "Fechar Caixa" is painted unlike "Abrir Gaveta" and stands beside "SAIR", not among
        // the till's everyday buttons.
        Assentar();
        CONTROLE(QPushButton, btnFecharCaixa, *m_tela);
        CONTROLE(QPushButton, btnAbrirGaveta, *m_tela);
        CONTROLE(QPushButton, btnSair, *m_tela);
        const QImage tela = m_tela->grab().toImage();
        const auto cor = [&](QWidget *b) { return tela.pixel(b->mapTo(m_tela.get(), QPoint(6, b->height() / 2))); };
        QVERIFY2(toque::Contraste(cor(btnFecharCaixa), cor(btnAbrirGaveta)) >= 3.0,
                 qPrintable(toque::Cor(cor(btnFecharCaixa)) + QLatin1Char(' ') + toque::Cor(cor(btnAbrirGaveta))));
        QCOMPARE(btnFecharCaixa->mapTo(m_tela.get(), QPoint()).y(), btnSair->mapTo(m_tela.get(), QPoint()).y());
        Tocar(QStringLiteral("btnMenuVoltar"));

        // A drink added while the panel is collapsed is counted on it.
        if (!m_tela->MenuLateralRecolhido())
            m_tela->pOcultarMenuLateralClick();
        Assentar();
        CONTROLE(QLabel, lblQtdItensRecolhido, *m_tela);
        QVERIFY(!lblQtdItensRecolhido->isVisible());
        Tocar(QStringLiteral("MTB037"));
        Tocar(QStringLiteral("MTB037"));
        Assentar();
        QVERIFY(m_tela->MenuLateralRecolhido());
        QVERIFY(lblQtdItensRecolhido->isVisible());
        QCOMPARE(lblQtdItensRecolhido->text(), QStringLiteral("2"));
        m_tela->pOcultarMenuLateralClick();

        // The row shows the size and the price; the line page the size as a badge.
        PedirBatido(QStringLiteral("MTB001"), {QStringLiteral("CGrande")});
        Assentar();
        const PedidoRef mix = m_terminal->venda.ListaPedidos.last();
        const int q = int(m_terminal->venda.ListaPedidos.size()) - 1;
        CONTROLE_NOMEADO(QLabel, detalhe, *m_tela, QStringLiteral("lbldetalhebatido_%1").arg(q));
        QCOMPARE(detalhe->text(), QStringLiteral("G  R$ ") + comum::FormatarMoeda(mix->Ftotal));
        QVERIFY(detalhe->isVisible());
        // The fruits' names under their pictures, the extras' prices.
        Tocar(QStringLiteral("PanelBatido_%1").arg(q));
        Assentar();
        Tocar(QStringLiteral("PedidoFrutasAddBtn"));
        Assentar();
        const TFruta fruta = LocalizarFruta(QStringLiteral("FRUTA001"), m_terminal->catalogo.ListaFrutas);
        QVERIFY(!fruta.nome.isEmpty());
        CONTROLE_NOMEADO(QLabel, nomeFruta, *m_tela, QStringLiteral("lblnomefruta_FRUTA001"));
        QCOMPARE(nomeFruta->text(), fruta.nome);
        QVERIFY(nomeFruta->isVisible());
        Tocar(QStringLiteral("btnFrutasVoltar"));
        Tocar(QStringLiteral("btnAdicionarExtra"));
        Assentar();
        const TExtra extra = LocalizarExtra(QStringLiteral("MTE002"), m_terminal->catalogo.ListaExtras);
        QVERIFY(extra.preco > 0);
        CONTROLE_NOMEADO(QLabel, precoExtra, *m_tela, QStringLiteral("lblprecoextra_MTE002"));
        QCOMPARE(precoExtra->text(), QStringLiteral("+ R$ ") + comum::FormatarMoeda(extra.preco));
        InspecionarTela(QStringLiteral("escolha de extras com preços"), false);
        ListarProblemas();
    }

private:
    void ListarProblemas()
    {
        for (const QString &p : std::as_const(m_problemas))
            qInfo().noquote() << p;
        QVERIFY2(m_problemas.isEmpty(), qPrintable(QStringLiteral("\n") + m_problemas.join(QLatin1Char('\n'))));
    }
private slots:
};

QTEST_MAIN(TstTelasToque)
#include "tst_telas_toque.moc"
