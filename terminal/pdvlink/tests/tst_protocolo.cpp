/*
 * Checks the XML exchanged with the PDV: the requests, sales, order tickets and customer records
 * that go out, the answers that come back, the file names, and the table of request types. What a
 * builder writes is parsed back by Raiz and then read with Texto and Filhos, so the tests compare
 * element order and text rather than whole byte strings. Catalogo and Linha supply the sample
 * data, and the codes in one must exist in the other for names to be found. The slots share no
 * state, as each builds its own input, so they can run in any order.
 */
#include "terminal/pdvlink/protocolo.h"

#include <QDomDocument>
#include <QSet>
#include <QTest>

using namespace mirtana;

namespace {

// Text that does not parse gives a null element. From it Filhos returns an empty list and Texto
// returns "<ausente>", so a broken document fails the comparisons that expect content.
QDomElement Raiz(const QByteArray &xml)
{
    QDomDocument doc;
    if (!doc.setContent(xml))
        return {};
    return doc.documentElement();
}

// Walks the path one name at a time and takes the first child of that name, so "Frutas/fruta/nome"
// reads the first fruit only. A missing step gives a null element whose children are null too, so
// the loop needs no check. The "<ausente>" mark keeps a missing element apart from one that is
// present but empty, which gives "".
QString Texto(const QDomElement &pai, const QString &caminho)
{
    QDomElement e = pai;
    for (const QString &parte : caminho.split('/'))
        e = e.firstChildElement(parte);
    return e.isNull() ? QStringLiteral("<ausente>") : e.text();
}

// Direct children in document order, repeats included, so comparing the list fixes the order and
// the number of elements at once.
QStringList Filhos(const QDomElement &pai)
{
    QStringList nomes;
    for (QDomElement e = pai.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        nomes << e.tagName();
    return nomes;
}

TCatalogo Catalogo()
{
    TCatalogo c;
    // Class numbers count from 1 while the list counts from 0: class 1 is "Sucos" and class 9, the
    // last, is the "Tigela" entry. Moving a name changes what the class tests expect.
    c.ListaClasses = {"Sucos", "Mix de Frutas", "Premium", "Milkshake", "Funcional", "Suco Simples", "Suco com Leite",
                      "Salada de Frutas", QString::fromUtf8("Açaí na Tigela")};
    c.ListaFrutas = {{"FRUTA001", "Morango"}, {"FRUTA002", "Banana"}, {"FRUTA003", "Manga"}, {"FRUTA004", "Kiwi"}};
    return c;
}

// The line's total stays 15.9 whatever the class, fruits or extras passed in, so tests can vary
// those without touching the expected value.
PedidoRef Linha(int classe, const QStringList &frutas, const QList<TExtra> &extras = {})
{
    auto p = std::make_shared<TPedido>();
    p->FBatido = TBatido{"MTB001", classe, 12.9, 15.9, "Morango + Banana"};
    p->FCodigo = "1";
    p->Ftamanho = "G";
    p->Ftotal = 15.9;
    // Fruits carry their code and an empty name, so a name found in the XML must have come from
    // the catalogue. An empty code stands for an unfilled slot.
    for (const QString &f : frutas)
        p->Ffrutas.append(TFruta{f, QString()});
    p->Fextras = extras;
    return p;
}

} // namespace

class TstProtocolo : public QObject
{
    Q_OBJECT
private slots:
    void comandoSemTexto()
    {
        const QByteArray xml = XmlComando(2, QString());
        // The start is compared as raw bytes because parsing would hide the declaration, the line
        // breaks and the two-space indent.
        QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MIRTANA>\n  <tipo>2</tipo>\n"));
        const QDomElement r = Raiz(xml);
        QCOMPARE(r.tagName(), QString("MIRTANA"));
        QCOMPARE(Filhos(r), (QStringList{"tipo", "texto"}));
        // An empty text still writes its element: a missing one would read as "<ausente>" here.
        QCOMPARE(Texto(r, "texto"), QString());
        // The ampersand, angle brackets and accent must survive the round trip, which needs
        // escaping on the way out and UTF-8 throughout.
        QCOMPARE(Texto(Raiz(XmlComando(9, QString::fromUtf8("12,5;TROCO & <SÓCIO>;"))), "texto"),
                 QString::fromUtf8("12,5;TROCO & <SÓCIO>;"));
    }

    void exemploDeVenda()
    {
        TVenda v;
        const PedidoRef linha = Linha(1, {"FRUTA001", "FRUTA002", "", ""}, {TExtra{"MTE004", "Fruta extra", 3, true}});
        // The same shared line twice must give two Pedido elements; repeats are not merged.
        v.ListaPedidos = {linha, linha};
        v.ListaPagamentos = {TPagamento{40, 0}};
        const QDomElement r = Raiz(XmlVenda(v, Catalogo(), false, 5));
        QCOMPARE(Filhos(r), (QStringList{"Config", "pagamentos", "Pedido", "Pedido"}));
        QCOMPARE(Filhos(r.firstChildElement("Config")),
                 (QStringList{"ImprimirCupom", "EDelivery", "NFCe", "Desconto", "Acrescimo", "CodCliente", "CPFCliente",
                              "ValorDelivery", "ENome"}));
        // Flags are written as -1 for true and 0 for false. The sale is left at its defaults here,
        // so these lines also fix those defaults.
        QCOMPARE(Texto(r, "Config/ImprimirCupom"), QString("-1"));
        QCOMPARE(Texto(r, "Config/EDelivery"), QString("0"));
        QCOMPARE(Texto(r, "Config/NFCe"), QString("-1"));
        QCOMPARE(Texto(r, "Config/Desconto"), QString("0"));
        QCOMPARE(Texto(r, "Config/Acrescimo"), QString("0"));
        // Here -1 is not a flag but the code of a sale with no registered customer; case 5 below
        // writes 57 in the same place.
        QCOMPARE(Texto(r, "Config/CodCliente"), QString("-1"));
        QCOMPARE(Texto(r, "Config/CPFCliente"), QString("SEMCPF"));
        QCOMPARE(Texto(r, "Config/ValorDelivery"), QString("5")); // written even when not a delivery
        QCOMPARE(Texto(r, "Config/ENome"), QString("0"));
        // The payment form counts from 0 in the sale and from 1 in the XML: form 0 is written as
        // 1, and form 3 as 4.
        QCOMPARE(Texto(r, "pagamentos/pagamento/tipo"), QString("1"));
        QCOMPARE(Texto(r, "pagamentos/pagamento/valor"), QString("40"));

        const QDomElement p = r.firstChildElement("Pedido");
        QCOMPARE(Filhos(p), (QStringList{"batido", "codigo", "tamanho", "valortotal", "Frutas", "extras"}));
        QCOMPARE(Texto(p, "batido/codigo"), QString("MTB001"));
        QCOMPARE(Texto(p, "batido/tipo"), QString("Sucos")); // class 1: the class name
        QCOMPARE(Texto(p, "tamanho"), QString("G"));
        // Decimals use a comma and no padding zeros: 15.9 gives "15,9" and 40 gives "40".
        QCOMPARE(Texto(p, "valortotal"), QString("15,9"));
        // Four slots went in, two of them empty, and two fruits come out.
        QCOMPARE(Filhos(p.firstChildElement("Frutas")), (QStringList{"fruta", "fruta"}));
        QCOMPARE(Texto(p, "Frutas/fruta/nome"), QString("Morango"));
        QCOMPARE(Filhos(p.firstChildElement("extras")), QStringList{"extra"});
        QCOMPARE(Texto(p, "extras/extra/descricao"), QString("Fruta extra"));
    }

    void configDaVenda_data()
    {
        // The column names and types must match the QFETCH calls in configDaVenda, and the case
        // number must match its switch.
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("elemento");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("desconto de dois e meio") << 0 << "Config/Desconto" << "2,5";
        // A tie at the third decimal goes to the even neighbour: 2.345 lies between 2.34 and 2.35
        // and gives "2,34", while 10.355 further down gives "10,36".
        QTest::newRow("acrescimo arredondado par") << 1 << "Config/Acrescimo" << "2,34";
        QTest::newRow("offline forcado sem NFCe") << 2 << "Config/NFCe" << "0";
        QTest::newRow("so documento") << 3 << "Config/CPFCliente" << "12345678909";
        QTest::newRow("so nome") << 4 << "Config/CPFCliente" << "Ana";
        // Shares case 4 with the row above: one sale, read at two elements.
        QTest::newRow("so nome e ENome") << 4 << "Config/ENome" << "-1";
        QTest::newRow("cliente cadastrado") << 5 << "Config/CodCliente" << "57";
        QTest::newRow("cliente cadastrado sem documento") << 5 << "Config/CPFCliente" << "SEMCPF";
        QTest::newRow("delivery") << 6 << "Config/EDelivery" << "-1";
        QTest::newRow("nao imprimir") << 7 << "Config/ImprimirCupom" << "0";
        QTest::newRow("pagamento com forma 3") << 8 << "pagamentos/pagamento/tipo" << "4";
        QTest::newRow("pagamento arredondado") << 8 << "pagamentos/pagamento/valor" << "10,36";
        QTest::newRow("classe 2 leva o nome do batido") << 9 << "Pedido/batido/tipo" << "Morango + Banana";
        // Class 20 is beyond the nine names. The element is still written, with empty text, and
        // the list is not read past its end.
        QTest::newRow("classe acima da lista") << 10 << "Pedido/batido/tipo" << "";
    }
    void configDaVenda()
    {
        QFETCH(int, caso);
        QFETCH(QString, elemento);
        QFETCH(QString, esperado);
        TVenda v;
        bool offline = false;
        // One plain line of class 1 is the base for the cases; 9 and 10 replace it to change the
        // class.
        v.ListaPedidos = {Linha(1, {})};
        switch (caso) {
        case 0: v.DescontoVenda = 2.5; break;
        case 1: v.AcrescimoVenda = 2.345; break;
        case 2: offline = true; break;
        // With bCliSomenteCPF set, both document and name are filled in and the document is the
        // one written.
        case 3: v.bCliSomenteCPF = true; v.sCliCPF = "12345678909"; v.sCliNome = "Ana"; break;
        // The same flag with bENome added: the name now takes the document's place in CPFCliente,
        // though a document is present.
        case 4: v.bCliSomenteCPF = true; v.bENome = true; v.sCliNome = "Ana"; v.sCliCPF = "1"; break;
        // A registered customer goes by code alone. The document is set but bCliSomenteCPF is not,
        // so CPFCliente stays "SEMCPF".
        case 5: v.iCodCliente = 57; v.sCliCPF = "1"; break;
        case 6: v.bEDelivery = true; break;
        case 7: v.bImprimirCupom = false; break;
        case 8: v.ListaPagamentos = {TPagamento{10.355, 3}}; break;
        case 9: v.ListaPedidos = {Linha(2, {})}; break;
        case 10: v.ListaPedidos = {Linha(20, {})}; break;
        }
        QCOMPARE(Texto(Raiz(XmlVenda(v, Catalogo(), offline, 0)), elemento), esperado);
    }

    void toppingDaClasse9()
    {
        TVenda v;
        // The suffix needs both class 9 and a fourth fruit. The second line lacks the fourth fruit
        // and the third line lacks the class, so neither gets it.
        v.ListaPedidos = {Linha(9, {"FRUTA001", "FRUTA002", "FRUTA003", "FRUTA004"}),
                          Linha(9, {"FRUTA001", "FRUTA002", "FRUTA003"}),
                          Linha(1, {"FRUTA001", "FRUTA002", "FRUTA003", "FRUTA004"})};
        const QDomElement r = Raiz(XmlVenda(v, Catalogo(), false, 0));
        QStringList nomes;
        // Joins the fruit names of each Pedido with '|', so one comparison covers the order, the
        // number and the suffix of the fruits in all three lines.
        for (QDomElement p = r.firstChildElement("Pedido"); !p.isNull(); p = p.nextSiblingElement("Pedido")) {
            QStringList frutas;
            for (QDomElement f = p.firstChildElement("Frutas").firstChildElement("fruta"); !f.isNull();
                 f = f.nextSiblingElement("fruta"))
                frutas << f.firstChildElement("nome").text();
            nomes << frutas.join('|');
        }
        QCOMPARE(nomes, (QStringList{"Morango|Banana|Manga|Kiwi(Topping)", "Morango|Banana|Manga",
                                     "Morango|Banana|Manga|Kiwi"}));
        // The order ticket never gets the suffix.
        const QDomElement ped = Raiz(XmlPedido(v.ListaPedidos.first(), Catalogo()));
        QCOMPARE(Texto(ped, "Pedido/Frutas/fruta/nome"), QString("Morango"));
        // Searches the whole ticket because Texto sees the first fruit only, and the suffix would
        // be on the fourth.
        QVERIFY(!XmlPedido(v.ListaPedidos.first(), Catalogo()).contains("(Topping)"));
    }

    void vagasEExtrasVazios()
    {
        TVenda v;
        // One empty fruit slot and one extra without a code: the sale and the ticket both drop the
        // slot but differ on the extra.
        const PedidoRef linha = Linha(1, {"", "FRUTA002"}, {TExtra{"", "sem codigo", 0, false}, TExtra{"MTEB04", "Açúcar", 0, false}});
        v.ListaPedidos = {linha};
        const QDomElement venda = Raiz(XmlVenda(v, Catalogo(), false, 0)).firstChildElement("Pedido");
        QCOMPARE(Filhos(venda.firstChildElement("Frutas")), QStringList{"fruta"});
        // The sale leaves out the extra that has no code; the ticket below keeps both.
        QCOMPARE(Filhos(venda.firstChildElement("extras")), QStringList{"extra"});
        const QDomElement ped = Raiz(XmlPedido(linha, Catalogo())).firstChildElement("Pedido");
        QCOMPARE(Filhos(ped.firstChildElement("Frutas")), QStringList{"fruta"});
        QCOMPARE(Filhos(ped.firstChildElement("extras")), (QStringList{"extra", "extra"}));
    }

    void pedidoSemLinhaAberta()
    {
        const QDomElement r = Raiz(XmlPedido(nullptr, Catalogo()));
        // The root's name is checked first, since a document that failed to parse would also have
        // no children.
        QCOMPARE(r.tagName(), QString("MIRTANA"));
        QVERIFY(Filhos(r).isEmpty());
    }

    void cadastroSoComDigitos()
    {
        TDadosCadastro d;
        d.nome = QString::fromUtf8("José");
        d.cpf = "123.456.789-09";
        d.cep = "50.010-000";
        // Letters are dropped along with punctuation, so "12A" is sent as "12".
        d.numero = "12A";
        d.telefone1 = "(81) 99999-0001";
        d.uf = "PE";
        const QDomElement r = Raiz(XmlCliente(d));
        // Fields left empty, such as complemento and telefone2, still get their element, in this
        // fixed order.
        QCOMPARE(Filhos(r), (QStringList{"nome", "cpf", "endereco", "complemento", "numero", "bairro", "cidade", "uf", "cep",
                                         "telefone1", "telefone2", "telefone3"}));
        QCOMPARE(Texto(r, "nome"), QString::fromUtf8("José"));
        QCOMPARE(Texto(r, "cpf"), QString("12345678909"));
        QCOMPARE(Texto(r, "cep"), QString("50010000"));
        QCOMPARE(Texto(r, "numero"), QString("12"));
        QCOMPARE(Texto(r, "telefone1"), QString("81999990001"));
        QCOMPARE(Texto(r, "uf"), QString("PE"));
    }

    void leituraDaResposta_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("aceita");
        // For refused rows this column is a filler: the message is compared only when the answer
        // is accepted.
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("completa") << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><MIRTANA><tipo>2</tipo>"
                                                "<resposta>OK</resposta><mensagem>57</mensagem></MIRTANA>")
                                  << true << "57";
        // Starts with the UTF-8 byte order mark and has no XML declaration; neither may cause a
        // refusal. The hex escapes end where they should because the characters after them, '<'
        // and 'o', are not hex digits.
        QTest::newRow("com marca utf-8 e acento") << QByteArray("\xEF\xBB\xBF<MIRTANA><tipo>0</tipo><resposta>ERRO</resposta>"
                                                                "<mensagem>Gaveta n\xC3\xA3o conectada</mensagem></MIRTANA>")
                                                  << true << QString::fromUtf8("Gaveta não conectada");
        QTest::newRow("mensagem vazia") << QByteArray("<MIRTANA><tipo>1</tipo><resposta>OK</resposta><mensagem/></MIRTANA>")
                                        << true << "";
        // A missing mensagem refuses the answer, while the empty element in the row above is
        // accepted and reads as "".
        QTest::newRow("sem mensagem") << QByteArray("<MIRTANA><tipo>2</tipo><resposta>OK</resposta></MIRTANA>") << false << "";
        QTest::newRow("incompleto") << QByteArray("<MIRTANA><tipo>2</tipo><resposta>OK</res") << false << "";
        QTest::newRow("outra raiz") << QByteArray("<X><tipo>2</tipo><resposta>OK</resposta><mensagem/></X>") << false << "";
        QTest::newRow("vazio") << QByteArray() << false << "";
    }
    void leituraDaResposta()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, aceita);
        QFETCH(QString, mensagem);
        const auto r = LerXmlResposta(xml);
        QCOMPARE(r.has_value(), aceita);
        // The optional may be read only when it holds a value, so refused rows stop at the check
        // above.
        if (aceita)
            QCOMPARE(r->mensagem, mensagem);
    }

    void nomesEIds()
    {
        QCOMPARE(NomeArquivoComando(7), QString("COMANDO7.xml"));
        QCOMPARE(NomeArquivoVenda(0), QString("ENV0.xml"));
        QCOMPARE(NomeArquivoPedido(99998), QString("PED99998.xml"));
        QCOMPARE(NomeArquivoResposta(123), QString("RESPOSTA123.xml"));
        // The id is random, so many draws are tried. This samples the range 0 to 99998, both ends
        // included, and does not prove it.
        for (int i = 0; i < 2000; ++i) {
            const int id = SortearIdComando();
            QVERIFY(id >= 0 && id <= 99998);
        }
    }

    // Each request type has one row; a reaction that shows the PDV's failure has the prefix
    // it shows it after; only the sale goes with its sale file and outlives its wait.
    void tabelaDosTipos()
    {
        QSet<int> tipos;
        for (const TDescricaoComando &d : TabelaComandos()) {
            // A repeated type would leave one of its rows out of reach of a lookup by type; the
            // message names the type.
            QVERIFY2(!tipos.contains(d.tipo), qPrintable(QString::number(d.tipo)));
            tipos.insert(d.tipo);
            QCOMPARE(DescricaoComando(d.tipo).reacao, d.reacao);
            QCOMPARE(DescricaoComando(d.tipo).prefixoErro, d.prefixoErro);
            const bool mostraFalha = d.reacao == TReacaoComando::Operacao || d.reacao == TReacaoComando::NumeroPedido
                                     || d.reacao == TReacaoComando::QtdBatidos || d.reacao == TReacaoComando::Venda
                                     || d.reacao == TReacaoComando::ColetaDados;
            // Holds both ways: a reaction in the list above must have a prefix, and any other must
            // have none.
            QCOMPARE(!d.prefixoErro.isEmpty(), mostraFalha);
            QVERIFY(d.prefixoErro.isEmpty() || d.prefixoErro.endsWith(QStringLiteral(": ")));
            // A confirmation text is optional, but only a row with the Operacao reaction may have
            // one.
            QVERIFY(d.confirmacao.isEmpty() || d.reacao == TReacaoComando::Operacao);
            // This and the next two checks tie the sale's data, its outliving the wait and its
            // reaction to tcVenda alone, so no other row can take on one of them.
            QCOMPARE(d.dados == TDadosComando::Venda, d.tipo == tcVenda);
            QCOMPARE(d.segueAposTempo, d.tipo == tcVenda);
            QCOMPARE(d.reacao == TReacaoComando::Venda, d.tipo == tcVenda);
        }
        // The exact set of types, so adding or removing a row in the table means changing this
        // line too.
        QCOMPARE(tipos, (QSet<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 99, 100, 101}));
        QCOMPARE(DescricaoComando(tcImprimirPedido).dados, TDadosComando::Pedido);
        QCOMPARE(DescricaoComando(tcFecharCaixa).semEspera, true);
        QCOMPARE(DescricaoComando(tcFecharOperador).semEspera, true);
        // A type no row names is answered without being examined.
        for (const int desconhecido : {-1, 15, 42, 98, 102}) {
            const TDescricaoComando d = DescricaoComando(desconhecido);
            // The description returned carries the type asked for, with no reaction, texts, data
            // or flags, so callers need no separate check for an unknown type.
            QCOMPARE(d.tipo, desconhecido);
            QCOMPARE(d.reacao, TReacaoComando::Nenhuma);
            QVERIFY(d.prefixoErro.isEmpty() && d.confirmacao.isEmpty() && !d.semEspera && !d.segueAposTempo);
            QCOMPARE(d.dados, TDadosComando::Nenhum);
        }
    }
};

// Runs without a GUI application, so no display is needed. The moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstProtocolo)
#include "tst_protocolo.moc"
