/*
 * Runs a numeric keypad whose state is one entry string, with a number beside it in Desconto mode.
 * Button clicks and translated key presses on the display both end in ProcessarTecla, which edits
 * the entry, checks the limit, refreshes the display and emits entradaAlterada. The display must
 * be given through DefinirVisor before TraduzirTeclasDoVisor, which attaches the key filter to it.
 */
#include "terminal/tela/dialogos/teclado_numerico.h"

#include "terminal/tela/dialogos/botao.h"
#include "terminal/tela/dialogos/quadro.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace mirtana {

namespace {
const QString kPrefixo = QStringLiteral("btncalc");
}

TTecladoNumerico::TTecladoNumerico(Modo modo, QWidget *pai)
    : QWidget(pai)
    , m_modo(modo)
{
    setObjectName(QStringLiteral("TecladoNumerico"));
    // Desconto starts at "0", and del and cl return to it, so the keys never leave that entry
    // empty.
    if (m_modo == Modo::Desconto)
        m_entrada = QStringLiteral("0");
    auto *grade = new QGridLayout(this);
    grade->setSpacing(6);
    const char *digitos[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3"};
    for (int i = 0; i < 9; ++i) {
        const QString d = QString::fromLatin1(digitos[i]);
        // Fills three rows of three: "6" is index 5, so row 1, column 2.
        grade->addWidget(CriarTecla(d, d), i / 3, i % 3);
    }
    grade->addWidget(CriarTecla(QStringLiteral("cl"), QStringLiteral("CL")), 3, 0);
    grade->addWidget(CriarTecla(QStringLiteral("0"), QStringLiteral("0")), 3, 1);
    grade->addWidget(CriarTecla(QStringLiteral("del"), QStringLiteral("DEL")), 3, 2);
    if (m_modo == Modo::Desconto)
        grade->addWidget(CriarTecla(QStringLiteral("v"), QStringLiteral(",")), 4, 0, 1, 3);
}

QPushButton *TTecladoNumerico::CriarTecla(const QString &codigo, const QString &legenda)
{
    QPushButton *tecla = CriarBotao(this, kPrefixo + codigo, legenda, {.fonte = 28, .minimo = {70, 60}});
    connect(tecla, &QPushButton::clicked, this, [this, tecla] { ProcessaTecladoVirtual(tecla); });
    return tecla;
}

// Takes the entry as given, without the limit check made for keys, and emits no signal.
void TTecladoNumerico::DefinirEntrada(const QString &entrada)
{
    m_entrada = entrada;
    m_valor = ValorDaEntrada(entrada);
    Mostrar();
}

double TTecladoNumerico::ValorDaEntrada(const QString &entrada)
{
    QString texto = entrada;
    if (texto.startsWith(QLatin1Char(',')))
        texto.prepend(QLatin1Char('0'));
    if (texto.endsWith(QLatin1Char(',')))
        texto.append(QLatin1Char('0'));
    texto.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double valor = texto.toDouble(&ok);
    return ok ? valor : 0.0;
}

void TTecladoNumerico::ProcessaTecladoVirtual(QObject *sender)
{
    const QString nome = sender->objectName();
    if (nome.startsWith(kPrefixo))
        ProcessarTecla(nome.mid(kPrefixo.size()));
}

// Unknown codes, and the comma outside Desconto, return early: no refresh and no signal. A second
// comma leaves the entry unchanged.
void TTecladoNumerico::ProcessarTecla(const QString &codigo)
{
    const QString anterior = m_entrada;
    const bool desconto = m_modo == Modo::Desconto;
    if (codigo == QLatin1String("del")) {
        if (m_entrada.size() <= 1)
            m_entrada = desconto ? QStringLiteral("0") : QString();
        else
            m_entrada.chop(1);
    } else if (codigo == QLatin1String("cl")) {
        m_entrada = desconto ? QStringLiteral("0") : QString();
    } else if (codigo == QLatin1String("v")) {
        if (!desconto)
            return;
        if (!m_entrada.contains(QLatin1Char(',')))
            m_entrada += QLatin1Char(',');
    } else if (codigo.size() == 1 && codigo.at(0).isDigit()) {
        m_entrada += codigo;
    } else {
        return;
    }
    if (desconto) {
        const double valor = ValorDaEntrada(m_entrada);
        // With a limit of 10 and "1" entered, a "5" would make 15, so the entry goes back to "1"
        // and the value stays 1. The limit starts at 0, so set it before keys are used.
        if (valor <= m_limite)
            m_valor = valor;
        else
            m_entrada = anterior;
    }
    Mostrar();
    emit entradaAlterada(m_entrada);
}

void TTecladoNumerico::Mostrar()
{
    if (!m_visor)
        return;
    // The formatted value is shown, not the raw entry, so "5" and "5," look the same.
    if (m_modo == Modo::Desconto && m_formato)
        m_visor->setText(m_formato(m_valor));
    else
        m_visor->setText(m_entrada);
    m_visor->setFocus();
    m_visor->deselect();
    m_visor->setCursorPosition(m_visor->text().size());
}

void TTecladoNumerico::TraduzirTeclasDoVisor(QWidget *confirmar, QWidget *cancelar)
{
    m_confirmar = confirmar;
    m_cancelar = cancelar;
    if (m_visor) {
        // Read-only keeps the field from inserting the digit itself besides the keypad's handling.
        m_visor->setReadOnly(true);
        m_visor->installEventFilter(this);
    }
}

// Handles key presses of the display only. Digits, comma and Delete become keypad codes; Enter and
// Escape need their target widget, else they take the normal path.
bool TTecladoNumerico::eventFilter(QObject *alvo, QEvent *evento)
{
    if (alvo != m_visor || evento->type() != QEvent::KeyPress)
        return QWidget::eventFilter(alvo, evento);
    const auto *tecla = static_cast<QKeyEvent *>(evento);
    const QString texto = tecla->text();
    if (texto.size() == 1 && texto.at(0).isDigit())
        ProcessarTecla(texto);
    else if (texto == QLatin1String(","))
        ProcessarTecla(QStringLiteral("v"));
    else if (tecla->key() == Qt::Key_Delete)
        ProcessarTecla(QStringLiteral("del"));
    else if ((tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) && m_confirmar)
        m_confirmar->setFocus();
    else if (tecla->key() == Qt::Key_Escape && m_cancelar)
        m_cancelar->setFocus();
    else
        return QWidget::eventFilter(alvo, evento);
    // Consumed here, so Escape does not go on to close the dialog and Enter does not press its
    // default button.
    return true;
}

} // namespace mirtana
