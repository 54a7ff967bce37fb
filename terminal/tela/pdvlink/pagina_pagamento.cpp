/*
 * Builds the payment controls in code on the finalisation page and turns touches on them into
 * changes to the terminal's current sale. The typed amount lives as text in m_valorDigitado, is
 * mirrored in a hidden field and is parsed into the sale's current payment at each key. A
 * payment-type button then sets the payment's form and adds it to the sale, and finalising hands
 * the sale and the PDV link to FinalizarNota. Handlers that start from a touch leave at once while
 * the sale is locked.
 */
#include "terminal/tela/pdvlink/pagina_pagamento.h"

#include "terminal/tela/dialogos/botao.h"
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/tela/pdvlink/espera.h"
#include "terminal/tela/principal/componentes.h"
#include "terminal/tela/principal/tela_principal.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace mirtana {

namespace {

// Reads the number after a prefix in a widget's name: "btnforma_3" gives 3. Only the prefix's
// length is used, and a rest that is not a number gives 0.
int NumeroDoNome(const QObject *o, const QString &prefixo)
{
    return o->objectName().mid(prefixo.size()).toInt();
}

} // namespace

TPaginaPagamento::TPaginaPagamento(ITelaPrincipal &tela, TTerminal &terminal, TLigacaoPDV &ligacao, ITelaFinalizacao &finalizacao,
                                   std::function<bool()> travada, std::function<void()> finalizada, QObject *pai)
    : QObject(pai)
    , m_tela(tela)
    , m_terminal(terminal)
    , m_ligacao(ligacao)
    , m_finalizacao(finalizacao)
    , m_travada(std::move(travada))
    , m_finalizada(std::move(finalizada))
{
    // Creates edtValor, which the handlers use without a null check, so it has to run before them.
    MontarFinalizacao();
}

void TPaginaPagamento::MontarFinalizacao()
{
    QWidget *pagina = m_tela.PaginaFinalizacao();
    auto *coluna = new QVBoxLayout;
    edtValor = new QLineEdit(pagina);
    edtValor->setObjectName(QStringLiteral("edtValor"));
    edtValor->hide();

    auto *teclado = new QWidget(pagina);
    teclado->setObjectName(QStringLiteral("rTecladoFinalizacao"));
    auto *grade = new QGridLayout(teclado);
    grade->setSpacing(8);
    const QList<QPair<QString, QString>> teclas{
        {"7", "7"}, {"8", "8"}, {"9", "9"}, {"4", "4"}, {"5", "5"}, {"6", "6"}, {"1", "1"}, {"2", "2"},
        {"3", "3"}, {"v", ","}, {"0", "0"}, {"del", "DEL"}, {"cl", "CL"}, {"comp", "Comp."}, {"tx", "Entrega"}};
    for (int i = 0; i < teclas.size(); ++i) {
        // Five rows of keys and the buttons below them fit a screen 768 pixels high, also under
        // the banner of a sale out at the PDV.
        QPushButton *b = CriarBotao(teclado, QStringLiteral("btncalc") + teclas[i].first, teclas[i].second, {.fonte = 26, .minimo = {56, 50}});
        connect(b, &QPushButton::clicked, this, [this, b] { AdicionarNumeroCalcFin(b); });
        // Three keys to a row: "v", at index 9, lands in row 3, column 0.
        grade->addWidget(b, i / 3, i % 3);
    }
    coluna->addWidget(teclado);
    QPushButton *finalizar = CriarBotao(pagina, QStringLiteral("btnFinalizarNota"), QStringLiteral("Finalizar Nota"), {.fonte = 28, .minimo = {0, 64}});
    connect(finalizar, &QPushButton::clicked, this, &TPaginaPagamento::btnFinalizarNotaClick);
    coluna->addWidget(finalizar);
    for (const auto &[nome, legenda] : {std::pair{"btnIdentificarClienteFin", "Identificar Cliente"},
                                        std::pair{"btnDescontoFin", "Desconto"}, std::pair{"btnAcrescimoFin", "Acrescimo"}})
        coluna->addWidget(CriarBotao(pagina, QLatin1String(nome), QString::fromUtf8(legenda), {.fonte = 22, .minimo = {0, 52}}));
    // The column is as wide as the keypad: a caption takes a smaller font rather than squeeze
    // the payments beside it.
    for (int i = 0; i < coluna->count(); ++i) {
        // The keypad is a plain QWidget, so the cast gives null and it keeps its own size policy.
        auto *b = qobject_cast<QPushButton *>(coluna->itemAt(i)->widget());
        if (!b)
            continue;
        // With the width hint ignored, a long caption cannot widen the column.
        b->setSizePolicy(QSizePolicy::Ignored, b->sizePolicy().verticalPolicy());
        TAjusteFonte::Acompanhar(b, 14);
    }
    coluna->addStretch(1);
    if (auto *linha = qobject_cast<QBoxLayout *>(pagina->layout()))
        linha->addLayout(coluna);
}

void TPaginaPagamento::btnFinalizarNotaAuxClick()
{
    if (m_travada())
        return;
    AbrirFinalizacao(m_terminal.venda, m_valorDigitado);
    edtValor->clear();
    m_tela.MostrarFinalizacao();
    m_tela.AtualizarTela();
}

void TPaginaPagamento::AdicionarNumeroCalcFin(QObject *Sender)
{
    if (m_travada())
        return;
    // The key comes from the object name, not the caption: "btncalcv", which shows ",", gives "v".
    // Renaming a button changes what it types.
    const QString tecla = Sender->objectName().mid(QStringLiteral("btncalc").size());
    m_valorDigitado = TeclaFinalizacao(m_valorDigitado, tecla, m_terminal.venda, m_terminal.config.valorDelivery);
    edtValor->setText(m_valorDigitado);
    m_terminal.venda.PagamentoAtual.valor = ValorDigitado(m_valorDigitado);
    m_tela.AtualizarTela();
}

void TPaginaPagamento::MudaformaPagto(QObject *Sender)
{
    if (m_travada())
        return;
    // Names count from 1 and types from 0, so "btnforma_1" is type 0.
    const int tipo = NumeroDoNome(Sender, QStringLiteral("btnforma_")) - 1;
    const QList<TForma> formas = FormasDoTipo(m_terminal.catalogo, tipo);
    // A type with a single form takes it without asking; one with none gets id 0.
    int id = formas.isEmpty() ? 0 : formas.first().id;
    if (m_terminal.catalogo.QtdFormasPorTipo.value(tipo) >= 2) {
        TfrmMirtanaSelecionarForma dialogo(m_tela.Janela());
        for (const TForma &f : formas)
            dialogo.AdicionarForma(f.nome, f.id);
        m_tela.dialogos()->Executar(&dialogo);
        // Nothing was chosen: the sale's current payment stays as it was and nothing is added.
        if (dialogo.iForma == -1)
            return;
        id = dialogo.iForma;
    }
    m_terminal.venda.PagamentoAtual.tipo = id;
    m_tela.AtualizarTela();
    // One touch both picks the form and adds the payment, so the form's id must be set before this
    // call.
    btnadcformapgtoClick();
}

void TPaginaPagamento::btnadcformapgtoClick()
{
    // An empty text means the payment was accepted; otherwise it is the reason shown to the
    // attendant, and the screen is not refreshed.
    const QString recusa = AdicionarPagamento(m_terminal.venda, m_valorDigitado);
    edtValor->setText(m_valorDigitado);
    if (!recusa.isEmpty()) {
        m_tela.ExibirMensagemAviso(recusa);
        return;
    }
    m_tela.AtualizarTela();
}

void TPaginaPagamento::DeletaformaPagto(QObject *Sender)
{
    if (m_travada())
        return;
    const int indice = NumeroDoNome(Sender, QStringLiteral("btnformapgto_"));
    // removeAt needs an index inside the list; a number outside it removes nothing.
    if (indice >= 0 && indice < m_terminal.venda.ListaPagamentos.size())
        m_terminal.venda.ListaPagamentos.removeAt(indice);
    m_tela.AtualizarTela();
}

void TPaginaPagamento::btnFinalizarNotaClick()
{
    if (m_travada())
        return;
    FinalizarNota(m_terminal, m_ligacao, m_finalizacao);
    m_finalizada();
}

void TPaginaPagamento::LimparValorDigitado()
{
    // Text and field are emptied together, since the next key builds on m_valorDigitado and would
    // bring the old digits back.
    m_valorDigitado.clear();
    edtValor->clear();
}

} // namespace mirtana
