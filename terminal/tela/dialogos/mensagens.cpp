/*
 * Builds the two message dialogs inside the red frame of TQuadroDialogo: a word-wrapped text above
 * its answer buttons. Each button ends the modal wait through done() with its own result, which
 * exec() returns to the caller. The text is left empty here; whoever opens the dialog fills
 * lblMensagem, and may swap the answers, before exec().
 */
#include "terminal/tela/dialogos/mensagens.h"

#include "terminal/tela/dialogos/botao.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirtana {

namespace {

// The answers of a message: Tab and Enter reach them.
constexpr TModeloBotao kResposta{.fonte = 26, .foco = Qt::StrongFocus, .minimo = {150, 60}};

QLabel *CriarMensagem(QWidget *corpo, int tamanho)
{
    auto *rotulo = new QLabel(corpo);
    rotulo->setObjectName(QStringLiteral("lblMensagem"));
    rotulo->setFont(FonteMirtana(tamanho));
    rotulo->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    rotulo->setWordWrap(true);
    return rotulo;
}

} // namespace

TfrmMirtanaMessage::TfrmMirtanaMessage(QWidget *dono)
    : TQuadroDialogo(dono, 640, 300)
{
    setObjectName(QStringLiteral("TfrmMirtanaMessage"));
    QWidget *corpo = MontarMoldura(QStringLiteral("Mensagem de Confirmação"));
    auto *layout = new QVBoxLayout(corpo);
    layout->setContentsMargins(20, 20, 20, 20);
    lblMensagem = CriarMensagem(corpo, 30);
    // The stretch of 1 gives the spare height to the text, which keeps the buttons at the bottom.
    layout->addWidget(lblMensagem, 1);
    auto *botoes = new QHBoxLayout;
    m_botoes = botoes;
    btnSim = CriarBotao(corpo, QStringLiteral("btnSim"), QStringLiteral("Sim"), kResposta);
    btnNao = CriarBotao(corpo, QStringLiteral("btnNao"), QStringLiteral("Não"), kResposta);
    // With auto-default off, an answer does not become the dialog's default button by having the
    // focus.
    btnSim->setAutoDefault(false);
    btnNao->setAutoDefault(false);
    botoes->addWidget(btnSim);
    botoes->addWidget(btnNao);
    layout->addLayout(botoes);
    connect(btnSim, &QPushButton::clicked, this, [this] { done(mrSim); });
    connect(btnNao, &QPushButton::clicked, this, [this] { done(mrNao); });
}

void TfrmMirtanaMessage::InverterRespostas()
{
    // removeWidget only takes a button out of the layout; it stays a child of the body and keeps
    // its connection, so a swapped "Sim" still gives mrSim.
    m_botoes->removeWidget(btnSim);
    m_botoes->removeWidget(btnNao);
    m_botoes->addWidget(btnNao);
    m_botoes->addWidget(btnSim);
}

TfrmMirtanaMessageAviso::TfrmMirtanaMessageAviso(QWidget *dono)
    : TQuadroDialogo(dono, 640, 560)
{
    setObjectName(QStringLiteral("TfrmMirtanaMessageAviso"));
    QWidget *corpo = MontarMoldura(QStringLiteral("Mensagem de Aviso"));
    auto *layout = new QVBoxLayout(corpo);
    layout->setContentsMargins(20, 20, 20, 20);
    lblMensagem = CriarMensagem(corpo, 25);
    layout->addWidget(lblMensagem, 1);
    btnSim = CriarBotao(corpo, QStringLiteral("btnSim"), QStringLiteral("Ok"), kResposta);
    btnSim->setDefault(true);
    layout->addWidget(btnSim, 0, Qt::AlignHCenter);
    connect(btnSim, &QPushButton::clicked, this, [this] { done(mrOk); });
}

void TfrmMirtanaMessageAviso::showEvent(QShowEvent *evento)
{
    TQuadroDialogo::showEvent(evento);
    // On a window not yet active this only marks the button, which receives the focus once the
    // window is activated.
    btnSim->setFocus();
}

} // namespace mirtana
