#pragma once

#include "terminal/operacoes/descacres.h"
#include "terminal/tela/dialogos/quadro.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace mirtana {

class TTecladoNumerico;

// The supervisor password: masked digits, keypad, Enter confirms. "Confirmar" 1, "Cancelar" 7.
class TfrmMirtanaSenhaSup : public TQuadroDialogo
{
    Q_OBJECT
public:
    explicit TfrmMirtanaSenhaSup(QWidget *dono);
    QString sSenha;
    QLineEdit *lbl_senha;
    TTecladoNumerico *teclado;
    QPushButton *btnSim, *btnNao;

protected:
    bool eventFilter(QObject *alvo, QEvent *evento) override;
};

// The coupon number to cancel, or "ULTIMO". The field's text when closed is the answer.
class TfrmMirtanaCancelaCupom : public TQuadroDialogo
{
    Q_OBJECT
public:
    // perguntar: the question "Deseja cancelar o cupom ...?", 6 = yes.
    TfrmMirtanaCancelaCupom(QWidget *dono, std::function<int(const QString &)> perguntar);
    QLineEdit *lbl_codigo;
    TTecladoNumerico *teclado;
    QPushButton *btnAbrirGaveta, *btnSim, *btnNao;
    // Closed by Escape: given up, like "Cancelar", never the number typed so far.
    void reject() override;

private:
    std::function<int(const QString &)> m_perguntar;
};

// The discount or surcharge value, in money or percent of the base. "Confirmar" 1, "Cancelar" 2.
class TfrmMirtanaDescAcres : public TQuadroDialogo
{
    Q_OBJECT
public:
    TfrmMirtanaDescAcres(QWidget *dono, double valorTotal);
    TValorDescAcres valor;
    QLineEdit *edt_valorpag;
    QLabel *Label10;
    QPushButton *btnalterna, *btnSim, *btnNao;
    void ProcessaTecladoVirtual(QObject *sender);
    void btnalternaClick();

protected:
    bool eventFilter(QObject *alvo, QEvent *evento) override;

private:
    void Mostrar();
};

} // namespace mirtana
