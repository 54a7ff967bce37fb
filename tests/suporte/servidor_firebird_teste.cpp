/*
 * Builds and drives a throwaway Firebird server out of one temporary folder that holds its
 * configuration, lock files, security database and aliases. The configuration is written first,
 * then isql-fb creates the security database with an embedded engine, and only after that is the
 * server process launched and polled until its port accepts a connection. Port, password and
 * folder outlive the process, so a restart serves the same databases to the same clients. Scripts
 * run through isql-fb and single statements through Qt's QIBASE driver, both signing in as SYSDBA
 * when they go through the server.
 */
#include "tests/suporte/servidor_firebird_teste.h"

#include <signal.h>

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace ferramentas {

namespace {

// The links made in iniciar() point into this folder of the installed package, so the private root
// has its plugins and messages but a firebird.conf of its own.
const QString kBiblioteca = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");

QString Programa(const QString &nome)
{
    QString p = QStandardPaths::findExecutable(nome);
    // An ordinary user's PATH often leaves out /usr/sbin, so it is searched as a second try.
    if (p.isEmpty())
        p = QStandardPaths::findExecutable(nome, {QStringLiteral("/usr/sbin")});
    if (p.isEmpty())
        throw ServidorFirebirdTeste::Falha(nome.toStdString() + " não encontrado (pacotes firebird3.0-server e -utils)");
    return p;
}

QString Aspas(QString s)
{
    // Doubling the quote keeps it inside the SQL literal: O'Brien becomes 'O''Brien'. The argument
    // is a copy, so the caller's string stays as it was.
    return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// A port of four digits, so that "127.0.0.1/<porta>" fits the 14 characters of the host field.
int PortaLivre()
{
    for (int tentativa = 0; tentativa < 200; ++tentativa) {
        // bounded(6800) gives 0 to 6799, so the port lies between 3100 and 9899 and always has
        // four digits.
        const int porta = 3100 + int(QRandomGenerator::global()->bounded(6800));
        QTcpServer s;
        // Listening proves the port can be bound; the probe closes when it goes out of scope,
        // which leaves the port for the server.
        if (s.listen(QHostAddress::LocalHost, quint16(porta)))
            return porta;
    }
    throw ServidorFirebirdTeste::Falha("nenhuma porta livre");
}

// The legacy users' tables, from Debian's script for the security database, without its row
// for SYSDBA (whose password is the well-known default).
QString TabelasLegado(bool legado)
{
    if (!legado)
        return QString();
    QFile f(QStringLiteral("/usr/share/firebird/3.0/security.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw ServidorFirebirdTeste::Falha("/usr/share/firebird/3.0/security.sql não lido (pacote firebird3.0-common)");
    QString script = QString::fromUtf8(f.readAll());
    const qsizetype sysdba = script.indexOf(QLatin1String("INSERT INTO PLG$USERS"));
    // Everything from the first such INSERT to the end of the script is dropped, not just that
    // statement. When there is none, the script is kept whole.
    if (sysdba >= 0)
        script.truncate(sysdba);
    return script + QLatin1Char('\n');
}

} // namespace

ServidorFirebirdTeste::~ServidorFirebirdTeste()
{
    // The process has to end before the members are destroyed, because destroying m_pasta removes
    // the folder the server works in.
    parar();
}

QString ServidorFirebirdTeste::host() const
{
    return QStringLiteral("127.0.0.1/") + QString::number(m_porta);
}

void ServidorFirebirdTeste::isql(const QString &script, bool embutido)
{
    // With `embutido` the script names a plain file and the engine runs inside isql-fb; without it
    // the script itself names the server in its database path. -bail stops at the first failing
    // statement, which makes the exit code differ from 0, and the merged output becomes the text
    // of the exception.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (embutido) {
        // The security database is written by an engine with the server's own settings.
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        amb.insert(QStringLiteral("FIREBIRD"), m_pasta.filePath(QStringLiteral("raiz")));
        amb.insert(QStringLiteral("FIREBIRD_LOCK"), m_pasta.filePath(QStringLiteral("trava")));
        p.setProcessEnvironment(amb);
    }
    p.start(Programa(QStringLiteral("isql-fb")), {QStringLiteral("-q"), QStringLiteral("-bail")});
    if (!p.waitForStarted(10000))
        throw Falha("isql-fb não iniciou");
    p.write(script.toUtf8() + "\nEXIT;\n");
    // Closing the input gives isql-fb an end of file, so it cannot sit waiting for more
    // statements.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        throw Falha(("isql-fb: " + p.readAll()).toStdString());
}

void ServidorFirebirdTeste::aceitarAcessoLegado(const QString &usuario, const QString &senha)
{
    // Nothing reaches a server here: iniciar() reads both values. The name goes unquoted into
    // CREATE USER, so it must be a valid SQL identifier, while the password is quoted and may hold
    // any character.
    m_usuarioLegado = usuario;
    m_senhaLegado = senha;
}

void ServidorFirebirdTeste::iniciar()
{
    if (!m_pasta.isValid())
        throw Falha("pasta temporária não criada");
    const QString raiz = m_pasta.filePath(QStringLiteral("raiz"));
    QDir().mkpath(raiz);
    QDir().mkpath(m_pasta.filePath(QStringLiteral("trava")));
    QDir().mkpath(m_pasta.filePath(QStringLiteral("tmp")));
    for (const char *parte : {"plugins", "intl", "firebird.msg", "plugins.conf", "lib", "UDF"})
        QFile::link(kBiblioteca + QLatin1Char('/') + QLatin1String(parte), raiz + QLatin1Char('/') + QLatin1String(parte));
    m_porta = PortaLivre();
    const QString seguranca = m_pasta.filePath(QStringLiteral("seguranca.fdb"));
    QFile conf(raiz + QStringLiteral("/firebird.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        throw Falha("firebird.conf não gravado");
    // RemoteBindAddress keeps the server reachable from this machine only, and SecurityDatabase
    // points it at the private user list instead of the installed one.
    conf.write(QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = %2\n"
                              "ServerMode = Super\nUdfAccess = None\n")
                   .arg(m_porta)
                   .arg(seguranca)
                   .toUtf8());
    // The legacy sign-in: beside Srp for a legacy user, or as definirAutenticacao() names it.
    const bool legado = !m_usuarioLegado.isEmpty() || m_autenticacao.contains(QStringLiteral("Legacy_Auth"));
    // An explicit list wins over the default pair, even when a legacy user was also asked for.
    if (!m_autenticacao.isEmpty())
        conf.write(QStringLiteral("AuthServer = %1\n").arg(m_autenticacao).toUtf8());
    else if (legado)
        conf.write("AuthServer = Srp, Legacy_Auth\n");
    if (legado)
        conf.write("UserManager = Srp, Legacy_UserManager\nWireCrypt = Enabled\n");
    // The file must be closed, and so flushed, before isql() runs, since the embedded engine reads
    // its settings from this root.
    conf.close();
    // Creates the file empty; apelidar() appends to it later.
    QFile(raiz + QStringLiteral("/databases.conf")).open(QIODevice::WriteOnly);

    // Base 36 yields only digits and lowercase letters, cut to 8 characters because the legacy
    // method ignores what follows the eighth.
    m_senha = QString::number(QRandomGenerator::global()->generate64(), 36).left(8);
    QString usuariosLegado;
    if (!m_usuarioLegado.isEmpty())
        usuariosLegado += QStringLiteral("CREATE USER %1 PASSWORD %2 USING PLUGIN Legacy_UserManager;\n")
                              .arg(m_usuarioLegado, Aspas(m_senhaLegado));
    if (m_autenticacao.contains(QStringLiteral("Legacy_Auth")))
        usuariosLegado += QStringLiteral("CREATE USER SYSDBA PASSWORD %1 USING PLUGIN Legacy_UserManager;\n").arg(Aspas(m_senha));
    // A security database that lingers keeps the server from ending at once.
    isql(QStringLiteral("CREATE DATABASE %1 USER SYSDBA;\n%3CREATE USER SYSDBA PASSWORD %2 USING PLUGIN Srp;\n%4COMMIT;")
             .arg(Aspas(seguranca), Aspas(m_senha),
                  TabelasLegado(legado) + (legado ? QStringLiteral("ALTER DATABASE DROP LINGER;\n") : QString()),
                  usuariosLegado),
         true);
    iniciarProcesso();
}

void ServidorFirebirdTeste::congelar()
{
    // The test for a positive id matters: kill() with 0 would signal the whole process group of
    // the test itself.
    if (!m_servidor || m_servidor->processId() <= 0 || ::kill(pid_t(m_servidor->processId()), SIGSTOP) != 0)
        throw Falha("servidor Firebird não congelado");
}

void ServidorFirebirdTeste::descongelar()
{
    if (!m_servidor || m_servidor->processId() <= 0 || ::kill(pid_t(m_servidor->processId()), SIGCONT) != 0)
        throw Falha("servidor Firebird não descongelado");
}

void ServidorFirebirdTeste::reiniciar()
{
    // m_porta, m_senha and the folder are left untouched, so clients can reconnect with the same
    // data.
    parar();
    iniciarProcesso();
}

void ServidorFirebirdTeste::matarEReiniciar(const std::function<void()> &durante)
{
    if (m_servidor) {
        if (m_servidor->processId() > 0)
            ::kill(pid_t(m_servidor->processId()), SIGKILL);
        // Waits until the process is really gone, so `durante` runs while no server holds the
        // files. If `durante` throws, the server stays stopped and parar() has nothing to do.
        m_servidor->waitForFinished(10000);
        m_servidor.reset();
    }
    if (durante)
        durante();
    iniciarProcesso();
}

void ServidorFirebirdTeste::iniciarProcesso()
{
    const QString raiz = m_pasta.filePath(QStringLiteral("raiz"));
    m_servidor = std::make_unique<QProcess>();
    QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
    amb.insert(QStringLiteral("FIREBIRD"), raiz);
    amb.insert(QStringLiteral("FIREBIRD_LOCK"), m_pasta.filePath(QStringLiteral("trava")));
    amb.insert(QStringLiteral("FIREBIRD_TMP"), m_pasta.filePath(QStringLiteral("tmp")));
    m_servidor->setProcessEnvironment(amb);
    m_servidor->setProcessChannelMode(QProcess::MergedChannels);
    m_servidor->start(Programa(QStringLiteral("firebird")), {});
    if (!m_servidor->waitForStarted(10000))
        throw Falha("o servidor Firebird não iniciou");
    // A started process is not yet a listening one, so the port is tried until a connection
    // succeeds, for up to 15 seconds. A server that has already ended cuts the wait short.
    QDeadlineTimer prazo(15000);
    while (!prazo.hasExpired()) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(m_porta));
        if (s.waitForConnected(200))
            return;
        if (m_servidor->state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    // The output is read before parar(), which destroys the process object that holds it.
    const QByteArray saida = m_servidor->readAll();
    parar();
    throw Falha(("o servidor Firebird não atendeu: " + saida).toStdString());
}

void ServidorFirebirdTeste::parar()
{
    if (!m_servidor)
        return;
    // A frozen server would not see the request to end.
    if (m_servidor->processId() > 0)
        ::kill(pid_t(m_servidor->processId()), SIGCONT);
    // SIGTERM lets the server shut down in order; SIGKILL follows only after 10 seconds without an
    // exit. Calling parar() again is harmless, as the pointer is then empty.
    m_servidor->terminate();
    if (!m_servidor->waitForFinished(10000)) {
        m_servidor->kill();
        m_servidor->waitForFinished(5000);
    }
    m_servidor.reset();
}

void ServidorFirebirdTeste::apelidar(const QString &nome, const QString &arquivo)
{
    QFile conf(m_pasta.filePath(QStringLiteral("raiz/databases.conf")));
    // The server reads the file again only when its modification time (in whole seconds) is not
    // the one it read: an alias added in the second the server started, or in the second of
    // another alias, would stay unseen. Each change moves the time one second on.
    const QDateTime antes = QFileInfo(conf).lastModified();
    // flush() comes before setFileTime(), as a later write would stamp the file with the current
    // time again. With a file at 10:00:00, one alias leaves it at 10:00:01 and the next at
    // 10:00:02, whatever the clock says.
    if (!conf.open(QIODevice::Append) || conf.write((nome + QStringLiteral(" = ") + arquivo + QLatin1Char('\n')).toUtf8()) < 0
        || !conf.flush() || !conf.setFileTime(antes.addSecs(1), QFileDevice::FileModificationTime))
        throw Falha("databases.conf não gravado");
}

void ServidorFirebirdTeste::criarBanco(const QString &caminho, const QString &script)
{
    QString sql = QStringLiteral("CREATE DATABASE %1 USER SYSDBA PASSWORD %2 PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n")
                      .arg(Aspas(host() + QLatin1Char(':') + caminho), Aspas(m_senha));
    // The split knows no SQL: a semicolon inside a literal or a procedure body would cut the
    // statement there. Blank pieces are skipped, so "A; ;B" runs A and B.
    for (const QString &parte : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!parte.trimmed().isEmpty())
            sql += parte.trimmed() + QStringLiteral(";\n");
    }
    isql(sql + QStringLiteral("COMMIT;"), false);
}

QList<QVariantList> ServidorFirebirdTeste::consultar(const QString &caminho, const QString &sql,
                                                     const QVariantList &parametros)
{
    static QAtomicInt contador;
    // Qt keeps connections by name for the whole program, so the atomic counter gives each call a
    // name of its own.
    const QString nome = QStringLiteral("servidor_firebird_teste_") + QString::number(contador.fetchAndAddRelaxed(1));
    QList<QVariantList> linhas;
    QString erro;
    {
        // The inner block destroys the query and the connection object before removeDatabase(),
        // which requires that nothing still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nome);
        db.setHostName(host());
        db.setDatabaseName(caminho);
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setPassword(m_senha);
        if (!db.open() || !db.transaction()) {
            erro = db.lastError().text();
        } else {
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant &p : parametros)
                q.addBindValue(p);
            if (!q.exec()) {
                erro = q.lastError().text();
            } else {
                // A statement that is not a SELECT skips the loop and gives an empty list.
                while (q.isSelect() && q.next()) {
                    QVariantList linha;
                    for (int i = 0; i < q.record().count(); ++i)
                        linha << q.value(i);
                    linhas << linha;
                }
            }
            // Ends the active result set before the transaction closes.
            q.finish();
            if (erro.isEmpty())
                db.commit();
            else
                db.rollback();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(nome);
    // Thrown only here, after the connection is closed and removed, so a failed statement leaves
    // no connection behind.
    if (!erro.isEmpty())
        throw Falha((sql + ": " + erro).toStdString());
    return linhas;
}

} // namespace ferramentas
