/*
 * Feeds signed and damaged bytes to LerManifesto and LerRaiz, with no file or network involved.
 * One key pair, made in initTestCase, signs all the texts. Most refused cases start from the valid
 * text of Corpo, change one detail and sign the result again, so the signature is good and the
 * refusal has to come from the rules for the text itself.
 */
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/manifesto.h"

#include "common/erro.h"

#include <QTest>

using namespace launcher;

// The readers of the two signed files, over bytes: what they take and what they refuse.
class TstManifesto : public QObject
{
    Q_OBJECT

    QByteArray m_publica, m_secreta;

    // Signs exactly the bytes given and appends the signature as one more line, with the public
    // key passed in for that line. A change made to the text before this call is therefore covered
    // by the signature.
    QByteArray Assinado(const QByteArray &texto) const
    {
        return texto + LinhaAssinatura(m_publica, Assinar(texto, m_secreta));
    }

    static QByteArray Corpo()
    {
        // 64 hexadecimal digits, the length of a SHA-256 digest.
        const QByteArray sha(64, 'a');
        return "MANIFESTO BRELSYS 1\nversao 1.2\nprograma 0\nlista InstallPDV.txt\npasta Estavel/\n"
               "expira 2027-01-15T12:00:00Z\n"
               "arquivo 10 " + sha + " ListaArquivosInstallPDV.txt\n"
               "arquivo 0 " + sha + " Estavel/PDV/mirtana config.ini\n";
    }

private slots:
    void initTestCase() { GerarParDeChaves(&m_publica, &m_secreta); }

    void manifestoValido()
    {
        const QByteArray dados = Assinado(Corpo());
        const Manifesto m = LerManifesto(dados);
        QCOMPARE(m.versao, 1.2);
        QCOMPARE(m.pasta, QString("Estavel/"));
        QCOMPARE(m.expira, QDateTime(QDate(2027, 1, 15), QTime(12, 0), Qt::UTC));
        QVERIFY(m.entrada("Estavel/PDV/mirtana config.ini"));
        QVERIFY(!m.entrada("Estavel/PDV/Mirtana config.ini")); // paths are exact
        // The signed part comes back byte for byte and without the signature line; otherwise the
        // check on the next line could not succeed.
        QCOMPARE(m.assinado, Corpo());
        QVERIFY(AssinaturaConfere(m.assinado, m.assinatura, m.chave));
        // What the signing command writes is what the stores read back.
        QCOMPARE(TextoManifesto(m), Corpo());
    }

    void manifestoRecusado_data()
    {
        // Each row replaces one piece of the valid body, "de", by "para".
        QTest::addColumn<QByteArray>("de");
        QTest::addColumn<QByteArray>("para");
        QTest::newRow("cabeçalho de outro formato") << QByteArray("MANIFESTO BRELSYS 1") << QByteArray("MANIFESTO BRELSYS 2");
        QTest::newRow("versão com vírgula") << QByteArray("versao 1.2") << QByteArray("versao 1,2");
        QTest::newRow("campo fora de ordem") << QByteArray("programa 0\nlista InstallPDV.txt") << QByteArray("lista InstallPDV.txt\nprograma 0");
        QTest::newRow("data sem fuso") << QByteArray("12:00:00Z") << QByteArray("12:00:00");
        // ISO 8601 has a 24:00:00 for the end of a day, but the manifest does not take it.
        QTest::newRow("hora 24") << QByteArray("2027-01-15T12:00:00Z") << QByteArray("2027-01-15T24:00:00Z");
        QTest::newRow("dia que o mês não tem") << QByteArray("2027-01-15T") << QByteArray("2027-02-30T");
        QTest::newRow("caminho que sobe") << QByteArray("Estavel/PDV/mirtana") << QByteArray("Estavel/../mirtana");
        QTest::newRow("caminho absoluto") << QByteArray(" Estavel/PDV/mirtana") << QByteArray(" /Estavel/PDV/mirtana");
        QTest::newRow("barra invertida") << QByteArray("Estavel/PDV/mirtana") << QByteArray("Estavel\\PDV/mirtana");
        // The second path becomes the first one in small letters. Lookup by path is exact, yet two
        // paths that differ only in case are refused as duplicates.
        QTest::newRow("repetido em outra caixa") << QByteArray("Estavel/PDV/mirtana config.ini") << QByteArray("listaarquivosinstallpdv.txt");
        QTest::newRow("tamanho negativo") << QByteArray("arquivo 0 ") << QByteArray("arquivo -1 ");
        // Two digits fewer leave 62 of the 64. The text "arquivo 0 " occurs only in the last line
        // of the body, since the other file line has size 10.
        QTest::newRow("resumo curto") << QByteArray("arquivo 0 aaaa") << QByteArray("arquivo 0 aa");
        QTest::newRow("resumo em maiúsculas") << QByteArray("arquivo 0 aaaa") << QByteArray("arquivo 0 Aaaa");
        QTest::newRow("quebra CR LF") << QByteArray("versao 1.2\n") << QByteArray("versao 1.2\r\n");
        QTest::newRow("pasta sem barra") << QByteArray("pasta Estavel/") << QByteArray("pasta Estavel");
        QTest::newRow("caractere de controle") << QByteArray("mirtana config") << QByteArray("mirtana\tconfig");
    }
    void manifestoRecusado()
    {
        QFETCH(QByteArray, de);
        QFETCH(QByteArray, para);
        QByteArray corpo = Corpo();
        // Guards the table: if Corpo changes and a row no longer matches, the test fails here
        // instead of altering the wrong bytes.
        QVERIFY(corpo.contains(de));
        corpo.replace(corpo.indexOf(de), de.size(), para);
        QVERIFY_THROWS_EXCEPTION(comum::Erro, LerManifesto(Assinado(corpo)));
    }

    // The refusal names the file and the line, as the log shows it.
    void recusaNomeiaALinha_data()
    {
        QTest::addColumn<QByteArray>("de");
        QTest::addColumn<QByteArray>("para");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("CR na segunda linha") << QByteArray("versao 1.2\n") << QByteArray("versao 1.2\r\n")
                                             << "Manifesto, linha 2: caractere de controle não permitido";
        // The length is given because the literal has a zero byte inside: "arquivo 1" is nine
        // bytes and the zero is the tenth. Without it the array would end before the zero.
        QTest::newRow("nulo na sétima") << QByteArray("arquivo 10") << QByteArray("arquivo 1\0", 10)
                                        << "Manifesto, linha 7: caractere de controle não permitido";
        // Second 60 is refused, and the error points to the sixth line, where the expiry stands.
        QTest::newRow("data na sexta") << QByteArray("12:00:00Z") << QByteArray("12:00:60Z")
                                       << "Manifesto, linha 6: data de expiração inválida";
    }
    void recusaNomeiaALinha()
    {
        QFETCH(QByteArray, de);
        QFETCH(QByteArray, para);
        QFETCH(QString, mensagem);
        QByteArray corpo = Corpo();
        corpo.replace(corpo.indexOf(de), de.size(), para);
        try {
            LerManifesto(Assinado(corpo));
            QFAIL("aceito");
        } catch (const comum::Erro &e) {
            QCOMPARE(e.mensagem(), mensagem);
        }
        try {
            LerManifesto(Assinado(Corpo()).chopped(1));
            QFAIL("aceito sem a quebra final");
        } catch (const comum::Erro &e) {
            QCOMPARE(e.mensagem(), QString("Manifesto, linha 9: incompleto (a última linha não termina)"));
        }
    }

    void finalDoArquivo_data()
    {
        QTest::addColumn<int>("caso");
        QTest::newRow("sem a assinatura") << 0;
        QTest::newRow("sem a quebra final") << 1;
        QTest::newRow("linha depois da assinatura") << 2;
        QTest::newRow("vazio") << 3;
    }
    void finalDoArquivo()
    {
        QFETCH(int, caso);
        const QByteArray ok = Assinado(Corpo());
        // Case 0 has no signature, case 1 lacks the last line break, case 2 adds a line that the
        // signature does not cover, and case 3 is empty.
        const QByteArray dados = caso == 0 ? Corpo() : caso == 1 ? ok.chopped(1) : caso == 2 ? ok + "versao 9\n" : QByteArray();
        QVERIFY_THROWS_EXCEPTION(comum::Erro, LerManifesto(dados));
    }

    void raiz()
    {
        RaizConfianca r;
        r.versao = 3;
        r.chaveRaiz = m_publica;
        // Two release keys, to show that the list is read whole and not just its first entry.
        r.chavesRelease = {m_publica, QByteArray(32, 'x')};
        const QByteArray texto = TextoRaiz(r);
        const RaizConfianca lida = LerRaiz(Assinado(texto));
        QCOMPARE(lida.versao, 3);
        QCOMPARE(lida.chavesRelease.size(), 2);
        // The key read from the signature line is the one that signed, which here is also the root
        // key.
        QCOMPARE(lida.chave, m_publica);
        QVERIFY(AssinaturaConfere(lida.assinado, lida.assinatura, lida.chave));
        // No release key, or version 0: refused.
        QVERIFY_THROWS_EXCEPTION(comum::Erro, LerRaiz(Assinado(QByteArray(texto).replace("versao 3", "versao 0"))));
        // Cuts the text at the first release key and signs what is left, so the missing keys are
        // the only fault.
        const qsizetype i = texto.indexOf("chaveRelease");
        QVERIFY_THROWS_EXCEPTION(comum::Erro, LerRaiz(Assinado(texto.left(i))));
        // A valid file followed by kMaxRaiz line breaks is longer than kMaxRaiz and must be
        // refused.
        QVERIFY_THROWS_EXCEPTION(comum::Erro, LerRaiz(Assinado(texto) + QByteArray(kMaxRaiz, '\n')));
    }
};

QTEST_GUILESS_MAIN(TstManifesto)
#include "tst_manifesto.moc"
