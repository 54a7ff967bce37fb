/*
 * Checks the Firebird test database through its public calls: creating and deleting the file,
 * running statements, reading values and reporting errors. Each test builds its own database
 * object, so no table or row passes from one test to another. The second test also opens a plain
 * Qt connection to the same file.
 */
#include "tests/suporte/banco_firebird_teste.h"

#include <QDate>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace ferramentas;

class TstBancoFirebirdTeste : public QObject
{
    Q_OBJECT
private slots:
    void criaExecutaEApagaAoFim()
    {
        // Kept outside the inner scope so the path can still be checked after the destructor has
        // run.
        QString caminho;
        {
            BancoFirebirdTeste b("PDV.FDB");
            caminho = b.caminho();
            QVERIFY(QFileInfo::exists(caminho));
            b.executarScript("CREATE TABLE cupom (nfce_num INTEGER, data DATE, chave VARCHAR(44));"
                             "CREATE TABLE emitente (cnpj VARCHAR(20))");
            b.executar("INSERT INTO cupom VALUES (?, ?, ?)", {7, QDate(2026, 1, 31), QString::fromUtf8("ção")});
            b.executar("INSERT INTO cupom VALUES (?, ?, ?)", {8, QDate(2026, 2, 1), "x"});
            const auto linhas = b.consultar("SELECT nfce_num, data, chave FROM cupom ORDER BY nfce_num");
            QCOMPARE(linhas.size(), 2);
            QCOMPARE(linhas[0][1].toDate(), QDate(2026, 1, 31));
            QCOMPARE(linhas[0][2].toString(), QString::fromUtf8("ção"));
            // Of the rows 7 and 8 only 8 is greater than 7, so the count is 1. The next check
            // expects an invalid value, not an error, when no row comes back.
            QCOMPARE(b.valor("SELECT COUNT(*) FROM cupom WHERE nfce_num > ?", {7}).toInt(), 1);
            QVERIFY(!b.valor("SELECT cnpj FROM emitente").isValid());
        }
        QVERIFY(!QFileInfo::exists(caminho));
    }

    // What one connection commits, another connection (the code under test) sees.
    void outraConexaoVeOQueFoiGravado()
    {
        BancoFirebirdTeste b;
        b.executar("CREATE TABLE t (a INTEGER)");
        b.executar("INSERT INTO t VALUES (41)");
        {
            // The handle and its query live in this scope because Qt requires both gone before
            // removeDatabase.
            QSqlDatabase db = QSqlDatabase::addDatabase("QIBASE", "outra");
            db.setDatabaseName(b.caminho());
            db.setUserName("SYSDBA");
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("UPDATE t SET a = a + 1"));
        }
        QSqlDatabase::removeDatabase("outra");
        QCOMPARE(b.valor("SELECT a FROM t").toInt(), 42);
    }

    // A refused statement must surface as Falha and leave the same object working.
    void erroDoBancoViraFalha()
    {
        BancoFirebirdTeste b;
        QVERIFY_THROWS_EXCEPTION(BancoFirebirdTeste::Falha, b.executar("SELECT * FROM nao_existe"));
        b.executar("CREATE TABLE t (a INTEGER)"); // the connection is still usable
        QCOMPARE(b.valor("SELECT COUNT(*) FROM t").toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TstBancoFirebirdTeste)
#include "tst_banco_firebird_teste.moc"
