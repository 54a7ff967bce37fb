// Drink composition: from a tap on a drink button to an order line, and the changes of
// fruits and extras on the open line.
#include "terminal/tela/principal/frmmirtana.h"

#include "platform/erro.h"
#include "terminal/core/composicao.h"
#include "terminal/tela/principal/componentes.h"
#include "terminal/tela/principal/imagens_frutas.h"
#include "terminal/tela/dialogos/batido.h"
#include "terminal/tela/dialogos/botao.h"
#include "terminal/tela/dialogos/dialogos.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <memory>

namespace mirtana {

// Reads the number that follows the prefix in an object name: "PanelBatido_12" with prefix
// "PanelBatido_" gives 12. A null sender, another prefix or a rest that is not a number gives -1,
// which callers must check.
int TfrmMirtana::IndiceDoNome(QObject *Sender, const QString &prefixo)
{
    const QString nome = Sender ? Sender->objectName() : QString();
    bool ok = false;
    const int indice = nome.startsWith(prefixo) ? nome.mid(prefixo.size()).toInt(&ok) : -1;
    return ok ? indice : -1;
}

// Takes a tapped drink through lookup, optional configuration and line creation, then shows the
// order list. Nothing is added to the sale before IncluirLinha, so each earlier return leaves the
// order lines as they were.
void TfrmMirtana::AdicionarBatido(QObject *Sender)
{
    auto *botao = qobject_cast<QAbstractButton *>(Sender);
    if (!botao || PedidoTravado())
        return;
    TVenda &venda = terminal.venda;
    if (TelaEstreita())
        ExpandirMenuLateral();

    TBatido batido;
    try {
        // The button's object name is the key for the lookup; if that fails, the message is shown
        // and no line is made.
        batido = BatidoDoCardapio(botao->objectName(), terminal.catalogo);
    } catch (const comum::Erro &e) {
        ExibirMensagemAviso(e.mensagem());
        return;
    }
    // The name is set after the lookup, so the dialog and the line carry the caption the attendant
    // tapped.
    batido.nome = botao->text();
    const TRetornoBatido retorno = PedeConfiguracao(batido.classe) ? ExibirMensagemCfgBatido(batido)
                                                                   : RetornoSemConfiguracao();
    std::optional<TPedido> linha = LinhaDoBatido(batido, retorno, terminal.catalogo);
    // No value means that no line is to be added, and the page shown stays as it is.
    if (!linha)
        return;
    IncluirLinha(venda, std::move(*linha));

    TrocarPagina(TabPedido, tabPedidoLista);
    // No line is open while the list is shown; the fruit and extra handlers do nothing to the
    // order while PedidoAtual is empty.
    venda.PedidoAtual.reset();
    AtualizarTela();

    // Drinks of these classes go straight on to the fruit page. The last line of the list is
    // opened first, because AdicionarFruta works on PedidoAtual.
    if (EscolheFrutasAoIncluir(batido.classe)) {
        CarregarBatidoProc(venda.ListaPedidos.size() - 1);
        PedidoFrutasAddBtnClick();
        AtualizarTela();
    }
}

TRetornoBatido TfrmMirtana::ExibirMensagemCfgBatido(const TBatido &BatidoLoad)
{
    auto dialogo = std::make_unique<TfrmMirtanaMensagemBatido>(this);
    dialogo->Configurar(BatidoLoad, BatidoLoad.nome);
    const int resultado = m_dialogos->Executar(dialogo.get());
    // The result is copied out before the dialog is destroyed at the end of the function, and the
    // dialog's return code is added to it.
    TRetornoBatido retorno = dialogo->Resultado;
    retorno.result = resultado;
    return retorno;
}

void TfrmMirtana::CarregarBatido(QObject *Sender)
{
    const int indice = IndiceDoNome(Sender, QStringLiteral("PanelBatido_"));
    if (indice >= 0 && !PedidoTravado())
        CarregarBatidoProc(indice);
}

// Opens a line for changes. PedidoAtual then points to the same line object as the list, so
// changes made through it show in the list without copying back. An index outside the list is
// ignored.
void TfrmMirtana::CarregarBatidoProc(int Index)
{
    TVenda &venda = terminal.venda;
    if (Index < 0 || Index >= venda.ListaPedidos.size())
        return;
    venda.PedidoAtual = venda.ListaPedidos.at(Index);
    TrocarPagina(TabPedido, tabPedidoPrincipal);
    AtualizarTela();
}

void TfrmMirtana::btnFinalizarPedidoClick()
{
    TrocarPagina(TabPedido, tabPedidoLista);
    terminal.venda.PedidoAtual.reset();
    AtualizarTela();
}

void TfrmMirtana::PedidoFrutasAddBtnClick()
{
    CarregarListaFrutas();
    TrocarPagina(TabPedido, TabPedidoFrutas);
}

// Rebuilds the fruit grid, three buttons to a row. Each button's object name is the fruit code
// that FrutaClick later hands to AdicionarFruta.
void TfrmMirtana::CarregarListaFrutas()
{
    QWidget *conteudo = sbFrutas->widget();
    EsvaziarLista(conteudo);
    auto *grade = conteudo->findChild<QWidget *>(QStringLiteral("gradeFrutas"), Qt::FindDirectChildrenOnly);
    if (!grade) {
        grade = new QWidget(conteudo);
        // The grid is made once and reused. It does not carry the criadoEmExecucao property, so
        // EsvaziarLista leaves it in place.
        grade->setObjectName(QStringLiteral("gradeFrutas"));
        auto *layout = static_cast<QVBoxLayout *>(conteudo->layout());
        layout->insertWidget(0, grade);
        new QGridLayout(grade);
    }
    auto *layout = static_cast<QGridLayout *>(grade->layout());
    layout->setSpacing(8);
    // EsvaziarLista looks only at direct children of the list's content, so the grid's old buttons
    // are removed here. They lose their names at once because the new buttons take the same ones
    // before the old are freed.
    for (QWidget *antigo : grade->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        layout->removeWidget(antigo);
        antigo->hide();
        antigo->setObjectName(QString());
        antigo->deleteLater();
    }
    // Rounds up to full rows of three: 40 pictures would give 42 buttons, 39 would give 39.
    const int total = (kQtdImagensFrutas + 2) / 3 * 3;
    for (int k = 0; k < total; ++k) {
        // The number is padded to three digits and counts from 1, so k = 0 gives "FRUTA001".
        QPushButton *botao = CriarBotao(grade, QStringLiteral("FRUTA%1").arg(k + 1, 3, 10, QLatin1Char('0')), QString(),
                                        {.fonte = 0, .estilo = "MirtanaImageButton1", .fixo = {80, 100}});
        botao->setIconSize(QSize(80, 100));
        botao->setIcon(QIcon(ImagemFruta(k + 1)));
        const TFruta fruta = LocalizarFruta(botao->objectName(), terminal.catalogo.ListaFrutas);
        botao->setToolTip(fruta.nome);
        // The fruit's name under its picture.
        if (!fruta.nome.isEmpty()) {
            auto *dentro = new QVBoxLayout(botao);
            dentro->setContentsMargins(2, 0, 2, 2);
            dentro->addStretch();
            auto *nome = new QLabel(fruta.nome, botao);
            nome->setObjectName(QStringLiteral("lblnomefruta_") + botao->objectName());
            nome->setFont(FonteMirtana(12, true));
            nome->setAlignment(Qt::AlignCenter);
            // Without this the label would take the taps that land on the name, and the button
            // under it would not be clicked.
            nome->setAttribute(Qt::WA_TransparentForMouseEvents);
            nome->setStyleSheet(QStringLiteral("QLabel { background: rgba(90, 26, 8, 215); color: white; border-radius: 4px; }"));
            // The label's own width hint is ignored, so a long name does not ask for more room;
            // its font shrinks instead, down to 8.
            nome->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            TAjusteFonte::Acompanhar(nome, 8);
            dentro->addWidget(nome);
        }
        connect(botao, &QPushButton::clicked, this, [this, botao] { FrutaClick(botao); });
        TRolagemToque::instancia().AcompanharFilho(sbFrutas, botao);
        // For example, k = 7 goes to row 2, column 1, both counted from 0.
        layout->addWidget(botao, k / 3, k % 3);
    }
}

// The screen returns to the open line even when no fruit could be added.
void TfrmMirtana::FrutaClick(QObject *Sender)
{
    AdicionarFruta(Sender->objectName());
    TrocarPagina(TabPedido, tabPedidoPrincipal);
}

// Puts the fruit in the first slot with an empty code. With no line open or no free slot, nothing
// changes.
void TfrmMirtana::AdicionarFruta(const QString &codigo)
{
    const PedidoRef &linha = terminal.venda.PedidoAtual;
    if (!linha)
        return;
    for (TFruta &slot : linha->Ffrutas) {
        if (slot.codigo.isEmpty()) {
            slot = LocalizarFruta(codigo, terminal.catalogo.ListaFrutas);
            AtualizarTela();
            return;
        }
    }
}

// Removes one fruit of the open line after a question. Positions count from 1 here, as in ifruta
// and excluirFruta, while Ffrutas counts from 0; the topping button stands for position 4.
void TfrmMirtana::DeletarFruta(QObject *Sender)
{
    // This is a copy of the reference, so the line stays alive while the question is open, even if
    // PedidoAtual is reset meanwhile.
    const PedidoRef linha = terminal.venda.PedidoAtual;
    int n = Sender == btnexcluirtopping ? 4 : IndiceDoNome(Sender, QStringLiteral("excluirFruta"));
    if (!linha || n < 1 || n > 8 || n > linha->Ffrutas.size()) {
        AtualizarTela();
        return;
    }
    const QString nome = linha->Ffrutas.at(n - 1).nome;
    if (ExibirMensagemConfirmacao(QStringLiteral("Deseja remover a fruta \r\n") + nome + QStringLiteral(" ?")) == 6) {
        // The later fruits move up one place: with n = 2, the third fruit becomes the second.
        // AtualizarTela is called afterwards in either case.
        linha->Ffrutas.removeAt(n - 1);
        ifruta[n]->clear();
        excluirFruta[n]->hide();
    }
    AtualizarTela();
}

void TfrmMirtana::btnexcluirtoppingClick()
{
    DeletarFruta(btnexcluirtopping);
}

void TfrmMirtana::btnAdicionarExtraClick()
{
    CarregarListaExtras();
    TrocarPagina(TabPedido, TabPedidoExtras);
}

// Builds one row per extra, with the extra's code as the row's object name; AdicionarExtrabtn
// reads the code back from there.
void TfrmMirtana::CarregarListaExtras()
{
    EsvaziarLista(sbExtrasM->widget());
    const QList<TExtra> &extras = terminal.catalogo.ListaExtras;
    auto *layout = static_cast<QVBoxLayout *>(sbExtrasM->widget()->layout());
    // Counting starts at 1, so the catalogue's first entry gets no row.
    for (int i = 1; i < extras.size(); ++i) {
        const TExtra &extra = extras.at(i);
        // Extras whose code has "B" as its fourth character are left out of the list.
        if (extra.codigo.mid(3, 1) == QLatin1String("B"))
            continue;
        auto *linha = new QFrame(sbExtrasM->widget());
        linha->setObjectName(extra.codigo);
        linha->setAttribute(Qt::WA_StyledBackground);
        linha->setProperty("estilo", QStringLiteral("pCTopStyle1"));
        // This mark lets EsvaziarLista remove the row at the next rebuild.
        linha->setProperty("criadoEmExecucao", true);
        linha->setFixedHeight(50);
        auto *dentro = new QHBoxLayout(linha);
        // The tap target is the row's whole height inside its border.
        dentro->setContentsMargins(5, 0, 5, 0);
        auto *nome = new TPainelClicavel(linha);
        nome->setObjectName(QStringLiteral("lblextra_") + extra.codigo);
        auto *texto = new QHBoxLayout(nome);
        texto->setContentsMargins(5, 0, 5, 0);
        auto *rotulo = new QLabel(extra.extra, nome);
        rotulo->setFont(FonteMirtana(20));
        rotulo->setAlignment(Qt::AlignCenter);
        texto->addWidget(rotulo, 1);
        if (extra.preco > 0) {
            auto *preco = new QLabel(TextoPrecoExtra(extra), nome);
            preco->setObjectName(QStringLiteral("lblprecoextra_") + extra.codigo);
            preco->setFont(FonteMirtana(18, true));
            texto->addWidget(preco);
        }
        dentro->addWidget(nome);
        connect(nome, &TPainelClicavel::clicado, this, [this, nome] { AdicionarExtrabtn(nome); });
        // Rows go in before the layout's last item, which therefore stays at the bottom and keeps
        // the rows in catalogue order.
        layout->insertWidget(layout->count() - 1, linha);
        TRolagemToque::instancia().AcompanharFilho(sbExtrasM, nome);
    }
}

void TfrmMirtana::AdicionarExtrabtn(QObject *Sender)
{
    auto *linha = qobject_cast<QWidget *>(Sender);
    // The tap comes from the panel inside the row, named "lblextra_" and the code; its parent is
    // the row, whose name is the code itself.
    if (linha && !linha->objectName().startsWith(QLatin1String("MTE")))
        linha = linha->parentWidget();
    if (!linha || !terminal.venda.PedidoAtual)
        return;
    DefinirEstilo(linha, "MirtanaButton1");
    AdicionarExtra(linha->objectName(), true, terminal.venda.PedidoAtual);
    TrocarPagina(TabPedido, tabPedidoPrincipal);
}

// The line must not be null, as it is dereferenced without a test; AdicionarExtrabtn checks it
// before calling.
void TfrmMirtana::AdicionarExtra(const QString &codigo, bool showbtn, const PedidoRef &TEPedido)
{
    AcrescentarExtra(*TEPedido, codigo, showbtn, terminal.catalogo.ListaExtras);
    AtualizarTela();
}

// Removes an extra from the open line, takes its price off the line's total and, where the line
// then holds more fruits than it allows, drops the last fruit as well.
void TfrmMirtana::BtnExtrasDeletarClick(QObject *Sender)
{
    const PedidoRef linha = terminal.venda.PedidoAtual;
    const int i = IndiceDoNome(Sender, QStringLiteral("btnremoveextra_"));
    if (!linha || i < 0 || i >= linha->Fextras.size())
        return;
    const TExtra extra = linha->Fextras.at(i);
    if (ExibirMensagemConfirmacao(QStringLiteral("Deseja realmente remover o Extra:\r\n") + extra.extra + QStringLiteral("?")) == 6) {
        linha->Ftotal -= extra.preco;
        linha->Fextras.removeAt(i);
        // The extra must already be gone from the line when this is counted. With 2 standard
        // fruits and 1 still allowed by extras, a line of 4 fruits loses one.
        if (ContarFrutasPadrao(linha->FBatido.codigo, terminal.catalogo.ListaBatidoFrutas) + ContarFrutasExtras(*linha)
            < ContarFrutas(*linha)) {
            const int ultima = UltimaFruta(*linha);
            linha->Ffrutas.removeAt(ultima);
            // UltimaFruta gives an index from 0, the screen fields count from 1: index 3 belongs
            // to ifruta[4]. The test keeps the field number at 8 or below.
            if (ultima < 8) {
                ifruta[ultima + 1]->clear();
                excluirFruta[ultima + 1]->hide();
            }
        }
    }
    AtualizarTela();
}

void TfrmMirtana::btnFrutasVoltarClick()
{
    TrocarPagina(TabPedido, tabPedidoPrincipal);
}

// The three quantity handlers work alike: a locked order is left alone, and a name without a valid
// index changes no line but still refreshes the screen.
void TfrmMirtana::btnPedidoAumentaqtd(QObject *Sender)
{
    const int indice = IndiceDoNome(Sender, QStringLiteral("btnsomabatido_"));
    if (PedidoTravado())
        return;
    if (indice >= 0 && indice < terminal.venda.ListaPedidos.size())
        AumentarQuantidade(terminal.venda.ListaPedidos, indice);
    AtualizarTela();
}

void TfrmMirtana::btnPedidoDiminuiqtd(QObject *Sender)
{
    const int indice = IndiceDoNome(Sender, QStringLiteral("btndimibatido_"));
    if (PedidoTravado())
        return;
    if (indice >= 0 && indice < terminal.venda.ListaPedidos.size())
        DiminuirQuantidade(terminal.venda.ListaPedidos, indice);
    AtualizarTela();
}

void TfrmMirtana::btnPedidoRemoveTudo(QObject *Sender)
{
    const int indice = IndiceDoNome(Sender, QStringLiteral("btnremovebatido_"));
    if (PedidoTravado())
        return;
    // The index comes from a button's name, so it is checked against the list as it is now before
    // a line is touched.
    if (indice >= 0 && indice < terminal.venda.ListaPedidos.size())
        RemoverTudo(terminal.venda.ListaPedidos, indice);
    AtualizarTela();
}

} // namespace mirtana
