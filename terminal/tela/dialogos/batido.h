#pragma once

#include "terminal/core/modelo.h"
#include "terminal/tela/dialogos/quadro.h"

class QLabel;
class QPushButton;

namespace mirtana {

// The drink dialog: size, base, complement, sweetening and the other options of a drink,
// laid out by the drink's class. "Confirmar" closes with 1, "Cancelar" with 2.
class TfrmMirtanaMensagemBatido : public TQuadroDialogo
{
    Q_OBJECT
public:
    explicit TfrmMirtanaMensagemBatido(QWidget *dono);

    // Title and layout for the drink; the line name is the title's end.
    void Configurar(const TBatido &batido, const QString &nomeLinha);

    void AlternarSwitch(int Sw, int swno);
    void AtualizarSwitchs(int milissegundos = 400);

    void rMaisAcucarClick();
    void rMenosAcucarClick();
    void rBaunilhaClick();
    void rCanelaClick();
    void rMelClick();
    void rProvaClick();

    TRetornoBatido Resultado;

    QLabel *lblTamanho;
    QPushButton *CMedio, *CGrande;
    QWidget *RPrincipal_tipo, *RPrincipal_tipo2, *RPrincipal_milkshake, *RPrincipal_Mel;
    QPushButton *rLeite, *rAgua, *rLaranja;
    QPushButton *rSorvete, *rYogurte, *rNenhum;
    QPushButton *rAcucar, *rAdocante, *rSemAcucar;
    QPushButton *rMaisAcucar, *rMenosAcucar;
    QPushButton *rBaunilha, *rCanela, *rMel, *rProva;
    QPushButton *btnConfirmar, *btnCancelar;

protected:
    void showEvent(QShowEvent *evento) override;
    void done(int resultado) override;

private:
    static void Marcar(QWidget *opcao, bool ligada, int milissegundos = 400);
};

} // namespace mirtana
