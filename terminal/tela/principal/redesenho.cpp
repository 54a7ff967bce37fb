// The redraw of the order screen, its timers, the page flow and the side panel.
#include "terminal/tela/principal/frmmirtana.h"

#include "platform/erro.h"
#include "common/regional.h"
#include "common/relogio.h"
#include "terminal/core/composicao.h"
#include "terminal/core/tipo_comando.h"
#include "terminal/tela/principal/componentes.h"
#include "terminal/tela/principal/imagens_frutas.h"
#include "terminal/tela/dialogos/botao.h"
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/tela/dialogos/quadro.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <exception>

namespace mirtana {

namespace {

// Widths of the side panel in pixels, open and collapsed. AnimarLarguraLateral derives the
// collapsed state by comparing the target width with kLarguraRecolhida, so the open width must
// stay the larger of the two.
constexpr int kLarguraAberta = 462;
constexpr int kLarguraRecolhida = 70;

// The content widget of the list must already have a QVBoxLayout: the cast is unchecked, so
// another kind of layout would be misread rather than rejected.
QVBoxLayout *LayoutDaLista(QScrollArea *lista)
{
    return static_cast<QVBoxLayout *>(lista->widget()->layout());
}

// Appends an item to one of the scrolling lists. It goes in before the layout's last entry, so
// whatever closes the list stays at the bottom: with two items and a closing entry, count() is 3
// and the new one takes position 2.
void AdicionarNaLista(QScrollArea *lista, QWidget *item)
{
    item->setProperty("criadoEmExecucao", true);
    QVBoxLayout *layout = LayoutDaLista(lista);
    layout->insertWidget(layout->count() - 1, item);
    TRolagemToque::instancia().AcompanharFilho(lista, item);
}

QPushButton *BotaoLinha(const QString &nome, const QString &texto, int tamanho, QWidget *pai)
{
    // Font and colour are the row's own, not the style's.
    QPushButton *botao = CriarBotao(pai, nome, texto, {.fonte = tamanho, .estilo = "PedidoFrutasAddBtnStyle1"});
    QPalette paleta = botao->palette();
    paleta.setColor(QPalette::ButtonText, Qt::white);
    botao->setPalette(paleta);
    return botao;
}

// Changes only the pixel size and keeps the family and weight. The early return matters because
// the redraw calls this over and over, and setting a font makes Qt lay out and paint the label
// again even when nothing differs.
void DefinirFonte(QLabel *rotulo, int tamanho)
{
    if (rotulo->font().pixelSize() == tamanho)
        return;
    QFont fonte = rotulo->font();
    fonte.setPixelSize(tamanho);
    rotulo->setFont(fonte);
}

} // namespace

// Builds the clock line from three separate patterns. The " de " pieces stay outside them because
// a bare d in a Qt date pattern is the day field and would be replaced by a number. Day and month
// names follow the system's locale; Portuguese ones are lower case, so "quarta-feira" is turned
// into "Quarta-feira" by raising the first letter.
QString TfrmMirtana::TextoRelogio(const QDateTime &instante)
{
    const QLocale local = QLocale::system();
    QString texto = local.toString(instante, QStringLiteral("dddd, dd")) + QStringLiteral(" de ")
                    + local.toString(instante, QStringLiteral("MMMM")) + QStringLiteral(" de ")
                    + local.toString(instante, QStringLiteral("yyyy    hh:mm"));
    if (!texto.isEmpty())
        texto[0] = texto.at(0).toUpper();
    return texto;
}

// Splits an amount into the texts of the two price labels. The cents are padded to two digits:
// 5.05 becomes 505, then "5" and "05"; without the padding it would read as 5,5.
void TfrmMirtana::DividirValor(double valor, QString &reais, QString &centavos)
{
    // Whole cents first: the fraction of a binary amount such as 14.29 lies just under .29.
    const long long total = std::llround(valor * 100.0);
    reais = QString::number(total / 100);
    centavos = QStringLiteral("%1").arg(std::llabs(total % 100), 2, 10, QLatin1Char('0'));
}

// The clock stands still while a notice is open and catches up on the first tick after it closes,
// since the text is built from the current time and not counted forward.
void TfrmMirtana::tmrHoraTimer()
{
    if (m_dialogos->AvisoAberto())
        return;
    lbl_hora->setText(TextoRelogio(comum::Relogio::agora()));
}

// The periodic tick: puts the window back to its full size, then redraws. A minimised window is
// not resized, or the tick would disturb it, but its contents are still redrawn.
void TfrmMirtana::tmrAtualizaTelaTimer()
{
    const QSize tela = TamanhoTela();
    if (!(windowState() & Qt::WindowMinimized)) {
        resize(tela);
        // An invalid m_tamanhoTela means that nobody fixed a size, so the window takes the whole
        // screen. With a size set through DefinirTamanhoTela it is only resized, and keeps its
        // place and state.
        if (!m_tamanhoTela.isValid()) {
            setWindowState(Qt::WindowFullScreen | Qt::WindowMaximized);
            move(0, 0);
        }
    }
    // Resizing goes on under an open notice, but the redraw waits, so the lists and the sale's
    // totals are not rebuilt beneath it.
    if (!m_dialogos->AvisoAberto())
        AtualizarTela();
}

// Besides drawing, this recomputes parts of the sale: the promotional discount, the amount paid
// and, with no line open, the total. The order of steps matters: the discount is set before
// CalcularTotalVenda runs, and the font bases are set before the price is fitted. A comum::Erro
// abandons the remaining steps, so telaRedesenhada is not emitted for that pass and the next
// redraw starts afresh.
void TfrmMirtana::AtualizarTela()
{
    try {
        TVenda &venda = terminal.venda;
        const TConfigMirtana &config = terminal.config;
        // 1. Empty order.
        if (venda.ListaPedidos.isEmpty()) {
            // A discount or surcharge must not outlive the order it was given for. This block runs
            // on every redraw while the list is empty, so pedidoVazio repeats and its receivers
            // have to tolerate that.
            venda.DescontoVenda = 0;
            venda.AcrescimoVenda = 0;
            emit pedidoVazio();
        }
        // 2. Promotion.
        venda.DescontoPromocional = 0;
        if (config.promo2)
            venda.DescontoPromocional = CalcularDescontoPromocional(venda.ListaPedidos);
        // 3. Midday group.
        QWidget *promo = pCCenterFix->findChild<QWidget *>(QStringLiteral("pCMenu1Promo1"));
        const int hora = comum::Relogio::agora().time().hour();
        // Whole hours are compared, so the group shows from 11:00 up to and including 14:59.
        promo->setVisible(config.promo1 && hora >= 11 && hora <= 14);
        // 4. Coffee column.
        pCCenterFix->findChild<QWidget *>(QStringLiteral("pCMenu9"))->setVisible(config.att_cafe);
        // The projected width has to follow the coffee column's visibility: the extra 230 pixels
        // are for that column.
        pCCentro->DefinirLarguraProjetada(config.att_cafe ? 1130 : 900);
        // 5. Customer line.
        DesenharCliente();
        // 6. Order number.
        lblnumeropedido->setText(QStringLiteral("Nº %1\r\n%2 bat.").arg(venda.NumeroPedido).arg(venda.QtdBatidos));
        lblQtdItensRecolhido->setText(QString::number(venda.ListaPedidos.size()));
        // The item count is shown only while the panel is collapsed, because the order rows are
        // hidden then. AnimarLarguraLateral applies the same condition, so the count changes at
        // once on a click instead of at the next redraw.
        lblQtdItensRecolhido->setVisible(m_recolhido && !venda.ListaPedidos.isEmpty());
        // 7. Narrow screens.
        DesenharLateral();
        // 8. Payment list.
        DesenharPagamentos();
        // 9. Price display and line page.
        if (venda.PedidoAtual) {
            MostrarValor(venda.PedidoAtual->Ftotal);
            DesenharLinha();
        } else {
            venda.TotalVenda = CalcularTotalVenda(venda, config.valorDelivery);
            MostrarValor(venda.TotalVenda);
        }
        // 10. Order rows.
        DesenharPedidos();
        emit telaRedesenhada();
    } catch (const comum::Erro &e) {
        terminal.log(QStringLiteral("Erro ao desenhar tela: ") + e.mensagem());
    }
}

// Returns early when both texts are unchanged, which spares the font measuring on most ticks. For
// that reason, code that changes the sizes in any other way, such as DesenharLateral, has to call
// AjustarValor itself.
void TfrmMirtana::MostrarValor(double valor)
{
    QString reais, centavos;
    DividirValor(valor, reais, centavos);
    if (lblvalor->text() == reais && lblvalordecimal->text() == centavos)
        return;
    lblvalor->setText(reais);
    lblvalordecimal->setText(centavos);
    AjustarValor();
}

// Fits the amount by scaling the five labels from their "fonteBase" property, not from their
// present font. Each call starts again from factor 1, so the text grows back when the amount gets
// shorter or the panel wider.
void TfrmMirtana::AjustarValor()
{
    const QList<QLabel *> partes{lblValorTitulo, lblRS, lblvalor, lblvirgula, lblvalordecimal};
    const int espaco = sbValor->viewport()->width();
    // Before the first layout the viewport may have no width; a factor taken from it would shrink
    // the text to nothing.
    if (espaco <= 0)
        return;
    const int entre = sbValor->widget()->layout()->spacing();
    // The gaps between the five parts and the two stretches around them, and each part as the
    // label itself measures it at a font size.
    const auto largura = [&](double fator) {
        // Five labels and two stretches make seven layout items, hence six gaps: partes.size() +
        // 1.
        int total = entre * int(partes.size() + 1);
        for (QLabel *l : partes) {
            QFont f = l->font();
            // Sizes are rounded down and kept at 1 or more, since Qt refuses a pixel size of zero.
            f.setPixelSize(qMax(1, int(std::floor(l->property("fonteBase").toInt() * fator))));
            total += QFontMetrics(f).boundingRect(QRect(), int(l->alignment()), l->text()).width() + 2 * l->margin() + 2;
        }
        return total;
    };
    // If the parts need 400 pixels and 300 are free, the factor is 0.75 and a base of 90 becomes
    // 67. Gaps and margins do not shrink with the font, so this first guess can still be too wide;
    // the loop below then takes off 3% at a time. Its 20 steps reach about 0.54 of the first
    // guess, which bounds the work even if the text never fits.
    double fator = 1.0;
    if (largura(fator) > espaco)
        fator = double(espaco) / largura(fator);
    // Rounding the sizes down can leave a few pixels over: smaller until the parts fit.
    for (int i = 0; i < 20 && fator > 0.1 && largura(fator) > espaco; ++i)
        fator *= 0.97;
    for (QLabel *l : partes)
        DefinirFonte(l, qMax(1, int(std::floor(l->property("fonteBase").toInt() * fator))));
}

// Refits the price whenever its area changes size, which includes the steps of the side panel's
// width animation. The event is only observed: it still goes on to the base class and to the
// viewport.
bool TfrmMirtana::eventFilter(QObject *alvo, QEvent *evento)
{
    if (evento->type() == QEvent::Resize && alvo == sbValor->viewport())
        AjustarValor();
    return QWidget::eventFilter(alvo, evento);
}

void TfrmMirtana::DesenharCliente()
{
    const TVenda &venda = terminal.venda;
    // The codes -1 and 999999 both count as no customer to name. A sale identified by CPF alone
    // passes whatever its code is, and shows the name when bENome is set, otherwise the document
    // number.
    if (venda.bCliSomenteCPF || (venda.iCodCliente != -1 && venda.iCodCliente != 999999)) {
        sbFormasPgto->setContentsMargins(0, 50, 0, 0);
        if (venda.bCliSomenteCPF && venda.bENome) {
            lbl_consumidor->setText(QStringLiteral("Nome: ") + venda.sCliNome);
        } else if (venda.bCliSomenteCPF) {
            lbl_consumidor->setText(QStringLiteral("CPF/CNPJ: ") + venda.sCliCPF);
        } else {
            // The catalogue holds its codes as text, so the number is converted once here and
            // compared as a string inside the loop.
            const QString codigo = QString::number(venda.iCodCliente);
            for (const TCliente &c : terminal.catalogo.ListaClientes) {
                if (c.codigo == codigo) {
                    lbl_consumidor->setText(QStringLiteral("Consumidor: ") + c.nome);
                    break;
                }
            }
        }
    } else {
        sbFormasPgto->setContentsMargins(0, 10, 0, 0);
        lbl_consumidor->setText(QStringLiteral("   "));
    }
    TAjusteFonte::Ajustar(lbl_consumidor);
}

// Only screens up to 1280 wide change their sizes with the side panel; wider ones leave here with
// their fonts untouched. The method runs on every redraw, so everything it calls must cost little
// when nothing has changed.
void TfrmMirtana::DesenharLateral()
{
    if (!TelaEstreita())
        return;
    // RecolherMenuLateral sets m_recolhido before its animation starts. The branch below therefore
    // already uses the collapsed sizes in this same pass, and the next redraw does not start the
    // collapse again.
    if (TabControl->currentWidget() == tabFinalizacao && !m_recolhido)
        RecolherMenuLateral();
    // Records the size wanted, not the size shown. The fonts change only in AjustarValor at the
    // end, which may have to go smaller.
    const auto base = [](QLabel *l, int tamanho) { l->setProperty("fonteBase", tamanho); };
    if (m_recolhido) {
        base(lblValorTitulo, 40);
        base(lblRS, 90);
        base(lblvirgula, 90);
        base(lblvalor, 90);
        base(lblvalordecimal, 50);
        DefinirFonte(lbl_hora, 30);
        AnimarMedida(pCInfo, Qt::Vertical, 30);
        AnimarMedida(mirtana_logo, Qt::Horizontal, 335);
    } else {
        base(lblValorTitulo, 30);
        base(lblRS, 80);
        base(lblvirgula, 80);
        base(lblvalor, 90);
        base(lblvalordecimal, 40);
        DefinirFonte(lbl_hora, 20);
        // A target height of 0 makes the strip vanish while the side panel is open; collapsing the
        // panel brings it back at 30.
        AnimarMedida(pCInfo, Qt::Vertical, 0);
        AnimarMedida(mirtana_logo, Qt::Horizontal, 200);
    }
    // Called directly because the amount may be the same as before, in which case MostrarValor
    // would not refit it to the new base sizes.
    AjustarValor();
}

// The height (vertical) or the width (horizontal) of a control eased to a new value; the
// value already aimed at starts nothing.
void TfrmMirtana::AnimarMedida(QWidget *alvo, Qt::Orientation sentido, int valor)
{
    const char *alvoAtual = sentido == Qt::Vertical ? "alturaAlvo" : "larguraAlvo";
    // The target is kept in a property because the actual size lags behind it during the
    // animation. isValid() is needed as well: an unset property reads as 0, so a first request for
    // 0, as pCInfo gets, would pass for one already carried out.
    if (alvo->property(alvoAtual).toInt() == valor && alvo->property(alvoAtual).isValid())
        return;
    alvo->setProperty(alvoAtual, valor);
    auto *animacao = new QVariantAnimation(alvo);
    animacao->setDuration(100);
    // Starts from the present size, so the control does not jump when its target changes.
    animacao->setStartValue(sentido == Qt::Vertical ? alvo->height() : alvo->width());
    animacao->setEndValue(valor);
    connect(animacao, &QVariantAnimation::valueChanged, alvo, [alvo, sentido](const QVariant &v) {
        if (sentido == Qt::Vertical)
            alvo->setFixedHeight(v.toInt());
        else
            alvo->setFixedWidth(v.toInt());
    });
    animacao->start(QAbstractAnimation::DeleteWhenStopped);
}

// Rebuilds the payment list from the sale and sums TotalPago along the way, then writes the
// totals. The sum starts at zero each time, so redrawing never counts a payment twice.
void TfrmMirtana::DesenharPagamentos()
{
    TVenda &venda = terminal.venda;
    EsvaziarLista(sbFormasPgto->widget());
    venda.TotalPago = 0;
    for (int q = 0; q < venda.ListaPagamentos.size(); ++q) {
        const TPagamento &pagamento = venda.ListaPagamentos.at(q);
        const QString texto = LocalizarForma(pagamento.tipo, terminal.catalogo.ListaFormas).nome + QStringLiteral(" R$ ")
                              + comum::FormatarMoeda(pagamento.valor);
        // The number in the name is the payment's position in ListaPagamentos. The click hands
        // over the button itself, so the name is what ties it to its payment; removing one shifts
        // the later ones, and the rebuild renumbers them.
        QPushButton *botao = BotaoLinha(QStringLiteral("btnformapgto_%1").arg(q), texto, 20, sbFormasPgto->widget());
        botao->setFixedHeight(50);
        botao->setContentsMargins(5, 5, 5, 5);
        // A long form name and amount take a smaller font rather than widen the list.
        botao->setMinimumWidth(0);
        botao->setSizePolicy(QSizePolicy::Ignored, botao->sizePolicy().verticalPolicy());
        TAjusteFonte::Acompanhar(botao, 12);
        connect(botao, &QPushButton::clicked, this, [this, botao] { emit pagamentoRemovido(botao); });
        AdicionarNaLista(sbFormasPgto, botao);
        venda.TotalPago += pagamento.valor;
    }
    int altura;
    QString texto;
    // Up to the exact total only the amount paid is shown. Beyond it the label doubles in height
    // and shows the change: 50.00 paid on 42.50 gives a total of 42,50 and "Troco" 7,50.
    if (venda.TotalPago <= venda.TotalVenda) {
        altura = 80;
        texto = QStringLiteral("R$ ") + comum::FormatarMoeda(venda.TotalPago);
    } else {
        altura = 160;
        texto = QStringLiteral("Total: R$ ") + comum::FormatarMoeda(venda.TotalVenda) + QStringLiteral("\r\n")
                + QStringLiteral("Troco: R$ ") + comum::FormatarMoeda(venda.TotalPago - venda.TotalVenda);
    }
    // At most one adjustment is listed: a discount above zero takes precedence over a surcharge.
    // The label grows by 80 for the extra text.
    if (venda.DescontoVenda > 0) {
        altura += 80;
        texto += QStringLiteral("\r\nDesconto R$ -") + comum::FormatarMoeda(venda.DescontoVenda);
    } else if (venda.AcrescimoVenda > 0) {
        altura += 80;
        texto += QStringLiteral("\r\nAcrescimo R$ -") + comum::FormatarMoeda(venda.AcrescimoVenda);
    }
    lbl_totalpag->setFixedHeight(altura);
    lbl_totalpag->setText(texto);
    lblforma_pgto->setText(LocalizarForma(venda.PagamentoAtual.tipo, terminal.catalogo.ListaFormas).nome);
    lbl_valorpag->setText(comum::FormatarMoeda(venda.PagamentoAtual.valor));
    for (QLabel *l : {lbl_totalpag, lblforma_pgto, lbl_valorpag})
        TAjusteFonte::Ajustar(l);
}

QString TfrmMirtana::NomeClasse(int classe) const
{
    return NomeDaClasse(classe, terminal.catalogo);
}

// Requires an open line: PedidoAtual is dereferenced without a test here and in the two methods it
// calls. AtualizarTela checks it before calling.
void TfrmMirtana::DesenharLinha()
{
    const TPedido &linha = *terminal.venda.PedidoAtual;
    lblPedidoNome->setText(NomeClasse(linha.FBatido.classe));
    lblPedidoTamanho->setText(linha.Ftamanho);
    TAjusteFonte::Ajustar(lblPedidoNome);
    TAjusteFonte::Ajustar(lblPedidoTamanho);
    DesenharFrutas();
    DesenharExtras();
}

// Fills the eight fruit slots from the open line, then decides by drink class whether another
// fruit may be added. The label arrays are used from 1, so slot n shows the fruit at index n - 1.
void TfrmMirtana::DesenharFrutas()
{
    const TPedido &linha = *terminal.venda.PedidoAtual;
    for (int n = 1; n <= 8; ++n) {
        const int i = n - 1;
        // An entry with neither code nor name is a gap, and its slot stays empty. Either one alone
        // counts as a fruit, so a fruit without a picture still gets its delete button.
        const bool temFruta = i < linha.Ffrutas.size()
                              && (!linha.Ffrutas.at(i).codigo.isEmpty() || !linha.Ffrutas.at(i).nome.isEmpty());
        excluirFruta[n]->setVisible(temFruta);
        ifruta[n]->setVisible(true);
        if (temFruta)
            ifruta[n]->setPixmap(ImagemFruta(NumeroImagemFruta(linha.Ffrutas.at(i).codigo)));
        else
            ifruta[n]->clear();
        // The slot carries its fruit's code, and an empty slot carries an empty one, so that no
        // code remains from the line drawn before.
        ifruta[n]->setProperty("fruta", temFruta ? linha.Ffrutas.at(i).codigo : QString());
    }
    const int classe = linha.FBatido.classe;
    const int qtd = ContarFrutas(linha);
    auto topping = [this](bool visivel) {
        ifruta_topping->setVisible(visivel);
        btnexcluirtopping->setVisible(visivel);
        lbltopping->setVisible(visivel);
    };
    // Back to the plain state first: the controls are shared by all drinks, and only the class 9
    // branch with four fruits turns the topping on.
    topping(false);
    lblPedidoFrutasAddBtn->setText(QStringLiteral("+"));
    // These two classes take a single fruit, so the add button goes away as soon as one is there.
    if (classe == 6 || classe == 7) {
        PedidoFrutasAddBtn->setVisible(qtd == 0);
    } else if (classe == 9) {
        // For this class the fourth fruit is the topping. With a count of 0 to 2 the button reads
        // "+"; at 3 it reads "T", as the next choice is the topping; at 4 it is hidden.
        PedidoFrutasAddBtn->setVisible(true);
        if (qtd > 2)
            lblPedidoFrutasAddBtn->setText(QStringLiteral("T"));
        if (qtd == 4) {
            // The picture and the code must be copied before slot 4 is cleared, as it is their
            // only source here. Moving them keeps the topping from appearing twice.
            ifruta_topping->setPixmap(ifruta[4]->pixmap());
            ifruta_topping->setProperty("fruta", ifruta[4]->property("fruta"));
            ifruta[4]->clear();
            ifruta[4]->setProperty("fruta", QString());
            excluirFruta[4]->hide();
            topping(true);
            PedidoFrutasAddBtn->hide();
        }
    } else {
        // The other classes allow the drink's standard fruits plus the extra ones on the line:
        // with 2 standard and 1 extra the button shows for counts 0 to 2 and goes at 3.
        PedidoFrutasAddBtn->setVisible(
            qtd < ContarFrutasPadrao(linha.FBatido.codigo, terminal.catalogo.ListaBatidoFrutas) + ContarFrutasExtras(linha));
    }
}

// The rows are destroyed and made again on every redraw, so no pointer to one of them may be kept
// from one pass to the next.
void TfrmMirtana::DesenharExtras()
{
    const TPedido &linha = *terminal.venda.PedidoAtual;
    // Read before the list is emptied, because removing the rows can send the bar back to the top;
    // without this the list would jump under the attendant's finger.
    const int rolagem = sbExtras->verticalScrollBar()->value();
    EsvaziarLista(sbExtras->widget());
    for (int i = 0; i < linha.Fextras.size(); ++i) {
        const TExtra &extra = linha.Fextras.at(i);
        // Blank entries get no row but still use up their index. The names below therefore follow
        // the position in Fextras, not the row on screen: entries 0 and 2 give PanelExtra_0 and
        // PanelExtra_2.
        if (extra.codigo.isEmpty() && extra.extra.isEmpty())
            continue;
        auto *painel = new QFrame(sbExtras->widget());
        painel->setObjectName(QStringLiteral("PanelExtra_%1").arg(i));
        painel->setAttribute(Qt::WA_StyledBackground);
        painel->setProperty("estilo", QStringLiteral("pCTopStyle1"));
        painel->setFixedHeight(50);
        auto *linhaPainel = new QHBoxLayout(painel);
        // The "X" as tall as the row of 50 leaves room for.
        linhaPainel->setContentsMargins(5, 2, 5, 2);
        auto *nome = new QLabel(extra.extra, painel);
        nome->setFont(FonteMirtana(20));
        nome->setAlignment(Qt::AlignCenter);
        // Ignoring the width hint lets a long name shrink its font instead of pushing the price
        // and the "X" out of the panel.
        nome->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        TAjusteFonte::Acompanhar(nome, 12);
        linhaPainel->addWidget(nome, 1);
        if (extra.preco > 0) {
            auto *preco = new QLabel(TextoPrecoExtra(extra), painel);
            preco->setObjectName(QStringLiteral("lblprecoextra_%1").arg(i));
            preco->setFont(FonteMirtana(18, true));
            linhaPainel->addWidget(preco);
        }
        // Only extras flagged with showbtn can be removed from this list; the others are shown
        // without an "X".
        if (extra.showbtn) {
            QPushButton *remover = BotaoLinha(QStringLiteral("btnremoveextra_%1").arg(i), QStringLiteral("X"), 30, painel);
            remover->setFixedSize(60, 46);
            connect(remover, &QPushButton::clicked, this, [this, remover] { BtnExtrasDeletarClick(remover); });
            linhaPainel->addWidget(remover);
        }
        AdicionarNaLista(sbExtras, painel);
    }
    sbExtras->verticalScrollBar()->setValue(rolagem);
}

// Returns the row widget at a position, making the missing ones up to it. Rows are not deleted
// here, so the list grows to the longest order drawn. The reference points into m_linhas and must
// not be kept across another call, since an append may move the elements.
TfrmMirtana::TLinhaPedidoTela &TfrmMirtana::LinhaDaLista(int posicao)
{
    while (m_linhas.size() <= posicao) {
        QWidget *conteudo = sbListaPedidos->widget();
        TLinhaPedidoTela l;
        auto *painel = new TPainelClicavel(conteudo);
        l.painel = painel;
        painel->setAttribute(Qt::WA_StyledBackground);
        painel->setProperty("estilo", QStringLiteral("pCTopStyle1"));
        painel->setFixedHeight(70);
        // The connections pass the widget and no order index. A row is reused for different
        // orders, so an index captured here would go stale; the handlers get the sender, whose
        // name DesenharPedidos keeps up to date.
        connect(painel, &TPainelClicavel::clicado, this, [this, painel] { CarregarBatido(painel); });
        auto *linha = new QHBoxLayout(painel);
        linha->setContentsMargins(5, 10, 5, 10);
        l.remover = BotaoLinha(QString(), QStringLiteral("X"), 20, painel);
        l.remover->setFixedSize(50, 50);
        connect(l.remover, &QPushButton::clicked, this, [this, b = l.remover] { btnPedidoRemoveTudo(b); });
        l.nome = new QLabel(painel);
        l.nome->setFont(FonteMirtana(20));
        l.nome->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // A long name wraps over the row's two lines, smaller when even that is not enough.
        l.nome->setWordWrap(true);
        TAjusteFonte::Acompanhar(l.nome, 12);
        // The size and the price, so the order can be checked on the row.
        l.detalhe = new QLabel(painel);
        l.detalhe->setFont(FonteMirtana(16, true));
        l.detalhe->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *textos = new QVBoxLayout;
        textos->setSpacing(0);
        textos->addWidget(l.nome, 1);
        textos->addWidget(l.detalhe);
        l.mais = BotaoLinha(QString(), QStringLiteral("+"), 40, painel);
        l.mais->setFixedSize(50, 50);
        connect(l.mais, &QPushButton::clicked, this, [this, b = l.mais] { btnPedidoAumentaqtd(b); });
        l.quantidade = new QLabel(painel);
        l.quantidade->setFont(FonteMirtana(20));
        l.quantidade->setAlignment(Qt::AlignCenter);
        l.quantidade->setFixedWidth(40);
        l.menos = BotaoLinha(QString(), QStringLiteral("-"), 40, painel);
        l.menos->setFixedSize(50, 50);
        connect(l.menos, &QPushButton::clicked, this, [this, b = l.menos] { btnPedidoDiminuiqtd(b); });
        linha->addWidget(l.remover);
        linha->addLayout(textos, 1);
        linha->addWidget(l.mais);
        linha->addWidget(l.quantidade);
        linha->addWidget(l.menos);
        auto *layout = static_cast<QVBoxLayout *>(conteudo->layout());
        layout->insertWidget(layout->count() - 1, painel);
        TRolagemToque::instancia().AcompanharFilho(sbListaPedidos, painel);
        // Stored only once complete, with its names still empty; DesenharPedidos names the row
        // straight after this returns.
        m_linhas.append(l);
    }
    return m_linhas[posicao];
}

// Draws one row per group that AgruparPedidos returns, and hides the rows left over from a longer
// order.
void TfrmMirtana::DesenharPedidos()
{
    // Every row is redrawn from the order; the row widgets themselves are kept and renamed,
    // which keeps the once-a-second redraw cheap and lets a row's own button redraw it.
    const TVenda &venda = terminal.venda;
    const QList<TGrupoPedido> grupos = AgruparPedidos(venda.ListaPedidos);
    for (int k = 0; k < grupos.size(); ++k) {
        // k is the row on screen and q the position in ListaPedidos; the two differ once lines are
        // grouped. Groups with indices 0 and 2 fill rows 0 and 1, named PanelBatido_0 and
        // PanelBatido_2 and numbered #1 and #3.
        const int q = grupos.at(k).indice;
        TLinhaPedidoTela &l = LinhaDaLista(k);
        l.painel->setObjectName(QStringLiteral("PanelBatido_%1").arg(q));
        l.remover->setObjectName(QStringLiteral("btnremovebatido_%1").arg(q));
        l.mais->setObjectName(QStringLiteral("btnsomabatido_%1").arg(q));
        l.menos->setObjectName(QStringLiteral("btndimibatido_%1").arg(q));
        l.quantidade->setObjectName(QStringLiteral("lblqtdbatido_%1").arg(q));
        const TPedido &pedido = *venda.ListaPedidos.at(q);
        l.nome->setText(pedido.FBatido.nome + QStringLiteral(" #%1").arg(q + 1));
        TAjusteFonte::Ajustar(l.nome);
        l.detalhe->setObjectName(QStringLiteral("lbldetalhebatido_%1").arg(q));
        l.detalhe->setText(TextoDetalheLinha(pedido));
        l.quantidade->setText(QString::number(grupos.at(k).quantidade));
        // The row may have been hidden when an earlier order was shorter, so it has to be shown
        // again explicitly.
        l.painel->setVisible(true);
    }
    for (int k = grupos.size(); k < m_linhas.size(); ++k) {
        TLinhaPedidoTela &l = m_linhas[k];
        // An empty name marks a row already retired, so later redraws pass over it.
        if (l.painel->objectName().isEmpty())
            continue;
        l.painel->hide();
        // Retired rows lose their names, so that a search by name cannot find a hidden row bearing
        // an index that a visible one may take later.
        for (QWidget *w : {static_cast<QWidget *>(l.painel), static_cast<QWidget *>(l.remover), static_cast<QWidget *>(l.mais),
                           static_cast<QWidget *>(l.menos), static_cast<QWidget *>(l.quantidade), static_cast<QWidget *>(l.detalhe)})
            w->setObjectName(QString());
    }
}

QString TfrmMirtana::TextoDetalheLinha(const TPedido &linha)
{
    return linha.Ftamanho + QStringLiteral("  R$ ") + comum::FormatarMoeda(linha.Ftotal);
}

QString TfrmMirtana::TextoPrecoExtra(const TExtra &extra)
{
    return QStringLiteral("+ R$ ") + comum::FormatarMoeda(extra.preco);
}

void TfrmMirtana::btnMenuClick()
{
    TrocarPagina(TabControl, tabMenu);
    RecolherMenuLateral();
    TrocarPagina(TabPedido, tabPedidoLista);
    // The open line is let go before the redraw, so that the display goes back to the sale's total
    // and DesenharLinha is not run.
    terminal.venda.PedidoAtual.reset();
    AtualizarTela();
}

// The PDV link's pages change at once, without the slide of the screen's own buttons.
void TfrmMirtana::MostrarFinalizacao()
{
    TabPedido->setCurrentWidget(TabPedidoWait2);
    TabControl->setCurrentWidget(tabFinalizacao);
}

// Changes only the side panel's page; the main area stays where it is, unlike in
// MostrarFinalizacao.
void TfrmMirtana::MostrarEsperaFinalizacao()
{
    TabPedido->setCurrentWidget(TabPedidoWait2);
}

void TfrmMirtana::MostrarListaPedidos()
{
    TabPedido->setCurrentWidget(tabPedidoLista);
}

// The price is zeroed here directly, so the menu does not come up with the previous sale's amount
// while it waits for the next redraw.
void TfrmMirtana::VoltarAoCardapio()
{
    lblvalordecimal->setText(QStringLiteral("00"));
    lblvalor->setText(QStringLiteral("0"));
    TabPedido->setCurrentWidget(TabPedidoWait);
    TabControl->setCurrentWidget(tabPrincipal);
}

void TfrmMirtana::DefinirStatusSefaz(const QString &texto)
{
    lblStatusSefaz->setText(texto);
}

void TfrmMirtana::PararTemporizadores()
{
    tmrAtualizaTela->stop();
    tmrHora->stop();
}

void TfrmMirtana::btnMenuVoltarClick()
{
    TrocarPagina(TabControl, tabPrincipal);
    TrocarPagina(TabPedido, tabPedidoLista);
}

// Leaving is allowed only with an empty order; otherwise the page stays and the attendant gets a
// notice.
void TfrmMirtana::btnNotaVoltarClick()
{
    if (terminal.venda.ListaPedidos.isEmpty())
        TrocarPagina(TabPedido, TabPedidoWait);
    else
        ExibirMensagemAviso(QStringLiteral("Impossível voltar, existem pedidos em aberto."));
}

// m_recolhido changes when an animation starts, not when it ends, so a second click midway
// reverses the movement.
void TfrmMirtana::pOcultarMenuLateralClick()
{
    if (m_recolhido)
        ExpandirMenuLateral();
    else
        RecolherMenuLateral();
}

void TfrmMirtana::RecolherMenuLateral()
{
    AnimarLarguraLateral(kLarguraRecolhida, QStringLiteral("<"));
}

void TfrmMirtana::ExpandirMenuLateral()
{
    // A narrow screen keeps the panel collapsed beside the payment page (the redraw would
    // collapse it again), which needs the whole width.
    if (TelaEstreita() && TabControl->currentWidget() == tabFinalizacao)
        return;
    AnimarLarguraLateral(kLarguraAberta, QStringLiteral(">"));
}

// Shared by collapsing and expanding. The state, the order page, the count and the arrow change at
// once; only the width and the arrow's fade are animated.
void TfrmMirtana::AnimarLarguraLateral(int largura, const QString &legenda)
{
    // The state comes from the target width: 70 gives collapsed and 462 gives open. It is set
    // before anything moves because the redraw and the click handler read it in the meantime.
    m_recolhido = largura <= kLarguraRecolhida;
    TabPedido->setVisible(!m_recolhido);
    lblQtdItensRecolhido->setVisible(m_recolhido && !terminal.venda.ListaPedidos.isEmpty());
    locultarmenulateral->setText(legenda);
    // The arrow fades in by its colour, not through a graphics effect: an effect inside the
    // window's blur (the wait at start-up) has Qt paint the window twice at once, with warnings.
    auto *seta = new QVariantAnimation(locultarmenulateral);
    seta->setDuration(300);
    seta->setStartValue(0);
    seta->setEndValue(255);
    QLabel *rotulo = locultarmenulateral;
    connect(seta, &QVariantAnimation::valueChanged, rotulo,
            [rotulo](const QVariant &v) { rotulo->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, %1);").arg(v.toInt())); });
    // Clearing the style at the end returns the arrow to its normal colour instead of leaving the
    // last animated value fixed on it.
    connect(seta, &QVariantAnimation::finished, rotulo, [rotulo] { rotulo->setStyleSheet(QString()); });
    seta->start(QAbstractAnimation::DeleteWhenStopped);

    // A collapse right after an opening (a drink added, then "Finalizar Nota") must not be
    // undone by the opening's last steps.
    if (m_animacaoLateral)
        m_animacaoLateral->stop(); // deletes itself when stopped
    auto *largura_ = new QVariantAnimation(pDireito);
    // Held in a QPointer, which becomes null when the finished animation deletes itself, so the
    // test above never meets a dangling pointer.
    m_animacaoLateral = largura_;
    largura_->setDuration(200);
    largura_->setEasingCurve(QEasingCurve::OutCirc);
    // Starts at the width reached so far: a reversal halfway continues from there without a jump.
    largura_->setStartValue(pDireito->width());
    largura_->setEndValue(largura);
    QWidget *painel = pDireito;
    connect(largura_, &QVariantAnimation::valueChanged, painel, [painel](const QVariant &v) { painel->setFixedWidth(v.toInt()); });
    largura_->start(QAbstractAnimation::DeleteWhenStopped);
}

void TfrmMirtana::btnminimizarClick()
{
    // The request goes out before the window goes down. From then on the timer sees the minimised
    // state and leaves the window's size alone.
    emit comandoSolicitado(tcMinimizar);
    setWindowState(Qt::WindowMinimized);
}

void TfrmMirtana::btnSairClick()
{
    if (ExibirMensagemConfirmacao(QStringLiteral("Tem certeza que deseja sair?")) == 6)
        QCoreApplication::quit();
}

void TfrmMirtana::btnImprimirPedidoClick()
{
    // Nothing is printed here: the request carries only the command type, and whoever is connected
    // to the signal acts on it.
    emit comandoSolicitado(tcImprimirPedido);
}

} // namespace mirtana
