/*
 * Checks the catalogue loaders against small files written for each case, both well-formed and
 * broken. Arquivo writes the bytes into a temporary folder and returns the path, which goes
 * straight to a loader. The _data slots supply rows to the test of the same name, which runs once
 * per row. Broken files must raise comum::Erro with the path, the line number and the reason, and
 * must stay unchanged on disk.
 */
#include "platform/erro.h"
#include "common/texto.h"
#include "terminal/core/catalogos.h"

#include <QTemporaryDir>
#include <QTest>

using namespace mirtana;

class TstCatalogos : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Takes raw bytes so that a test controls encoding and line ends exactly. The folder is shared
    // by the whole class, so a repeated name such as "Batidos.txt" is written again over the
    // earlier file.
    QString Arquivo(const QString &nome, const QByteArray &bytes)
    {
        const QString arq = m_dir.filePath(nome);
        comum::GravarArquivo(arq, bytes);
        return arq;
    }

private slots:
    void batidosComDecimaisRegionais()
    {
        // The comma is the decimal sign, and whole numbers are accepted as prices too. The second
        // line has a fifth field, which the loader must ignore instead of refusing the line.
        const auto lista = CarregarBatidos(Arquivo("Batidos.txt", "MTB001;1;10,50;12\r\nMTB002;11;8;9,9;ignorado\r\n"));
        QCOMPARE(lista.size(), 2);
        QCOMPARE(lista[0].codigo, QString("MTB001"));
        QCOMPARE(lista[0].classe, 1);
        QCOMPARE(lista[0].precoM, 10.5);
        QCOMPARE(lista[0].precoG, 12.0);
        // The file has no name column; the name is set later, on the order line.
        QVERIFY(lista[0].nome.isEmpty());
        QCOMPARE(lista[1].precoG, 9.9);
    }

    void frutasExtrasClientesEmCodificacoes()
    {
        // Single-byte accented text without a BOM. The letter a is written as \x61 because a plain
        // one after \xE7 would be read as a further hex digit of that escape.
        const auto frutas = CarregarFrutas(Arquivo("Frutas.txt", "FRUTA001;Ma\xE7\xE3\r\nFRUTA002;A\xE7\x61\xED\r\n"));
        QCOMPARE(frutas.size(), 2);
        QCOMPARE(frutas[0].nome, QString::fromUtf8("Maçã"));
        QCOMPARE(frutas[1].nome, QString::fromUtf8("Açaí"));

        // The same kind of list as UTF-8 with a BOM and bare \n line ends; the BOM must not end up
        // in the first code.
        const auto extras = CarregarExtras(Arquivo("Extras.txt", comum::CodificarTexto(QString::fromUtf8("MTE004;Fruta extra;3,00\nMTEB01;Leite;0\n"), comum::Codificacao::Utf8ComBom)));
        QCOMPARE(extras.size(), 2);
        QCOMPARE(extras[0].preco, 3.0);
        QVERIFY(!extras[0].showbtn);
        QCOMPARE(extras[1].extra, QString("Leite"));

        // UTF-16 this time. The line has 12 fields, one for each member of TCliente, and the last
        // two phones are present but empty.
        const QString cli = QString::fromUtf8("7;José Araújo;123.456.789-09;Rua B;10;ap 2;Centro;Recife;50000-000;8199;;\r\n");
        const auto clientes = CarregaClientes(Arquivo("Clientes.txt", comum::CodificarTexto(cli, comum::Codificacao::Utf16LE)));
        QCOMPARE(clientes.size(), 1);
        QCOMPARE(clientes[0].codigo, QString("7"));
        QCOMPARE(clientes[0].nome, QString::fromUtf8("José Araújo"));
        QCOMPARE(clientes[0].cep, QString("50000-000"));
        QCOMPARE(clientes[0].telefone1, QString("8199"));
        QVERIFY(clientes[0].telefone3.isEmpty());
    }

    void batidoFrutasComPosicoesVazias()
    {
        // The drink code is followed by 8 positions, here 2 fruits and 6 empty fields. The empty
        // ones must be kept as entries, since the position of a fruit in the list matters, yet
        // ContarFrutasPadrao leaves them out and gives 2.
        const auto lista = CarregarBatidoFrutas(Arquivo("BatidoFrutas.txt", "MTB001;FRUTA001;FRUTA003;;;;;;\r\n"));
        QCOMPARE(lista.size(), 1);
        QCOMPARE(lista[0].batido, QString("MTB001"));
        QCOMPARE(lista[0].fruta.size(), 8);
        QCOMPARE(lista[0].fruta[0].codigo, QString("FRUTA001"));
        QCOMPARE(lista[0].fruta[1].codigo, QString("FRUTA003"));
        for (int i = 2; i < 8; ++i)
            QVERIFY(lista[0].fruta[i].codigo.isEmpty());
        QCOMPARE(ContarFrutasPadrao("MTB001", lista), 2);
    }

    void formasEBotoes_data()
    {
        QTest::addColumn<QByteArray>("conteudo");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QList<int>>("tipos");
        QTest::addColumn<QList<int>>("qtd");
        // qtd is indexed by type and ends at the highest type in use: one form of type 0, none of
        // type 1 and three of type 2 give {1, 0, 3}.
        QTest::newRow("dinheiro e tres cartoes")
            << QByteArray("Dinheiro;0\r\nVisa;2\r\nMaster;2\r\nElo;2\r\n")
            << QList<int>{0, 1, 2, 3} << QList<int>{0, 2, 2, 2} << QList<int>{1, 0, 3};
        // A line without a type gets type 10, so the count list grows to 11 entries with both
        // forms in the last one.
        QTest::newRow("linha so com nome e da loja, tipo 10")
            << QByteArray("Dinheiro;0\r\nPix\r\nIfood\r\n")
            << QList<int>{0, 1, 2} << QList<int>{0, 10, 10} << QList<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
        // The skipped line still uses up its number: Visa stands on the third line and keeps id 2,
        // not 1. Payments refer to a form by this id.
        QTest::newRow("linha vazia pulada, id segue a linha")
            << QByteArray("Dinheiro;0\r\n\r\nVisa;3\r\n")
            << QList<int>{0, 2} << QList<int>{0, 3} << QList<int>{1, 0, 0, 1};
        // 10 is the highest type accepted; the row for type 11 among the bad inputs covers the
        // other side of the limit.
        QTest::newRow("tipo 10 no limite")
            << QByteArray("Dinheiro;0\r\nEspecial;10\r\n")
            << QList<int>{0, 1} << QList<int>{0, 10} << QList<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    }
    void formasEBotoes()
    {
        QFETCH(QByteArray, conteudo);
        QFETCH(QList<int>, ids);
        QFETCH(QList<int>, tipos);
        QFETCH(QList<int>, qtd);
        const auto formas = CarregarFormas(Arquivo("Formas.txt", conteudo));
        QList<int> idsLidos, tiposLidos;
        for (const TForma &f : formas) {
            idsLidos << f.id;
            tiposLidos << f.tipo;
        }
        QCOMPARE(idsLidos, ids);
        QCOMPARE(tiposLidos, tipos);
        QCOMPARE(CalcularQtdFormasPorTipo(formas), qtd);
    }

    void legendas()
    {
        QCOMPARE(LegendaTipoForma(0), QString("Dinheiro"));
        QCOMPARE(LegendaTipoForma(2), QString::fromUtf8("Cartão de Crédito"));
        QCOMPARE(LegendaTipoForma(10), QString("Outras"));
        // A type beyond the last one gives an empty caption and no error.
        QVERIFY(LegendaTipoForma(11).isEmpty());
    }

    void classesESenhas()
    {
        // Classes are found by position, so dropping the empty line would turn Vitaminas from
        // class 3 into class 2.
        const QStringList classes = CarregarClasses(Arquivo("Classes.txt", "Sucos;naturais\r\n\r\nVitaminas\r\n"));
        // No splitting, and an empty line still holds its class number.
        QCOMPARE(classes, (QStringList{"Sucos;naturais", "", "Vitaminas"}));
        // Here, unlike in the class list, an empty line yields no entry.
        const QStringList senhas = CarregarSenhas(Arquivo("SenhaSup.txt", "81DC9BDB52D04DC20036DBD8313ED055\r\n\r\n"));
        QCOMPARE(senhas, QStringList{"81DC9BDB52D04DC20036DBD8313ED055"});
    }

    void entradaRuim_data()
    {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QByteArray>("conteudo");
        QTest::addColumn<QString>("trecho"); // part of the message besides file and line
        QTest::addColumn<int>("linha");
        QTest::newRow("preco com ponto") << "Batidos.txt" << QByteArray("MTB001;1;10,50;12\r\nMTB002;1;10.50;12\r\n") << "precoM" << 2;
        // The leading empty line is skipped as a record but still counted, so the reported number
        // matches what a text editor shows.
        QTest::newRow("classe nao inteira") << "Batidos.txt" << QByteArray("\r\nMTB001;um;10;12\r\n") << "classe" << 2;
        QTest::newRow("batido com poucos campos") << "Batidos.txt" << QByteArray("MTB001;1;10\r\n") << "3 campo" << 1;
        QTest::newRow("fruta sem nome") << "Frutas.txt" << QByteArray("FRUTA001;Manga\r\nFRUTA002\r\n") << "1 campo" << 2;
        QTest::newRow("extra sem preco") << "Extras.txt" << QByteArray("MTE004;Fruta;x\r\n") << QString::fromUtf8("preço") << 1;
        QTest::newRow("batidofrutas curto") << "BatidoFrutas.txt" << QByteArray("MTB001;FRUTA001;;;\r\n") << "5 campo" << 1;
        QTest::newRow("forma com tipo texto") << "Formas.txt" << QByteArray("Dinheiro;0\r\nVisa;dois\r\n") << "tipo" << 2;
        // Types must not fall from one line to the next; 2 followed by 0 is refused at the second
        // line.
        QTest::newRow("formas fora de ordem") << "Formas.txt" << QByteArray("Visa;2\r\nDinheiro;0\r\n") << "ordem crescente" << 2;
        QTest::newRow("forma com tipo negativo") << "Formas.txt" << QByteArray("Dinheiro;-1\r\n") << "tipo -1" << 1;
        QTest::newRow("forma com tipo 11") << "Formas.txt" << QByteArray("Dinheiro;0\r\nEspecial;11\r\n") << "tipo 11" << 2;
        // Once a crash (a table of 2^31 entries) and 1,2 GB of memory.
        QTest::newRow("forma com tipo enorme") << "Formas.txt" << QByteArray("X;2147483647\r\n") << "tipo 2147483647" << 1;
        QTest::newRow("forma com tipo grande") << "Formas.txt" << QByteArray("Dinheiro;0\r\nX;300000000\r\n") << "tipo 300000000" << 2;
        // Too large for an int, so the message is only expected to name the field, not to repeat
        // the number as the rows above do.
        QTest::newRow("forma com tipo acima de int") << "Formas.txt" << QByteArray("X;99999999999\r\n") << "tipo" << 1;
        // A dot is refused even as a thousands separator: 12.900 could be taken for 12,9 or for
        // 12900, and either guess would give a wrong price.
        QTest::newRow("preco com milhar") << "Batidos.txt" << QByteArray("MTB001;1;10,50;12\r\nMTB002;1;12.900;15,90\r\n") << "precoM" << 2;
        QTest::newRow("cliente curto") << "Clientes.txt" << QByteArray("1;Ana;123\r\n") << "12" << 1;
    }
    void entradaRuim()
    {
        QFETCH(QString, nome);
        QFETCH(QByteArray, conteudo);
        QFETCH(QString, trecho);
        QFETCH(int, linha);
        const QString arq = Arquivo(nome, conteudo);
        try {
            if (nome == "Batidos.txt")
                CarregarBatidos(arq);
            else if (nome == "Frutas.txt")
                CarregarFrutas(arq);
            else if (nome == "Extras.txt")
                CarregarExtras(arq);
            else if (nome == "BatidoFrutas.txt")
                CarregarBatidoFrutas(arq);
            else if (nome == "Formas.txt")
                CarregarFormas(arq);
            else
                CarregaClientes(arq);
            // Reached only when the loader accepted the broken file.
            QFAIL("deveria recusar o arquivo");
        } catch (const comum::Erro &e) {
            const QString m = e.mensagem();
            QVERIFY2(m.contains(arq), qPrintable(m));
            QVERIFY2(m.contains(QStringLiteral("linha %1:").arg(linha)), qPrintable(m));
            QVERIFY2(m.contains(trecho), qPrintable(m));
        }
        QCOMPARE(comum::LerArquivo(arq), conteudo); // the terminal never writes a catalogue
    }

    void formasVaziasOuAusentes()
    {
        // The file exists but holds no form at all, which is an error too: the loader raises
        // instead of returning an empty list.
        const QString vazio = Arquivo("Formas.txt", "\r\n");
        QVERIFY_THROWS_EXCEPTION(comum::Erro, CarregarFormas(vazio));
        try {
            // The folder does not exist either; the message must still name the file that was
            // wanted.
            CarregarFrutas(m_dir.filePath("naoexiste/Frutas.txt"));
            QFAIL("deveria falhar");
        } catch (const comum::Erro &e) {
            QVERIFY(e.mensagem().contains("Frutas.txt"));
        }
    }
};

// Runs without a GUI application, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TstCatalogos)
#include "tst_catalogos.moc"
