#pragma once

class QScrollArea;
class QString;
class QWidget;

namespace mirtana {

class TDialogos;
class TTerminal;

// What the PDV link and the operations ask of the order screen; its controls stay its own.
class ITelaPrincipal
{
public:
    virtual ~ITelaPrincipal() = default;

    virtual TTerminal &Terminal() = 0;
    // The window the dialogs open over, and the dialog pattern over it.
    virtual QWidget *Janela() = 0;
    virtual TDialogos *dialogos() const = 0;
    virtual void AtualizarTela() = 0;
    virtual int ExibirMensagemAviso(const QString &Mensagem) = 0;
    virtual int ExibirMensagemConfirmacao(const QString &Mensagem) = 0;

    // The payment page, the order panel waiting beside it.
    virtual void MostrarFinalizacao() = 0;
    // Only the order panel's wait beside the payment page.
    virtual void MostrarEsperaFinalizacao() = 0;
    virtual void MostrarListaPedidos() = 0;
    // After a sale: the price display at zero, the drink menu and the waiting page.
    virtual void VoltarAoCardapio() = 0;
    virtual void DefinirStatusSefaz(const QString &texto) = 0;
    // The payment page, whose row layout the finalisation's keypad and buttons join.
    virtual QWidget *PaginaFinalizacao() = 0;
    // The recent orders under the waiting page.
    virtual QScrollArea *ListaUltimosPedidos() = 0;
    // The banner that stays while a sale is out at the PDV, with the supervisor's
    // "Consultar PDV agora"; an empty text hides it.
    virtual void DefinirFaixaPDV(const QString &texto) = 0;
    // A short confirmation over the screen that closes itself after about 2 s and takes no tap.
    virtual void MostrarConfirmacaoRapida(const QString &texto) = 0;
};

} // namespace mirtana
