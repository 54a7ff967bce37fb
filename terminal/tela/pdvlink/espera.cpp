/*
 * Builds two framed dialogs: one shows a waiting message and holds the ids and time limit of that
 * wait, the other lets the user pick from a list of forms. The list starts empty and the dialog
 * grows as forms are added. A choice travels through the button's object name, which carries the
 * form's id from creation to click.
 */
#include "terminal/tela/pdvlink/espera.h"

#include "terminal/tela/dialogos/botao.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirtana {

TfrmMirtanaMessageEspera::TfrmMirtanaMessageEspera(QWidget *dono, int idEspera, int pedidoEspera, int tempoLimiteMs)
    : TQuadroDialogo(dono, 560, 260)
    , IdEspera(idEspera)
    , PedidoEspera(pedidoEspera)
{
    setObjectName(QStringLiteral("TfrmMirtanaMessageEspera"));
    QWidget *corpo = MontarMoldura(QStringLiteral("Envio de Comando"));
    auto *layout = new QVBoxLayout(corpo);
    auto *mensagem = new QLabel(QStringLiteral("Aguardando retorno..."), corpo);
    mensagem->setObjectName(QStringLiteral("lblMensagem"));
    mensagem->setFont(FonteMirtana(30));
    mensagem->setAlignment(Qt::AlignCenter);
    layout->addWidget(mensagem);
    // The timer is only configured here; the limit does not run until it is started.
    tTimeOut.setSingleShot(true);
    tTimeOut.setInterval(tempoLimiteMs);
}

TfrmMirtanaSelecionarForma::TfrmMirtanaSelecionarForma(QWidget *dono)
    : TQuadroDialogo(dono, 420, 140)
{
    setObjectName(QStringLiteral("TfrmMirtanaSelecionarForma"));
    QWidget *corpo = MontarMoldura(QStringLiteral("Selecione a Forma"));
    auto *layout = new QVBoxLayout(corpo);
    layout->setContentsMargins(0, 0, 0, 10);
    m_lista = new QWidget(corpo);
    m_lista->setObjectName(QStringLiteral("sbPrincipal"));
    auto *lista = new QVBoxLayout(m_lista);
    lista->setContentsMargins(10, 0, 10, 0);
    lista->setSpacing(10);
    layout->addWidget(m_lista, 1);
    QPushButton *cancela = CriarBotao(corpo, QStringLiteral("btncancela"), QStringLiteral("X"),
                                      {.foco = Qt::StrongFocus, .fixo = {50, 50}});
    // Closing this way leaves iForma untouched, so the result code must be checked first.
    connect(cancela, &QPushButton::clicked, this, [this] { done(mrCancelar); });
    layout->addWidget(cancela, 0, Qt::AlignHCenter);
}

void TfrmMirtanaSelecionarForma::AdicionarForma(const QString &nome, int id)
{
    // The name counts from one: id 0 becomes "btnforma_1".
    QPushButton *botao = CriarBotao(m_lista, QStringLiteral("btnforma_%1").arg(id + 1), nome,
                                    {.fonte = 20, .negrito = false, .foco = Qt::StrongFocus, .fixo = {0, 40}});
    connect(botao, &QPushButton::clicked, this, [this, botao] { SelecionarForma(botao); });
    m_lista->layout()->addWidget(botao);
    // Each button needs 50 more pixels: its fixed height of 40 plus the spacing of 10.
    DefinirAltura(height() + 50);
}

void TfrmMirtanaSelecionarForma::SelecionarForma(QObject *Sender)
{
    bool ok = false;
    const int numero = Sender->objectName().mid(QStringLiteral("btnforma_").size()).toInt(&ok);
    // "btnforma_3" gives back id 2; a name without a number keeps the previous iForma, yet the
    // dialog still ends with mrOk.
    if (ok)
        iForma = numero - 1;
    done(mrOk);
}

} // namespace mirtana
