#include "tests/suporte/ambiente_pdv.h"
#include "tests/suporte/controles.h"
#include "common/regional.h"
#include "terminal/tela/pdvlink/controlador.h"
#include "tests/suporte/terminal_em_teste.h"
#include "terminal/tela/principal/cardapio.h"
#include "terminal/tela/principal/frmmirtana.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

using namespace mirtana;

namespace {

// The rectangle of `r` (in `w`'s coordinates) that can be seen on the screen: cut by every
// widget above it and by the screen the window fills. A list cuts only sideways, since what
// is below its end is scrolled to.
QRect Visivel(QRect r, const QWidget *w, const QWidget *janela)
{
    while (w != janela && w->parentWidget()) {
        r.translate(w->pos());
        const QWidget *pai = w->parentWidget();
        const auto *lista = qobject_cast<const QAbstractScrollArea *>(pai->parentWidget());
        if (lista && lista->viewport() == pai) {
            r = QRect(QPoint(qMax(r.left(), 0), r.top()), QPoint(qMin(r.right(), pai->width() - 1), r.bottom()));
            r.moveTop(qBound(0, r.top(), qMax(0, pai->height() - r.height()))); // scrolled into view
        } else
            r &= pai->rect();
        w = pai;
    }
    return r & QRect(QPoint(0, 0), janela->property("tamanhoTela").toSize());
}

// What a control paints as text, in its own coordinates: laid out as the label lays it out,
// and centred in a button's contents as the style draws it.
QRect AreaDoTexto(const QWidget *w, QRect &espaco)
{
    if (const auto *l = qobject_cast<const QLabel *>(w)) {
        espaco = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        const int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
        return l->fontMetrics().boundingRect(espaco, flags, l->text());
    }
    const auto *b = qobject_cast<const QPushButton *>(w);
    QStyleOptionButton opcao;
    opcao.initFrom(b);
    opcao.text = b->text();
    espaco = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opcao, b);
    return b->fontMetrics().boundingRect(espaco, Qt::AlignCenter | Qt::TextShowMnemonic, b->text());
}

// Every text of the window that is not seen whole: the control, its text and the sizes.
QStringList TextosCortados(QWidget &janela)
{
    QStringList cortados;
    QList<QWidget *> controles;
    for (QLabel *l : janela.findChildren<QLabel *>())
        controles << l;
    for (QPushButton *b : janela.findChildren<QPushButton *>()) {
        // The order rows' and the payments' buttons carry what the attendant reads; the menu's
        // drink buttons wrap their captions themselves.
        if (b->objectName().startsWith(QLatin1String("btnformapgto_")) || b->objectName().startsWith(QLatin1String("btnforma_")))
            controles << b;
    }
    QHash<QWidget *, QList<QRect>> textosDoPai; // where the controls shown so far paint, by parent
    for (QWidget *w : std::as_const(controles)) {
        const QString texto = qobject_cast<QLabel *>(w) ? static_cast<QLabel *>(w)->text() : static_cast<QPushButton *>(w)->text();
        // Hidden, or in a strip folded to nothing (the price hints on a wide screen).
        if (!w->isVisibleTo(&janela) || texto.trimmed().isEmpty() || Visivel(w->rect(), w, &janela).isEmpty())
            continue;
        QRect espaco;
        const QRect area = AreaDoTexto(w, espaco);
        // Rows squeezed onto each other hide each other's text, or a button's frame cuts into
        // the next one.
        QList<QRect> &vizinhos = textosDoPai[w->parentWidget()];
        const QRect noPai = qobject_cast<QPushButton *>(w) ? w->geometry() : area.translated(w->pos());
        for (const QRect &v : std::as_const(vizinhos)) {
            if (v.intersects(noPai))
                cortados << QStringLiteral("%1 \"%2\": sobre outro texto").arg(w->objectName(), texto);
        }
        vizinhos << noPai;
        const QRect visivel = Visivel(area, w, &janela);
        // One pixel of slack for the rounding of the font's advances.
        const bool cabe = area.adjusted(1, 1, -1, -1).width() <= espaco.width() && area.adjusted(1, 1, -1, -1).height() <= espaco.height();
        const bool inteiro = visivel.width() >= area.width() - 1 && visivel.height() >= area.height() - 1;
        if (!cabe || !inteiro) {
            cortados << QStringLiteral("%1 \"%2\": texto %3x%4, espaço %5x%6, visível %7x%8")
                            .arg(w->objectName(), QString(texto).replace(QLatin1String("\r\n"), QLatin1String("|")))
                            .arg(area.width())
                            .arg(area.height())
                            .arg(espaco.width())
                            .arg(espaco.height())
                            .arg(visivel.width())
                            .arg(visivel.height());
        }
    }
    return cortados;
}

PedidoRef Linha(const QString &nome, int classe, double total)
{
    auto p = std::make_shared<TPedido>();
    p->FBatido = TBatido{QStringLiteral("MTB001"), classe, total, total, nome};
    p->Ftamanho = QStringLiteral("G");
    p->Ftotal = total;
    return p;
}

} // namespace

// Every label of the order and payment pages shows its whole text on the screens the stores
// use, with the longest values the terminal shows: totals of R$ 9.999,99, five payment
// lines, a customer name of 40 letters, the longest captions of the menu and catalogue.
class TstRotulosInteiros : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TTerminal> m_terminal;
    std::unique_ptr<TfrmMirtana> m_tela;
    PdvNaPasta m_pdv;

    void Iniciar(const QSize &tamanho)
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(m_dir->filePath("mirtana_module"));
        m_terminal = std::make_unique<TTerminal>(m_dir->path());
        m_tela = teste::IniciarTerminal(*m_terminal, tamanho, 50, nullptr, [&](TfrmMirtana &tela) {
                     tela.setProperty("tamanhoTela", tamanho);
                     ferramentas::OpcoesPdv op;
                     op.numeroPedido = 99999;
                     op.qtdBatidos = 9999;
                     m_pdv.ligar(*m_terminal, op);
                 }).tela;
        QVERIFY(QTest::qWaitForWindowExposed(m_tela.get()));
        QVERIFY(QTest::qWaitFor([this] { return m_terminal->venda.QtdBatidos == 9999; })); // the start-up requests answered
    }

    // The redraw and what it sets off (a side panel eased open or shut) are over, and the
    // window fits the screen again, as the running screen's once-a-second redraw makes it.
    void Redesenhar()
    {
        m_tela->AtualizarTela();
        QVERIFY(QTest::qWaitFor([this] { return m_tela->findChildren<QVariantAnimation *>().isEmpty(); }));
        const QSize tela = m_tela->property("tamanhoTela").toSize();
        m_tela->resize(tela);
        QApplication::processEvents();
        QVERIFY2(m_tela->width() <= tela.width() && m_tela->height() <= tela.height(),
                 qPrintable(QStringLiteral("a janela (%1x%2) não cabe na tela").arg(m_tela->width()).arg(m_tela->height())));
    }

    void Tocar(const QString &nome)
    {
        QWidget *alvo = m_tela->findChild<QWidget *>(nome);
        QVERIFY2(alvo, qPrintable(QStringLiteral("a tela não tem o controle ") + nome));
        if (auto *b = qobject_cast<QPushButton *>(alvo))
            b->click();
        else
            QTest::mouseClick(alvo, Qt::LeftButton, {}, QPoint(alvo->width() / 2, alvo->height() / 2));
    }

    static QString MaisLonga(const QStringList &textos)
    {
        QString r;
        for (const QString &t : textos)
            r = t.size() > r.size() ? t : r;
        return r;
    }

private slots:
    void cleanup()
    {
        m_pdv.desligar();
        m_tela.reset();
        m_terminal.reset();
        m_dir.reset();
    }

    void textosInteiros_data()
    {
        QTest::addColumn<QSize>("tamanho");
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1024x768") << QSize(1024, 768);
    }
    void textosInteiros()
    {
        QFETCH(QSize, tamanho);
        // Nor does a narrow screen's start paint the window twice at once.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("QPainter|QWidgetEffectSource")));
        Iniciar(tamanho);
        TVenda &venda = m_terminal->venda;
        TCatalogo &catalogo = m_terminal->catalogo;
        QStringList legendas, classes, formas;
        for (const TGrupoCardapio &g : Cardapio()) {
            for (const TItemCardapio &i : g.itens)
                legendas << i.legenda;
        }
        for (const TForma &f : std::as_const(catalogo.ListaFormas))
            formas << f.nome;
        const QString classeLonga = MaisLonga(catalogo.ListaClasses);
        const int classe = int(catalogo.ListaClasses.indexOf(classeLonga)) + 1;

        // The order: ten of the drink with the longest caption and another, R$ 9.999,99 in all.
        const PedidoRef dez = Linha(MaisLonga(legendas), classe, 999.99);
        for (int i = 0; i < 10; ++i)
            venda.ListaPedidos << dez;
        venda.ListaPedidos << Linha(MaisLonga(legendas) + QStringLiteral(" Extra"), classe, 0.09);
        m_tela->MostrarListaPedidos();
        Redesenhar();
        CONTROLE(QLabel, lblvalor, *m_tela);
        CONTROLE(QLabel, lblvalordecimal, *m_tela);
        QString reais, centavos;
        TfrmMirtana::DividirValor(9999.99, reais, centavos);
        QCOMPARE(lblvalor->text() + QLatin1Char(',') + lblvalordecimal->text(), reais + QLatin1Char(',') + centavos);
        CONTROLE(QLabel, lblnumeropedido, *m_tela);
        QCOMPARE(lblnumeropedido->text(), QStringLiteral("Nº 99999\r\n9999 bat."));
        // Every page's findings together, so one run shows all that is cut.
        QStringList cortados;
        for (const QString &c : TextosCortados(*m_tela))
            cortados << QStringLiteral("lista de pedidos: ") + c;

        // The line's own page, with the longest class name.
        Tocar(QStringLiteral("PanelBatido_0"));
        QCOMPARE(PaginaAtual(*m_tela, QStringLiteral("TabPedido")), QStringLiteral("tabPedidoPrincipal"));
        Redesenhar();
        for (const QString &c : TextosCortados(*m_tela))
            cortados << QStringLiteral("página da linha: ") + c;
        Tocar(QStringLiteral("btnFinalizarPedido"));

        // The payment page: five payments of R$ 9.999,99 under the longest form name, the
        // change, a discount of R$ 999,99 (on one more drink), a customer of 40 letters and the
        // payment being typed.
        venda.ListaPedidos << dez;
        Tocar(QStringLiteral("btnFinalizarNotaAux"));
        QCOMPARE(PaginaAtual(*m_tela, QStringLiteral("TabControl")), QStringLiteral("tabFinalizacao"));
        venda.DescontoVenda = 999.99;
        const QString formaLonga = MaisLonga(formas);
        const int idLonga = int(formas.indexOf(formaLonga));
        for (int i = 0; i < 5; ++i)
            venda.ListaPagamentos << TPagamento{9999.99, idLonga};
        TCliente cliente;
        cliente.codigo = QStringLiteral("4040");
        cliente.nome = QStringLiteral("MARIA APARECIDA DE ALBUQUERQUE MAGALHÃES");
        QCOMPARE(cliente.nome.size(), 40);
        catalogo.ListaClientes.append(cliente);
        venda.iCodCliente = 4040;
        venda.PagamentoAtual = TPagamento{9999.99, idLonga};
        // The payments are drawn before the total is computed again: the second redraw of the
        // running screen's once-a-second redraw shows the total after the discount.
        Redesenhar();
        Redesenhar();
        QCOMPARE(comum::FormatarMoeda(venda.TotalVenda), QStringLiteral("9.999,99"));
        CONTROLE(QLabel, lbl_totalpag, *m_tela);
        QVERIFY2(lbl_totalpag->text().contains(QStringLiteral("Troco: R$ 39.999,96")), qPrintable(lbl_totalpag->text()));
        CONTROLE(QLabel, lbl_consumidor, *m_tela);
        QVERIFY(lbl_consumidor->text().endsWith(cliente.nome));
        for (const QString &c : TextosCortados(*m_tela))
            cortados << QStringLiteral("pagamento: ") + c;
        QVERIFY2(cortados.isEmpty(), qPrintable(cortados.join('\n')));
    }
};

QTEST_MAIN(TstRotulosInteiros)
#include "tst_rotulos_inteiros.moc"
