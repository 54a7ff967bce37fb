/*
 * Shows an on-screen keyboard of letters and digits that types into a line edit. Registered fields
 * report their focus through the event filter, which picks the line edit to hand to
 * focarEditClick. Each key carries its code in its object name, and digitarletra acts on that
 * code, not on the caption. In Modo::Direto it edits the end of the text itself; otherwise it
 * sends key events, so that the field's own key handling and validator see them.
 */
#include "terminal/tela/dialogos/teclado_letras.h"

#include "terminal/tela/dialogos/botao.h"
#include "terminal/tela/dialogos/quadro.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirtana {

namespace {
const QString kPrefixo = QStringLiteral("btntecla_");
const QString kDel = QStringLiteral("del");
const QString kEspaco = QStringLiteral("espaco");
const QString kVirgula = QStringLiteral("virgula");
const QString kPonto = QStringLiteral("ponto");
} // namespace

QValidator::State TValidadorMaiusculas::validate(QString &texto, int &posicao) const
{
    Q_UNUSED(posicao);
    // The text is changed in place and the field takes it back; nothing is refused.
    texto = texto.toUpper();
    return Acceptable;
}

TTecladoLetras::TTecladoLetras(Modo modo, QWidget *pai)
    : QWidget(pai)
    , m_modo(modo)
{
    setObjectName(QStringLiteral("TecladoLetras"));
    auto *linhas = new QVBoxLayout(this);
    linhas->setSpacing(6);
    auto linhaDe = [&](const QString &teclas) {
        auto *linha = new QHBoxLayout;
        linha->setSpacing(6);
        // Code and caption are the same character, so Q gets the name btntecla_Q.
        for (const QChar c : teclas)
            linha->addWidget(CriarTecla(QString(c), QString(c)));
        return linha;
    };
    auto *numeros = linhaDe(QStringLiteral("1234567890"));
    numeros->addWidget(CriarTecla(kDel, QStringLiteral("del"), 110));
    linhas->addLayout(numeros);
    linhas->addLayout(linhaDe(QStringLiteral("QWERTYUIOP")));
    linhas->addLayout(linhaDe(QStringLiteral("ASDFGHJKLÇ")));
    auto *ultima = linhaDe(QStringLiteral("ZXCV"));
    // Only the caption differs between the modes; the code is kEspaco in both and enters a space.
    const QString espaco = m_modo == Modo::Direto ? QStringLiteral(" ") : QStringLiteral("-");
    ultima->addWidget(CriarTecla(kEspaco, espaco, 180));
    for (const QChar c : QStringLiteral("BNM"))
        ultima->addWidget(CriarTecla(QString(c), QString(c)));
    ultima->addWidget(CriarTecla(kVirgula, QStringLiteral(",")));
    ultima->addWidget(CriarTecla(kPonto, QStringLiteral(".")));
    linhas->addLayout(ultima);
}

QPushButton *TTecladoLetras::CriarTecla(const QString &nome, const QString &legenda, int largura)
{
    // The default focus policy of TModeloBotao, NoFocus, leaves the focus in the field while a key
    // is pressed. A width of 0 lets the layout size the key.
    QPushButton *tecla = CriarBotao(this, kPrefixo + nome, legenda, {.fonte = 24, .minimo = {48, 56}, .fixo = {largura, 56}});
    connect(tecla, &QPushButton::clicked, this, [this, tecla] { digitarletra(tecla); });
    return tecla;
}

void TTecladoLetras::RegistrarCampo(QLineEdit *campo)
{
    campo->installEventFilter(this);
}

void TTecladoLetras::RegistrarCampo(QComboBox *campo)
{
    campo->installEventFilter(this);
}

bool TTecladoLetras::eventFilter(QObject *alvo, QEvent *evento)
{
    // An editable combo box holds the focus in place of its line edit, so the line edit is fetched
    // from it; a combo box without one is passed over.
    if (evento->type() == QEvent::FocusIn) {
        if (auto *campo = qobject_cast<QLineEdit *>(alvo))
            focarEditClick(campo);
        else if (auto *escolha = qobject_cast<QComboBox *>(alvo); escolha && escolha->lineEdit())
            focarEditClick(escolha->lineEdit());
    }
    return QWidget::eventFilter(alvo, evento);
}

int TTecladoLetras::PosicaoCursorValor(const QString &texto, int atual)
{
    // The comma is the decimal separator. "12,00" gives 2, before the comma, so that digits extend
    // the whole part; "12,50" gives 4, after the first decimal; "12," gives 3, its end.
    const int virgula = texto.indexOf(QLatin1Char(','));
    if (virgula < 0)
        return atual;
    if (virgula + 1 < texto.size() && texto.at(virgula + 1) == QLatin1Char('0'))
        return virgula;
    return qMin(virgula + 2, int(texto.size()));
}

void TTecladoLetras::Limpar()
{
    if (!m_campo)
        return;
    m_campo->clear();
    m_campo->setFocus();
}

void TTecladoLetras::Digitar(int tecla, const QString &texto)
{
    // sendEvent delivers at once and does not take ownership, so events on the stack suffice. The
    // caller must have checked m_campo.
    QKeyEvent pressiona(QEvent::KeyPress, tecla, Qt::NoModifier, texto);
    QKeyEvent solta(QEvent::KeyRelease, tecla, Qt::NoModifier, texto);
    QCoreApplication::sendEvent(m_campo, &pressiona);
    QCoreApplication::sendEvent(m_campo, &solta);
}

void TTecladoLetras::digitarletra(QObject *sender)
{
    if (!m_campo || !sender->objectName().startsWith(kPrefixo))
        return;
    const QString codigo = sender->objectName().mid(kPrefixo.size());
    // The named codes, such as "del", are all longer than one character.
    const bool letraOuDigito = codigo.size() == 1;

    if (m_modo == Modo::Direto) {
        QString texto = m_campo->text();
        if (codigo == kDel)
            texto.chop(1);
        else if (codigo == kEspaco)
            texto += QLatin1Char(' ');
        else if (codigo == kVirgula)
            texto += QLatin1Char(',');
        else if (codigo == kPonto)
            texto += QLatin1Char('.');
        else if (letraOuDigito)
            texto += codigo;
        m_campo->setText(texto);
        m_campo->setFocus();
        m_campo->deselect();
        m_campo->setCursorPosition(texto.size());
        return;
    }

    if (letraOuDigito && m_campo->property("campoValor").toBool())
        m_campo->setCursorPosition(PosicaoCursorValor(m_campo->text(), m_campo->cursorPosition()));
    // With text selected, a key would replace it all and del would remove more than one character.
    m_campo->deselect();
    if (codigo == kDel) {
        Digitar(Qt::Key_Backspace, QString());
    } else if (codigo == kEspaco) {
        Digitar(Qt::Key_Space, QStringLiteral(" "));
    } else if (codigo == kVirgula) {
        Digitar(Qt::Key_Comma, QStringLiteral(","));
    } else if (codigo == kPonto) {
        Digitar(Qt::Key_Period, QStringLiteral("."));
    } else if (letraOuDigito) {
        // As an unshifted key stroke: lower case unless the field converts it.
        const QChar c = codigo.at(0);
        // For Q the offset from A is 16, giving Key_Q; 7 gives Key_0 + 7. Ç lies outside A to Z
        // and needs its own key code.
        const int tecla = c.isDigit() ? Qt::Key_0 + c.digitValue() : (c == QChar(0xC7) ? Qt::Key_Ccedilla : Qt::Key_A + (c.unicode() - 'A'));
        Digitar(tecla, QString(c.toLower()));
    }
    m_campo->setFocus();
    m_campo->deselect();
}

} // namespace mirtana
