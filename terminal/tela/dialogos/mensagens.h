#pragma once

#include "terminal/tela/dialogos/quadro.h"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace mirtana {

// The yes/no question: "Sim" closes with mrSim, "Não" with mrNao.
class TfrmMirtanaMessage : public TQuadroDialogo
{
    Q_OBJECT
public:
    explicit TfrmMirtanaMessage(QWidget *dono);
    // "Não" where "Sim" was and the other way round.
    void InverterRespostas();
    QLabel *lblMensagem;
    QPushButton *btnSim;
    QPushButton *btnNao;

private:
    QHBoxLayout *m_botoes;
};

// The notice: one "Ok" that closes with mrOk and has the focus.
class TfrmMirtanaMessageAviso : public TQuadroDialogo
{
    Q_OBJECT
public:
    explicit TfrmMirtanaMessageAviso(QWidget *dono);
    QLabel *lblMensagem;
    QPushButton *btnSim;

protected:
    void showEvent(QShowEvent *evento) override;
};

} // namespace mirtana
