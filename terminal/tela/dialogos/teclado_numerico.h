#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;

namespace mirtana {

// The numeric keypad of the supervisor password, coupon number and discount dialogs. Each
// key is "btncalc" + its code; the handler acts by the code in the name, never the caption.
class TTecladoNumerico : public QWidget
{
    Q_OBJECT
public:
    enum class Modo { Simples, Desconto };

    explicit TTecladoNumerico(Modo modo, QWidget *pai = nullptr);

    // The field that shows the entry; it gets the focus after every key.
    void DefinirVisor(QLineEdit *visor) { m_visor = visor; }
    // Discount: the upper limit of the value, and how the accepted value is shown.
    void DefinirLimite(double limite) { m_limite = limite; }
    void DefinirFormato(std::function<QString(double)> formato) { m_formato = std::move(formato); }

    QString entrada() const { return m_entrada; }
    void DefinirEntrada(const QString &entrada);
    double valor() const { return m_valor; }

    void ProcessaTecladoVirtual(QObject *sender);
    void ProcessarTecla(const QString &codigo);

    // Discount: keys typed on the read-only display act as the keypad's keys; Enter and
    // Escape move the focus to the dialog's buttons.
    void TraduzirTeclasDoVisor(QWidget *confirmar, QWidget *cancelar);

    // The entry read with the comma as decimal separator; what is not yet a number is 0.
    static double ValorDaEntrada(const QString &entrada);

signals:
    void entradaAlterada(const QString &entrada);

protected:
    bool eventFilter(QObject *alvo, QEvent *evento) override;

private:
    QPushButton *CriarTecla(const QString &codigo, const QString &legenda);
    void Mostrar();

    Modo m_modo;
    QLineEdit *m_visor = nullptr;
    QString m_entrada;
    double m_valor = 0;
    double m_limite = 0;
    std::function<QString(double)> m_formato;
    QWidget *m_confirmar = nullptr;
    QWidget *m_cancelar = nullptr;
};

} // namespace mirtana
