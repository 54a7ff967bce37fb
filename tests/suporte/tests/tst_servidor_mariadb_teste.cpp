/*
 * Starts a real MariaDB test server and signs in over TCP with the application's user, to check
 * that the schema is there and that this user's rights are limited. Rows are prepared and counted
 * through the server object's own administrator statements, apart from the Qt connection under
 * test.
 */
#include "tests/suporte/servidor_mariadb_teste.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using ferramentas::ServidorMariaDbTeste;

class TstServidorMariaDbTeste : public QObject
{
    Q_OBJECT

private slots:
    void usuarioDaAplicacaoPorTcp()
    {
        {
            ServidorMariaDbTeste s;
            s.iniciar();
            s.executar("INSERT INTO versoes (programa, versao) VALUES (?, ?)", {2, 1.5});

            QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "tcp");
            db.setHostName(s.host());
            db.setPort(s.porta());
            db.setDatabaseName(s.banco());
            db.setUserName(s.usuario());
            db.setPassword(s.senha());
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            {
                QSqlQuery q(db);
                QVERIFY(q.exec("select versao from versoes where programa = 2"));
                QVERIFY(q.next());
                QCOMPARE(q.value(0).toDouble(), 1.5);
                // The launcher's user only reads and registers.
                QVERIFY(!q.exec("delete from versoes"));
            }
            db.close();
            // The query is already out of scope; clearing this last handle lets removeDatabase
            // drop the connection without Qt warning that it is still in use.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase("tcp");

            QCOMPARE(s.valor("SELECT COUNT(*) FROM versoes_clientes").toInt(), 0);
            s.parar();
        }
    }
};

QTEST_GUILESS_MAIN(TstServidorMariaDbTeste)
#include "tst_servidor_mariadb_teste.moc"
