/*
 * Checks the customer search, the record text and the identification of a sale against a fixed
 * list of four customers. The data-driven tests feed rows of input and expected output to one
 * check each, and search results are compared by customer code, so both the members and their
 * order count. The sale tests start from a new TVenda, whose customer code of -1 shows that
 * nothing was selected.
 */
#include "terminal/operacoes/clientes.h"

#include <QTest>

using namespace mirtana;

namespace {

// The phone goes into telefone2, not telefone1, so a hit on it shows that the search goes beyond
// the first phone.
TCliente Cliente(const QString &codigo, const QString &nome, const QString &cpf, const QString &cep = {},
                 const QString &tel = {})
{
    TCliente c;
    c.codigo = codigo;
    c.nome = nome;
    c.cpf = cpf;
    c.cep = cep;
    c.telefone2 = tel;
    return c;
}

} // namespace

class TstClientes : public QObject
{
    Q_OBJECT

    const QList<TCliente> m_clientes{
        Cliente("1", "ACAI BAR", "12345678909"),
        Cliente("2", QString::fromUtf8("Açaí Point"), "123.456.789-10", "50021-000"),
        Cliente("3", "Padaria Sol", "", "51000-000", "(81) 3221-0000"),
        Cliente("4", QString::fromUtf8("José Ñandú"), "98765432100"),
    };

    // Reduces a result to its codes, which QCOMPARE can compare and print on failure.
    static QStringList Codigos(const QList<TCliente> &lista)
    {
        QStringList r;
        for (const TCliente &c : lista)
            r << c.codigo;
        return r;
    }

private slots:
    void normalizar_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("acentos") << QString::fromUtf8("Açaí Ñandú Ôca") << "Acai Nandu Oca";
        // Pins the limit of the replacement table: "ê", "î" and "û" are in no row and must come
        // through unchanged.
        QTest::newRow("outros acentos ficam") << QString::fromUtf8("pêssego îû") << QString::fromUtf8("pêssego îû");
        QTest::newRow("pontuacao some") << "123.456.789-09 (81) a/b_c" << "12345678909 81 abc";
        QTest::newRow("apostrofo fica") << "D'Avila" << "D'Avila";
        // The five signs go but the four spaces between them stay, hence "1" followed by four
        // spaces.
        QTest::newRow("sinais latinos somem") << QString::fromUtf8("1º ½ Æ ß ƒ") << "1    ";
    }
    void normalizar()
    {
        QFETCH(QString, texto);
        QFETCH(QString, esperado);
        QCOMPARE(NormalizarTexto(texto), esperado);
    }

    void procurar_data()
    {
        QTest::addColumn<QString>("busca");
        QTest::addColumn<QStringList>("codigos");
        QTest::newRow("acentos e caixa") << QString::fromUtf8("AÇAI") << QStringList{"1", "2"};
        // Customer 1 is stored without dots and customer 2 with them; both sides lose their
        // punctuation, so "123456" is found in each.
        QTest::newRow("cpf com pontos acha o sem pontos") << "123.456" << QStringList{"1", "2"};
        // Each customer matches through a different field: 2 by the CEP "50021000", 3 by the phone
        // "81 32210000" and 4 by the CPF "98765432100".
        QTest::newRow("digitos acham cpf, cep e telefone") << "21" << QStringList{"2", "3", "4"};
        QTest::newRow("vazio nao acha ninguem") << "" << QStringList{};
        // The text is not empty as typed, only after normalising, so this covers the check made on
        // the normalised text.
        QTest::newRow("so pontuacao nao acha ninguem") << "..." << QStringList{};
        QTest::newRow("nome com til") << "NANDU" << QStringList{"4"};
    }
    void procurar()
    {
        QFETCH(QString, busca);
        QFETCH(QStringList, codigos);
        QCOMPARE(Codigos(ProcurarClientes(busca, m_clientes)), codigos);
    }

    void textoDoCliente()
    {
        TCliente c = Cliente("7", "ANA", "1", "50000-000");
        c.endereco = "RUA A";
        c.telefone3 = "9";
        const QString t = TextoCliente(c);
        QVERIFY(t.startsWith("Nome: ANA\r\nCPF/CNPJ: 1\r\nEndere"));
        // An empty field keeps its label and its line.
        QVERIFY(t.contains("\r\nNum: \r\n"));
        QVERIFY(t.endsWith("Telefone 2: \r\nTelefone 3: 9"));
        // Eleven fields joined give ten separators, with none after the last.
        QCOMPARE(t.count("\r\n"), 10);
    }

    void identificacaoAvulsa_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("documento");
        QTest::addColumn<QString>("digitos");
        QTest::newRow("cpf com digito errado") << "123.456.789-00" << true << "12345678900";
        QTest::newRow("cnpj") << "12.345.678/0001-00" << true << "12345678000100";
        QTest::newRow("nome") << "LOJA CENTRO" << false << "";
        // Twelve digits fit neither length, yet the digits are still returned.
        QTest::newRow("doze digitos") << "123456789012" << false << "123456789012";
    }
    void identificacaoAvulsa()
    {
        QFETCH(QString, texto);
        QFETCH(bool, documento);
        QFETCH(QString, digitos);
        const TIdentificacaoAvulsa r = AnalisarIdentificacaoAvulsa(texto);
        QCOMPARE(r.documento, documento);
        QCOMPARE(r.digitos, digitos);
    }

    // IdentificarPorDocumento leaves bENome and sCliNome alone, so without the LimparCliente call
    // between the two steps the name would remain beside the CPF.
    void nomeDepoisCpfLevaOCpf()
    {
        TVenda v;
        IdentificarPorNome(v, "LOJA CENTRO");
        QVERIFY(v.bENome && v.bCliSomenteCPF);
        QCOMPARE(v.iCodCliente, -1);
        v.LimparCliente(); // the dialog clears the identification when it opens again
        IdentificarPorDocumento(v, "12345678909");
        QVERIFY(!v.bENome);
        QVERIFY(v.sCliNome.isEmpty());
        QCOMPARE(v.sCliCPF, QString("12345678909"));
    }

    void selecionar()
    {
        TVenda v;
        QVERIFY(!SelecionarCliente(v, m_clientes.at(2))); // no CPF/CNPJ
        // Still the initial value, so the refused selection wrote nothing.
        QCOMPARE(v.iCodCliente, -1);
        QVERIFY(SelecionarCliente(v, m_clientes.at(1)));
        QCOMPARE(v.iCodCliente, 2);
    }
};

// Runs without a GUI application. The moc output is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TstClientes)
#include "tst_clientes.moc"
