#pragma once

#include "terminal/core/terminal.h"
#include "terminal/operacoes/supervisor.h"

#include <QString>
#include <optional>

// A discount or a surcharge on the open sale, in money or as a percentage of its total.
namespace mirtana {

// The value dialog's entry: the keypad holds the value to the base in money mode and to 100
// in percentage mode; the mode switch keeps the value as typed.
class TValorDescAcres
{
public:
    explicit TValorDescAcres(double valorTotal);

    // "0" to "9", "v" (decimal comma), "del", "cl".
    void Tecla(const QString &codigo);
    void AlternarModo();

    int iTipo() const { return m_tipo; } // 0 money, 1 percentage
    double retorno() const { return m_retorno; }
    const QString &entrada() const { return m_entrada; }
    // The display text; empty until something was keyed (the display's prompt shows then).
    const QString &visor() const { return m_visor; }
    // The sign beside the display and the switch's caption: "R$" or "%".
    QString sinal() const;

private:
    QString Formatar(double valor) const;

    double m_valorTotal;
    int m_tipo = 0;
    double m_retorno = 0;
    QString m_entrada;
    QString m_visor;
};

struct TValorAplicado
{
    int iTipo = 0;
    double retorno = 0;
};

class ITelaDescAcres : public ITelaSupervisor
{
public:
    // The value dialog over this base; nothing unless confirmed.
    virtual std::optional<TValorAplicado> PedirValorDescAcres(double base) = 0;
    // The redraw, which recomputes TotalVenda.
    virtual void AtualizarTela() = 0;
    // Empties the typed payment amount of the finalisation tab.
    virtual void LimparValorDigitado() = 0;
};

// 0 = discount, 1 = surcharge. True when a value was applied; otherwise "Operação Abortada.".
bool ExibirDescAcres(TVenda &venda, int descOuAcres, double valorAtual, ITelaDescAcres &tela);
// The "Desconto" and "Acrescimo" buttons.
void DescontoOuAcrescimo(TTerminal &terminal, int descOuAcres, ITelaDescAcres &tela);

} // namespace mirtana
