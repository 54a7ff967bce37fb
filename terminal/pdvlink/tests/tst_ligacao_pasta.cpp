#include "terminal/pdvlink/tests/ligacao_em_teste.h"

#include <QDir>
#include <QSet>
#include <QTest>

using namespace mirtana;

// The commands folder: requests that cannot be written, the data file before its request,
// the choice of a free id, and the answers set aside.
class TstLigacaoPasta : public TLigacaoEmTeste
{
    Q_OBJECT

private slots:
    // The commands folder is a plain file: every request reports it and nothing changes.
    void pedidoQueNaoPodeSerGravado_data()
    {
        QTest::addColumn<int>("tipo");
        for (int tipo : {0, 1, 5, 6, 12, 99, 100})
            QTest::newRow(qPrintable(QString::number(tipo))) << tipo;
    }
    void pedidoQueNaoPodeSerGravado()
    {
        QFETCH(int, tipo);
        Montar();
        TVenda &v = m_terminal->venda;
        v.ListaPedidos = {LinhaDeTeste(10)};
        v.ListaPagamentos = {TPagamento{10, 0}};
        v.PedidoAtual = v.ListaPedidos.first();
        QVERIFY(QDir(Comandos()).removeRecursively());
        try {
            comum::GravarArquivo(m_terminal->pastas.PastaComandos.chopped(1), "não sou uma pasta");
        } catch (const comum::Erro &e) {
            // Windows keeps a folder that a watcher still holds until the watcher lets go.
            QSKIP(qUtf8Printable(QStringLiteral("a pasta de comandos não pôde dar lugar a um arquivo: ") + e.mensagem()));
        }
        QVERIFY(!m_ligacao->EnviarComando(tipo, tipo == 12 ? "41" : ""));
        QCOMPARE(m_tela->avisos.size(), 1);
        QVERIFY2(m_tela->avisos.first().contains("Comandos") && m_tela->avisos.first().startsWith(QString::fromUtf8("Não foi possível enviar")),
                 qPrintable(m_tela->avisos.first()));
        QVERIFY(m_ligacao->ListaComandos().isEmpty());
        QVERIFY(!m_ligacao->VendaPendente());
        QVERIFY(m_tela->esperas.isEmpty());
        QCOMPARE(v.ListaPedidos.size(), 1);
        QCOMPARE(v.ListaPagamentos.size(), 1);
        QVERIFY(QString::fromLatin1(Log()).contains(QString::fromUtf8("Comando tipo %1 não enviado").arg(tipo)));
    }

    void arquivosDeDadosAntesDoComando()
    {
        Montar();
        m_terminal->venda.ListaPedidos = {LinhaDeTeste(10)};
        m_terminal->venda.PedidoAtual = LinhaDeTeste(7);
        QStringList vistos;
        m_tela->aoAbrirEspera = [&](const ITelaPDV::TEspera &e) {
            vistos = QDir(Comandos()).entryList(QDir::Files, QDir::Name);
            comum::GravarArquivo(Comandos(NomeArquivoResposta(e.idEspera)), Resposta("5", "OK", ""));
        };
        m_ligacao->EnviarComando(5);
        QCOMPARE(vistos.size(), 2);
        QVERIFY(vistos.at(0).startsWith("COMANDO"));
        QVERIFY(vistos.at(1).startsWith("PED"));
        QCOMPARE(vistos.at(0).mid(7), vistos.at(1).mid(3)); // same id
    }

    // Stale answers under every id but two, each a "REALIZADA": the new sale and its give-up
    // take the ids no file carries, and the PDV's real answer (an error) is the one read.
    void respostaVelhaNuncaEhTomadaPorOutroPedido()
    {
        if (qEnvironmentVariableIsSet("WINEPREFIX"))
            QSKIP("sob o wine criar 100 mil arquivos leva mais que o limite do teste; a escolha do número é a mesma do Linux");
        const QSet<int> livres{4242, 4243};
        const QByteArray velha = Resposta("99", "REALIZADA", "1");
        for (int id = 0; id < 99999; ++id) {
            if (!livres.contains(id)) {
                QFile f(Comandos(NomeArquivoResposta(id)));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(velha);
            }
        }
        Montar(50);
        TVenda &v = VendaDeDoisBatidosPagaCom25();
        v.NumeroPedido = 41;
        QList<int> ids;
        m_tela->aoAbrirEspera = [&](const ITelaPDV::TEspera &e) {
            ids << e.idEspera;
            // The PDV takes the request and answers it.
            QFile::remove(Comandos(NomeArquivoComando(e.idEspera)));
            QFile::remove(Comandos(NomeArquivoVenda(e.idEspera)));
            comum::GravarArquivo(Comandos(NomeArquivoResposta(e.idEspera)),
                                 ids.size() == 1 ? Resposta("99", "ERRO", "Impressora fiscal sem papel") : Resposta("99", "CANCELA", ""));
        };
        m_tela->respostas = {7}; // not again: the sale is given up
        m_ligacao->EnviarComando(99, "REALIZAR");
        QCOMPARE(ids.size(), 2);
        QCOMPARE(QSet<int>(ids.begin(), ids.end()), livres);
        QVERIFY(m_tela->vendasRegistradas.isEmpty());
        QCOMPARE(m_tela->avisos.value(0), QString("Erro ao realizar venda: \r\nImpressora fiscal sem papel"));
        QVERIFY(!m_ligacao->VendaPendente());
        QCOMPARE(v.NumeroPedido, 41);
    }

    // At start-up and after every answer handled, answers that match no pending request go to
    // a folder of their own, logged, and are never read.
    void respostasOrfasVaoParaOutraPasta()
    {
        Montar(50);
        LigarPdv();
        comum::GravarArquivo(Comandos(NomeArquivoResposta(777)), Resposta("99", "REALIZADA", "1"));
        m_ligacao->PermitirAfastarRespostas();
        m_ligacao->AfastarRespostasOrfas();
        QVERIFY(!QFile::exists(Comandos(NomeArquivoResposta(777))));
        const QStringList afastadas = QDir(m_ligacao->PastaDescartadas()).entryList(QDir::Files);
        QCOMPARE(afastadas.size(), 1);
        QVERIFY(afastadas.first().startsWith("RESPOSTA777.xml."));
        QVERIFY(Log().contains("Resposta RESPOSTA777.xml afastada para"));

        // A duplicate answer that comes while another request is out is set aside after it.
        m_tela->aoAbrirEspera = [&](const ITelaPDV::TEspera &) {
            comum::GravarArquivo(Comandos(NomeArquivoResposta(778)), Resposta("2", "OK", "99"));
        };
        m_ligacao->EnviarComando(3);
        QVERIFY(!QFile::exists(Comandos(NomeArquivoResposta(778))));
        QCOMPARE(QDir(m_ligacao->PastaDescartadas()).entryList(QDir::Files).size(), 2);
        QCOMPARE(m_terminal->venda.NumeroPedido, 0);
    }

    // An answer whose "tipo" is not a number: one notice, the file set aside, and the wait
    // ends at its time-out; an answer above the size limit is set aside without being read.
    void respostaIlegivelOuGrandeDemaisAfastadaUmaVez_data()
    {
        QTest::addColumn<QByteArray>("conteudo");
        QTest::addColumn<QString>("aviso");
        QTest::newRow("tipo ilegivel") << Resposta("2a", "OK", "57") << QString::fromUtf8("Erro no processamento: iPassoAtual 4| Processo 2a\r\n'2a' não é um valor inteiro válido");
        QTest::newRow("grande demais") << Resposta("2", "ERRO", QString(5000, 'x')) << QString::fromUtf8("tem 5");
    }
    void respostaIlegivelOuGrandeDemaisAfastadaUmaVez()
    {
        QFETCH(QByteArray, conteudo);
        QFETCH(QString, aviso);
        m_terminal->config.timeOut = 600;
        m_terminal->config.tamanhoMaximoResposta = 4096;
        Montar(20);
        m_tela->aoAbrirEspera = [&](const ITelaPDV::TEspera &e) { comum::GravarArquivo(Comandos(NomeArquivoResposta(e.idEspera)), conteudo); };
        m_ligacao->EnviarComando(2);
        QCOMPARE(m_tela->avisos.size(), 2);
        QVERIFY2(m_tela->avisos.at(0).contains(aviso), qPrintable(m_tela->avisos.at(0)));
        QVERIFY(m_tela->avisos.at(0).contains("Descartadas"));
        QCOMPARE(m_tela->avisos.at(1), QString("Time Out! Favor verificar o PDV"));
        QCOMPARE(QDir(Comandos()).entryList({"RESPOSTA*"}, QDir::Files).size(), 0);
        QCOMPARE(QDir(m_ligacao->PastaDescartadas()).entryList(QDir::Files).size(), 1);
        QCOMPARE(m_terminal->venda.NumeroPedido, 0);
    }
};

QTEST_GUILESS_MAIN(TstLigacaoPasta)
#include "tst_ligacao_pasta.moc"
