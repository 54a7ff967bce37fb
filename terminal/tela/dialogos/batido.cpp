/*
 * Builds a dialog for setting up one drink and keeps the choices in Resultado, which stays
 * readable after it closes. The constructor lays out the panels and starting choices, Configurar
 * then adapts both to the drink, and the dialog is shown last. A click changes Resultado first and
 * then the opacity of the options, so the screen follows the data. Size, base, complement and
 * sweetening go through AlternarSwitch and are redrawn by AtualizarSwitchs, while the remaining
 * options have their own handlers and mark themselves.
 */
#include "terminal/tela/dialogos/batido.h"
#include "terminal/tela/dialogos/botao.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirtana {

namespace {

// Opacity is what tells a chosen option from one that is not: a dimmed option is still enabled and
// can be clicked.
constexpr double kLigada = 1.0;
constexpr double kDesligada = 0.3;
constexpr int kAnimacao = 400;

QLabel *Legenda(const QString &texto, QWidget *pai)
{
    auto *rotulo = new QLabel(texto, pai);
    rotulo->setFont(FonteMirtana(22, true));
    return rotulo;
}

QPushButton *Opcao(const QString &nome, const QString &legenda, QWidget *pai, bool circulo = false)
{
    // The dialog's own sheet draws its options.
    QPushButton *botao = circulo ? CriarBotao(pai, nome, legenda, {.fonte = 34, .estilo = nullptr, .fixo = {80, 80}})
                                 : CriarBotao(pai, nome, legenda, {.fonte = 22, .estilo = nullptr, .fixo = {0, 50}});
    // The sheet's [circulo="true"] selector reads this property. It is set before the button is
    // first shown, because Qt does not restyle a widget by itself when a property changes later.
    botao->setProperty("circulo", circulo);
    return botao;
}

QWidget *Painel(const QString &nome, int altura, QWidget *pai)
{
    auto *painel = new QWidget(pai);
    painel->setObjectName(nome);
    painel->setFixedHeight(altura);
    return painel;
}

QHBoxLayout *Linha(QVBoxLayout *coluna)
{
    auto *linha = new QHBoxLayout;
    linha->setSpacing(8);
    coluna->addLayout(linha);
    return linha;
}

// A panel of the dialog whose options stand in rows, each row under its caption.
QWidget *Secao(const QString &nome, int altura, QWidget *pai)
{
    auto *secao = Painel(nome, altura, pai);
    // The layout installs itself on the panel, which then owns it; Grupo finds it again through
    // layout().
    new QVBoxLayout(secao);
    // Without margins the whole fixed height goes to captions and rows: the 200 of the base panel
    // holds two captions and two rows of 50.
    secao->layout()->setContentsMargins(0, 0, 0, 0);
    return secao;
}

QHBoxLayout *Grupo(QWidget *secao, QLabel *legenda)
{
    // The panel must come from Secao: with any other layout, or none, the cast gives null and the
    // next line would dereference it.
    auto *coluna = qobject_cast<QVBoxLayout *>(secao->layout());
    coluna->addWidget(legenda);
    return Linha(coluna);
}

// For captions nobody needs afterwards; the size caption uses the other overload because
// lblTamanho keeps a pointer to it.
QHBoxLayout *Grupo(QWidget *secao, const QString &legenda)
{
    return Grupo(secao, Legenda(legenda, secao));
}

} // namespace

TfrmMirtanaMensagemBatido::TfrmMirtanaMensagemBatido(QWidget *dono)
    : TQuadroDialogo(dono, 640, 480)
{
    setObjectName(QStringLiteral("TfrmMirtanaMensagemBatido"));
    QWidget *corpo = MontarMoldura(QStringLiteral("Configuração de Pedido - "));
    // A radius of 40 on an 80 by 80 button draws a full circle. The two answer buttons are matched
    // by object name, so renaming them would lose their colours.
    corpo->setStyleSheet(QStringLiteral(
        "QPushButton { background: #fbe3c8; color: #7a0f14; border: 2px solid #7a0f14; border-radius: 10px; }"
        "QPushButton[circulo=\"true\"] { border-radius: 40px; }"
        "QPushButton#btnConfirmar, QPushButton#btnCancelar { background: #7a0f14; color: white; border-color: white; }"));
    auto *coluna = new QVBoxLayout(corpo);
    coluna->setContentsMargins(12, 5, 12, 5);
    coluna->setSpacing(0);

    auto *tamanho = Secao(QStringLiteral("RPrincipal_tamanho"), 120, corpo);
    lblTamanho = Legenda(QStringLiteral("Escolha o Tamanho"), tamanho);
    lblTamanho->setObjectName(QStringLiteral("lblTamanho"));
    auto *circulos = Grupo(tamanho, lblTamanho);
    CMedio = Opcao(QStringLiteral("CMedio"), QStringLiteral("M"), tamanho, true);
    CGrande = Opcao(QStringLiteral("CGrande"), QStringLiteral("G"), tamanho, true);
    // The stretches on both sides keep the two circles centred.
    circulos->addStretch();
    circulos->addWidget(CMedio);
    circulos->addSpacing(40);
    circulos->addWidget(CGrande);
    circulos->addStretch();
    coluna->addWidget(tamanho);

    RPrincipal_tipo = Secao(QStringLiteral("RPrincipal_tipo"), 200, corpo);
    auto *bases = Grupo(RPrincipal_tipo, QStringLiteral("Escolha a Base"));
    rLeite = Opcao(QStringLiteral("rLeite"), QStringLiteral("Leite"), RPrincipal_tipo);
    rAgua = Opcao(QStringLiteral("rAgua"), QStringLiteral("Água"), RPrincipal_tipo);
    rLaranja = Opcao(QStringLiteral("rLaranja"), QStringLiteral("Laranja"), RPrincipal_tipo);
    for (auto *b : {rLeite, rAgua, rLaranja})
        bases->addWidget(b);
    auto *complementos = Grupo(RPrincipal_tipo, QStringLiteral("Escolha o Complemento"));
    rSorvete = Opcao(QStringLiteral("rSorvete"), QStringLiteral("Sorvete"), RPrincipal_tipo);
    rYogurte = Opcao(QStringLiteral("rYogurte"), QStringLiteral("Yogurte"), RPrincipal_tipo);
    rNenhum = Opcao(QStringLiteral("rNenhum"), QStringLiteral("Nenhum"), RPrincipal_tipo);
    for (auto *b : {rSorvete, rYogurte, rNenhum})
        complementos->addWidget(b);
    coluna->addWidget(RPrincipal_tipo);

    RPrincipal_milkshake = Secao(QStringLiteral("RPrincipal_milkshake"), 110, corpo);
    auto *milk = Grupo(RPrincipal_milkshake, QStringLiteral("MilkShake"));
    rBaunilha = Opcao(QStringLiteral("rBaunilha"), QStringLiteral("Baunilha"), RPrincipal_milkshake);
    rCanela = Opcao(QStringLiteral("rCanela"), QStringLiteral("Canela"), RPrincipal_milkshake);
    milk->addWidget(rBaunilha);
    milk->addWidget(rCanela);
    coluna->addWidget(RPrincipal_milkshake);

    RPrincipal_Mel = Secao(QStringLiteral("RPrincipal_Mel"), 86, corpo);
    auto *mel = Grupo(RPrincipal_Mel, QStringLiteral("Com ou sem Mel"));
    rMel = Opcao(QStringLiteral("rMel"), QStringLiteral("Mel"), RPrincipal_Mel);
    mel->addWidget(rMel);
    coluna->addWidget(RPrincipal_Mel);

    RPrincipal_tipo2 = Secao(QStringLiteral("RPrincipal_tipo2"), 120, corpo);
    auto *adocar = Grupo(RPrincipal_tipo2, QStringLiteral("Forma de adoçar"));
    rAcucar = Opcao(QStringLiteral("rAcucar"), QStringLiteral("Açúcar"), RPrincipal_tipo2);
    rAdocante = Opcao(QStringLiteral("rAdocante"), QStringLiteral("Adoçante"), RPrincipal_tipo2);
    rSemAcucar = Opcao(QStringLiteral("rSemAcucar"), QStringLiteral("Sem Açúcar"), RPrincipal_tipo2);
    rMaisAcucar = Opcao(QStringLiteral("rMaisAcucar"), QStringLiteral("+"), RPrincipal_tipo2);
    rMenosAcucar = Opcao(QStringLiteral("rMenosAcucar"), QStringLiteral("-"), RPrincipal_tipo2);
    // Narrow signs leave room for the worded options: of 640, less margins of 24, two signs of 56
    // and four gaps of 8, at most 472 is left for three.
    for (auto *b : {rMaisAcucar, rMenosAcucar})
        b->setFixedWidth(56);
    for (auto *b : {rAcucar, rAdocante, rSemAcucar, rMaisAcucar, rMenosAcucar})
        adocar->addWidget(b);
    coluna->addWidget(RPrincipal_tipo2);

    auto *prova = Painel(QStringLiteral("RPrincipal_prova"), 60, corpo);
    auto *linhaProva = new QHBoxLayout(prova);
    linhaProva->setContentsMargins(0, 5, 0, 5);
    rProva = Opcao(QStringLiteral("rProva"), QStringLiteral("Prova"), prova);
    rProva->setFixedWidth(200);
    linhaProva->addWidget(rProva);
    linhaProva->addStretch();
    coluna->addWidget(prova);
    // Takes up spare height, so the panels stay together at the top and the answer buttons at the
    // bottom.
    coluna->addStretch();

    auto *botoes = new QHBoxLayout;
    constexpr TModeloBotao resposta{
        .fonte = 24, .estilo = nullptr, .foco = Qt::StrongFocus, .padraoAutomatico = false, .fixo = {0, 54}};
    btnConfirmar = CriarBotao(corpo, QStringLiteral("btnConfirmar"), QStringLiteral("Confirmar"), resposta);
    btnCancelar = CriarBotao(corpo, QStringLiteral("btnCancelar"), QStringLiteral("Cancelar"), resposta);
    for (auto *b : {btnConfirmar, btnCancelar})
        botoes->addWidget(b);
    coluna->addLayout(botoes);

    // The second argument is the group (1 size, 21 base, 22 complement, 3 sweetening) and the
    // first the option in it, counted from 1. These numbers must agree with AlternarSwitch and
    // AtualizarSwitchs.
    connect(CMedio, &QPushButton::clicked, this, [this] { AlternarSwitch(1, 1); });
    connect(CGrande, &QPushButton::clicked, this, [this] { AlternarSwitch(2, 1); });
    connect(rLeite, &QPushButton::clicked, this, [this] { AlternarSwitch(1, 21); });
    connect(rAgua, &QPushButton::clicked, this, [this] { AlternarSwitch(2, 21); });
    connect(rLaranja, &QPushButton::clicked, this, [this] { AlternarSwitch(3, 21); });
    connect(rSorvete, &QPushButton::clicked, this, [this] { AlternarSwitch(1, 22); });
    connect(rYogurte, &QPushButton::clicked, this, [this] { AlternarSwitch(2, 22); });
    connect(rNenhum, &QPushButton::clicked, this, [this] { AlternarSwitch(3, 22); });
    connect(rAcucar, &QPushButton::clicked, this, [this] { AlternarSwitch(1, 3); });
    connect(rAdocante, &QPushButton::clicked, this, [this] { AlternarSwitch(2, 3); });
    connect(rSemAcucar, &QPushButton::clicked, this, [this] { AlternarSwitch(3, 3); });
    connect(rMaisAcucar, &QPushButton::clicked, this, &TfrmMirtanaMensagemBatido::rMaisAcucarClick);
    connect(rMenosAcucar, &QPushButton::clicked, this, &TfrmMirtanaMensagemBatido::rMenosAcucarClick);
    connect(rBaunilha, &QPushButton::clicked, this, &TfrmMirtanaMensagemBatido::rBaunilhaClick);
    connect(rCanela, &QPushButton::clicked, this, &TfrmMirtanaMensagemBatido::rCanelaClick);
    connect(rMel, &QPushButton::clicked, this, &TfrmMirtanaMensagemBatido::rMelClick);
    connect(rProva, &QPushButton::clicked, this, &TfrmMirtanaMensagemBatido::rProvaClick);
    connect(btnConfirmar, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { done(mrCancelar); });

    // Designed state: only size, sweetening and "Prova" are shown.
    RPrincipal_tipo->hide();
    RPrincipal_milkshake->hide();
    RPrincipal_Mel->hide();
    Resultado = TRetornoBatido();
    // Starts as "M", "Sorvete" and "Açúcar"; -1 means neither "+" nor "-" has been chosen.
    Resultado.tamanho = 1;
    Resultado.complemento = 1;
    Resultado.tipo2 = 1;
    Resultado.maismenos = -1;
    // AtualizarSwitchs does not cover these six, so they get their starting opacity here.
    for (QWidget *w : {rMaisAcucar, rMenosAcucar, rBaunilha, rCanela, rMel, rProva})
        Marcar(w, false, 0);
    // Zero makes it mark every option it covers without comparing first, since none has been given
    // an opacity yet.
    AtualizarSwitchs(0);
}

void TfrmMirtanaMensagemBatido::Marcar(QWidget *opcao, bool ligada, int milissegundos)
{
    AnimarOpacidade(opcao, ligada ? kLigada : kDesligada, milissegundos);
}

// Works from the state the constructor left: it does not hide panels shown by an earlier call or
// clear the earlier base, so use it once on a new dialog.
void TfrmMirtanaMensagemBatido::Configurar(const TBatido &batido, const QString &nomeLinha)
{
    titulo()->setText(QStringLiteral("Configuração de Pedido - ") + nomeLinha);
    Resultado.tamanho = 1;
    int altura = 480;
    switch (batido.classe) {
    case 3:
        RPrincipal_tipo->show();
        altura = 700;
        if (batido.codigo == QLatin1String("MTB016") || batido.codigo == QLatin1String("MTB017")) {
            RPrincipal_tipo->hide();
            altura = 480;
            // With the base panel hidden the user cannot choose, so the answer is fixed here:
            // water, and 3, the value of "Nenhum".
            Resultado.base.agua = true;
            Resultado.complemento = 3;
        }
        break;
    case 4:
        RPrincipal_tipo->show();
        altura = 700;
        if (batido.codigo == QLatin1String("MTB023") || batido.codigo == QLatin1String("MTB024")) {
            altura = 600;
            RPrincipal_tipo->hide();
            RPrincipal_milkshake->show();
            // Both flavours start chosen and can be switched off. They are marked here because the
            // refresh at the end leaves them out.
            Resultado.banilha = true;
            Resultado.canela = true;
            Marcar(rBaunilha, true);
            Marcar(rCanela, true);
        }
        break;
    case 8:
        RPrincipal_Mel->show();
        // The size panel has no member of its own and is reached as the parent of one of its
        // buttons.
        CMedio->parentWidget()->hide();
        if (batido.codigo == QLatin1String("MTB036")) {
            RPrincipal_tipo->show();
            altura = 600;
        } else {
            altura = 400;
        }
        break;
    case 9:
        CMedio->parentWidget()->hide();
        // The size cannot be changed for this class, so "G" is set in place of the 1 assigned
        // above.
        Resultado.tamanho = 2;
        altura = 300;
        break;
    default:
        break;
    }
    // Comes after the switch, as the height depends on the panels left visible; other classes keep
    // 480.
    DefinirAltura(altura);
    AtualizarSwitchs();
}

void TfrmMirtanaMensagemBatido::showEvent(QShowEvent *evento)
{
    // Centred on showing, when Configurar has already set the final height.
    Centralizar();
    // Stores the same size again just for the refresh, so values put in Resultado before showing
    // are drawn. This does not reach "+", "-", vanilla, cinnamon, honey or "Prova".
    AlternarSwitch(Resultado.tamanho, 1);
    TQuadroDialogo::showEvent(evento);
}

void TfrmMirtanaMensagemBatido::done(int resultado)
{
    // Stored before closing, so Resultado tells how the dialog ended. Cancelling does not undo the
    // other fields, so check result before using them.
    Resultado.result = resultado;
    TQuadroDialogo::done(resultado);
}

void TfrmMirtanaMensagemBatido::AlternarSwitch(int Sw, int swno)
{
    // Bases are toggled one by one, so several or none may be on: option 2 of group 21 clicked
    // twice leaves water as it was. The other groups hold one number, so a new choice replaces the
    // old.
    switch (swno) {
    case 1:
        Resultado.tamanho = Sw;
        break;
    case 21:
        if (Sw == 1)
            Resultado.base.leite = !Resultado.base.leite;
        else if (Sw == 2)
            Resultado.base.agua = !Resultado.base.agua;
        else if (Sw == 3)
            Resultado.base.laranja = !Resultado.base.laranja;
        break;
    case 22:
        Resultado.complemento = Sw;
        break;
    case 3:
        Resultado.tipo2 = Sw;
        break;
    default:
        break;
    }
    AtualizarSwitchs();
}

void TfrmMirtanaMensagemBatido::AtualizarSwitchs(int milissegundos)
{
    // Options already heading for the right opacity are left alone, so their animation does not
    // restart. Going from "M" to "G" changes those two and skips the other nine. The comparison is
    // exact, so opacities must come from the two constants.
    auto marcarSeMudou = [milissegundos](QWidget *opcao, bool ligada) {
        if (milissegundos == 0 || OpacidadeAlvo(opcao) != (ligada ? kLigada : kDesligada))
            Marcar(opcao, ligada, milissegundos);
    };
    marcarSeMudou(CMedio, Resultado.tamanho == 1);
    marcarSeMudou(CGrande, Resultado.tamanho == 2);
    marcarSeMudou(rLeite, Resultado.base.leite);
    marcarSeMudou(rAgua, Resultado.base.agua);
    marcarSeMudou(rLaranja, Resultado.base.laranja);
    marcarSeMudou(rSorvete, Resultado.complemento == 1);
    marcarSeMudou(rYogurte, Resultado.complemento == 2);
    marcarSeMudou(rNenhum, Resultado.complemento == 3);
    marcarSeMudou(rAcucar, Resultado.tipo2 == 1);
    marcarSeMudou(rAdocante, Resultado.tipo2 == 2);
    marcarSeMudou(rSemAcucar, Resultado.tipo2 == 3);
}

void TfrmMirtanaMensagemBatido::rMaisAcucarClick()
{
    // Goes on only from -1 (none) or 1 ("-"). A second click on "+" does nothing, and no click
    // brings back -1.
    if (Resultado.maismenos != -1 && Resultado.maismenos != 1)
        return;
    Marcar(rMaisAcucar, true);
    Marcar(rMenosAcucar, false);
    Resultado.maismenos = 0;
}

void TfrmMirtanaMensagemBatido::rMenosAcucarClick()
{
    // Mirror of the "+" handler: 0 stands for "+" and 1 for "-", so each choice turns the other
    // off.
    if (Resultado.maismenos != -1 && Resultado.maismenos != 0)
        return;
    Marcar(rMenosAcucar, true);
    Marcar(rMaisAcucar, false);
    Resultado.maismenos = 1;
}

void TfrmMirtanaMensagemBatido::rBaunilhaClick()
{
    Resultado.banilha = !Resultado.banilha;
    Marcar(rBaunilha, Resultado.banilha);
}

void TfrmMirtanaMensagemBatido::rCanelaClick()
{
    Resultado.canela = !Resultado.canela;
    Marcar(rCanela, Resultado.canela);
}

void TfrmMirtanaMensagemBatido::rMelClick()
{
    Resultado.mel = !Resultado.mel;
    Marcar(rMel, Resultado.mel);
}

void TfrmMirtanaMensagemBatido::rProvaClick()
{
    // An independent toggle like honey and the two flavours: it changes no other choice.
    Resultado.prova = !Resultado.prova;
    Marcar(rProva, Resultado.prova);
}

} // namespace mirtana
