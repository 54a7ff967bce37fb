#pragma once

#include "terminal/tela/dialogos/quadro.h"

#include <functional>

class QLineEdit;
class QPushButton;

namespace mirtana {

class TTecladoLetras;

// A cash withdrawal or addition: the tile chosen, the reason and the amount.
class Tfrmmirtana_SangriaSuprimento : public TQuadroDialogo
{
    Q_OBJECT
public:
    // perguntar: a question, 6 = yes; restaurarBlur: after a refused question.
    Tfrmmirtana_SangriaSuprimento(QWidget *dono, std::function<int(const QString &)> perguntar,
                                  std::function<void()> restaurarBlur);
    int iSangSup = 0; // 0 Sangria, 1 Suprimento
    // What the amount field holds; text that is not a number counts as 0.
    double Valor() const;
    void SelecionarTile(int escolha);
    void btnkOKClick();
    void btncancelaClick();
    QPushButton *rSangria, *rSuprimento, *btnkOK, *btncancela;
    QLineEdit *edtrazao, *edtvalor;
    TTecladoLetras *teclado;
    // Closed by Escape: given up, never a movement left unconfirmed.
    void reject() override;

protected:
    void showEvent(QShowEvent *evento) override;

private:
    std::function<int(const QString &)> m_perguntar;
    std::function<void()> m_restaurarBlur;
};

} // namespace mirtana
