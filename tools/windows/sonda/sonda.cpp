// Checks that the Windows libraries load and work. Prints one line per check, "ok" or "falha",
// and ends with the number of failures as exit code.
//   sonda_dependencias [firebird=...] [host porta usuario senha banco [opcoes_tls]]
// With the server's address: connects through the MYSQL driver and runs a query; with TLS
// options for the driver (e.g. "SSL_CA=C:\\ca.pem"), once more with them, over TLS. With
// "firebird=" (see Firebird below), a query through the IBASE driver and fbclient.dll.
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <sodium.h>
#include <windows.h>

#include <cstdio>

namespace {

int g_falhas = 0;

void Relatar(bool ok, const QString &o_que, const QString &detalhe = QString())
{
    if (!ok)
        ++g_falhas;
    std::printf("%s %s%s\n", ok ? "ok" : "falha", qUtf8Printable(o_que),
                detalhe.isEmpty() ? "" : qUtf8Printable(QStringLiteral(": ") + detalhe));
    std::fflush(stdout);
}

void Sodium()
{
    if (sodium_init() < 0) {
        Relatar(false, QStringLiteral("libsodium"), QStringLiteral("sodium_init"));
        return;
    }
    // SHA-256 of "abc" (FIPS 180-2, appendix B.1)
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, reinterpret_cast<const unsigned char *>("abc"), 3);
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(h), sizeof h).toHex();
    const bool hashOk = hex == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // A signature made here verifies, and fails once the message changes.
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES], sig[crypto_sign_BYTES];
    crypto_sign_keypair(pk, sk);
    unsigned char msg[] = "release";
    crypto_sign_detached(sig, nullptr, msg, sizeof msg, sk);
    const bool assinaturaOk = crypto_sign_verify_detached(sig, msg, sizeof msg, pk) == 0;
    msg[0] ^= 1;
    const bool adulteradaRecusada = crypto_sign_verify_detached(sig, msg, sizeof msg, pk) != 0;
    Relatar(hashOk && assinaturaOk && adulteradaRecusada, QStringLiteral("libsodium"),
            QString::fromLatin1(sodium_version_string()));
}

void Drivers()
{
    const QStringList drivers = QSqlDatabase::drivers();
    Relatar(drivers.contains(QStringLiteral("QMYSQL")) && drivers.contains(QStringLiteral("QIBASE")),
            QStringLiteral("drivers"), drivers.join(QLatin1Char(' ')));
}

// The IBASE driver links fbclient.dll, the client that travels beside the programs: the line
// names the file Windows loaded.
void Ibase()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("ibase"));
        wchar_t caminho[MAX_PATH] = {};
        const HMODULE cliente = ::GetModuleHandleW(L"fbclient.dll");
        if (cliente)
            ::GetModuleFileNameW(cliente, caminho, MAX_PATH);
        Relatar(db.isValid() && cliente, QStringLiteral("QIBASE carregado"),
                db.isValid() ? QString::fromWCharArray(caminho) : db.lastError().text());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ibase"));
}

// "firebird=HOST/PORTA:BANCO;USUARIO;SENHA;METODO": connects through the IBASE driver as the
// synchroniser does (UTF8), checks the sign-in method the server reports (Srp, or Legacy_Auth
// as a Firebird 2.5 server has it), and writes and reads back Portuguese text with a parameter.
void Firebird(const QString &especificacao)
{
    const QStringList p = especificacao.mid(int(qstrlen("firebird="))).split(QLatin1Char(';'));
    const QString nome = QStringLiteral("QIBASE ") + p.value(1) + QLatin1Char(' ') + p.value(3);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("fb"));
        db.setDatabaseName(p.value(0));
        db.setUserName(p.value(1));
        db.setPassword(p.value(2));
        db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
        const QString texto = QStringLiteral("Açaí com maçã, pão e coração: R$ 10,50");
        if (!db.open()) {
            Relatar(false, nome, db.lastError().text());
        } else {
            QSqlQuery q(db);
            QSqlQuery ida(db);
            QSqlQuery volta(db);
            QString erro;
            if (!q.exec(QStringLiteral("SELECT MON$AUTH_METHOD, MON$CLIENT_VERSION, RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') "
                                       "FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"))
                || !q.next())
                erro = q.lastError().text();
            if (erro.isEmpty()) {
                ida.prepare(QStringLiteral("UPDATE OR INSERT INTO SONDA (ID, TEXTO) VALUES (1, :texto) MATCHING (ID)"));
                ida.bindValue(QStringLiteral(":texto"), texto);
                if (!ida.exec())
                    erro = ida.lastError().text();
            }
            if (erro.isEmpty() && (!volta.exec(QStringLiteral("SELECT TEXTO, OCTET_LENGTH(TEXTO) FROM SONDA WHERE ID = 1"))
                                   || !volta.next()))
                erro = volta.lastError().text();
            if (!erro.isEmpty()) {
                Relatar(false, nome, erro);
            } else {
                const QString metodo = q.value(0).toString().trimmed();
                Relatar(metodo == p.value(3) && volta.value(0).toString() == texto
                            && volta.value(1).toInt() == texto.toUtf8().size(),
                        nome,
                        QStringLiteral("método %1, cliente %2, servidor %3, texto \"%4\"")
                            .arg(metodo, q.value(1).toString().trimmed(), q.value(2).toString(), volta.value(0).toString()));
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fb"));
}

// Connects through the MYSQL driver and runs a prepared query; with TLS options, over TLS
// (Connector/C's Schannel), and reports the session's TLS version.
void Mysql(const QStringList &args, const QString &tlsOpcoes)
{
    const QString nome = tlsOpcoes.isEmpty() ? QStringLiteral("QMYSQL") : QStringLiteral("QMYSQL ") + tlsOpcoes;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("web"));
        if (!db.isValid()) {
            Relatar(false, nome, QStringLiteral("driver não carregou"));
        } else {
            db.setHostName(args.at(0));
            db.setPort(args.at(1).toInt());
            db.setUserName(args.at(2));
            db.setPassword(args.at(3));
            db.setDatabaseName(args.at(4));
            QString opcoes = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=10");
            if (!tlsOpcoes.isEmpty())
                opcoes += QLatin1Char(';') + tlsOpcoes;
            db.setConnectOptions(opcoes);
            if (!db.open()) {
                Relatar(false, nome, db.lastError().text());
            } else {
                // As the launcher reads the web release database: a prepared query with a
                // named parameter, text in UTF-8 both ways.
                QSqlQuery q(db);
                q.prepare(QStringLiteral("SELECT nome, versao FROM versoes WHERE programa = :prog AND nome <> :nome"));
                q.bindValue(QStringLiteral(":prog"), 7);
                q.bindValue(QStringLiteral(":nome"), QStringLiteral("maçã"));
                QSqlQuery tls(db);
                if (!q.exec() || !q.next()) {
                    Relatar(false, nome, q.lastError().text());
                } else if (!tls.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_version'")) || !tls.next()) {
                    Relatar(false, nome, tls.lastError().text());
                } else {
                    const QString versaoTls = tls.value(1).toString();
                    Relatar(q.value(0).toString() == QStringLiteral("açaí") && q.value(1).toDouble() == 2.5
                                && versaoTls.isEmpty() == tlsOpcoes.isEmpty(),
                            nome,
                            QStringLiteral("versao %1 %2").arg(q.value(1).toString(), versaoTls).trimmed());
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("web"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    Sodium();
    Drivers();
    Ibase();
    QStringList mysql;
    for (const QString &a : args) {
        if (a.startsWith(QLatin1String("firebird=")))
            Firebird(a);
        else
            mysql << a;
    }
    if (mysql.size() >= 5)
        Mysql(mysql, QString());
    for (qsizetype i = 5; i < mysql.size(); ++i)
        Mysql(mysql, mysql.at(i));
    return g_falhas;
}
