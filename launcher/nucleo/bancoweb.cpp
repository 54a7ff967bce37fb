/*
 * Logs in to the web release database over MySQL, reads the versions published for a program and
 * registers machines against a daily quota. AbrirConexaoWeb writes the TLS and sign-in rules to a
 * temporary option file, puts it in force around the login and checks the outcome before handing
 * the file to its caller. BancoWeb owns a named Qt connection and that file; its queries look the
 * connection up by name, so abrir or garantirAberto must come first. ocuparVaga runs clientesHoje
 * and registrar under one server lock, so that count and insert act as a single step.
 */
#include "launcher/nucleo/bancoweb.h"

#include "platform/erro.h"
#include "platform/cliente_mysql.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace launcher {

namespace {

// Shared by all BancoWeb objects of the process. Relaxed order is enough: the value has to be
// unique, and nothing else is published through it.
QAtomicInt g_conexoes;

// Prefers the server's own words, then Qt's text, then a fixed sentence, so that an error raised
// with it is not blank.
QString Mensagem(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("erro desconhecido do banco de dados") : t;
}

// Sign-in methods that never put the password on the wire as it is; with TLS the clear-text
// method (PAM and the like) is safe too.
const char kMetodosSemTls[] = "mysql_native_password,client_ed25519";
const char kMetodosComTls[] = "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password,"
                              "mysql_clear_password";

// Builds the text of the option file from the configuration. With webTls and a CA file it holds
// ssl-enforce, ssl-verify-server-cert, ssl-ca and the longer method list; without webTls, just the
// shorter list.
QByteArray OpcoesDaBiblioteca(const Configuracao &c)
{
    QByteArray t("[client]\n");
    if (c.webTls) {
        t += "ssl-enforce=1\nssl-verify-server-cert=1\n";
        if (!c.webArquivoCA.isEmpty()) {
            const QString ca = QFileInfo(c.webArquivoCA).absoluteFilePath();
            if (!QFileInfo(ca).isReadable())
                throw comum::Erro(QStringLiteral("arquivo de CA do servidor WEB ilegível: %1").arg(ca));
            const QByteArray nome = QFile::encodeName(ca);
            // The path goes into a line-based file unquoted: a line break would start another
            // option, and '#' or a quote would change how the value is read.
            if (nome.contains('\n') || nome.contains('\r') || nome.contains('#') || nome.contains('"'))
                throw comum::Erro(QStringLiteral("caminho do arquivo de CA do servidor WEB inválido: %1").arg(ca));
            t += "ssl-ca=" + nome + "\n";
        }
        t += QByteArray("restricted-auth=") + kMetodosComTls + "\n";
    } else {
        t += QByteArray("restricted-auth=") + kMetodosSemTls + "\n";
    }
    return t;
}

// Adds to the server's text what the refusal means for the password. The restricted_auth case is
// tested first, because it applies with and without TLS and its text could also mention SSL.
QString MensagemConexao(const QSqlError &e, const Configuracao &c)
{
    const QString t = Mensagem(e);
    if (t.contains(QLatin1String("restricted_auth")))
        return QStringLiteral("o servidor WEB pediu um método de autenticação que enviaria a senha sem proteção; "
                              "conexão recusada, a senha não foi enviada (%1)")
            .arg(t);
    if (c.webTls && (t.contains(QLatin1String("SSL")) || t.contains(QLatin1String("TLS"))))
        return QStringLiteral("conexão segura (TLS) com o servidor WEB recusada, a senha não foi enviada: %1").arg(t);
    return t;
}

} // namespace

void AbrirConexaoWeb(QSqlDatabase &db, const Configuracao &c, std::unique_ptr<QTemporaryFile> &opcoes, quint64 *idConexao)
{
    if (c.webHost.isEmpty() || c.webBanco.isEmpty() || c.webUsuario.isEmpty())
        throw comum::Erro(QStringLiteral("conexão com o servidor WEB não configurada"));
    if (!db.isValid())
        throw comum::Erro(QStringLiteral("driver MySQL indisponível"));
    // The settings below take effect at the next open, so a connection still open from before is
    // ended first.
    db.close();

    const QByteArray conteudo = OpcoesDaBiblioteca(c);
    auto arquivo = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("brelsys_web_XXXXXX.cnf")));
    // A short write counts as a failure too: a truncated file could lack the lines that demand TLS
    // or restrict the sign-in method.
    if (!arquivo->open() || arquivo->write(conteudo) != conteudo.size() || !arquivo->flush())
        throw comum::Erro(QStringLiteral("não foi possível preparar a conexão segura: %1").arg(arquivo->errorString()));
    // Closing releases the handle but keeps the file on disk; QTemporaryFile removes it when the
    // object is destroyed. From here on it is used by name.
    arquivo->close();

    db.setHostName(c.webHost);
    db.setPort(c.webPorta);
    db.setDatabaseName(c.webBanco);
    db.setUserName(c.webUsuario);
    db.setPassword(c.webSenha);
    // No reconnection by the client library: a connection lives for the few queries of one
    // step, and a lost one fails that step (tried again later) rather than logging in again
    // behind the caller's back, which would also drop a named lock the step holds.
    db.setConnectOptions(
        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=30;MYSQL_OPT_READ_TIMEOUT=30;MYSQL_OPT_WRITE_TIMEOUT=30"));
    bool aberto = false;
    bool aplicadas = false;
    quint64 id = 0;
    {
        // The options object lives just around the login, and its answers are read before it goes
        // out of scope.
        const plataforma::OpcoesClienteMySql opcoesCliente(arquivo->fileName());
        aberto = db.open();
        aplicadas = opcoesCliente.aplicadas();
        id = opcoesCliente.idConexao();
    }
    // Tested before the result of open(): a login made without the option file had neither the TLS
    // demand nor the method restriction, so it is closed even if it succeeded.
    if (!aplicadas) {
        db.close();
        throw comum::Erro(QStringLiteral("as opções de segurança da conexão com o servidor WEB não puderam ser aplicadas"));
    }
    if (!aberto)
        throw comum::Erro(MensagemConexao(db.lastError(), c));
    if (c.webTls) {
        // The library was asked for TLS; the session confirms it before any query of ours.
        QSqlQuery q(db);
        // The row holds the variable's name in column 0 and its value in column 1; an empty cipher
        // means the session is not encrypted.
        if (!q.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'")) || !q.next()
            || q.value(1).toString().isEmpty()) {
            db.close();
            throw comum::Erro(QStringLiteral("a conexão com o servidor WEB não está protegida por TLS"));
        }
    }
    // Reached on success alone. After an exception the caller's pointer and number are as they
    // were, and the new temporary file is removed with its local owner.
    opcoes = std::move(arquivo);
    if (idConexao)
        *idConexao = id;
}

// Picks the connection name, web_0 for the first object, web_1 for the next, but connects to
// nothing; abrir registers the name with Qt.
BancoWeb::BancoWeb(const Configuracao &config)
    : m_config(config)
    , m_nome(QStringLiteral("web_") + QString::number(g_conexoes.fetchAndAddRelaxed(1)))
{
}

BancoWeb::~BancoWeb()
{
    if (QSqlDatabase::contains(m_nome)) {
        // The false keeps Qt from opening a closed connection just to close it. The temporary
        // handle ends with this statement, as removeDatabase expects no handle still in use.
        QSqlDatabase::database(m_nome, false).close();
        QSqlDatabase::removeDatabase(m_nome);
    }
}

QSqlDatabase BancoWeb::banco() const
{
    return QSqlDatabase::database(m_nome, false);
}

void BancoWeb::abrir()
{
    // The registered connection is reused, since addDatabase with a name already taken would
    // replace it.
    QSqlDatabase db = QSqlDatabase::contains(m_nome) ? banco()
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_nome);
    AbrirConexaoWeb(db, m_config, m_opcoes, &m_idConexao);
}

// The name stays registered, so abrir can open it again. The option file goes after the connection
// that may still need it, and m_idConexao keeps the last number.
void BancoWeb::fechar()
{
    if (QSqlDatabase::contains(m_nome))
        banco().close();
    m_opcoes.reset();
}

// Tells Qt's local state without asking the server: a connection lost on the way still counts as
// open until a query fails.
bool BancoWeb::aberto() const
{
    return QSqlDatabase::contains(m_nome) && banco().isOpen();
}

void BancoWeb::garantirAberto()
{
    if (!aberto())
        abrir();
}

// Sorts by version in the server and reads just the first row. Columns are found by name, because
// "select *" promises no order.
ReleaseWeb BancoWeb::ultimaRelease(int programa)
{
    QSqlQuery q(banco());
    q.prepare(QStringLiteral("select * from versoes where programa = :prog order by versao DESC"));
    q.bindValue(QStringLiteral(":prog"), programa);
    if (!q.exec())
        throw comum::Erro(Mensagem(q.lastError()));
    ReleaseWeb r;
    if (q.next()) {
        const QSqlRecord rec = q.record();
        r.versao = q.value(rec.indexOf(QStringLiteral("versao"))).toDouble();
        r.cancelado = q.value(rec.indexOf(QStringLiteral("cancelado"))).toInt() != 0;
        r.dataRelease = q.value(rec.indexOf(QStringLiteral("data_release"))).toDateTime();
        r.quantidadeDia = q.value(rec.indexOf(QStringLiteral("quantidade_dia"))).toInt();
    }
    return r;
}

// An aggregate without GROUP BY gives one row even for no matches; its NULL then converts to 0.
double BancoWeb::versaoMaxima(int programa)
{
    QSqlQuery q(banco());
    q.prepare(QStringLiteral("select max(versao) from versoes where programa = :prog"));
    q.bindValue(QStringLiteral(":prog"), programa);
    if (!q.exec())
        throw comum::Erro(Mensagem(q.lastError()));
    return q.next() ? q.value(0).toDouble() : 0.0;
}

// Duplicates are kept, so two rows of one machine use two places when ocuparVaga compares the size
// of this list with the quota.
QStringList BancoWeb::clientesHoje(int programa, double versao)
{
    QSqlQuery q(banco());
    q.prepare(QStringLiteral("select * from versoes_clientes where prog_id = :prog and versao = :versao "
                             "and DATE(data) = DATE(NOW())"));
    q.bindValue(QStringLiteral(":prog"), programa);
    q.bindValue(QStringLiteral(":versao"), versao);
    if (!q.exec())
        throw comum::Erro(Mensagem(q.lastError()));
    const int coluna = q.record().indexOf(QStringLiteral("pc_id"));
    QStringList maquinas;
    while (q.next())
        maquinas << q.value(coluna).toString();
    return maquinas;
}

// Takes the lock, counts, and inserts if there is room. For program 3 and version 2.5 the lock is
// brelsys_cota_3_2.5, so other programs and versions do not wait for it. Needs an open connection,
// the same one throughout, because the lock belongs to it.
BancoWeb::Vaga BancoWeb::ocuparVaga(const QString &pcId, int programa, double versao, int quantidadeDia,
                                    const QDateTime &quando, const std::function<void()> &antesDeRegistrar)
{
    // A named lock needs no privilege beyond the connection, works whatever the table's
    // engine, and goes with the connection if this machine dies holding it.
    const QString nome = QStringLiteral("brelsys_cota_%1_%2").arg(programa).arg(QString::number(versao, 'g', 15));
    QSqlDatabase db = banco();
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT GET_LOCK(:nome, :espera)"));
        q.bindValue(QStringLiteral(":nome"), nome);
        q.bindValue(QStringLiteral(":espera"), kEsperaTravaCotaS);
        if (!q.exec() || !q.next())
            throw comum::Erro(Mensagem(q.lastError()));
        // GET_LOCK gives 1 when taken, 0 when the wait ran out and NULL on an error. The 10 s wait
        // stays below the 30 s read time-out of the connection, so the server answers first.
        if (q.value(0).isNull() || q.value(0).toInt() != 1)
            throw comum::Erro(QStringLiteral("o limite de clientes está ocupado por outra máquina há mais de %1 s")
                                  .arg(kEsperaTravaCotaS));
    }
    // Created once the lock is held, so it releases on each return below and also when a query or
    // the callback throws.
    const auto liberar = qScopeGuard([&db, &nome] {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT RELEASE_LOCK(:nome)"));
        q.bindValue(QStringLiteral(":nome"), nome);
        q.exec(); // a connection that went takes its lock with it
    });
    const QStringList hoje = clientesHoje(programa, versao);
    // Comes before the quota test, so a machine that has its place gets through even when the day
    // is full.
    if (hoje.contains(pcId))
        return Vaga::JaRegistrada;
    // With a quota of 5, four rows leave room and five do not; a quota of 0 admits no new machine.
    if (quantidadeDia <= hoje.size())
        return Vaga::Esgotada;
    // An exception from the callback leaves no row behind and frees the lock.
    if (antesDeRegistrar)
        antesDeRegistrar();
    // Commits before the guard releases the lock, so the next holder already counts this row.
    registrar(pcId, programa, versao, quando);
    return Vaga::Registrada;
}

// Inserts without looking at the quota or at existing rows; ocuparVaga does both before calling
// it.
void BancoWeb::registrar(const QString &pcId, int programa, double versao, const QDateTime &quando)
{
    QSqlDatabase db = banco();
    if (!db.transaction())
        throw comum::Erro(Mensagem(db.lastError()));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into versoes_clientes (pc_id, prog_id, versao, data) "
                             "values (:pc, :prog, :versao, :data)"));
    q.bindValue(QStringLiteral(":pc"), pcId);
    q.bindValue(QStringLiteral(":prog"), programa);
    q.bindValue(QStringLiteral(":versao"), versao);
    q.bindValue(QStringLiteral(":data"), quando.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (!q.exec()) {
        // The message is taken before the rollback sends another command on the same connection.
        const QString erro = Mensagem(q.lastError());
        db.rollback();
        throw comum::Erro(erro);
    }
    if (!db.commit())
        throw comum::Erro(Mensagem(db.lastError()));
}

} // namespace launcher
