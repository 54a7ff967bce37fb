#include "terminal/tela/principal/tests/ambiente_tela.h"

#include "terminal/tela/principal/estilo.h"
#include "terminal/tela/principal/imagens_frutas.h"

#include <QFile>

using namespace mirtana;

// The style file and the fruit pictures.
class TstRecursosTela : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qApp->setStyleSheet(QString()); }

    void estilo_ausente_ou_ilegivel_mantem_o_embutido_data()
    {
        QTest::addColumn<bool>("pasta");
        QTest::newRow("ausente") << false;
        QTest::newRow("ilegível (uma pasta)") << true;
    }

    void estilo_ausente_ou_ilegivel_mantem_o_embutido()
    {
        QFETCH(bool, pasta);
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("estilo.style"));
        if (pasta)
            QDir().mkpath(arquivo);
        QVERIFY(!AplicarEstilo(arquivo));
        QCOMPARE(qApp->styleSheet(), EstiloEmbutido());
    }

    void estilo_nomeado_e_escolhido_pela_propriedade()
    {
        TAmbienteTela referencia;
        const QColor embutida = referencia.Controle(QStringLiteral("btnMenu"))->grab().toImage().pixelColor(20, 20);
        QVERIFY(embutida != QColor(1, 2, 3));

        QTemporaryDir dir;
        const QString caminho = dir.filePath(QStringLiteral("estilo.style"));
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("QPushButton[estilo=\"MirtanaButton1\"] { background: rgb(1, 2, 3); border: none; }\n");
        f.close();
        QVERIFY(AplicarEstilo(caminho));
        // The data folder of a terminal gets that file; its start-up loads it.
        TAmbienteTela a;
        QFile::remove(a.terminal->pastas.ArquivoDados(QStringLiteral("estilo.style")));
        QVERIFY(QFile::copy(caminho, a.terminal->pastas.PastaDados + QStringLiteral("estilo.style")));
        qApp->setStyleSheet(QString());
        a.tela->FormCreate();
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("rgb(1, 2, 3)")));
        QCOMPARE(a.Controle(QStringLiteral("btnMenu"))->grab().toImage().pixelColor(20, 20), QColor(1, 2, 3));
        // A control of another named style is not touched.
        QVERIFY(a.Controle(QStringLiteral("MTB001"))->grab().toImage().pixelColor(20, 20) != QColor(1, 2, 3));
    }

    void imagens_das_frutas()
    {
        QList<QImage> imagens;
        for (int n = 1; n <= kQtdImagensFrutas; ++n) {
            const QPixmap imagem = ImagemFruta(n);
            QCOMPARE(imagem.size(), QSize(80, 100));
            imagens << imagem.toImage();
        }
        for (int i = 0; i < imagens.size(); ++i) {
            for (int j = i + 1; j < imagens.size(); ++j)
                QVERIFY2(imagens.at(i) != imagens.at(j), qPrintable(QStringLiteral("%1 = %2").arg(i + 1).arg(j + 1)));
        }
        QVERIFY(ImagemFruta(0).isNull());
        QVERIFY(ImagemFruta(kQtdImagensFrutas + 1).isNull());
    }

    void numero_da_imagem_pelo_codigo_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<int>("numero");
        QTest::newRow("FRUTA007") << "FRUTA007" << 7;
        QTest::newRow("FRUTA041") << "FRUTA041" << 41;
        QTest::newRow("FRUTA042 sem imagem") << "FRUTA042" << 0;
        QTest::newRow("vazio") << "" << 0;
        QTest::newRow("não numérico") << "FRUTAXYZ" << 0;
    }

    void numero_da_imagem_pelo_codigo()
    {
        QFETCH(QString, codigo);
        QFETCH(int, numero);
        QCOMPARE(NumeroImagemFruta(codigo), numero);
    }
};

QTEST_MAIN(TstRecursosTela)
#include "tst_recursos_tela.moc"
