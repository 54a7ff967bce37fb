#include "tools/loja/caos/verificador.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace ferramentas;

// The checker of the runs under faults, over a kept run's folder written by hand: a store
// where everything held, and the same store with one party's record showing each kind of
// fault. Each fault breaks its invariant and no other.
class TstVerificador : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString caminho(const QString &relativo) const { return m_dir.filePath(relativo); }

    void gravar(const QString &relativo, const QByteArray &conteudo)
    {
        QDir().mkpath(QFileInfo(caminho(relativo)).path());
        QFile f(caminho(relativo));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(conteudo), conteudo.size());
    }

    void anexar(const QString &relativo, const QByteArray &linha)
    {
        QFile f(caminho(relativo));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(linha + '\n');
    }

    // Two sales, one of them the attendant's (mark 1, paid 101), both uploaded and marked;
    // the attendant's order killed while open and back after the restart; release 1 installed.
    void lojaQueManteve()
    {
        gravar("registro/importacao.txt", "1000 nf 00000001 200\n1500 nf 00000002 200\n2000 fechamento 1 200\n");
        gravar("registro/cupom.txt", "1 1\n2 1\n");
        gravar("registro/fechamentos.txt", "1 1\n");
        gravar("registro/versoes.txt", "");
        gravar("registro/vendas.txt", "900 950 REALIZADA 1\n");
        gravar("registro/atendente.txt", "100 INICIO pid=1 numero=7 linhas=0 pagamentos=0 travada=0 marca=0\n"
                                         "200 ABERTO marca=1 linhas=1 numero=7\n"
                                         "300 INICIO pid=2 numero=7 linhas=1 pagamentos=0 travada=0 marca=1\n"
                                         "400 ENVIANDO marca=1 linhas=1 numero=7\n"
                                         "500 CONFIRMADO marca=1 numero=7\n");
        gravar("registro/falhas.jsonl", "{\"tipo\":\"kill-terminal\",\"inicio\":250,\"fim\":290,\"resposta_sinal_ms\":3,\"detalhe\":\"\"}\n");
        gravar("registro/fim.json", "{\"faltando\":[],\"restantes\":[],\"sinais_sem_resposta\":[],\"versao_geral\":\"1\",\"versao_publicada\":1}");
        gravar("loja/pdv/vendas.jsonl", "{\"id\":10,\"numero\":1,\"pagamentos\":[{\"tipo\":1,\"valor\":12.5}]}\n"
                                        "{\"id\":11,\"numero\":2,\"pagamentos\":[{\"tipo\":1,\"valor\":101}]}\n");
        gravar("loja/pdv/saida.txt", "[PDV] Comando 10 (tipo 99 \"REALIZAR\"): REALIZADA pedido 1: 1 batido(s), R$ 12,50\n"
                                     "[PDV] Comando 11 (tipo 99 \"REALIZAR\"): REALIZADA pedido 2: 1 batido(s), R$ 4,50\n");
        gravar("loja/raiz/PDV/mirtana_module/PEDs.txt", "MTB037;10;0;4,5;Agua;1;X;4,5;0;0;\r\n7;4,50;96,50;0,00;0,00;1;\r\n");
        gravar("loja/release/ListaArquivosInstallTudo.txt", "PDV\\devedid_ezid.exe\r\nPDV\\mirtana_module\\MirtanaConfig.ini\r\n");
        gravar("loja/release/Estavel/PDV/devedid_ezid.exe", "programa 1");
        gravar("loja/raiz/PDV/devedid_ezid.exe", "programa 1");
    }

private slots:
    void cadaFalhaQuebraSuaInvariante_data()
    {
        QTest::addColumn<std::function<void(TstVerificador &)>>("falha");
        QTest::addColumn<int>("quebrada"); // 1 to 5; 0 none

        using F = std::function<void(TstVerificador &)>;
        QTest::newRow("tudo mantido") << F([](TstVerificador &) {}) << 0;
        QTest::newRow("venda nunca aceita") << F([](TstVerificador &t) {
            t.gravar("registro/importacao.txt", "1000 nf 00000001 200\n2000 fechamento 1 200\n");
            t.gravar("registro/cupom.txt", "1 1\n2 0\n");
        }) << 1;
        QTest::newRow("marcada depois de um 503") << F([](TstVerificador &t) {
            t.gravar("registro/importacao.txt", "1000 nf 00000001 200\n1500 nf 00000002 503\n2000 fechamento 1 200\n");
        }) << 1;
        QTest::newRow("fechamento marcado sem aceite") << F([](TstVerificador &t) {
            t.gravar("registro/importacao.txt", "1000 nf 00000001 200\n1500 nf 00000002 200\n");
        }) << 1;
        QTest::newRow("pedido vendido duas vezes") << F([](TstVerificador &t) {
            t.anexar("loja/pdv/vendas.jsonl", "{\"id\":12,\"numero\":3,\"pagamentos\":[{\"tipo\":1,\"valor\":101}]}");
            t.anexar("registro/cupom.txt", "3 1");
            t.anexar("registro/importacao.txt", "1600 nf 00000003 200");
        }) << 2;
        QTest::newRow("venda confirmada fora do Peds.txt") << F([](TstVerificador &t) {
            t.gravar("loja/raiz/PDV/mirtana_module/PEDs.txt", "");
        }) << 2;
        QTest::newRow("venda duas vezes no Peds.txt") << F([](TstVerificador &t) {
            t.anexar("loja/raiz/PDV/mirtana_module/PEDs.txt", "8;4,50;96,50;0,00;0,00;1;\r");
        }) << 2;
        QTest::newRow("pedido aberto perdido no reinício") << F([](TstVerificador &t) {
            t.gravar("registro/atendente.txt", "100 INICIO pid=1 numero=7 linhas=0 pagamentos=0 travada=0 marca=0\n"
                                               "200 ABERTO marca=1 linhas=1 numero=7\n"
                                               "300 INICIO pid=2 numero=7 linhas=0 pagamentos=0 travada=0 marca=1\n"
                                               "400 ABERTO marca=2 linhas=1 numero=7\n"
                                               "450 ENVIANDO marca=2 linhas=1 numero=7\n"
                                               "500 CONFIRMADO marca=2 numero=7\n");
            t.gravar("loja/pdv/vendas.jsonl", "{\"id\":10,\"numero\":1,\"pagamentos\":[{\"tipo\":1,\"valor\":12.5}]}\n"
                                              "{\"id\":11,\"numero\":2,\"pagamentos\":[{\"tipo\":1,\"valor\":102}]}\n");
            t.gravar("loja/raiz/PDV/mirtana_module/PEDs.txt", "7;4,50;97,50;0,00;0,00;1;\r\n");
        }) << 3;
        QTest::newRow("arquivo de outra versão") << F([](TstVerificador &t) {
            t.gravar("loja/raiz/PDV/devedid_ezid.exe", "programa 2, meio copiado");
        }) << 4;
        QTest::newRow("release publicada não aplicada") << F([](TstVerificador &t) {
            t.gravar("registro/fim.json", "{\"versao_geral\":\"1\",\"versao_publicada\":2}");
        }) << 4;
        QTest::newRow("script rodou duas vezes") << F([](TstVerificador &t) { t.gravar("registro/versoes.txt", "1 2\n"); }) << 4;
        QTest::newRow("sincronizador parado no fim") << F([](TstVerificador &t) {
            t.gravar("registro/fim.json", "{\"faltando\":[\"devedid_ezid.exe\"],\"versao_geral\":\"1\",\"versao_publicada\":1}");
        }) << 5;
        QTest::newRow("programa que não atendeu o SIGTERM") << F([](TstVerificador &t) {
            t.gravar("registro/falhas.jsonl", "{\"tipo\":\"term-sync\",\"inicio\":250,\"fim\":290,\"resposta_sinal_ms\":-2}\n");
        }) << 5;
        QTest::newRow("programa que não morreu num corte de energia") << F([](TstVerificador &t) {
            t.gravar("registro/falhas.jsonl", "{\"tipo\":\"corte-energia\",\"inicio\":250,\"fim\":290,\"resposta_sinal_ms\":-2,"
                                              "\"detalhe\":\"ok regra=tudo\"}\n");
        }) << 5;
        QTest::newRow("terminal preso numa venda") << F([](TstVerificador &t) {
            t.anexar("registro/atendente.txt", "600 ABERTO marca=2 linhas=1 numero=8\n700 ENVIANDO marca=2 linhas=1 numero=8\n"
                                               "90000 PENDENTE marca=2 linhas=1");
        }) << 5;
    }

    void cadaFalhaQuebraSuaInvariante()
    {
        QFETCH(std::function<void(TstVerificador &)>, falha);
        QFETCH(int, quebrada);
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        lojaQueManteve();
        falha(*this);
        const RelatorioCaos rel = Verificar(LerExecucao(m_dir.path()));
        QCOMPARE(rel.invariantes.size(), 5);
        for (int i = 0; i < 5; ++i)
            QVERIFY2(rel.invariantes.at(i).mantida == (i + 1 != quebrada), qPrintable(rel.tabela()));
        QCOMPARE(rel.ok(), quebrada == 0);
    }

    // The recovery after a fault runs to the next sale made after it accepted by the service.
    void recuperacaoAteAProximaVendaAceita()
    {
        QDir(m_dir.path()).removeRecursively();
        lojaQueManteve();
        gravar("registro/falhas.jsonl", "{\"tipo\":\"importacao-500\",\"inicio\":100,\"fim\":800,\"resposta_sinal_ms\":-1}\n");
        const RelatorioCaos rel = Verificar(LerExecucao(m_dir.path()));
        QCOMPARE(rel.porTipo.value(QStringLiteral("importacao-500")).ms, QList<qint64>{200}); // sale at 900, accepted at 1000
        QVERIFY(rel.figuras().contains(QStringLiteral("bench caos_recuperacao_importacao_500_pior: 200 ms")));
        // A power cut is a kind of its own in the table, measured the same way.
        gravar("registro/falhas.jsonl", "{\"tipo\":\"corte-energia\",\"inicio\":100,\"fim\":850,\"resposta_sinal_ms\":4,"
                                        "\"detalhe\":\"ok regra=prefixo\"}\n");
        const RelatorioCaos corte = Verificar(LerExecucao(m_dir.path()));
        QCOMPARE(corte.porTipo.value(QStringLiteral("corte-energia")).ms, QList<qint64>{150});
        QVERIFY(corte.tabela().contains(QStringLiteral("corte-energia")));
        QVERIFY(corte.figuras().contains(QStringLiteral("bench caos_recuperacao_corte_energia_mediana: 150 ms")));
    }
};

QTEST_MAIN(TstVerificador)
#include "tst_verificador.moc"
