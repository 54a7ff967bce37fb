/*
 * Runs a private MariaDB server for tests: it installs a data folder, starts mariadbd on a free
 * loopback port and creates a database, its tables and a user limited to SELECT and INSERT. A root
 * connection over the Unix socket, named m_conexao, stays open as the control channel; executar()
 * and valor() send their statements through it. Other connections log in over TCP as the limited
 * user, to fill the server up or to count what that user sees. Failures are thrown as Falha, and
 * parar() closes the connections before it ends the process.
 */
#include "tests/suporte/servidor_mariadb_teste.h"

#include "tests/suporte/certificados_teste.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QThread>

#include <unistd.h>

namespace ferramentas {

namespace {

// Port 0 lets the system choose; the socket closes on return so that mariadbd can bind the number.
int PortaLivre()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        throw ServidorMariaDbTeste::Falha("nenhuma porta livre em 127.0.0.1");
    return s.serverPort();
}

// Run in this order by iniciar(), after USE has chosen the database. DECIMAL(12,4) holds a version
// exactly, with up to eight digits before the point and four after it.
const char *const kEsquema[] = {
    "CREATE TABLE versoes ("
    " id INT AUTO_INCREMENT PRIMARY KEY,"
    " programa INT NOT NULL,"
    " versao DECIMAL(12,4) NOT NULL,"
    " cancelado TINYINT(1) NOT NULL DEFAULT 0,"
    " data_release DATETIME NULL,"
    " quantidade_dia INT NOT NULL DEFAULT 0)",
    "CREATE TABLE versoes_clientes ("
    " id INT AUTO_INCREMENT PRIMARY KEY,"
    " pc_id VARCHAR(64) NOT NULL,"
    " prog_id INT NOT NULL,"
    " versao DECIMAL(12,4) NOT NULL,"
    " data DATETIME NOT NULL,"
    " KEY por_versao (prog_id, versao, data))",
};

} // namespace

// Only prepares names and a password; no process exists until iniciar(). Base 36 yields just
// digits and lower-case letters, so the password can stand between quotes in CREATE USER. The
// object's address in the connection name keeps servers that exist at the same time apart.
ServidorMariaDbTeste::ServidorMariaDbTeste(bool tls, QString nomesCertificado)
    : m_senha(QString::number(QRandomGenerator::system()->generate64(), 36))
    , m_conexao(QStringLiteral("mariadb_teste_") + QString::number(quintptr(this), 16))
    , m_tls(tls)
    , m_nomesCertificado(std::move(nomesCertificado))
{
}

// The process ends here, before the members, the folder it works in among them, are destroyed.
ServidorMariaDbTeste::~ServidorMariaDbTeste()
{
    parar();
}

void ServidorMariaDbTeste::iniciar()
{
    if (!m_pasta.isValid())
        throw Falha("pasta temporária indisponível");
    const QString dados = m_pasta.filePath(QStringLiteral("dados"));
    const QString socket = m_pasta.filePath(QStringLiteral("mysqld.sock"));
    // mariadbd refuses to run as root unless told so with --user=root, as happens in many
    // containers.
    const bool root = ::geteuid() == 0;

    // Temporary tables in a folder of its own: servers of other tests installing at the same
    // time in the shared /tmp have had their scratch files go from under them.
    const QString temporarios = m_pasta.filePath(QStringLiteral("tmp"));
    if (!QDir().mkpath(temporarios))
        throw Falha("pasta de temporários do servidor indisponível");
    if (m_tls) {
        CertificadosTeste c;
        try {
            c = CertificadosTeste::Criar(m_pasta.filePath(QStringLiteral("tls")), QStringLiteral("mariadb"),
                                         m_nomesCertificado);
        } catch (const CertificadosTeste::Falha &f) {
            // Turned into this class's own exception, so callers of iniciar() have one type to
            // catch.
            throw Falha(f.what());
        }
        // The authority and its key are kept because trocarCertificado() issues the next
        // certificate from them.
        m_ca = c.ca;
        m_chaveCa = c.chaveCa;
        m_argsTls = QStringList{QStringLiteral("--ssl-ca=") + c.ca, QStringLiteral("--ssl-cert=") + c.certificado,
                                QStringLiteral("--ssl-key=") + c.chave};
    } else {
        m_argsTls = QStringList{QStringLiteral("--skip-ssl")};
    }
    QProcess instalar;
    // The "normal" method creates a root account without a password, which is how
    // IniciarServidor() logs in.
    QStringList args{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + dados,
                     QStringLiteral("--tmpdir=") + temporarios,
                     QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db")};
    if (root)
        args << QStringLiteral("--user=root");
    instalar.setProcessChannelMode(QProcess::MergedChannels);
    instalar.start(QStringLiteral("mariadb-install-db"), args);
    if (!instalar.waitForFinished(120000) || instalar.exitCode() != 0)
        throw Falha(("mariadb-install-db falhou: " + instalar.readAll()).toStdString());

    // The free port is only free when it was asked for: another test's server may take it
    // before ours binds it. A server that dies while starting is started again on another port.
    for (int tentativa = 1;; ++tentativa) {
        try {
            IniciarServidor(dados, socket, root);
            break;
        } catch (const Falha &) {
            // Three attempts at most. A server still running has not lost its port to another
            // process, so a new port would not help and the error goes straight up.
            if (tentativa == 3 || (m_servidor && m_servidor->state() == QProcess::Running))
                throw;
        }
    }
    executar(QStringLiteral("CREATE DATABASE ") + banco());
    executar(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2'").arg(usuario(), m_senha));
    // Code under test that tries UPDATE or DELETE as this user is refused by the server.
    executar(QStringLiteral("GRANT SELECT, INSERT ON %1.* TO '%2'@'127.0.0.1'").arg(banco(), usuario()));
    // Sets the default database of the control connection, so the table definitions below and
    // later statements need no prefix.
    executar(QStringLiteral("USE ") + banco());
    for (const char *sql : kEsquema)
        executar(QString::fromLatin1(sql));
}

// One start attempt, with a new port and a new process each time; the data folder is reused. It
// returns only once root has logged in, so the caller can send SQL at once.
void ServidorMariaDbTeste::IniciarServidor(const QString &dados, const QString &socket, bool root)
{
    m_porta = PortaLivre();
    m_servidor = std::make_unique<QProcess>();
    m_servidor->setProcessChannelMode(QProcess::MergedChannels);
    // --no-defaults has to come first; it keeps the machine's own option files from changing the
    // test server.
    QStringList sargs{QStringLiteral("--no-defaults"),
                      QStringLiteral("--datadir=") + dados,
                      QStringLiteral("--tmpdir=") + m_pasta.filePath(QStringLiteral("tmp")),
                      QStringLiteral("--socket=") + socket,
                      QStringLiteral("--pid-file=") + m_pasta.filePath(QStringLiteral("mysqld.pid")),
                      QStringLiteral("--port=") + QString::number(m_porta),
                      QStringLiteral("--bind-address=127.0.0.1"),
                      QStringLiteral("--skip-name-resolve"),
                      QStringLiteral("--innodb-buffer-pool-size=16M"),
                      QStringLiteral("--innodb-log-file-size=8M"),
                      QStringLiteral("--skip-log-bin")};
    sargs += m_argsTls;
    if (root)
        sargs << QStringLiteral("--user=root");
    m_servidor->start(QStringLiteral("mariadbd"), sargs);
    if (!m_servidor->waitForStarted(10000))
        throw Falha("mariadbd não iniciou");

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_conexao);
    db.setUserName(QStringLiteral("root"));
    // The socket lies in this server's own folder, so the login cannot reach another server that
    // happened to take the port.
    db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socket);
    QDeadlineTimer prazo(60000);
    while (!db.open()) {
        // Retries every 100 ms until a login succeeds, the process is seen to have ended or 60
        // seconds have passed.
        if (prazo.hasExpired() || m_servidor->state() != QProcess::Running) {
            // Collects the last output for the message and lets QProcess notice an exit; iniciar()
            // looks at that state to decide on another attempt.
            m_servidor->waitForFinished(1000);
            throw Falha(("mariadbd não aceitou conexões: " + db.lastError().text().toUtf8() + "\n"
                         + m_servidor->readAll())
                            .toStdString());
        }
        QThread::msleep(100);
    }
}

// Replaces the certificate of a running TLS server. The same authority signs the new one, so
// clients that trust it need no change. Requires an iniciar() with TLS, which sets m_ca and
// m_chaveCa.
void ServidorMariaDbTeste::trocarCertificado(const QString &nomes)
{
    CertificadosTeste ca;
    ca.ca = m_ca;
    ca.chaveCa = m_chaveCa;
    // Written beside, then put in the place the server reads them from.
    const QString pasta = m_pasta.filePath(QStringLiteral("tls"));
    try {
        const CertificadosTeste novo = ca.emitir(pasta, QStringLiteral("troca"), nomes);
        for (const auto &[de, para] : {std::pair{novo.certificado, QStringLiteral("mariadb.pem")},
                                       std::pair{novo.chave, QStringLiteral("mariadb.key")}}) {
            const QString destino = QDir(pasta).filePath(para);
            // QFile::rename does not overwrite an existing file, hence the removal first.
            if (!QFile::remove(destino) || !QFile::rename(de, destino))
                throw Falha("certificado do servidor não trocado");
        }
    } catch (const CertificadosTeste::Falha &f) {
        throw Falha(f.what());
    }
    // Makes the server load the new files without a restart; connections already open keep their
    // session.
    executar(QStringLiteral("FLUSH SSL"));
}

// Fills the server until it refuses the limited user and returns how many connections are held;
// liberarConexoes() gives them back. The limit is lowered first, as 40 attempts would not reach
// the usual 151. The control connection counts towards the 10 too.
int ServidorMariaDbTeste::ocuparConexoes()
{
    executar(QStringLiteral("SET GLOBAL max_connections = 10"));
    for (int i = 0; i < 40; ++i) {
        const QString nome = m_conexao + QStringLiteral("_ocupa_") + QString::number(i);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), nome);
        db.setHostName(host());
        db.setPort(m_porta);
        db.setDatabaseName(banco());
        db.setUserName(usuario());
        db.setPassword(m_senha);
        if (!db.open()) {
            const QString erro = db.lastError().text();
            // The handle is dropped before the name is removed, as Qt requires; the error text is
            // copied beforehand.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(nome);
            if (!erro.contains(QLatin1String("Too many connections")))
                throw Falha(("conexão recusada por outro motivo: " + erro).toStdString());
            return int(m_ocupadas.size());
        }
        m_ocupadas << nome;
    }
    throw Falha("o servidor não recusou conexões");
}

void ServidorMariaDbTeste::liberarConexoes()
{
    for (const QString &nome : std::as_const(m_ocupadas)) {
        QSqlDatabase::database(nome, false).close();
        QSqlDatabase::removeDatabase(nome);
    }
    m_ocupadas.clear();
    // Restores MariaDB's default limit. The control connection can do this only while the server
    // lives, so the step is skipped after a crash.
    if (m_servidor && m_servidor->state() == QProcess::Running)
        executar(QStringLiteral("SET GLOBAL max_connections = 151"));
}

int ServidorMariaDbTeste::conexoesDoUsuario()
{
    // Asked as root, which sees all users' connections. Those held by ocuparConexoes() are
    // included; the control connection is not, as it logs in as root.
    return valor(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = ?"), {usuario()})
        .toInt();
}

int ServidorMariaDbTeste::conexoesVistasPeloUsuario()
{
    // Qt ties a connection to the thread that opened it, so this method opens one of its own,
    // named after the calling thread, instead of using the control connection.
    const QString nome = m_conexao + QStringLiteral("_contagem_") + QString::number(quintptr(QThread::currentThreadId()), 16);
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), nome);
        db.setHostName(host());
        db.setPort(m_porta);
        db.setDatabaseName(banco());
        db.setUserName(usuario());
        db.setPassword(m_senha);
        if (db.open()) {
            QSqlQuery q(db);
            // The user sees its own connections, this one included, hence the minus one: with two
            // others open the count is 3 and the result 2. A failed login or query leaves -1.
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = '%1'")
                           .arg(usuario()))
                && q.next())
                n = q.value(0).toInt() - 1;
        }
        db.close();
    }
    // Only after the inner block, when the query and the handle are gone, may the name be removed.
    QSqlDatabase::removeDatabase(nome);
    return n;
}

qint64 ServidorMariaDbTeste::logins()
{
    // A running total since the server started, which counts failed attempts and the control
    // connection as well; compare two readings to learn what happened in between.
    return valor(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                                "WHERE VARIABLE_NAME = 'CONNECTIONS'"))
        .toLongLong();
}

void ServidorMariaDbTeste::parar()
{
    // Comes first because liberarConexoes() still needs the control connection to restore the
    // limit. Each step checks what exists, so a second call finds nothing to do.
    if (!m_ocupadas.isEmpty())
        liberarConexoes();
    if (QSqlDatabase::contains(m_conexao)) {
        QSqlDatabase::database(m_conexao, false).close();
        QSqlDatabase::removeDatabase(m_conexao);
    }
    if (m_servidor) {
        if (m_servidor->state() != QProcess::NotRunning) {
            // A polite stop lets the server close its data files; after 15 seconds it is killed.
            m_servidor->terminate();
            if (!m_servidor->waitForFinished(15000)) {
                m_servidor->kill();
                m_servidor->waitForFinished(5000);
            }
        }
        m_servidor.reset();
    }
}

QString ServidorMariaDbTeste::conexao()
{
    return m_conexao;
}

void ServidorMariaDbTeste::executar(const QString &sql, const QVariantList &parametros)
{
    valor(sql, parametros);
}

QVariant ServidorMariaDbTeste::valor(const QString &sql, const QVariantList &parametros)
{
    // Uses the control connection, so it must run on the thread that called iniciar().
    QSqlDatabase db = QSqlDatabase::database(m_conexao, false);
    QSqlQuery q(db);
    bool ok;
    if (parametros.isEmpty()) {
        ok = q.exec(sql);
    } else {
        // Values are bound to the "?" marks in order. A failed prepare skips exec(), and its error
        // is the one reported.
        ok = q.prepare(sql);
        for (const QVariant &p : parametros)
            q.addBindValue(p);
        ok = ok && q.exec();
    }
    if (!ok)
        throw Falha((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    // First column of the first row. A statement without a result set, or a SELECT without rows,
    // gives an invalid QVariant, which toInt() turns into 0.
    return q.isSelect() && q.next() ? q.value(0) : QVariant();
}

} // namespace ferramentas
