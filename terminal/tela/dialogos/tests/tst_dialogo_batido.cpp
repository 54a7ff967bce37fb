/*
 * Checks the drink dialog from outside with Qt Test: the cases create dialogs without a parent,
 * configure some of them with a code and class, tap options, and compare the public Resultado with
 * the expected choices. Option marks are read as opacity targets, 1.0 for chosen and 0.3 for not
 * chosen, which are known at once. Only marcas_terminam_no_ultimo_toque waits for the animations
 * themselves. No dialog is shared, so the cases do not depend on their order.
 */
#include "terminal/tela/dialogos/batido.h"
#include "terminal/tela/dialogos/quadro.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>

using namespace mirtana;

// Layout by class and the option marks of the drink dialog.
class TstDialogoBatido : public QObject
{
    Q_OBJECT

private:
    // Sets just the two fields the cases vary; the others stay as TBatido creates them.
    static TBatido Batido(const QString &codigo, int classe)
    {
        TBatido b;
        b.codigo = codigo;
        b.classe = classe;
        return b;
    }

private slots:
    // Qt Test runs this table first, then leiaute_por_classe once per row. A QFETCH there must use
    // the same column name and type as here.
    void leiaute_por_classe_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<int>("classe");
        QTest::addColumn<int>("altura");
        QTest::addColumn<bool>("tamanho");
        QTest::addColumn<bool>("baseComplemento");
        QTest::addColumn<bool>("milkshake");
        QTest::addColumn<bool>("mel");
        QTest::addColumn<int>("tamanhoInicial");
        QTest::newRow("classe 2") << "MTB001" << 2 << 480 << true << false << false << false << 1;
        QTest::newRow("classe 3") << "MTB013" << 3 << 700 << true << true << false << false << 1;
        // The code can override its class: MTB013 and MTB016 are both class 3, but the second has
        // no base and complement panel and is 480 high instead of 700.
        QTest::newRow("classe 3 MTB016") << "MTB016" << 3 << 480 << true << false << false << false << 1;
        QTest::newRow("classe 4") << "MTB018" << 4 << 700 << true << true << false << false << 1;
        QTest::newRow("classe 4 MTB024") << "MTB024" << 4 << 600 << true << false << true << false << 1;
        QTest::newRow("classe 8") << "MTB034" << 8 << 400 << false << false << false << true << 1;
        QTest::newRow("classe 8 MTB036") << "MTB036" << 8 << 600 << false << true << false << true << 1;
        // The only row that starts at size 2, and it offers no size choice.
        QTest::newRow("classe 9") << "MTB035" << 9 << 300 << false << false << false << false << 2;
        QTest::newRow("classe 11") << "MTB038" << 11 << 480 << true << false << false << false << 1;
    }

    void leiaute_por_classe()
    {
        QFETCH(QString, codigo);
        QFETCH(int, classe);
        QFETCH(int, altura);
        QFETCH(bool, tamanho);
        QFETCH(bool, baseComplemento);
        QFETCH(bool, milkshake);
        QFETCH(bool, mel);
        QFETCH(int, tamanhoInicial);
        TfrmMirtanaMensagemBatido dialogo(nullptr);
        dialogo.Configurar(Batido(codigo, classe), QStringLiteral("Nome da Linha"));
        QCOMPARE(dialogo.height(), altura);
        QCOMPARE(dialogo.titulo()->text(), QStringLiteral("Configuração de Pedido - Nome da Linha"));
        // The dialog is not shown yet, so isVisible() would be false throughout; isVisibleTo asks
        // whether the widget would appear once the dialog does.
        QCOMPARE(dialogo.CMedio->isVisibleTo(&dialogo), tamanho);
        QCOMPARE(dialogo.lblTamanho->isVisibleTo(&dialogo), tamanho);
        QCOMPARE(dialogo.RPrincipal_tipo->isVisibleTo(&dialogo), baseComplemento);
        QCOMPARE(dialogo.RPrincipal_milkshake->isVisibleTo(&dialogo), milkshake);
        QCOMPARE(dialogo.RPrincipal_Mel->isVisibleTo(&dialogo), mel);
        QVERIFY(dialogo.RPrincipal_tipo2->isVisibleTo(&dialogo));
        QVERIFY(dialogo.rProva->isVisibleTo(&dialogo));
        QCOMPARE(dialogo.Resultado.tamanho, tamanhoInicial);
        // Everything laid out fits the height of its class.
        dialogo.show();
        // Both positions are mapped to dialog coordinates. The button's lower edge must lie within
        // the height, and the tasting option must end above the button, so a panel added to a
        // class without more height fails here.
        QVERIFY(dialogo.btnConfirmar->mapTo(&dialogo, QPoint(0, dialogo.btnConfirmar->height())).y() <= altura);
        QVERIFY(dialogo.rProva->mapTo(&dialogo, QPoint(0, dialogo.rProva->height())).y()
                <= dialogo.btnConfirmar->mapTo(&dialogo, QPoint(0, 0)).y());
    }

    void escolhas_iniciais_e_predefinidas()
    {
        TfrmMirtanaMensagemBatido padrao(nullptr);
        // A reference, so it reads the dialog's live result and not a copy.
        const TRetornoBatido &r = padrao.Resultado;
        QCOMPARE(r.tamanho, 1);
        QCOMPARE(r.complemento, 1);
        QCOMPARE(r.tipo2, 1);
        // -1 means that neither sugar button was tapped; 0 stands for more and 1 for less.
        QCOMPARE(r.maismenos, -1);
        QVERIFY(!r.base.leite && !r.base.agua && !r.base.laranja);
        QVERIFY(!r.banilha && !r.canela && !r.mel && !r.prova);
        QCOMPARE(OpacidadeAlvo(padrao.CMedio), 1.0);
        QCOMPARE(OpacidadeAlvo(padrao.CGrande), 0.3);
        QCOMPARE(OpacidadeAlvo(padrao.rMaisAcucar), 0.3);

        TfrmMirtanaMensagemBatido agua(nullptr);
        agua.Configurar(Batido(QStringLiteral("MTB017"), 3), QStringLiteral("Limonada"));
        // This code comes with water and complement 3 already chosen, without a tap.
        QVERIFY(agua.Resultado.base.agua);
        QCOMPARE(agua.Resultado.complemento, 3);

        TfrmMirtanaMensagemBatido choco(nullptr);
        choco.Configurar(Batido(QStringLiteral("MTB023"), 4), QStringLiteral("Choco"));
        // Here two extras are preset while the complement keeps its initial 1; the mark must agree
        // with the result.
        QVERIFY(choco.Resultado.banilha && choco.Resultado.canela);
        QCOMPARE(choco.Resultado.complemento, 1);
        QCOMPARE(OpacidadeAlvo(choco.rBaunilha), 1.0);
    }

    void opcoes_por_toque()
    {
        TfrmMirtanaMensagemBatido dialogo(nullptr);
        dialogo.Configurar(Batido(QStringLiteral("MTB013"), 3), QStringLiteral("Premium"));
        dialogo.show();
        // Milk is tapped twice, with orange in between: the bases are independent switches, so
        // milk ends off and orange stays on. Size, complement and sweetener are single choices,
        // where a tap replaces the earlier one and dims its mark.
        for (QPushButton *b : {dialogo.CGrande, dialogo.rLeite, dialogo.rLaranja, dialogo.rLeite, dialogo.rYogurte,
                               dialogo.rAdocante, dialogo.rProva})
            QTest::mouseClick(b, Qt::LeftButton);
        const TRetornoBatido &r = dialogo.Resultado;
        QCOMPARE(r.tamanho, 2);
        QVERIFY(!r.base.leite);
        QVERIFY(r.base.laranja);
        QCOMPARE(r.complemento, 2);
        QCOMPARE(r.tipo2, 2);
        QVERIFY(r.prova);
        QCOMPARE(OpacidadeAlvo(dialogo.rLeite), 0.3);
        QCOMPARE(OpacidadeAlvo(dialogo.rLaranja), 1.0);
        QCOMPARE(OpacidadeAlvo(dialogo.rSorvete), 0.3);
        QCOMPARE(OpacidadeAlvo(dialogo.rYogurte), 1.0);
        QCOMPARE(OpacidadeAlvo(dialogo.CMedio), 0.3);
    }

    // Each row is a sequence of taps, one character per tap, with the value expected after the
    // last.
    void mais_ou_menos_acucar_data()
    {
        QTest::addColumn<QString>("toques");
        QTest::addColumn<int>("esperado");
        QTest::newRow("nenhum") << "" << -1;
        QTest::newRow("+") << "+" << 0;
        QTest::newRow("-") << "-" << 1;
        QTest::newRow("+ e -") << "+-" << 1;
        // Repeating a tap does not undo it: "--" stays at 1, unlike the base switches.
        QTest::newRow("- duas vezes fica -") << "--" << 1;
        QTest::newRow("- e +") << "-+" << 0;
    }

    void mais_ou_menos_acucar()
    {
        QFETCH(QString, toques);
        QFETCH(int, esperado);
        TfrmMirtanaMensagemBatido dialogo(nullptr);
        for (const QChar c : toques)
            (c == QLatin1Char('+') ? dialogo.rMaisAcucar : dialogo.rMenosAcucar)->click();
        QCOMPARE(dialogo.Resultado.maismenos, esperado);
        // With no tap there is no chosen side to compare, so the marks are checked only for 0 and
        // 1.
        if (esperado >= 0) {
            QCOMPARE(OpacidadeAlvo(dialogo.rMaisAcucar), esperado == 0 ? 1.0 : 0.3);
            QCOMPARE(OpacidadeAlvo(dialogo.rMenosAcucar), esperado == 1 ? 1.0 : 0.3);
        }
    }

    void botoes_fecham_com_1_e_2()
    {
        TfrmMirtanaMensagemBatido confirmar(nullptr);
        // exec() blocks until the dialog closes, so the click is queued beforehand and runs inside
        // the dialog's own event loop. The code must come back both from exec() and in
        // Resultado.result.
        QTimer::singleShot(0, confirmar.btnConfirmar, &QPushButton::click);
        QCOMPARE(confirmar.exec(), 1);
        QCOMPARE(confirmar.Resultado.result, 1);
        TfrmMirtanaMensagemBatido cancelar(nullptr);
        QTimer::singleShot(0, cancelar.btnCancelar, &QPushButton::click);
        QCOMPARE(cancelar.exec(), 2);
        QCOMPARE(cancelar.Resultado.result, 2);
    }

    // Guards against a fade that outlives a newer one: if the first tap's animation kept running,
    // it would pull CGrande back towards 1.0 after CMedio was chosen.
    void marcas_terminam_no_ultimo_toque()
    {
        TfrmMirtanaMensagemBatido dialogo(nullptr);
        dialogo.show();
        // Gives the opacity as drawn. AnimarOpacidade switches the effect off at full opacity, so
        // a disabled or absent effect counts as 1.0.
        auto opacidade = [](QWidget *w) {
            auto *efeito = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
            return efeito && efeito->isEnabled() ? efeito->opacity() : 1.0;
        };
        // The search is recursive, which it must be: the animation is a child of the effect, and
        // the effect a child of the widget.
        auto animando = [](QWidget *w) {
            const auto animacoes = w->findChildren<QPropertyAnimation *>();
            return std::any_of(animacoes.begin(), animacoes.end(),
                               [](const QPropertyAnimation *a) { return a->state() == QAbstractAnimation::Running; });
        };
        // Taps quicker than the 0.4 s animation: the second while the first still moves.
        dialogo.CGrande->click();
        // Proves that the first fade has left 0.3 before the second tap; otherwise the two would
        // not overlap.
        QVERIFY(QTest::qWaitFor([&] { return opacidade(dialogo.CGrande) > 0.3; }));
        dialogo.CMedio->click();
        // QTRY_COMPARE would wait out its time-out: it retries on exact equality only.
        QTRY_VERIFY(qFuzzyCompare(opacidade(dialogo.CGrande), 0.3));
        // Reaching the value is not enough, as an animation may still be running; the final
        // comparison waits until both marks are at rest.
        QTRY_VERIFY(!animando(dialogo.CGrande) && !animando(dialogo.CMedio));
        QCOMPARE(opacidade(dialogo.CGrande), 0.3);
        QCOMPARE(opacidade(dialogo.CMedio), 1.0);
        QCOMPARE(dialogo.Resultado.tamanho, 1);
    }

    void classe_9_mostra_g_ao_abrir()
    {
        TfrmMirtanaMensagemBatido dialogo(nullptr);
        dialogo.Configurar(Batido(QStringLiteral("MTB035"), 9), QStringLiteral("Açaí"));
        // Showing the dialog must keep the preset large size, in the result and in its mark.
        dialogo.show();
        QCOMPARE(dialogo.Resultado.tamanho, 2);
        QCOMPARE(OpacidadeAlvo(dialogo.CGrande), 1.0);
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstDialogoBatido)
#include "tst_dialogo_batido.moc"
