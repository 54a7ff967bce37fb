#pragma once

#include "terminal/tela/dialogos/quadro.h"

class QLabel;
class QPushButton;

namespace mirtana {

// The yes/no question: "Sim" closes with mrSim, "Não" with mrNao.
class TfrmMirtanaMessage : public TQuadroDialogo
{
    Q_OBJECT
public:
    explicit TfrmMirtanaMessage(QWidget *dono);
    QLabel *lblMensagem;
    QPushButton *btnSim;
    QPushButton *btnNao;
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
