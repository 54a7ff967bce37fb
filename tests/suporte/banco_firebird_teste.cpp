/*
 * Gives each test fixture its own Firebird file by building one empty model database with isql and
 * copying it. The constructor makes the copy and opens it under a connection name unique in the
 * process. Statements all pass through consultar, which takes the connection from banco, runs one
 * transaction and turns a database error into Falha. After fechar, banco registers and opens the
 * connection again, so a fixture can be closed and used further.
 */
#include "tests/suporte/banco_firebird_teste.h"

#include <QAtomicInt>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <memory>

namespace ferramentas {

namespace {

QString ProgramaIsql()
{
    QString p = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (p.isEmpty())
        p = QStandardPaths::findExecutable(QStringLiteral("isql"));
    if (p.isEmpty())
        throw BancoFirebirdTeste::Falha("isql-fb não encontrado (pacote firebird3.0-utils)");
    return p;
}

// Builds an SQL text literal: the quotes inside are doubled, so d'agua becomes 'd''agua' and
// cannot end the literal early.
QString Aspas(QString s)
{
    return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

} // namespace

namespace {

void CriarBanco(const QString &caminho)
{
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(ProgramaIsql(), {QStringLiteral("-q")});
    if (!isql.waitForStarted(10000))
        throw BancoFirebirdTeste::Falha("isql-fb não iniciou");
    isql.write(QStringLiteral("CREATE DATABASE %1 USER %2 PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\nEXIT;\n")
                   .arg(Aspas(caminho), Aspas(BancoFirebirdTeste::usuario()))
                   .toUtf8());
    // Closing stdin sends the buffered script and then end of input, so isql cannot sit waiting
    // for more commands.
    isql.closeWriteChannel();
    // The file must exist as well, so an exit code of 0 alone does not count as success. The
    // merged channels put isql's own message in the exception.
    if (!isql.waitForFinished(30000) || isql.exitCode() != 0 || !QFile::exists(caminho))
        throw BancoFirebirdTeste::Falha(("CREATE DATABASE falhou: " + isql.readAll()).toStdString());
    // Throwaway data: no waiting for the disk at every commit.
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    // The setting is stored in the database file, so copies of the model inherit it. Without gfix
    // the tests still run, with slower commits.
    if (!gfix.isEmpty())
        QProcess::execute(gfix, {QStringLiteral("-write"), QStringLiteral("async"), caminho});
}

// Creating a database costs far more than copying an empty one, so each test program
// creates one model and copies it for every fixture.
QString Modelo()
{
    static QMutex mutex;
    static std::unique_ptr<QTemporaryDir> pasta;
    QMutexLocker trava(&mutex);
    // The folder is kept only after CriarBanco succeeds. If it throws, pasta stays null, the
    // half-made folder is removed and the next call tries again. The mutex makes concurrent
    // callers wait for a finished model.
    if (!pasta) {
        auto nova = std::make_unique<QTemporaryDir>();
        if (!nova->isValid())
            throw BancoFirebirdTeste::Falha("pasta temporária não criada");
        CriarBanco(nova->filePath(QStringLiteral("MODELO.FDB")));
        pasta = std::move(nova);
    }
    return pasta->filePath(QStringLiteral("MODELO.FDB"));
}

} // namespace

BancoFirebirdTeste::BancoFirebirdTeste(const QString &nome)
{
    // Qt keeps connections in a process-wide table by name, so the counter keeps fixtures apart:
    // firebird_teste_0, firebird_teste_1 and so on, even when their files share a name.
    static QAtomicInt contador;
    if (!m_pasta.isValid())
        throw Falha("pasta temporária não criada");
    m_caminho = m_pasta.filePath(nome);
    m_conexao = QStringLiteral("firebird_teste_%1").arg(contador.fetchAndAddRelaxed(1));
    if (!QFile::copy(Modelo(), m_caminho))
        throw Falha(("copiar o banco modelo para " + m_caminho).toStdString());
    QFile::setPermissions(m_caminho, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    banco();
}

BancoFirebirdTeste::~BancoFirebirdTeste()
{
    // Runs before the members are destroyed, so the database is closed by the time m_pasta deletes
    // its folder.
    fechar();
}

void BancoFirebirdTeste::fechar()
{
    if (QSqlDatabase::contains(m_conexao)) {
        // The temporary handle dies at the end of this statement, because removeDatabase expects
        // no QSqlDatabase copy to remain in use. Passing false avoids opening a closed connection
        // just to close it.
        QSqlDatabase::database(m_conexao, false).close();
        QSqlDatabase::removeDatabase(m_conexao);
    }
}

QSqlDatabase BancoFirebirdTeste::banco()
{
    QSqlDatabase db = QSqlDatabase::contains(m_conexao)
                          ? QSqlDatabase::database(m_conexao, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_conexao);
    if (!db.isOpen()) {
        db.setDatabaseName(m_caminho);
        db.setUserName(usuario());
        if (!db.open())
            throw Falha(("abrir " + m_caminho + ": " + db.lastError().text()).toStdString());
    }
    return db;
}

void BancoFirebirdTeste::executar(const QString &sql, const QVariantList &parametros)
{
    consultar(sql, parametros);
}

void BancoFirebirdTeste::executarScript(const QString &script)
{
    // Each piece commits before the next starts, so a later INSERT can use a table created
    // earlier. If the third piece fails, the first two stay in the database.
    for (const QString &parte : script.split(QLatin1Char(';'))) {
        if (!parte.trimmed().isEmpty())
            executar(parte.trimmed());
    }
}

QList<QVariantList> BancoFirebirdTeste::consultar(const QString &sql, const QVariantList &parametros)
{
    QSqlDatabase db = banco();
    if (!db.transaction())
        throw Falha(("transação: " + db.lastError().text()).toStdString());
    QList<QVariantList> linhas;
    {
        // The inner block destroys the query before the commit below, so no open cursor outlives
        // its transaction.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        bool ok = q.prepare(sql);
        if (ok) {
            for (const QVariant &p : parametros)
                q.addBindValue(p);
            ok = q.exec();
        }
        if (!ok) {
            // The message is read first, then the statement is released so that the rollback finds
            // nothing active.
            const QString erro = q.lastError().text();
            q.finish();
            db.rollback();
            throw Falha((sql + ": " + erro).toStdString());
        }
        // Statements that return no rows, such as an INSERT, skip the loop and give an empty list.
        while (q.isSelect() && q.next()) {
            QVariantList linha;
            for (int i = 0; i < q.record().count(); ++i)
                linha << q.value(i);
            linhas << linha;
        }
    }
    if (!db.commit())
        throw Falha(("commit: " + db.lastError().text()).toStdString());
    return linhas;
}

QVariant BancoFirebirdTeste::valor(const QString &sql, const QVariantList &parametros)
{
    const QList<QVariantList> linhas = consultar(sql, parametros);
    return linhas.isEmpty() || linhas.first().isEmpty() ? QVariant() : linhas.first().first();
}

} // namespace ferramentas
