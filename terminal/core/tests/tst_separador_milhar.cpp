/*
 * Writes small catalogue and settings files with the separators of the system's locale and checks
 * how amounts with a thousands separator are treated. The catalogue loaders must refuse the file
 * with an error naming path and line, while the settings reader falls back to the default value.
 * The rows are templates that Regional() fills in, so the same table holds under any locale.
 */
#include "platform/erro.h"
#include "common/texto.h"
#include "terminal/core/catalogos.h"
#include "terminal/core/configuracao.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtana;

// Amounts in catalogue files and settings are written without thousands separators. Runs
// under pt_BR and under en_US: the files are written with the system's own separators.
class TstSeparadorMilhar : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // "d" becomes the decimal separator, "g" the thousands separator of the system.
    static QByteArray Regional(QString molde)
    {
        // "3d50" becomes 3,50 under pt_BR and 3.50 under en_US. Each small d and g in the template
        // is replaced, also outside the amounts, so a row should not rely on a name that contains
        // them.
        const QLocale local = QLocale::system();
        return molde.replace(QLatin1Char('d'), local.decimalPoint()).replace(QLatin1Char('g'), local.groupSeparator()).toUtf8();
    }

    QString Arquivo(const QString &nome, const QByteArray &bytes)
    {
        // Rows reuse the same file names in one folder, and the full path is returned because the
        // error text is checked against it.
        const QString arq = m_dir.filePath(nome);
        comum::GravarArquivo(arq, bytes);
        return arq;
    }

private slots:
    void catalogo_data()
    {
        QTest::addColumn<QString>("arquivo");
        QTest::addColumn<QString>("conteudo");
        QTest::addColumn<int>("linhaRuim"); // 0: accepted
        QTest::addColumn<double>("preco");  // of the last line, when accepted
        QTest::newRow("batido sem milhar") << "Batidos.txt" << "MTB001;2;12d90;15d90\r\nMTB002;2;1290;15\r\n" << 0 << 15.0;
        QTest::newRow("batido com milhar") << "Batidos.txt" << "MTB001;2;12d90;15d90\r\nMTB002;2;12g900;15d90\r\n" << 2 << 0.0;
        QTest::newRow("milhar e decimais") << "Batidos.txt" << "MTB001;2;1g290d00;15d90\r\n" << 1 << 0.0;
        QTest::newRow("extra sem milhar") << "Extras.txt" << "MTE004;Fruta;3d50\r\n" << 0 << 3.5;
        QTest::newRow("extra com milhar") << "Extras.txt" << "MTE001;Nada;0\r\nMTE004;Fruta;3g500\r\n" << 2 << 0.0;
    }
    void catalogo()
    {
        QFETCH(QString, arquivo);
        QFETCH(QString, conteudo);
        QFETCH(int, linhaRuim);
        QFETCH(double, preco);
        const QString arq = Arquivo(arquivo, Regional(conteudo));
        try {
            // The last entry is read because the expected price belongs to the last line. For
            // drinks it is the G price, 15 in the first row.
            const double lido = arquivo == QLatin1String("Batidos.txt") ? CarregarBatidos(arq).last().precoG
                                                                       : CarregarExtras(arq).last().preco;
            QVERIFY2(linhaRuim == 0, "o arquivo deveria ser recusado");
            QCOMPARE(lido, preco);
        } catch (const comum::Erro &e) {
            // An error is right only in rows that expect one. Otherwise the row fails and shows
            // the loader's own message.
            QVERIFY2(linhaRuim != 0, qPrintable(e.mensagem()));
            QVERIFY2(e.mensagem().contains(QStringLiteral("\"%1\", linha %2:").arg(arq).arg(linhaRuim)), qPrintable(e.mensagem()));
            QVERIFY2(e.mensagem().contains(QStringLiteral("milhar")), qPrintable(e.mensagem()));
        }
    }

    void configuracao_data()
    {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<double>("delivery");
        QTest::newRow("decimal") << "5d50" << 5.5;
        QTest::newRow("inteiro") << "1500" << 1500.0;
        // Accepting the separator would give 1500. The expected 0 is the default, and no error is
        // raised.
        QTest::newRow("milhar vale o padrao") << "1g500" << 0.0;
        QTest::newRow("milhar e decimais vale o padrao") << "1g500d00" << 0.0;
    }
    void configuracao()
    {
        QFETCH(QString, valor);
        QFETCH(double, delivery);
        const QString ini = Arquivo(QStringLiteral("MirtanaConfig.ini"), "[CONFIG]\r\nvalorDelivery=" + Regional(valor) + "\r\n");
        QCOMPARE(LerConfiguracao(ini).valorDelivery, delivery);
    }
};

QTEST_GUILESS_MAIN(TstSeparadorMilhar)
#include "tst_separador_milhar.moc"
