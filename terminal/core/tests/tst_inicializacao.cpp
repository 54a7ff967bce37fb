/*
 * Runs TTerminal's start-up against a temporary copy of the demo data and checks what was loaded,
 * which hooks ran and in what order. init() rebuilds the folder, a test changes the files it cares
 * about, and only then is the terminal built and Inicializar called with a GanchosGravados that
 * records the calls. A refused collection or a bad drinks or fruits file must end the start-up
 * with an exception, while a bad customer file only leaves a notice. The clock is the one piece of
 * global state, and cleanup() restores it.
 */
#include "platform/erro.h"
#include "common/relogio.h"
#include "common/texto.h"
#include "terminal/core/terminal.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtana;

namespace {

// Records the order in which the start-up reaches the screen and the PDV link.
class GanchosGravados : public IGanchosInicializacao
{
public:
    QStringList chamadas;
    QList<int> qtdFormas;
    // When set, the request is still recorded but answers false, which Inicializar must turn into
    // ErroEncerramento.
    bool coletaFalha = false;
    bool SolicitarDadosMestres() override
    {
        chamadas << "100";
        return !coletaFalha;
    }
    void CriarBotoesFormas(const QList<int> &qtd) override
    {
        chamadas << "formas";
        qtdFormas = qtd;
    }
    // Only the file name is kept, because the temporary folder has a different path on each run
    // and could not be compared with a fixed text.
    void CarregarPedidosRecentes(const QString &arquivo) override { chamadas << "peds:" + QFileInfo(arquivo).fileName(); }
    void IniciarRedesenho() override { chamadas << "redesenho"; }
};

} // namespace

class TstInicializacao : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_programa;

    // Called without a name it gives the data folder itself, which is how init() creates and fills
    // it.
    QString Dados(const QString &nome = QString()) const { return m_programa->path() + "/mirtana_module/" + nome; }

private slots:
    // Qt Test calls this before each test function and each data row, so files changed by one row
    // cannot reach the next. Assigning the new QTemporaryDir destroys the previous one and removes
    // its folder.
    void init()
    {
        m_programa = std::make_unique<QTemporaryDir>();
        QDir().mkpath(Dados());
        for (const QString &arq : QDir(DADOS_DEMO).entryList(QDir::Files))
            QVERIFY(QFile::copy(QString(DADOS_DEMO "/") + arq, Dados(arq)));
        // The tests start without settings, so the defaults apply unless a test writes its own
        // file.
        QFile::remove(Dados("MirtanaConfig.ini"));
    }
    // Runs after failed tests too, so the fixed time set in logCriaEAcrescenta cannot leak into
    // another test.
    void cleanup() { comum::Relogio::restaurar(); }

    void carregaOCatalogoNaOrdem()
    {
        TTerminal t(m_programa->path());
        GanchosGravados g;
        t.Inicializar(g);
        QCOMPARE(g.chamadas, (QStringList{"100", "formas", "redesenho"}));
        QVERIFY(QFileInfo(t.pastas.PastaComandos).isDir());
        QCOMPARE(t.catalogo.ListaClasses.size(), 12);
        // Classes are numbered from 1, so index 8 holds the name of class 9.
        QCOMPARE(t.catalogo.ListaClasses.at(8), QString::fromUtf8("Açaí na Tigela"));
        QCOMPARE(LocalizarBatido("MTB016", t.catalogo.ListaBatidos).precoG, 12.9);
        QCOMPARE(LocalizarFruta("FRUTA005", t.catalogo.ListaFrutas).nome, QString::fromUtf8("Maracujá"));
        QCOMPARE(ContarFrutasPadrao("MTB029", t.catalogo.ListaBatidoFrutas), 3);
        QCOMPARE(t.catalogo.ListaFormas.last().nome, QString("Pix"));
        QCOMPARE(t.catalogo.ListaFormas.last().tipo, 10);
        // The position is the payment type: Pix has tipo 10 and accounts for the 1 at index 10,
        // and a type without any form keeps its place with a 0.
        QCOMPARE(g.qtdFormas, (QList<int>{1, 0, 2, 2, 0, 0, 1, 0, 0, 0, 1}));
        QCOMPARE(t.catalogo.ListaSenhas, QStringList{"81DC9BDB52D04DC20036DBD8313ED055"});
        QCOMPARE(t.catalogo.ListaClientes.size(), 3);
        QVERIFY(t.venda.ListaPedidos.isEmpty());
        // -1 means that no customer is attached to the sale, the same value that LimparCliente
        // puts back.
        QCOMPARE(t.venda.iCodCliente, -1);
    }

    // A missing settings file is not an error: the password prompts start switched on and the
    // other flags off.
    void semConfiguracaoValemOsPadroes()
    {
        TTerminal t(m_programa->path());
        GanchosGravados g;
        t.Inicializar(g);
        QVERIFY(t.config.bSenhaGaveta && t.config.bSenhaCancelaCupom && t.config.bSenhaSangSup);
        QVERIFY(!t.config.modoTeste && !t.config.forcaOffline && !t.config.promo2 && !t.config.usaDelivery);
        QCOMPARE(t.config.timeOut, 10000);
        QCOMPARE(t.config.valorDelivery, 0.0);
        QVERIFY(!t.bQuendal);
    }

    void configuracaoEMarcador()
    {
        // Both the file name and the section are written in another case than in argumentoNf, so
        // they must be matched without regard to case. timeOut=abc is no number and falls back to
        // 10000, and promo2=2 shows that a flag other than 0 or 1 can still read as true.
        comum::GravarArquivo(Dados("mirtanaconfig.INI"), "[config]\r\nvalorDelivery=5,50\r\nbSenhaGaveta=0\r\ntimeOut=abc\r\n"
                                                         "promo2=2\r\nmodoTeste=1\r\n");
        // The marker sits in the program folder, not in the data folder, and is empty: its
        // presence alone sets bQuendal.
        comum::GravarArquivo(m_programa->path() + "/quendal.txt", "");
        TTerminal t(m_programa->path());
        GanchosGravados g;
        t.Inicializar(g);
        QCOMPARE(t.config.valorDelivery, 5.5);
        QVERIFY(!t.config.bSenhaGaveta);
        // This key is absent from the file above, so it keeps its default although its neighbour
        // was switched off.
        QVERIFY(t.config.bSenhaSangSup);
        QCOMPARE(t.config.timeOut, 10000);
        QVERIFY(t.config.promo2);
        QVERIFY(t.config.modoTeste);
        QVERIFY(t.bQuendal);
    }

    void argumentoNf_data()
    {
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<bool>("offline");
        QTest::newRow("-nf") << QStringList{"mirtana_module.exe", "-nf"} << true;
        QTest::newRow("sem argumento") << QStringList{"mirtana_module.exe"} << false;
        // Only the first argument after the program name counts: here -nf is at index 2 and is
        // ignored.
        QTest::newRow("-nf em segundo lugar") << QStringList{"mirtana_module.exe", "-x", "-nf"} << false;
        QTest::newRow("caixa diferente") << QStringList{"mirtana_module.exe", "-NF"} << false;
    }
    void argumentoNf()
    {
        QFETCH(QStringList, argumentos);
        QFETCH(bool, offline);
        comum::GravarArquivo(Dados("MirtanaConfig.ini"), "[CONFIG]\r\nforcaOffline=0\r\n");
        TTerminal t(m_programa->path());
        GanchosGravados g;
        t.Inicializar(g);
        // The file says forcaOffline=0, so the first row also proves that the argument wins over
        // the settings.
        t.AplicarArgumentos(argumentos);
        QCOMPARE(t.config.forcaOffline, offline);
    }

    // An empty Peds.txt is enough for the hook to be called, after the payment buttons and before
    // the redraw.
    void pedidosRecentesSoQuandoExistem()
    {
        comum::GravarArquivo(Dados("Peds.txt"), "");
        TTerminal t(m_programa->path());
        GanchosGravados g;
        t.Inicializar(g);
        QCOMPARE(g.chamadas, (QStringList{"100", "formas", "peds:Peds.txt", "redesenho"}));
    }

    void catalogoRuimParaAPartida()
    {
        const QByteArray ruim = "MTB001;2;12,90;15,90\r\nMTB002;2;doze;15,90\r\n";
        comum::GravarArquivo(Dados("Batidos.txt"), ruim);
        TTerminal t(m_programa->path());
        GanchosGravados g;
        try {
            t.Inicializar(g);
            QFAIL("a partida deveria parar");
        } catch (const comum::Erro &e) {
            QVERIFY2(e.mensagem().contains("Batidos.txt\", linha 2"), qPrintable(e.mensagem()));
        }
        QCOMPARE(g.chamadas, QStringList{"100"}); // no buttons, no redraw
        // The class names come from another file, yet none may be visible after the drinks were
        // refused.
        QVERIFY(t.catalogo.ListaClasses.isEmpty());
        // The refused file must stay on disk byte for byte as it was.
        QCOMPARE(comum::LerArquivo(Dados("Batidos.txt")), ruim);
    }

    // The PDV refused the master data: the start-up ends there, nothing else is read or shown.
    void coletaRecusadaEncerraAPartida()
    {
        TTerminal t(m_programa->path());
        GanchosGravados g;
        g.coletaFalha = true;
        QVERIFY_THROWS_EXCEPTION(ErroEncerramento, t.Inicializar(g));
        QCOMPARE(g.chamadas, QStringList{"100"});
        QVERIFY(t.catalogo.ListaBatidos.isEmpty());
    }

    void catalogoAusenteParaAPartida()
    {
        QVERIFY(QFile::remove(Dados("Frutas.txt")));
        TTerminal t(m_programa->path());
        GanchosGravados g;
        QVERIFY_THROWS_EXCEPTION(comum::Erro, t.Inicializar(g));
    }

    // No sale needs the customers: a broken or missing list is one notice for the start-up
    // (naming the file and the line) and an empty list, not the end of the terminal.
    void clientesRuinsNaoParamAPartida_data()
    {
        QTest::addColumn<QByteArray>("conteudo");
        QTest::addColumn<QString>("aviso");
        // The first customer is complete and the second has only two fields. The list must still
        // end up empty, so one bad line discards the good ones as well.
        QTest::newRow("linha quebrada") << QByteArray("1;Ana;123;Rua A;10;;Centro;Recife;50000000;;;\r\n2;Bia\r\n") << "Clientes.txt\", linha 2";
        QTest::newRow("ausente") << QByteArray() << "Clientes.txt";
    }
    void clientesRuinsNaoParamAPartida()
    {
        QFETCH(QByteArray, conteudo);
        QFETCH(QString, aviso);
        // Empty content stands for the absent file, so the demo copy is deleted instead of being
        // overwritten.
        if (conteudo.isEmpty())
            QVERIFY(QFile::remove(Dados("Clientes.txt")));
        else
            comum::GravarArquivo(Dados("Clientes.txt"), conteudo);
        TTerminal t(m_programa->path());
        GanchosGravados g;
        t.Inicializar(g);
        QVERIFY(t.catalogo.ListaClientes.isEmpty());
        QVERIFY(!t.catalogo.ListaBatidos.isEmpty());
        QCOMPARE(t.avisosPartida.size(), 1);
        QVERIFY2(t.avisosPartida.first().contains(aviso), qPrintable(t.avisosPartida.first()));
        QCOMPARE(g.chamadas.last(), QString("redesenho"));
    }

    void logCriaEAcrescenta()
    {
        comum::Relogio::definir([] { return QDateTime(QDate(2019, 9, 20), QTime(12, 33, 55)); });
        TTerminal t(m_programa->path());
        const QString arq = m_programa->path() + "/logMirtanaModule.txt";
        // Building the terminal must not create the log: the first call to log() does, and the
        // second appends to it.
        QVERIFY(!QFile::exists(arq));
        t.log("Erro ao desenhar tela: teste");
        t.log("segunda");
        QCOMPARE(comum::LerArquivo(arq), QByteArray("[20/09/2019 12:33:55] : Erro ao desenhar tela: teste\r\n"
                                                    "[20/09/2019 12:33:55] : segunda\r\n"));
    }
};

QTEST_GUILESS_MAIN(TstInicializacao)
#include "tst_inicializacao.moc"
