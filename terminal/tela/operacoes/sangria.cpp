/*
 * Dialog that takes the kind of cash movement, a reason and an amount, and closes with 1 once the
 * user confirms them. The two tiles set iSangSup, the on-screen keyboard writes into the
 * registered fields, and OK reads the amount through Valor() before asking. Questions go out
 * through the perguntar callback, where 6 means yes; after any other answer restaurarBlur is
 * called and the dialog stays open. Leaving without confirming puts the amount back to "0,00" and
 * closes with 2.
 */
#include "terminal/tela/operacoes/sangria.h"

#include "common/regional.h"
#include "terminal/tela/dialogos/botao.h"
#include "terminal/tela/dialogos/teclado_letras.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace mirtana {

Tfrmmirtana_SangriaSuprimento::Tfrmmirtana_SangriaSuprimento(QWidget *dono, std::function<int(const QString &)> perguntar,
                                                             std::function<void()> restaurarBlur)
    : TQuadroDialogo(dono, 900, 620, QStringLiteral("rtudo"))
    , m_perguntar(std::move(perguntar))
    , m_restaurarBlur(std::move(restaurarBlur))
{
    auto *coluna = new QVBoxLayout(raiz());
    auto *topo = new QHBoxLayout;
    auto *titulo = new QLabel(QStringLiteral("Sangria ou Suprimento"), raiz());
    titulo->setFont(FonteMirtana(28, true));
    btncancela = CriarBotao(raiz(), QStringLiteral("btncancela"), QStringLiteral("X"),
                            {.fonte = 26, .foco = Qt::StrongFocus, .fixo = {60, 60}});
    topo->addWidget(titulo, 1);
    topo->addWidget(btncancela);

    auto *tiles = new QHBoxLayout;
    constexpr TModeloBotao opcao{.fonte = 24, .foco = Qt::StrongFocus, .minimo = {0, 70}};
    rSangria = CriarBotao(raiz(), QStringLiteral("rSangria"), QStringLiteral("Sangria"), opcao);
    rSuprimento = CriarBotao(raiz(), QStringLiteral("rSuprimento"), QStringLiteral("Suprimento"), opcao);
    for (QPushButton *t : {rSangria, rSuprimento})
        tiles->addWidget(t);

    auto *campos = new QGridLayout;
    edtrazao = new QLineEdit(raiz());
    edtrazao->setObjectName(QStringLiteral("edtrazao"));
    edtrazao->setPlaceholderText(QStringLiteral("Ex: Almoço funcionário X, Fundo de Troco, e etc"));
    edtrazao->setValidator(new TValidadorMaiusculas(edtrazao));
    edtvalor = new QLineEdit(QStringLiteral("0,00"), raiz());
    edtvalor->setObjectName(QStringLiteral("edtvalor"));
    edtvalor->setProperty("campoValor", true);
    // Allows up to four digits, then optionally a comma and up to two more, so the largest amount
    // is 9999,99. An empty field is also accepted while typing, and OK deals with it through
    // Valor().
    edtvalor->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}(,[0-9]{0,2})?")), edtvalor));
    // A numeric field: no leading zeros in the whole part ("05,00" is shown as "5,00").
    connect(edtvalor, &QLineEdit::textChanged, this, [this](const QString &texto) {
        // Counts only zeros followed by another digit. "005,00" gives 2 and becomes "5,00", while
        // "0,00" gives 0 because a comma follows, and "00" keeps its last zero.
        int zeros = 0;
        while (zeros + 1 < texto.size() && texto.at(zeros) == QLatin1Char('0') && texto.at(zeros + 1).isDigit())
            ++zeros;
        if (zeros == 0)
            return;
        const int cursor = edtvalor->cursorPosition();
        // setText emits textChanged again; the nested call finds no zeros to drop and returns, so
        // this does not loop. The cursor moves back by the digits removed: after a 5 typed behind
        // the zero of "0,00", it goes from 2 to 1 and stays behind the 5.
        edtvalor->setText(texto.mid(zeros));
        edtvalor->setCursorPosition(qMax(0, cursor - zeros));
    });
    for (const auto &[linha, texto] : {std::pair{0, "Razão"}, std::pair{1, "Valor"}}) {
        auto *rotulo = new QLabel(QString::fromUtf8(texto), raiz());
        rotulo->setFont(FonteMirtana(22, true));
        campos->addWidget(rotulo, linha, 0);
    }
    campos->addWidget(edtrazao, 0, 1);
    campos->addWidget(edtvalor, 1, 1);

    auto *baixo = new QHBoxLayout;
    teclado = new TTecladoLetras(TTecladoLetras::Modo::Teclas, raiz());
    teclado->RegistrarCampo(edtrazao);
    teclado->RegistrarCampo(edtvalor);
    // The keyboard starts on the amount, the same field that showEvent focuses.
    teclado->focarEditClick(edtvalor);
    btnkOK = CriarBotao(raiz(), QStringLiteral("btnkOK"), QStringLiteral("OK"), {.fonte = 26, .minimo = {90, 90}});
    baixo->addWidget(teclado, 1);
    baixo->addWidget(btnkOK);

    coluna->addLayout(topo);
    coluna->addLayout(tiles);
    coluna->addLayout(campos);
    coluna->addLayout(baixo);

    connect(rSangria, &QPushButton::clicked, this, [this] { SelecionarTile(0); });
    connect(rSuprimento, &QPushButton::clicked, this, [this] { SelecionarTile(1); });
    connect(btnkOK, &QPushButton::clicked, this, &Tfrmmirtana_SangriaSuprimento::btnkOKClick);
    connect(btncancela, &QPushButton::clicked, this, &Tfrmmirtana_SangriaSuprimento::btncancelaClick);
    // Has to run after the keyboard and OK are created, because findChildren sees only the buttons
    // that exist by then.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false); // Enter in a field must not press a button
    AnimarOpacidade(rSangria, 1.0, 0);
    AnimarOpacidade(rSuprimento, 0.5, 0);
}

// Closes like a confirmed cancel but without the question. The amount is reset first, so Valor()
// does not give the abandoned figure afterwards.
void Tfrmmirtana_SangriaSuprimento::reject()
{
    edtvalor->setText(QStringLiteral("0,00"));
    done(2);
}

void Tfrmmirtana_SangriaSuprimento::showEvent(QShowEvent *evento)
{
    TQuadroDialogo::showEvent(evento);
    edtvalor->setFocus();
    // With the whole amount selected, the first digit typed replaces "0,00".
    edtvalor->selectAll();
}

// Text that cannot be read as a number counts as 0, which OK refuses.
double Tfrmmirtana_SangriaSuprimento::Valor() const
{
    return comum::LerDecimal(edtvalor->text()).value_or(0);
}

// 0 is Sangria and 1 is Suprimento. Touching the tile already chosen returns early, so its fade is
// not started again.
void Tfrmmirtana_SangriaSuprimento::SelecionarTile(int escolha)
{
    if (escolha == iSangSup)
        return;
    iSangSup = escolha;
    AnimarOpacidade(rSangria, escolha == 0 ? 1.0 : 0.3, 400);
    AnimarOpacidade(rSuprimento, escolha == 1 ? 1.0 : 0.3, 400);
}

void Tfrmmirtana_SangriaSuprimento::btnkOKClick()
{
    // Without a positive amount OK does nothing: no question is asked and the dialog stays open.
    if (Valor() <= 0)
        return;
    const QString tipo = iSangSup == 0 ? QStringLiteral("Sangria") : QStringLiteral("Suprimento");
    // The amount as the field shows it, with two decimals, however it was typed ("12,5", "7,").
    QLocale local = QLocale::system();
    // Keeps the question in the field's own form, which has no thousands separator: with a comma
    // locale, "1234,5" is asked as "1234,50".
    local.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString valor = local.toString(Valor(), 'f', 2);
    if (m_perguntar(QStringLiteral("Confirma ") + tipo + QStringLiteral(" no valor de R$ ") + valor + QStringLiteral("?")) == 6)
        done(1);
    else
        m_restaurarBlur();
}

void Tfrmmirtana_SangriaSuprimento::btncancelaClick()
{
    if (m_perguntar(QStringLiteral("Deseja cancelar e retornar?")) == 6) {
        edtvalor->setText(QStringLiteral("0,00"));
        done(2);
    } else {
        m_restaurarBlur();
    }
}

} // namespace mirtana
