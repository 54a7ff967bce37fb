#pragma once

#include "terminal/core/modelo.h"
#include "terminal/operacoes/clientes.h"
#include "terminal/tela/dialogos/quadro.h"

#include <QHash>
#include <QIcon>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace mirtana {

class TDialogos;
class TTecladoLetras;

// What the customer dialogs ask of the terminal around them.
struct TAcoesClientes
{
    std::function<void()> AtualizarClientes;          // request 101, wait, reload the list
    std::function<void(const QString &)> Imprimir;    // request 7 with the code
    std::function<void()> CadastrarCliente;           // the registration dialog
    std::function<void(int, const QString &)> Enviar; // any other request, waited for
};

// Finds the sale's customer. On creation the sale's identification is cleared; the outcome
// is left in the sale's customer fields.
class Tfrmmirtana_identificarcliente : public TQuadroDialogo
{
    Q_OBJECT
public:
    Tfrmmirtana_identificarcliente(QWidget *dono, TDialogos &dialogos, TVenda &venda, const QList<TCliente> &clientes,
                                   TAcoesClientes acoes);
    void CarregarListaClientes();
    void btnApenasCPFClick();
    void btnatualizalistaClick();
    void btncadastrarclienteClick();
    void btncancelaClick();
    void verclick(QObject *sender);
    void imprimeclick(QObject *sender);
    void confirmaclick(QObject *sender);
    // Rows are filled for the matches in view and a margin; more as the list scrolls. The
    // row widgets are made once and refilled from one search to the next.
    int LinhasConstruidas() const { return m_construidas; }
    int Resultados() const { return int(m_resultados.size()); }
    static constexpr int kLinhasPorVez = 30;

    QLineEdit *edtcliente;
    QScrollArea *sb_clientes;
    QLabel *lbl_semresultado;
    TTecladoLetras *teclado;
    QPushButton *btnclear, *btnApenasCPF, *btnatualizalista, *btncadastrarcliente, *btncancela;

protected:
    void showEvent(QShowEvent *evento) override;

private:
    struct TLinhaCliente
    {
        QWidget *painel;
        QLabel *nome, *cpf;
        QPushButton *ver, *imprimir, *selecionar;
    };
    void Indexar();
    void ListaRecarregada();
    void ConstruirMais();
    TLinhaCliente CriarLinha();
    const TCliente *Cliente(QObject *sender) const;

    TDialogos &m_dialogos;
    TVenda &m_venda;
    const QList<TCliente> &m_clientes;
    TAcoesClientes m_acoes;
    // The searched fields of every customer, normalised and in lower case, one field a line,
    // the customers one after the other; where each customer's part begins, and the end.
    QString m_indice;
    QList<qsizetype> m_inicios;
    QList<int> m_resultados;
    // The search the results answer; a longer one that contains it looks only among them.
    QString m_buscaDosResultados;
    int m_construidas = 0;
    bool m_recarregando = false;
    QList<TLinhaCliente> m_linhasProntas; // in the list's order; those past m_construidas hidden
    QWidget *m_linhas;
    QVBoxLayout *m_layoutLinhas;
    QHash<int, QIcon> m_icones; // view, print, select
};

// Registers a new customer: the data handed to `gravar` (the PDV link writes "CLI.xml"), then
// request 6.
class Tfrmmirtana_cadastrarcliente : public TQuadroDialogo
{
    Q_OBJECT
public:
    Tfrmmirtana_cadastrarcliente(QWidget *dono, TDialogos &dialogos, std::function<void(const TDadosCadastro &)> gravar,
                                 std::function<void(int, const QString &)> enviar);
    void btnkOKClick();
    void btncancelaClick();
    QLineEdit *edtnome, *edtcpf, *edtendereco, *edtnumero, *edtcomplemento, *edtbairro, *edtcidade, *edtcep;
    QLineEdit *telefone1, *telefone2, *telefone3;
    QComboBox *edtuf;
    TTecladoLetras *teclado;
    QPushButton *btnkOK, *btncancela;

protected:
    void showEvent(QShowEvent *evento) override;

private:
    TDialogos &m_dialogos;
    std::function<void(const TDadosCadastro &)> m_gravar;
    std::function<void(int, const QString &)> m_enviar;
};

} // namespace mirtana
