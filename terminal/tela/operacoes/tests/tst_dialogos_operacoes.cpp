#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/tela/operacoes/clientes_dialogos.h"
#include "terminal/tela/operacoes/teclado_dialogos.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace mirtana;

// The operation dialogs on their own: physical keys, and the customer rows of a long list.
class TstDialogosOperacoes : public QObject
{
    Q_OBJECT

private slots:
    void senhaPeloTecladoFisico()
    {
        QWidget dono;
        TfrmMirtanaSenhaSup dialogo(&dono);
        dialogo.show();
        QTest::keyClicks(dialogo.lbl_senha, "12a3");
        QCOMPARE(dialogo.lbl_senha->text(), QString("123")); // digits only
        QCOMPARE(dialogo.sSenha, QString("123"));
        QTest::mouseClick(dialogo.findChild<QPushButton *>("btncalc4"), Qt::LeftButton);
        QCOMPARE(dialogo.sSenha, QString("1234"));
        QTest::keyClick(dialogo.lbl_senha, Qt::Key_Return);
        QCOMPARE(dialogo.result(), 1);
        QCOMPARE(dialogo.sSenha, QString("1234"));
    }

    void descontoPelasTeclasDoVisor_data()
    {
        QTest::addColumn<QString>("teclas"); // "D" = Delete, "%" = the mode switch
        QTest::addColumn<QString>("visor");
        QTest::addColumn<double>("retorno");
        // Base 50,00.
        QTest::newRow("dinheiro com virgula") << "12,5" << "12,50" << 12.5;
        QTest::newRow("delete ate zero") << "7DD" << "0,00" << 0.0;
        QTest::newRow("acima da base fica o anterior") << "499" << "49,00" << 49.0;
        QTest::newRow("percentual mostra inteiro") << "%2,5" << "3" << 2.5;
        QTest::newRow("percentual limitado a 100") << "%1001" << "100" << 100.0;
        QTest::newRow("letras ignoradas") << "1x2" << "12,00" << 12.0;
    }
    void descontoPelasTeclasDoVisor()
    {
        QFETCH(QString, teclas);
        QFETCH(QString, visor);
        QFETCH(double, retorno);
        QWidget dono;
        TfrmMirtanaDescAcres dialogo(&dono, 50.0);
        dialogo.show();
        QCOMPARE(dialogo.btnalterna->text(), QString("%"));
        for (const QChar c : teclas) {
            if (c == 'D')
                QTest::keyClick(dialogo.edt_valorpag, Qt::Key_Delete);
            else if (c == '%')
                dialogo.btnalterna->click();
            else
                QTest::keyClicks(dialogo.edt_valorpag, QString(c));
        }
        QCOMPARE(dialogo.edt_valorpag->text(), visor);
        QCOMPARE(dialogo.valor.retorno(), retorno);
        QCOMPARE(dialogo.Label10->text(), teclas.startsWith('%') ? QString("%") : QString("R$"));
        QTest::keyClick(dialogo.edt_valorpag, Qt::Key_Return);
        QCOMPARE(dialogo.focusWidget(), dialogo.btnSim);
        QVERIFY(dialogo.isVisible()); // Enter only moves the focus to "Confirmar"
    }

    void linhasConstruidasAoRolar()
    {
        QList<TCliente> clientes;
        for (int i = 1; i <= 500; ++i) {
            TCliente c;
            c.codigo = QString::number(i);
            c.nome = QStringLiteral("Cliente Número %1").arg(i);
            clientes << c;
        }
        QWidget dono;
        TDialogos dialogos(&dono, &dono);
        TVenda venda;
        venda.iCodCliente = 7;
        Tfrmmirtana_identificarcliente dialogo(&dono, dialogos, venda, clientes,
                                               {[] {}, [](const QString &) {}, [] {}, [](int, const QString &) {}});
        QCOMPARE(venda.iCodCliente, -1); // cleared on creation
        dialogo.resize(1100, 700);
        dialogo.show();
        dialogo.edtcliente->setText("numero");
        QCOMPARE(dialogo.Resultados(), 500);
        QCOMPARE(dialogo.LinhasConstruidas(), int(Tfrmmirtana_identificarcliente::kLinhasPorVez));
        QScrollBar *barra = dialogo.sb_clientes->verticalScrollBar();
        while (dialogo.LinhasConstruidas() < 500) {
            const int antes = dialogo.LinhasConstruidas();
            QTRY_VERIFY(barra->maximum() > barra->value()); // the new rows laid out
            barra->setValue(barra->maximum());
            QVERIFY(dialogo.LinhasConstruidas() > antes);
        }
        QVERIFY(dialogo.findChild<QWidget *>("clipanel_500"));
        QVERIFY(dialogo.findChild<QPushButton *>("btnsel_500"));
        // A customer without CPF/CNPJ cannot be chosen: the dialog stays open.
        dialogos.ResponderProximas({1});
        dialogo.findChild<QPushButton *>("btnsel_500")->click();
        QCOMPARE(dialogos.mensagens(), QStringList{QString::fromUtf8("Aviso: Impossível identificar cliente sem CPF/CNPJ")});
        QVERIFY(dialogo.isVisible());
        QCOMPARE(venda.iCodCliente, -1);
        QCOMPARE(dialogo.findChild<QLabel *>("lbl_semresultado")->isHidden(), true);
    }
};

QTEST_MAIN(TstDialogosOperacoes)
#include "tst_dialogos_operacoes.moc"
