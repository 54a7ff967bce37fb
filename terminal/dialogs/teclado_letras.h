#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QValidator>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace mirtana {

// Conversion to capitals as a field's own rule: whatever arrives in it is made upper case.
class TValidadorMaiusculas : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &texto, int &posicao) const override;
};

// The letter keyboard of the customer and cash-movement dialogs, in four rows.
//  - Direto: the keys write straight into one field (the space bar's caption is a space).
//  - Teclas: the keys act as typed keys on the field last entered (focarEditClick), at its
//    caret, so the field's own rules apply; the space bar is captioned "-" and types a space.
class TTecladoLetras : public QWidget
{
    Q_OBJECT
public:
    enum class Modo { Direto, Teclas };

    explicit TTecladoLetras(Modo modo, QWidget *pai = nullptr);

    // Direto: the one field the keys write into.
    void DefinirCampo(QLineEdit *campo) { m_campo = campo; }
    // Teclas: the field becomes a target whenever it receives the focus. A field with the
    // property "campoValor" set is the amount field with its caret rule.
    void RegistrarCampo(QLineEdit *campo);
    // An editable choice: its text takes the keys once the choice is touched. The choice,
    // not its text field, receives the focus, so the choice is what is watched.
    void RegistrarCampo(QComboBox *campo);
    void focarEditClick(QLineEdit *campo) { m_campo = campo; }
    QLineEdit *campo() const { return m_campo; }

    void digitarletra(QObject *sender);
    // The dialog's own "CL" key of the direct form.
    void Limpar();

    // Where the caret goes in the amount field before a letter or digit is typed.
    static int PosicaoCursorValor(const QString &texto, int atual);

protected:
    bool eventFilter(QObject *alvo, QEvent *evento) override;

private:
    QPushButton *CriarTecla(const QString &nome, const QString &legenda, int largura = 56);
    void Digitar(int tecla, const QString &texto);

    Modo m_modo;
    QPointer<QLineEdit> m_campo;
};

} // namespace mirtana
