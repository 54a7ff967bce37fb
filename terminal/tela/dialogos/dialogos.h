#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QGraphicsBlurEffect;
class QPropertyAnimation;
class QWidget;

namespace mirtana {

class TQuadroDialogo;
class TfrmMirtanaMessageAviso;

// The blur over the main form's content. Its softness (0 to 1) is the one animated value.
class TBlurGeral : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double softness READ softness WRITE setSoftness)
public:
    explicit TBlurGeral(QWidget *alvo);
    bool ligado() const;
    void ligar(bool ligado);
    double softness() const { return m_softness; }
    void setSoftness(double valor);
    // Starts a fade to the value; a fade still running is stopped first, so two never
    // write the softness in turn.
    void animar(double ate, int milissegundos);
    // Sets the softness at once, stopping a running fade.
    void definir(double valor);
    bool animando() const { return !m_animacao.isNull(); }

private:
    void Parar();

    QPointer<QGraphicsBlurEffect> m_efeito;
    QPointer<QPropertyAnimation> m_animacao;
    double m_softness = 0;
};

// How every dialog of the terminal is opened over the main form: blur, fade-in, modal
// wait, blur back. Holds the notice and question dialogs, and a seam through which tests
// answer them without showing anything.
class TDialogos : public QObject
{
    Q_OBJECT
public:
    explicit TDialogos(QWidget *principal, QWidget *dono);

    TBlurGeral *BlurGeral() const { return m_blur; }

    // 6 "Sim", 7 "Não"; any other way of closing gives neither. A question that follows
    // another within kIntervaloPerguntas ms (the two that end a sale) has its answers the other
    // way round, so a double tap on the first "Sim" never answers the second.
    int ExibirMensagemConfirmacao(const QString &mensagem);
    static constexpr int kIntervaloPerguntas = 1500;
    // 1 when answered; callers ignore it. A notice already open is closed first.
    int ExibirMensagemAviso(const QString &mensagem);
    bool AvisoAberto() const { return !m_aviso.isNull(); }

    // Steps 2 to 9 of the pattern for any dialog; the dialog belongs to the caller.
    int Executar(TQuadroDialogo *dialogo, bool liberaEntrada = false);
    // After a nested message closed while the outer dialog stays up.
    void RestaurarBlur();

    // Test seam: answers given in place of the next message dialogs, in order.
    void ResponderProximas(const QList<int> &respostas) { m_respostas += respostas; }
    QStringList mensagens() const { return m_mensagens; }
    void LimparMensagens() { m_mensagens.clear(); }

private:
    bool RespostaPreparada(const QString &tipo, const QString &mensagem, int &resposta);

    QWidget *m_dono;
    TBlurGeral *m_blur;
    QPointer<TfrmMirtanaMessageAviso> m_aviso;
    QElapsedTimer m_fimPergunta; // when the last question was answered
    QList<int> m_respostas;
    QStringList m_mensagens;
};

} // namespace mirtana
