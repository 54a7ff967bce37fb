/*
 * Three dialogs that take a number from on-screen keys and from the physical keyboard alike, and
 * close through done() with a code: 1 for confirmed, 7 or 2 for given up. What was entered stays
 * in a public member for the caller to read afterwards. In the password and coupon dialogs the
 * text field and the keypad each hold the entry, so every handler that changes one has to bring
 * the other along. The discount dialog keeps its entry in a value model instead: both kinds of key
 * go to the model, and the display is redrawn from it.
 */
#include "terminal/tela/operacoes/teclado_dialogos.h"

#include "terminal/tela/dialogos/teclado_numerico.h"
#include "terminal/tela/dialogos/botao.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace mirtana {

namespace {

// The answers of these dialogs: Tab reaches them, Enter in the field does not press them.
constexpr TModeloBotao kBotao{.fonte = 20, .foco = Qt::StrongFocus, .padraoAutomatico = false, .minimo = {0, 50}};

// The field is owned by pai. Echo mode, read-only state and placeholder are left to each dialog.
QLineEdit *Visor(QWidget *pai, const QString &nome)
{
    auto *e = new QLineEdit(pai);
    e->setObjectName(nome);
    e->setFont(FonteMirtana(28, true));
    e->setAlignment(Qt::AlignRight);
    e->setFixedHeight(56);
    return e;
}

} // namespace

TfrmMirtanaSenhaSup::TfrmMirtanaSenhaSup(QWidget *dono)
    : TQuadroDialogo(dono, 420, 560)
{
    QWidget *corpo = MontarMoldura(QStringLiteral("Insira a Senha de Supervisor"));
    auto *coluna = new QVBoxLayout(corpo);
    lbl_senha = Visor(corpo, QStringLiteral("lbl_senha"));
    lbl_senha->setEchoMode(QLineEdit::Password);
    lbl_senha->setPlaceholderText(QStringLiteral("-"));
    // The star lets the field be empty as well as hold digits. A validator restricts what the user
    // types or pastes, not what setText() writes.
    lbl_senha->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), lbl_senha));
    lbl_senha->installEventFilter(this);
    teclado = new TTecladoNumerico(TTecladoNumerico::Modo::Simples, corpo);
    // Set before the signal is connected below, so keypad presses show in the masked field while
    // sSenha follows the keypad's own entry.
    teclado->DefinirVisor(lbl_senha);
    connect(teclado, &TTecladoNumerico::entradaAlterada, this, [this](const QString &e) { sSenha = e; });
    auto *botoes = new QHBoxLayout;
    btnSim = CriarBotao(corpo, QStringLiteral("btnSim"), QStringLiteral("Confirmar"), kBotao);
    btnNao = CriarBotao(corpo, QStringLiteral("btnNao"), QStringLiteral("Cancelar"), kBotao);
    connect(btnSim, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnNao, &QPushButton::clicked, this, [this] { done(7); });
    botoes->addWidget(btnSim);
    botoes->addWidget(btnNao);
    coluna->addWidget(lbl_senha);
    coluna->addWidget(teclado);
    coluna->addLayout(botoes);
    lbl_senha->setFocus();
}

// The filter sees a key press before the field does and a release after the field has taken the
// press. That is why typed text is copied on release, and why Enter is caught on the press.
bool TfrmMirtanaSenhaSup::eventFilter(QObject *alvo, QEvent *evento)
{
    if (alvo == lbl_senha && evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent *>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            // Read straight from the field: sSenha is refreshed on release, so with "12" typed
            // quickly and the 2 still held down, it could hold just "1" here.
            sSenha = lbl_senha->text();
            done(1);
            return true;
        }
    } else if (alvo == lbl_senha && evento->type() == QEvent::KeyRelease) {
        sSenha = lbl_senha->text();
        // Hands the typed digits to the keypad, so that its next key continues from them and not
        // from an older entry.
        teclado->DefinirEntrada(sSenha);
    }
    return TQuadroDialogo::eventFilter(alvo, evento);
}

TfrmMirtanaCancelaCupom::TfrmMirtanaCancelaCupom(QWidget *dono, std::function<int(const QString &)> perguntar)
    : TQuadroDialogo(dono, 420, 620)
    , m_perguntar(std::move(perguntar))
{
    QWidget *corpo = MontarMoldura(QStringLiteral("Digite o Numero do Cupom"));
    auto *coluna = new QVBoxLayout(corpo);
    lbl_codigo = Visor(corpo, QStringLiteral("lbl_codigo"));
    lbl_codigo->setPlaceholderText(QStringLiteral("-"));
    btnAbrirGaveta = CriarBotao(corpo, QStringLiteral("btnAbrirGaveta"), QStringLiteral("Cancelar ultimo cupom"), kBotao);
    // It cancels a sale at once, without a question: it looks it.
    DefinirEstilo(btnAbrirGaveta, "BotaoPerigo");
    teclado = new TTecladoNumerico(TTecladoNumerico::Modo::Simples, corpo);
    teclado->DefinirVisor(lbl_codigo);
    // Typed text and keypad share one entry: the field's text.
    connect(lbl_codigo, &QLineEdit::textEdited, this, [this](const QString &t) {
        // textEdited fires for the user's edits and not for setText(), so a rewrite of the field
        // by the keypad does not come back here. Such a rewrite would leave the cursor at the end,
        // hence the saved position: deleting the 2 of "1234" keeps the cursor after the 1.
        const int cursor = lbl_codigo->cursorPosition();
        teclado->DefinirEntrada(t);
        lbl_codigo->setCursorPosition(cursor);
    });
    auto *botoes = new QHBoxLayout;
    btnSim = CriarBotao(corpo, QStringLiteral("btnSim"), QStringLiteral("Confirmar"), kBotao);
    btnNao = CriarBotao(corpo, QStringLiteral("btnNao"), QStringLiteral("Cancelar"), kBotao);
    connect(btnAbrirGaveta, &QPushButton::clicked, this, [this] {
        // The word takes the place of a number and must be in the field before the dialog closes,
        // as the caller reads the field.
        lbl_codigo->setText(QStringLiteral("ULTIMO"));
        done(1);
    });
    connect(btnSim, &QPushButton::clicked, this, [this] {
        // An answer other than 6 leaves the dialog open with the number still there to correct.
        if (m_perguntar(QStringLiteral("Deseja cancelar o cupom ") + lbl_codigo->text() + QStringLiteral("?")) == 6)
            done(1);
    });
    connect(btnNao, &QPushButton::clicked, this, [this] {
        // Emptied before closing, since the field's text counts as the answer.
        lbl_codigo->clear();
        done(7);
    });
    botoes->addWidget(btnSim);
    botoes->addWidget(btnNao);
    coluna->addWidget(lbl_codigo);
    coluna->addWidget(btnAbrirGaveta);
    coluna->addWidget(teclado);
    coluna->addLayout(botoes);
    lbl_codigo->setFocus();
}

void TfrmMirtanaCancelaCupom::reject()
{
    // Same ending as the cancel button: empty field and code 7, where QDialog's own reject() would
    // give 0.
    lbl_codigo->clear();
    done(7);
}

TfrmMirtanaDescAcres::TfrmMirtanaDescAcres(QWidget *dono, double valorTotal)
    : TQuadroDialogo(dono, 460, 640)
    , valor(valorTotal)
{
    QWidget *corpo = MontarMoldura(QStringLiteral("Digite o Valor a ser Aplicado"));
    auto *coluna = new QVBoxLayout(corpo);
    auto *linha = new QHBoxLayout;
    Label10 = new QLabel(valor.sinal(), corpo);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label10->setFont(FonteMirtana(28, true));
    edt_valorpag = Visor(corpo, QStringLiteral("edt_valorpag"));
    // Read-only, so the field cannot edit its text itself; the event filter turns key presses into
    // entries of the model.
    edt_valorpag->setReadOnly(true);
    edt_valorpag->setPlaceholderText(QStringLiteral("0,00"));
    edt_valorpag->installEventFilter(this);
    btnalterna = CriarBotao(corpo, QStringLiteral("btnalterna"), QStringLiteral("%"), kBotao);
    btnalterna->setMinimumSize(56, 56);
    linha->addWidget(Label10);
    linha->addWidget(edt_valorpag, 1);
    linha->addWidget(btnalterna);
    // The keypad's keys and names; the value and its limits are the model's.
    auto *teclado = new TTecladoNumerico(TTecladoNumerico::Modo::Desconto, corpo);
    for (QPushButton *tecla : teclado->findChildren<QPushButton *>()) {
        // Cuts each key off from the keypad's own handling. Left connected, a tap would be
        // processed by the keypad as well as by the model.
        disconnect(tecla, &QPushButton::clicked, teclado, nullptr);
        connect(tecla, &QPushButton::clicked, this, [this, tecla] { ProcessaTecladoVirtual(tecla); });
    }
    connect(btnalterna, &QPushButton::clicked, this, &TfrmMirtanaDescAcres::btnalternaClick);
    auto *botoes = new QHBoxLayout;
    btnSim = CriarBotao(corpo, QStringLiteral("btnSim"), QStringLiteral("Confirmar"), kBotao);
    btnNao = CriarBotao(corpo, QStringLiteral("btnNao"), QStringLiteral("Cancelar"), kBotao);
    connect(btnSim, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnNao, &QPushButton::clicked, this, [this] { done(2); });
    // Enter on the display moves the focus to a button; a second Enter presses it.
    btnSim->installEventFilter(this);
    btnNao->installEventFilter(this);
    botoes->addWidget(btnSim);
    botoes->addWidget(btnNao);
    coluna->addLayout(linha);
    coluna->addWidget(teclado);
    coluna->addLayout(botoes);
    edt_valorpag->setFocus();
}

// The part of the key's object name after the prefix is what the model receives: "btncalc5" gives
// "5". A key with another name changes nothing, but the display is still redrawn.
void TfrmMirtanaDescAcres::ProcessaTecladoVirtual(QObject *sender)
{
    static const QString prefixo = QStringLiteral("btncalc");
    const QString nome = sender->objectName();
    if (nome.startsWith(prefixo))
        valor.Tecla(nome.mid(prefixo.size()));
    Mostrar();
}

void TfrmMirtanaDescAcres::btnalternaClick()
{
    // The mode must change first, because the captions and the display below are read from the
    // model.
    valor.AlternarModo();
    // Both show the sign of the mode now in use; only the opening caption of the switch differs.
    Label10->setText(valor.sinal());
    btnalterna->setText(valor.sinal());
    Mostrar();
}

void TfrmMirtanaDescAcres::Mostrar()
{
    edt_valorpag->setText(valor.visor());
    // A tapped button may have taken the focus; without this, the next physical key would go to
    // that button and not to the display.
    edt_valorpag->setFocus();
    edt_valorpag->deselect();
    edt_valorpag->setCursorPosition(edt_valorpag->text().size());
}

bool TfrmMirtanaDescAcres::eventFilter(QObject *alvo, QEvent *evento)
{
    if ((alvo == btnSim || alvo == btnNao) && evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent *>(evento)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            // Pressed through click(), so the connected handler runs as for a tap. Returning true
            // keeps the same Enter from being handled again by the button or the dialog.
            static_cast<QPushButton *>(alvo)->click();
            return true;
        }
    }
    if (alvo != edt_valorpag || evento->type() != QEvent::KeyPress)
        return TQuadroDialogo::eventFilter(alvo, evento);
    const auto *tecla = static_cast<QKeyEvent *>(evento);
    const QString texto = tecla->text();
    // Physical keys are translated to the model's key names: a digit as itself, a comma as "v",
    // Delete as "del". Typing 2, then a comma, then 5 sends "2", "v", "5". Other keys, Backspace
    // and Tab among them, are swallowed without a change.
    if (texto.size() == 1 && texto.at(0).isDigit())
        valor.Tecla(texto);
    else if (texto == QLatin1String(","))
        valor.Tecla(QStringLiteral("v"));
    else if (tecla->key() == Qt::Key_Delete)
        valor.Tecla(QStringLiteral("del"));
    else if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
        btnSim->setFocus();
        return true;
    } else if (tecla->key() == Qt::Key_Escape) {
        // Escape does not close the dialog from the display; it moves to the cancel button, where
        // Enter then closes with 2.
        btnNao->setFocus();
        return true;
    } else
        return true;
    Mostrar();
    return true;
}

} // namespace mirtana
