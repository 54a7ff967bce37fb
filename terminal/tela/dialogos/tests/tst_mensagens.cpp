/*
 * Drives the real dialogs through TDialogos and checks their results, focus, blur and stacking. A
 * call under test blocks until its dialog closes, so QuandoAbrir is armed first; its timer then
 * fires inside the dialog's own event loop and answers it. What the answer saw is kept in local
 * variables and compared after the call returns. Every test function and data row gets a fresh
 * owner and form from init and loses them in cleanup.
 */
#include "platform/gui/bloqueio_entrada.h"
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/tela/dialogos/mensagens.h"
#include "tests/suporte/prazo.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace mirtana;

// The real question and notice dialogs, shown modally over a form and answered by touch.
class TstMensagens : public QObject
{
    Q_OBJECT

private:
    QWidget *m_principal = nullptr;
    QWidget *m_dono = nullptr;

    // Runs the action on the next dialog of that class once it is up.
    template <typename T>
    void QuandoAbrir(std::function<void(T *)> acao)
    {
        auto *espera = new QTimer(this);
        espera->setInterval(5);
        connect(espera, &QTimer::timeout, this, [espera, acao] {
            // Only the topmost modal dialog is looked at, so with two open the newer one is
            // answered.
            auto *dialogo = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialogo || !dialogo->isVisible() || !dynamic_cast<T *>(dialogo))
                return;
            // deleteLater waits for the event loop; stop is needed too, since the action may open
            // a nested dialog whose loop would fire the timer again.
            espera->deleteLater();
            espera->stop();
            acao(dynamic_cast<T *>(dialogo));
        });
        espera->start();
    }

private slots:
    void init()
    {
        m_dono = new QWidget;
        m_principal = new QWidget(m_dono);
        m_dono->resize(400, 300);
        m_dono->show();
    }

    void cleanup()
    {
        delete m_dono;
        // The input block does not hang on the deleted widgets, so it is lifted here for the next
        // test.
        plataforma::BloquearEntrada(false);
    }

    // The two questions that end a sale come one right after the other: the second one's "Sim"
    // is not where the first one's was, so a double tap cannot answer both.
    void perguntasSeguidasTrocamAsRespostas()
    {
        TDialogos dialogos(m_principal, m_dono);
        QList<int> posicoes; // "Sim" of each question, in the dialog's coordinates
        const auto responder = [&](TfrmMirtanaMessage *d) {
            // Measured within the dialog, so the place of the window on the screen plays no part.
            posicoes << d->btnSim->mapTo(d, QPoint(0, 0)).x();
            QTest::mouseClick(d->btnSim, Qt::LeftButton);
        };
        QuandoAbrir<TfrmMirtanaMessage>(responder);
        QCOMPARE(dialogos.ExibirMensagemConfirmacao(QStringLiteral("Confirma finalização da nota?")), 6);
        QuandoAbrir<TfrmMirtanaMessage>(responder);
        // Asked right after the first one closed, within kIntervaloPerguntas. The result is still
        // 6: the swap moves the button, not its meaning.
        QCOMPARE(dialogos.ExibirMensagemConfirmacao(QStringLiteral("Deseja Imprimir o cupom?")), 6);
        QCOMPARE(posicoes.size(), 2);
        QVERIFY2(posicoes.at(0) != posicoes.at(1), qPrintable(QStringLiteral("%1 %2").arg(posicoes.at(0)).arg(posicoes.at(1))));
    }

    void pergunta_respostas_data()
    {
        QTest::addColumn<QString>("botao");
        QTest::addColumn<int>("esperado");
        QTest::newRow("Sim") << "btnSim" << 6;
        QTest::newRow("Não") << "btnNao" << 7;
    }

    void pergunta_respostas()
    {
        QFETCH(QString, botao);
        QFETCH(int, esperado);
        TDialogos dialogos(m_principal, m_dono);
        bool blurDuranteDialogo = false;
        QString texto;
        QuandoAbrir<TfrmMirtanaMessage>([&](TfrmMirtanaMessage *d) {
            // Read while the dialog is up, as Executar switches the blur off before it returns.
            blurDuranteDialogo = dialogos.BlurGeral()->ligado();
            texto = d->lblMensagem->text();
            QTest::mouseClick(d->findChild<QPushButton *>(botao), Qt::LeftButton);
        });
        QCOMPARE(dialogos.ExibirMensagemConfirmacao(QStringLiteral("Deseja remover a fruta \r\nManga ?")), esperado);
        QVERIFY(blurDuranteDialogo);
        QVERIFY(!dialogos.BlurGeral()->ligado());
        // Only the line break is rewritten; the space before it stays.
        QCOMPARE(texto, QStringLiteral("Deseja remover a fruta \nManga ?"));
    }

    void pergunta_fechada_de_outro_modo_nao_e_sim_nem_nao()
    {
        TDialogos dialogos(m_principal, m_dono);
        // Escape rejects a QDialog, which makes exec() return 0.
        QuandoAbrir<TfrmMirtanaMessage>([](TfrmMirtanaMessage *d) { QTest::keyClick(d, Qt::Key_Escape); });
        const int resposta = dialogos.ExibirMensagemConfirmacao(QStringLiteral("Tem certeza que deseja sair?"));
        QVERIFY(resposta != 6 && resposta != 7);
    }

    void aviso_tem_o_foco_no_ok_e_libera_o_bloqueio()
    {
        TDialogos dialogos(m_principal, m_dono);
        plataforma::BloquearEntrada(true);
        // The starting values are the failing ones, so an action that never ran cannot pass the
        // test.
        bool focoNoOk = false;
        bool bloqueadoDurante = true;
        QString titulo;
        QuandoAbrir<TfrmMirtanaMessageAviso>([&](TfrmMirtanaMessageAviso *d) {
            // The window system activates the dialog a moment after it shows.
            focoNoOk = QTest::qWaitForWindowActive(d, teste::Prazo(5000)) && d->btnSim->hasFocus();
            bloqueadoDurante = plataforma::EntradaBloqueada();
            titulo = d->titulo()->text();
            QTest::mouseClick(d->btnSim, Qt::LeftButton);
        });
        QCOMPARE(dialogos.ExibirMensagemAviso(QStringLiteral("Não autorizado.")), 1);
        QVERIFY(focoNoOk);
        QVERIFY(!bloqueadoDurante);
        QCOMPARE(titulo, QStringLiteral("Mensagem de Aviso"));
    }

    void dois_avisos_seguidos_pedem_um_ok_cada()
    {
        TDialogos dialogos(m_principal, m_dono);
        QStringList vistos;
        auto responder = [&](TfrmMirtanaMessageAviso *d) {
            vistos << d->lblMensagem->text();
            d->btnSim->click();
        };
        QuandoAbrir<TfrmMirtanaMessageAviso>(responder);
        QCOMPARE(dialogos.ExibirMensagemAviso(QStringLiteral("Operação cancelada.")), 1);
        QuandoAbrir<TfrmMirtanaMessageAviso>(responder);
        // The first notice is already closed and forgotten, so this call has none to end with 0
        // and both return 1.
        QCOMPARE(dialogos.ExibirMensagemAviso(QStringLiteral("Não autorizado.")), 1);
        QCOMPARE(vistos, QStringList({QStringLiteral("Operação cancelada."), QStringLiteral("Não autorizado.")}));
    }

    void aviso_novo_fecha_o_aviso_aberto()
    {
        TDialogos dialogos(m_principal, m_dono);
        int resultadoSegundo = -1;
        int avisosVisiveis = 0;
        // The inner call closes the first notice with 0 and shows the second while the first call
        // is still on the stack. Once the second is answered with 1, the first call gets to return
        // its 0.
        QuandoAbrir<TfrmMirtanaMessageAviso>([&](TfrmMirtanaMessageAviso *) {
            // A response error arrives while the first notice is still up.
            QuandoAbrir<TfrmMirtanaMessageAviso>([&](TfrmMirtanaMessageAviso *segundo) {
                // The first notice still exists here but is hidden, so only visible ones are
                // counted.
                for (QWidget *w : QApplication::topLevelWidgets())
                    avisosVisiveis += w->isVisible() && qobject_cast<TfrmMirtanaMessageAviso *>(w);
                segundo->btnSim->click();
            });
            resultadoSegundo = dialogos.ExibirMensagemAviso(QStringLiteral("Erro na resposta."));
        });
        const int resultadoPrimeiro = dialogos.ExibirMensagemAviso(QStringLiteral("Primeiro aviso."));
        QCOMPARE(resultadoSegundo, 1);
        QCOMPARE(avisosVisiveis, 1);
        QVERIFY(resultadoPrimeiro != 1);
        QVERIFY(!dialogos.AvisoAberto());
    }

    void perguntas_se_empilham()
    {
        TDialogos dialogos(m_principal, m_dono);
        int interna = 0;
        int perguntasVisiveis = 0;
        // Questions, unlike notices, do not close one another. The inner call returns 7 while the
        // outer dialog is still open, and only then is "Sim" pressed there, giving 6.
        QuandoAbrir<TfrmMirtanaMessage>([&](TfrmMirtanaMessage *externa) {
            QuandoAbrir<TfrmMirtanaMessage>([&](TfrmMirtanaMessage *d) {
                for (QWidget *w : QApplication::topLevelWidgets())
                    perguntasVisiveis += w->isVisible() && qobject_cast<TfrmMirtanaMessage *>(w);
                d->btnNao->click();
            });
            interna = dialogos.ExibirMensagemConfirmacao(QStringLiteral("Interna?"));
            externa->btnSim->click();
        });
        QCOMPARE(dialogos.ExibirMensagemConfirmacao(QStringLiteral("Externa?")), 6);
        QCOMPARE(interna, 7);
        QCOMPARE(perguntasVisiveis, 2);
    }

    void mensagem_aninhada_e_blur_restaurado()
    {
        TDialogos dialogos(m_principal, m_dono);
        QuandoAbrir<TfrmMirtanaMessage>([](TfrmMirtanaMessage *d) { d->btnNao->click(); });
        dialogos.ExibirMensagemConfirmacao(QStringLiteral("Deseja cancelar e retornar?"));
        QVERIFY(!dialogos.BlurGeral()->ligado());
        // The fade to 0 begun by the closed message is still running; definir stops it, so the
        // exact 0.5 holds.
        dialogos.RestaurarBlur();
        QVERIFY(dialogos.BlurGeral()->ligado());
        QCOMPARE(dialogos.BlurGeral()->softness(), 0.5);
    }

    void respostas_preparadas_nao_mostram_nada()
    {
        TDialogos dialogos(m_principal, m_dono);
        // Questions and notices draw from the same queue: 7 goes to the question, 1 to the notice.
        dialogos.ResponderProximas({7, 1});
        QCOMPARE(dialogos.ExibirMensagemConfirmacao(QStringLiteral("Sair?")), 7);
        QCOMPARE(dialogos.ExibirMensagemAviso(QStringLiteral("Feito.")), 1);
        // A text is recorded only when a prepared answer is used, with its kind in front.
        QCOMPARE(dialogos.mensagens(), QStringList({QStringLiteral("Confirmação: Sair?"), QStringLiteral("Aviso: Feito.")}));
        QVERIFY(!m_dono->findChild<QDialog *>());
        QVERIFY(!dialogos.BlurGeral()->ligado());
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests.
QTEST_MAIN(TstMensagens)
#include "tst_mensagens.moc"
