#pragma once

#include "terminal/tela/dialogos/quadro.h"

#include <QElapsedTimer>
#include <QTimer>

class QLabel;

namespace mirtana {

// "Envio de Comando" / "Aguardando retorno...": held open while requests to the PDV are
// pending. IdEspera and PedidoEspera are the head command's id and the order number when it
// was created; tTimeOut fires once after the configured time.
class TfrmMirtanaMessageEspera : public TQuadroDialogo
{
    Q_OBJECT
public:
    TfrmMirtanaMessageEspera(QWidget *dono, int idEspera, int pedidoEspera, int tempoLimiteMs);

    const int IdEspera;
    const int PedidoEspera;
    QTimer tTimeOut;

private:
    // A waiting screen moves: a turning mark and the seconds waited, so it never looks like a
    // frozen one.
    void Avancar();
    QWidget *m_indicador;
    QLabel *m_tempo;
    QTimer m_passo;
    QElapsedTimer m_desde;
};

// "Selecione a Forma": one button per payment form of a type; iForma is the chosen form's
// id, -1 when closed with "X".
class TfrmMirtanaSelecionarForma : public TQuadroDialogo
{
    Q_OBJECT
public:
    explicit TfrmMirtanaSelecionarForma(QWidget *dono);

    void AdicionarForma(const QString &nome, int id);
    void SelecionarForma(QObject *Sender);
    int iForma = -1;

private:
    QWidget *m_lista;
};

} // namespace mirtana
