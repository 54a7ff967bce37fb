/*
 * Checks how the style sheet is loaded and which picture belongs to a fruit code. AplicarEstilo
 * either puts a valid file in force or falls back to EstiloEmbutido() and reports why, and it is
 * tried both directly and through FormCreate, which reads estilo.style from the data folder.
 * Colours are judged from a pixel of the grabbed control, since the text of the sheet does not
 * prove that a rule took effect. The style sheet belongs to the application, not to a window, so
 * it has to be reset between tests.
 */
#include "terminal/tela/principal/tests/ambiente_tela.h"

#include "common/texto.h"
#include "terminal/tela/principal/estilo.h"
#include "terminal/tela/principal/imagens_frutas.h"

#include <QFile>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

using namespace mirtana;

// The style file and the fruit pictures.
class TstRecursosTela : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and data row. Without it a sheet set by one test
    // would still style the windows of the next.
    void cleanup() { qApp->setStyleSheet(QString()); }

    void estilo_ausente_ou_ilegivel_mantem_o_embutido_data()
    {
        QTest::addColumn<int>("caso"); // 0 absent, 1 a folder, 2 a file to write
        QTest::addColumn<QByteArray>("conteudo");
        QTest::newRow("ausente") << 0 << QByteArray();
        QTest::newRow("ilegível (uma pasta)") << 1 << QByteArray();
        // The toolkit would keep the rule it read before the error.
        QTest::newRow("chave sem fim") << 2
            << QByteArray("QPushButton[estilo=\"MirtanaButton1\"] { background: rgb(1, 2, 3); }\nQWidget { color: red;\n");
        QTest::newRow("lixo") << 2 << QByteArray("}}} {{{ \xff\xfe");
    }

    // In all four cases the call must return false with the built-in sheet in force. The reason is
    // empty just for the absent file, since having no style file is a normal setup; a folder or a
    // syntax error has to be explained.
    void estilo_ausente_ou_ilegivel_mantem_o_embutido()
    {
        QFETCH(int, caso);
        QFETCH(QByteArray, conteudo);
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("estilo.style"));
        if (caso == 1)
            QDir().mkpath(arquivo);
        else if (caso == 2)
            comum::GravarArquivo(arquivo, conteudo);
        QString motivo;
        QVERIFY(!AplicarEstilo(arquivo, &motivo));
        QCOMPARE(qApp->styleSheet(), EstiloEmbutido());
        QCOMPARE(motivo.isEmpty(), caso == 0);
        if (caso == 2)
            QVERIFY2(motivo.contains(arquivo) && motivo.contains(QStringLiteral("estilo interno")), qPrintable(motivo));
    }

    // The same fallback at start-up, where the reason must reach the log file.
    void estilo_com_erro_na_partida_fica_o_embutido_e_registra()
    {
        TAmbienteTela a;
        const QString estilo = a.terminal->pastas.PastaDados + QStringLiteral("estilo.style");
        QFile::remove(a.terminal->pastas.ArquivoDados(QStringLiteral("estilo.style")));
        comum::GravarArquivo(estilo, "QPushButton[estilo=\"MirtanaButton1\"] { background: rgb(1, 2, 3); }\nQWidget {\n");
        // The constructor of TAmbienteTela has already run FormCreate with the demo data, so it is
        // run again to read the file just written.
        a.tela->FormCreate();
        QCOMPARE(qApp->styleSheet(), EstiloEmbutido());
        // The first rule of the file is valid by itself. If it had been kept, btnMenu would show
        // this colour.
        QVERIFY(a.Controle(QStringLiteral("btnMenu"))->grab().toImage().pixelColor(20, 20) != QColor(1, 2, 3));
        const QString log = QString::fromUtf8(comum::LerArquivo(a.pasta() + QStringLiteral("/logMirtanaModule.txt")));
        QVERIFY2(log.contains(QStringLiteral("estilo.style")) && log.contains(QStringLiteral("erro de sintaxe")), qPrintable(log));
    }

    // A rule with a property selector must colour the controls of that named style and leave the
    // others alone.
    void estilo_nomeado_e_escolhido_pela_propriedade()
    {
        TAmbienteTela referencia;
        const QColor embutida = referencia.Controle(QStringLiteral("btnMenu"))->grab().toImage().pixelColor(20, 20);
        // If the built-in style already used the test colour, the check on btnMenu at the end
        // would prove nothing.
        QVERIFY(embutida != QColor(1, 2, 3));

        QTemporaryDir dir;
        const QString caminho = dir.filePath(QStringLiteral("estilo.style"));
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("QPushButton[estilo=\"MirtanaButton1\"] { background: rgb(1, 2, 3); border: none; }\n");
        // Closing writes out the buffer; AplicarEstilo opens the file by its path and could
        // otherwise read it empty.
        f.close();
        QVERIFY(AplicarEstilo(caminho));
        // The data folder of a terminal gets that file; its start-up loads it.
        TAmbienteTela a;
        // QFile::copy does not overwrite, so a style file that came with the demo data has to go
        // first.
        QFile::remove(a.terminal->pastas.ArquivoDados(QStringLiteral("estilo.style")));
        QVERIFY(QFile::copy(caminho, a.terminal->pastas.PastaDados + QStringLiteral("estilo.style")));
        // Clears the sheet left by the calls above, so that what is found afterwards was loaded by
        // this FormCreate.
        qApp->setStyleSheet(QString());
        a.tela->FormCreate();
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("rgb(1, 2, 3)")));
        QCOMPARE(a.Controle(QStringLiteral("btnMenu"))->grab().toImage().pixelColor(20, 20), QColor(1, 2, 3));
        // A control of another named style is not touched.
        QVERIFY(a.Controle(QStringLiteral("MTB001"))->grab().toImage().pixelColor(20, 20) != QColor(1, 2, 3));
    }

    // The drink of the waiting page is drawn from a colour emoji font, not as a missing-glyph box.
    void emoji_da_espera_tem_fonte()
    {
        TAmbienteTela a;
        CONTROLE(QWidget, TabPedidoWait, *a.tela);
        // The cup lies above U+FFFF and takes two QChar units, so it is built from UCS-4 and
        // searched for as a string.
        const QString copo = QString::fromUcs4(U"\U0001F964");
        QLabel *aguardando = nullptr;
        for (QLabel *l : TabPedidoWait->findChildren<QLabel *>())
            if (l->text().contains(copo))
                aguardando = l;
        QVERIFY(aguardando);
        // Lays out the label's own text in its own font, so the font fallback is that of the
        // screen. glyphRuns() has nothing to return before a line is laid out.
        QTextLayout layout(aguardando->text(), aguardando->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // Needed because the loop skips runs in other fonts: with no emoji font at all it would
        // check nothing and pass.
        bool desenhado = false;
        for (const QGlyphRun &trecho : layout.glyphRuns()) {
            const QRawFont fonte = trecho.rawFont();
            if (!fonte.familyName().contains(QStringLiteral("Emoji"), Qt::CaseInsensitive))
                continue;
            QVERIFY(fonte.supportsCharacter(0x1F964));
            QVERIFY(!trecho.glyphIndexes().contains(0)); // glyph 0 is the box
            desenhado = true;
        }
#ifdef Q_OS_WIN
        // The Windows build's tests run under wine, which leaves out the machine's colour emoji
        // font (its bitmap tables crash Qt's Windows font engine); a store's Windows has its own.
        if (!desenhado && qEnvironmentVariableIsSet("WINEPREFIX"))
            QSKIP("sob o wine não há fonte de emoji colorida");
#endif
        QVERIFY2(desenhado, "nenhuma fonte de emoji desenha o copo");
    }

    // Pictures are numbered from 1. All must have the size of a fruit button, 80 by 100, and no
    // two may be equal, which would mean one picture standing for two fruits.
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
        // The numbers just outside the range give a null pixmap instead of a neighbouring picture.
        QVERIFY(ImagemFruta(0).isNull());
        QVERIFY(ImagemFruta(kQtdImagensFrutas + 1).isNull());
    }

    void numero_da_imagem_pelo_codigo_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<int>("numero");
        QTest::newRow("FRUTA007") << "FRUTA007" << 7;
        QTest::newRow("FRUTA041") << "FRUTA041" << 41;
        // Codes without a picture give 0, the number for which ImagemFruta returns a null pixmap,
        // so the two functions can be chained without a check between them.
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
