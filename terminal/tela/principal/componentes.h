#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

class QScrollArea;
class QStackedWidget;

namespace mirtana {

// A panel or label that reacts to a tap like a button.
class TPainelClicavel : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;
signals:
    void clicado();

protected:
    void mousePressEvent(QMouseEvent *evento) override;
    void mouseReleaseEvent(QMouseEvent *evento) override;

private:
    bool m_pressionado = false;
};

// A label that reacts to a tap.
class TRotuloClicavel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicado();

protected:
    void mousePressEvent(QMouseEvent *evento) override;
    void mouseReleaseEvent(QMouseEvent *evento) override;

private:
    bool m_pressionado = false;
};

// A menu button whose caption wraps over several lines when it does not fit.
// Its font gets smaller, down to 9 pixels, while the wrapped caption would not fit.
class TBotaoQuebra : public QPushButton
{
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override { return QSize(80, 48); }
    QSize minimumSizeHint() const override { return QSize(48, 48); }

protected:
    void paintEvent(QPaintEvent *evento) override;
};

// Holds one panel of a designed width centred; where the room is narrower (a 1024 screen, or
// the side panel open beside the coffee column) the panel takes the room there is and its
// columns shrink, so the window never grows past the screen and nothing is cut.
class TCentroFixo : public QWidget
{
public:
    explicit TCentroFixo(QWidget *pai = nullptr)
        : QWidget(pai)
    {
    }
    void DefinirPainel(QWidget *painel);
    void DefinirLarguraProjetada(int largura);
    int LarguraProjetada() const { return m_largura; }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent *evento) override;
    bool event(QEvent *evento) override;

private:
    void Posicionar();
    QWidget *m_painel = nullptr;
    int m_largura = 0;
};

// Keeps a label's or a button's whole text in view: its font at the size it had when first
// followed, or smaller, down to a floor, while the text needs it (laid out as the control
// lays it out: a label wrapped when it wraps, a button's caption within its frame), again at
// every change of the control's size. For texts whose length the attendant does not choose:
// amounts, names from the catalogue, the customer.
class TAjusteFonte : public QObject
{
public:
    // `cresce`: a wrapping label that its layout makes as tall as its text needs, so only a
    // word wider than the label makes the font smaller.
    static void Acompanhar(QWidget *controle, int minimo, bool cresce = false);
    // After a new text; a control not followed is left as it is.
    static void Ajustar(QWidget *controle);

protected:
    bool eventFilter(QObject *alvo, QEvent *evento) override;
};

// A page control as wide as the page it shows needs, not as its widest page: the payment page
// never holds the menu wider than the room beside the open side panel.
class TPaginas : public QStackedWidget
{
public:
    explicit TPaginas(QWidget *pai = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// Changes the page of a page control with a short slide of the new page.
void TrocarPagina(QStackedWidget *paginas, QWidget *pagina);

// Removes every run-time child of a list at once from view and names; they are freed
// after the event that removed them, so a handler may remove its own row.
void EsvaziarLista(QWidget *conteudo);

// Finger scrolling: a move with the finger down scrolls the list under it by the distance
// moved since the last move. The last vertical position is shared by all lists.
class TRolagemToque : public QObject
{
public:
    static TRolagemToque &instancia();
    void Acompanhar(QScrollArea *lista);
    // Run-time children of a list take part too.
    void AcompanharFilho(QScrollArea *lista, QWidget *filho);
    void MouseMoveTouchRolagem(QScrollArea *lista, Qt::MouseButtons botoes, double y);

protected:
    bool eventFilter(QObject *alvo, QEvent *evento) override;

private:
    double m_ultimoY = 0;
};

} // namespace mirtana
