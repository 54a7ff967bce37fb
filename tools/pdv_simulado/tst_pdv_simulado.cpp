/*
 * Tests the simulated PDV through its folder, as the terminal meets it: requests are written with
 * the terminal's own protocol functions, processar() is called by hand, and the answer files are
 * read back with the terminal's parser. Both sides of the format are thus checked against each
 * other. init() gives each test a fresh folder and fresh options, with 41 as the next order
 * number, which is where the 41 and 42 in the checks come from. The last test runs the built
 * program instead of the class.
 */
#include "common/texto.h"
#include "terminal/pdvlink/protocolo.h"
#include "tools/pdv_simulado/pdv_simulado.h"
#include "tests/suporte/disco_pequeno.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace ferramentas;
using namespace mirtana;

// The constructor takes the options by value, so a test sets m_op before it builds its
// PdvSimulado; a later change reaches only the next one built.
class TstPdvSimulado : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    OpcoesPdv m_op;

    // The sale file is written before its request, so the PDV cannot find a request whose data is
    // still to come. An empty "venda" writes the request alone.
    void Enviar(int id, int tipo, const QString &texto = QString(), const QByteArray &venda = QByteArray())
    {
        if (!venda.isEmpty())
            comum::GravarArquivo(QDir(m_op.pastaComandos).filePath(NomeArquivoVenda(id)), venda);
        comum::GravarArquivo(QDir(m_op.pastaComandos).filePath(NomeArquivoComando(id)), XmlComando(tipo, texto));
    }

    // An unreadable answer comes back as "?" in its three fields, so the comparison fails and
    // shows it instead of reading an empty optional.
    TRespostaPDV Resposta(int id)
    {
        const auto r = LerXmlResposta(comum::LerArquivo(QDir(m_op.pastaComandos).filePath(NomeArquivoResposta(id))));
        return r.value_or(TRespostaPDV{"?", "?", "?"});
    }

    // The same order is appended "linhas" times, each line counting as one drink: Venda(2, 15.9)
    // raises the drinks count by 2.
    static QByteArray Venda(int linhas, double preco)
    {
        TVenda v;
        auto p = std::make_shared<TPedido>();
        p->FBatido = TBatido{"MTB001", 2, preco, preco, "Morango + Banana"};
        p->Ftamanho = "G";
        p->Ftotal = preco;
        for (int i = 0; i < linhas; ++i)
            v.ListaPedidos.append(p);
        v.ListaPagamentos = {TPagamento{50, 0}};
        return XmlVenda(v, TCatalogo(), false, 5);
    }

private slots:
    // Qt Test calls this before each test function and each data row. Replacing the pointer
    // deletes the previous folder, and resetting m_op keeps one test's switches out of the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_op = OpcoesPdv();
        m_op.pastaDados = m_dir->filePath("mirtana_module");
        m_op.pastaComandos = m_op.pastaDados + "/Comandos";
        m_op.pastaCatalogo = DADOS_DEMO;
        m_op.numeroPedido = 41;
        QVERIFY(QDir().mkpath(m_op.pastaComandos));
    }

    // The three requests are handled in one pass and in order of arrival: request 11 asks for the
    // order number before sale 12 uses it, so it gets 41 while the PDV ends at 42.
    void respondeEExporta()
    {
        PdvSimulado pdv(m_op);
        Enviar(10, 100);
        Enviar(11, 2);
        Enviar(12, 99, "REALIZAR", Venda(2, 15.9));
        QCOMPARE(pdv.processar().size(), 3);
        QCOMPARE(Resposta(10).resposta, QString("OK"));
        QVERIFY(QFile::exists(m_op.pastaDados + "/Batidos.txt"));
        QCOMPARE(Resposta(11).mensagem, QString("41"));
        QCOMPARE(Resposta(12).tipo, QString("99"));
        QCOMPARE(Resposta(12).resposta, QString("REALIZADA"));
        QCOMPARE(pdv.numeroPedido(), 42);
        QCOMPARE(pdv.qtdBatidos(), 2);
        // Request and data files are the PDV's to remove.
        const QStringList restantes = QDir(m_op.pastaComandos).entryList(QDir::Files);
        QCOMPARE(restantes, (QStringList{"RESPOSTA10.xml", "RESPOSTA11.xml", "RESPOSTA12.xml"}));
    }

    // The sale answered "ERRO" and the one sent as "CANCELA" take no order number. Only the
    // "CONTINUA" in between does, which moves 41 to 42.
    void vendaComErroDepoisContinuaOuCancela()
    {
        m_op.vendasComErro = 1;
        PdvSimulado pdv(m_op);
        Enviar(1, 99, "REALIZAR", Venda(1, 10));
        pdv.processar();
        QCOMPARE(Resposta(1).resposta, QString("ERRO"));
        Enviar(2, 99, "CONTINUA", Venda(1, 10));
        pdv.processar();
        QCOMPARE(Resposta(2).resposta, QString("REALIZADA"));
        Enviar(3, 99, "CANCELA", Venda(1, 10));
        pdv.processar();
        QCOMPARE(Resposta(3).resposta, QString("CANCELA"));
        QCOMPARE(pdv.numeroPedido(), 42);
    }

    // Request 6 is answered although request 5, ahead of it, stays unanswered: a silent type does
    // not hold up the others.
    void tiposSemRespostaEComErro()
    {
        m_op.tiposSemResposta = {1};
        m_op.tiposComErro = {0};
        PdvSimulado pdv(m_op);
        Enviar(5, 1);
        Enviar(6, 0);
        pdv.processar();
        QVERIFY(!QFile::exists(m_op.pastaComandos + "/RESPOSTA5.xml"));
        QCOMPARE(Resposta(6).resposta, QString("ERRO"));
    }

    // Follows a customer from registration (type 6) to the exported list (type 101), and the
    // numbers from one PDV to the next through the state folder.
    void estadoProprioECadastro()
    {
        QTemporaryDir estado;
        m_op.pastaEstado = estado.path();
        const QByteArray clientesDoCatalogo = comum::LerArquivo(QString(DADOS_DEMO) + "/Clientes.txt");
        {
            // This PDV is gone at the end of the block, so the one built afterwards can know its
            // numbers only from the state folder.
            PdvSimulado pdv(m_op);
            // One request at a time, as the terminal sends them.
            Enviar(1, 99, "REALIZAR", Venda(1, 10));
            pdv.processar();
            TDadosCadastro cliente;
            cliente.nome = "ANA";
            cliente.cpf = "123";
            cliente.uf = "PE";
            // The registration file carries no request id and lies in the data folder, not among
            // the commands, so it must be in place before request 6 is handled.
            comum::GravarArquivo(m_op.pastaDados + "/CLI.xml", XmlCliente(cliente));
            Enviar(2, 6);
            pdv.processar();
            Enviar(3, 101);
            pdv.processar();
        }
        QVERIFY(comum::LerArquivo(m_op.pastaDados + "/Clientes.txt").contains(";ANA;123;"));
        QCOMPARE(comum::LerArquivo(QString(DADOS_DEMO) + "/Clientes.txt"), clientesDoCatalogo); // untouched
        QVERIFY(comum::LerArquivo(estado.filePath("vendas.txt")).contains("pedido 41"));
        PdvSimulado depois(m_op); // the numbers survive a restart
        // The options still say 41: a number kept in the state folder wins over them.
        QCOMPARE(depois.numeroPedido(), 42);
        QCOMPARE(depois.qtdBatidos(), 1);
    }

    // A sale recorded whose answer cannot be written (the commands folder's disk full) is
    // answered once the disk has room, with the number it was recorded under, and never
    // recorded again: not by the next passes, not after the PDV restarts (chaos seed 2811).
    void vendaRegistradaSemRespostaNaoERegistradaDeNovo_data()
    {
        // "reinicia" puts a new PDV in place before the disk has room again; "semProprioRegistro"
        // first takes the PDV's own record back to before the sale, leaving it only the kept
        // answer.
        QTest::addColumn<bool>("reinicia");
        QTest::addColumn<bool>("semProprioRegistro");
        QTest::newRow("mesmo processo") << false << false;
        QTest::newRow("PDV reiniciado") << true << false;
        // Killed after the fiscal record and its kept answer, before its own record (chaos
        // seed 3605 recorded request 69080 as orders 894 and 895).
        QTest::newRow("PDV morto antes do proprio registro") << true << true;
    }
    void vendaRegistradaSemRespostaNaoERegistradaDeNovo()
    {
        QFETCH(bool, reinicia);
        QFETCH(bool, semProprioRegistro);
        DiscoPequeno disco;
        QString motivo;
        // The commands folder becomes a small disk that can be filled at will; where it cannot be
        // mounted the test is skipped, not failed.
        if (!disco.montar(m_op.pastaComandos, 256, &motivo))
            QSKIP(qPrintable(motivo));
        QTemporaryDir estado; // the PDV's own folder lies on another disk
        m_op.pastaEstado = estado.path();
        int registradas = 0;
        // Each PDV built here counts into the same variable, so "registradas" covers the sale's
        // hand-overs before and after a restart.
        auto novo = [&] {
            auto pdv = std::make_unique<PdvSimulado>(m_op);
            pdv->aoRegistrarVenda = [&registradas](const VendaRecebida &) { ++registradas; };
            return pdv;
        };
        auto pdv = novo();
        // Sent before the disk is filled, since the request and its sale file need room there
        // themselves.
        Enviar(7, 99, "REALIZAR", Venda(2, 15.9));
        disco.encher();
        // The first pass records the sale and fails to answer it; the other two must find the kept
        // answer and not record it again.
        for (int i = 0; i < 3; ++i)
            pdv->processar();
        QCOMPARE(registradas, 1);
        QVERIFY(!QFile::exists(m_op.pastaComandos + "/RESPOSTA7.xml"));
        QVERIFY(QFile::exists(m_op.pastaComandos + "/COMANDO7.xml"));
        if (semProprioRegistro) {
            // The PDV's own record as it stood before this sale.
            QFile::remove(estado.filePath("vendas.jsonl"));
            QFile::remove(estado.filePath("vendas.txt"));
            // QSettings writes its values at the latest when it is destroyed at the end of this
            // block, so they are on disk before novo() reads them.
            QSettings ini(estado.filePath("estado.ini"), QSettings::IniFormat);
            ini.setValue("pdv/numeroPedido", 41);
            ini.setValue("pdv/qtdBatidos", 0);
        }
        if (reinicia)
            pdv = novo();
        disco.esvaziar();
        const QStringList relatos = pdv->processar();
        QCOMPARE(registradas, 1);
        QCOMPARE(Resposta(7).resposta, QString("REALIZADA"));
        // Still 41, the number the sale was recorded under, also in the row where the state file
        // was set back.
        QCOMPARE(Resposta(7).mensagem, QString("41"));
        QVERIFY2(relatos.join('|').contains("REALIZADA pedido 41:"), qPrintable(relatos.join('|')));
        QVERIFY(!QFile::exists(m_op.pastaComandos + "/COMANDO7.xml"));
        // One line in each of the three cases: where the record was removed, the PDV writes it
        // again from the kept answer, and elsewhere it adds no second one.
        QCOMPARE(comum::LerArquivo(estado.filePath("vendas.jsonl")).count('\n'), 1);
        QCOMPARE(pdv->numeroPedido(), 42);
        QCOMPARE(pdv->qtdBatidos(), 2);
        // Delivered: a later request that draws the same id is a new sale.
        QFile::remove(m_op.pastaComandos + "/RESPOSTA7.xml");
        Enviar(7, 99, "REALIZAR", Venda(1, 10));
        // A PDV just built knows only what the state folder holds, so a new sale under id 7 shows
        // that the kept answer was dropped from the disk too, not just from memory.
        novo()->processar();
        QCOMPARE(registradas, 2);
        QCOMPARE(Resposta(7).mensagem, QString("42"));
    }

    void chavesDeTeste()
    {
        m_op.vendasCanceladas = 1;
        m_op.tiposMalformados = {2};
        m_op.atrasoMs = 150;
        PdvSimulado pdv(m_op);
        Enviar(1, 99, "REALIZAR", Venda(1, 10));
        Enviar(2, 2);
        // The delay runs from when a request is first seen, so this pass only notes the two files
        // and reports nothing.
        QVERIFY(pdv.processar().isEmpty()); // not yet: answered late
        QStringList feitos;
        // Polls until both are answered or the wait times out. Reports are added up because the
        // two requests may fall due in different passes.
        QVERIFY(QTest::qWaitFor([&] {
            feitos += pdv.processar();
            return feitos.size() >= 2;
        }));
        QCOMPARE(feitos.size(), 2);
        QCOMPARE(Resposta(1).resposta, QString("CANCELA"));
        // The answer file for a malformed type lacks "mensagem", and the terminal's parser must
        // refuse it rather than return a half-filled answer.
        QVERIFY(!LerXmlResposta(comum::LerArquivo(QDir(m_op.pastaComandos).filePath(NomeArquivoResposta(2)))).has_value());
    }

    // Every field of the sale file is read and kept: a mistake in any of them shows.
    void registraAVendaInteira()
    {
        // The values differ from the defaults and mostly from each other, so a field skipped or
        // read from the wrong element shows up in the checks below.
        PdvSimulado pdv(m_op);
        QList<VendaRecebida> entregues;
        pdv.aoRegistrarVenda = [&](const VendaRecebida &v) { entregues << v; };
        TCatalogo cat;
        cat.ListaClasses = {"Batidos"};
        cat.ListaFrutas = {TFruta{"FRUTA001", "Morango"}, TFruta{"FRUTA003", "Banana"}};
        TVenda v;
        auto p = std::make_shared<TPedido>();
        p->FBatido = TBatido{"MTB010", 1, 12, 15.9, "Vitamina"};
        p->FCodigo = "1";
        p->Ftamanho = "G";
        p->Ftotal = 15.9;
        // The fruits have no names here and the middle one no code: the file must carry the names
        // from the catalogue and leave the empty slot out, hence two fruits below, the second
        // "Banana".
        p->Ffrutas = {TFruta{"FRUTA001", ""}, TFruta{"", ""}, TFruta{"FRUTA003", ""}};
        p->Fextras = {TExtra{"MTE004", "Fruta extra", 2, true}};
        v.ListaPedidos = {p, p};
        // Payment forms 0 and 2 arrive as types 1 and 3, since the file holds the form's id plus
        // one.
        v.ListaPagamentos = {TPagamento{20, 0}, TPagamento{15, 2}};
        v.DescontoVenda = 2.5;
        v.iCodCliente = 1007;
        v.bCliSomenteCPF = true;
        v.sCliCPF = "12345678909";
        v.bImprimirCupom = false;
        Enviar(31, 99, "REALIZAR", XmlVenda(v, cat, true, 4));
        pdv.processar();
        QCOMPARE(Resposta(31).resposta, QString("REALIZADA"));
        QCOMPARE(entregues.size(), 1);
        const VendaRecebida &r = pdv.vendas().first();
        QCOMPARE(r.numero, 41);
        QCOMPARE(r.texto, QString("REALIZAR"));
        QVERIFY(!r.imprimirCupom && !r.eDelivery && !r.nfce && !r.eNome);
        QCOMPARE(r.desconto, 2.5);
        QCOMPARE(r.codCliente, 1007);
        QCOMPARE(r.cpfCliente, QString("12345678909"));
        QCOMPARE(r.valorDelivery, 4.0);
        QCOMPARE(r.pagamentos.size(), 2);
        QCOMPARE(r.pagamentos.at(0).tipo, 1);
        QCOMPARE(r.pagamentos.at(1).tipo, 3);
        QCOMPARE(r.pagamentos.at(1).valor, 15.0);
        QCOMPARE(r.pedidos.size(), 2);
        // The second line is checked, not the first, so a reader that stops after one order or
        // mixes their fields is caught.
        const PedidoRecebido &l = r.pedidos.at(1);
        QCOMPARE(l.batido, QString("MTB010"));
        QCOMPARE(l.tipo, QString("Batidos"));
        QCOMPARE(l.tamanho, QString("G"));
        QCOMPARE(l.valortotal, 15.9);
        QCOMPARE(l.frutas.size(), 2);
        QCOMPARE(l.frutas.at(1).nome, QString("Banana"));
        QCOMPARE(l.extras.size(), 1);
        QCOMPARE(l.extras.at(0).descricao, QString("Fruta extra"));
        // Two lines of 15.9 make 31.8, less the discount of 2.5. The fee of 4 is read but not
        // added, because the sale is not a delivery.
        QCOMPARE(r.total(), 29.3);
        // Compared as raw bytes, so a byte order mark or another spelling of the encoding would
        // fail here.
        QVERIFY(comum::LerArquivo(QDir(m_op.pastaComandos).filePath(NomeArquivoResposta(31))).startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    }

    void vendaForaDoFormatoERecusada_data()
    {
        // Each row makes one change to a sale that is otherwise well formed: "de" is replaced by
        // "para", and an empty "para" removes the element.
        QTest::addColumn<QByteArray>("de");
        QTest::addColumn<QByteArray>("para");
        QTest::newRow("valor com ponto") << QByteArray("<valor>50</valor>") << QByteArray("<valor>50.00</valor>");
        QTest::newRow("milhar") << QByteArray("<valor>50</valor>") << QByteArray("<valor>1.050</valor>");
        QTest::newRow("flag") << QByteArray("<NFCe>-1</NFCe>") << QByteArray("<NFCe>1</NFCe>");
        QTest::newRow("sem cpf") << QByteArray("<CPFCliente>SEMCPF</CPFCliente>") << QByteArray();
        QTest::newRow("cliente nao inteiro") << QByteArray("<CodCliente>-1</CodCliente>") << QByteArray("<CodCliente>x</CodCliente>");
        QTest::newRow("fruta sem nome") << QByteArray("<nome></nome>") << QByteArray();
        // Only the opening tag changes, so it no longer matches its closing tag and the file stops
        // being well-formed XML.
        QTest::newRow("pagamentos depois") << QByteArray("<pagamentos>") << QByteArray("<pagamento>");
    }
    void vendaForaDoFormatoERecusada()
    {
        QFETCH(QByteArray, de);
        QFETCH(QByteArray, para);
        PdvSimulado pdv(m_op);
        QByteArray venda = Venda(1, 10);
        // Venda() sets no fruits, so one is put in by hand; without it the row that removes a
        // fruit's name would have nothing to remove.
        venda.replace("<Frutas/>", "<Frutas><fruta><codigo>FRUTA001</codigo><nome></nome></fruta></Frutas>");
        // If the writer's format changed, the replacement would do nothing and the sale would go
        // through unchanged; this stops the test there and prints the file.
        QVERIFY2(venda.contains(de), venda.constData());
        venda.replace(de, para);
        Enviar(8, 99, "REALIZAR", venda);
        pdv.processar();
        QCOMPARE(Resposta(8).resposta, QString("ERRO"));
        QVERIFY(Resposta(8).mensagem.startsWith(QString::fromUtf8("Venda ilegível")));
        // A refused sale leaves no trace in the PDV: it is not kept and its number stays free for
        // the next one.
        QVERIFY(pdv.vendas().isEmpty());
        QCOMPARE(pdv.numeroPedido(), 41);
    }

    // Runs the built program on a request already waiting, as "--uma-vez" makes it end by itself.
    // Only the data folder is passed, so the answer also shows that it finds "Comandos" below it.
    // With no sale made, type 3 is answered "0".
    void programaAtendeAPasta()
    {
        Enviar(77, 3);
        QProcess p;
        p.start(PDV_SIMULADO, {"--dados", m_op.pastaDados, "--catalogo", m_op.pastaCatalogo, "--uma-vez"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(Resposta(77).resposta, QString("OK"));
        QCOMPARE(Resposta(77).mensagem, QString("0"));
    }
};

// Needs no display: the tests use only a core application, for the timed wait and the child
// process. Q_OBJECT in a .cpp file requires the generated .moc to be included after the class.
QTEST_GUILESS_MAIN(TstPdvSimulado)
#include "tst_pdv_simulado.moc"
