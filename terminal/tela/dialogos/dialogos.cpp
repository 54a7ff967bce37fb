/*
 * Opens dialogs modally over the main form, whose content is blurred while they are up. A message
 * first looks in the queue of prepared answers; with none left it builds its dialog and passes it
 * to Executar, which blocks until the dialog closes and hands back its result. TBlurGeral keeps
 * one softness value, written through setSoftness both by the fades and by RestaurarBlur.
 */
#include "terminal/tela/dialogos/dialogos.h"

#include "platform/gui/bloqueio_entrada.h"
#include "terminal/tela/dialogos/mensagens.h"

#include <QGraphicsBlurEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <memory>

namespace mirtana {

namespace {
constexpr double kRaioPorSuavidade = 20.0;
}

TBlurGeral::TBlurGeral(QWidget *alvo)
    : QObject(alvo)
{
    setObjectName(QStringLiteral("BlurGeral"));
    m_efeito = new QGraphicsBlurEffect(alvo);
    m_efeito->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
    m_efeito->setBlurRadius(0);
    m_efeito->setEnabled(false);
    // The widget takes ownership of the effect and deletes it when another replaces it, so
    // m_efeito is a guarded pointer, tested before use outside this constructor.
    alvo->setGraphicsEffect(m_efeito);
}

bool TBlurGeral::ligado() const
{
    return m_efeito && m_efeito->isEnabled();
}

void TBlurGeral::ligar(bool ligado)
{
    if (m_efeito)
        m_efeito->setEnabled(ligado);
}

void TBlurGeral::setSoftness(double valor)
{
    m_softness = valor;
    // A softness of 0.5 gives a blur radius of 10.
    if (m_efeito)
        m_efeito->setBlurRadius(valor * kRaioPorSuavidade);
}

void TBlurGeral::Parar()
{
    if (m_animacao)
        m_animacao->stop(); // deletes itself when stopped
    // The deletion is deferred, so the pointer is cleared by hand for animando() to be false at
    // once.
    m_animacao = nullptr;
}

void TBlurGeral::animar(double ate, int milissegundos)
{
    Parar();
    m_animacao = new QPropertyAnimation(this, "softness", this);
    m_animacao->setDuration(milissegundos);
    // Starting from the present value, a fade cut short at 0.3 goes on from 0.3 without a jump.
    m_animacao->setStartValue(m_softness);
    m_animacao->setEndValue(ate);
    m_animacao->start(QAbstractAnimation::DeleteWhenStopped);
}

void TBlurGeral::definir(double valor)
{
    Parar();
    setSoftness(valor);
}

TDialogos::TDialogos(QWidget *principal, QWidget *dono)
    : QObject(dono)
    , m_dono(dono)
    , m_blur(new TBlurGeral(principal))
{
}

bool TDialogos::RespostaPreparada(const QString &tipo, const QString &mensagem, int &resposta)
{
    if (m_respostas.isEmpty())
        return false;
    m_mensagens << tipo + QStringLiteral(": ") + mensagem;
    resposta = m_respostas.takeFirst();
    return true;
}

int TDialogos::Executar(TQuadroDialogo *dialogo, bool liberaEntrada)
{
    m_blur->ligar(true);
    QWidget *raiz = dialogo->raiz();
    // With 0 ms the opacity is 0 before the dialog shows, and the animation to 1.0 rises from
    // there.
    AnimarOpacidade(raiz, 0.0, 0);
    m_blur->animar(0.5, 1000);
    AnimarOpacidade(raiz, 1.0, 300);
    if (liberaEntrada)
        plataforma::BloquearEntrada(false);
    const int resultado = dialogo->exec();
    m_blur->animar(0.0, 1000);
    m_blur->ligar(false);
    return resultado;
}

void TDialogos::RestaurarBlur()
{
    // The closed message's fade back to 0 must not undo this a second later.
    m_blur->ligar(true);
    m_blur->definir(0.5);
}

int TDialogos::ExibirMensagemConfirmacao(const QString &mensagem)
{
    int resposta = 0;
    if (RespostaPreparada(QStringLiteral("Confirmação"), mensagem, resposta))
        return resposta;
    auto dialogo = std::make_unique<TfrmMirtanaMessage>(m_dono);
    dialogo->lblMensagem->setText(QString(mensagem).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Asked 800 ms after the last one closed, a question is inverted; from 1500 ms on it keeps the
    // usual order.
    if (m_fimPergunta.isValid() && m_fimPergunta.elapsed() < kIntervaloPerguntas)
        dialogo->InverterRespostas();
    resposta = Executar(dialogo.get());
    m_fimPergunta.start();
    return resposta;
}

int TDialogos::ExibirMensagemAviso(const QString &mensagem)
{
    int resposta = 0;
    if (RespostaPreparada(QStringLiteral("Aviso"), mensagem, resposta))
        return resposta;
    if (m_aviso) {
        // This hides the older notice and ends its wait with 0; its own call, further down the
        // stack, still owns and deletes it.
        m_aviso->done(0);
        m_aviso = nullptr;
    }
    auto dialogo = std::make_unique<TfrmMirtanaMessageAviso>(m_dono);
    m_aviso = dialogo.get();
    dialogo->lblMensagem->setText(QString(mensagem).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    const int resultado = Executar(dialogo.get(), true);
    if (m_aviso == dialogo.get())
        m_aviso = nullptr;
    return resultado;
}

} // namespace mirtana
