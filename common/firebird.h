#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <chrono>
#include <memory>

// Firebird connections as the store runs them: its databases belong to the local Firebird
// server, which the PDV also uses, so they are reached through it ("localhost:" + path);
// a file opened with the embedded engine would be locked against the server. Every wait
// on the database is bounded.
namespace comum {

struct EnderecoFirebird
{
    QString host = QStringLiteral("localhost"); // ignored with `embutido`
    int porta = 3050;
    QString arquivo;                             // path on the server's machine
    bool embutido = false;                       // the local file through the embedded engine
    // The sign-in through a server: Srp, with wire encryption where the server offers it,
    // is asked for first; the legacy method (a password hash anyone on the way can crack)
    // only for a server that refuses Srp and has never signed in with Srp here.
    bool exigirSrp = false;          // never the legacy method
    bool exigirCriptografia = false; // an encrypted connection, or none

    // "localhost:/x/BASE.FDB", "127.0.0.1/3051:/x/BASE.FDB", or the file alone when embedded.
    QString descricao() const;
};

// `host` as Firebird writes it ("servidor", "servidor/3051"); empty means "localhost".
EnderecoFirebird EnderecoNoServidor(const QString &host, const QString &arquivo);

// Where the strongest sign-in method each Firebird host has used is kept: the file
// "firebird_entrada.ini" in the installation root, section [hosts], one "host=Srp" or
// "host=Legacy_Auth" per host. A host that once signed in with Srp is refused the legacy
// method from then on.
QString ArquivoMetodosFirebird();
inline constexpr const char *kMetodoSrp = "Srp";
inline constexpr const char *kMetodoLegado = "Legacy_Auth";
// The method recorded for `host` (as the connection names it, without regard to case);
// empty when none.
QString MetodoRegistrado(const QString &host);

// Opens the QIBASE connection `nome` (created when missing, closed first when open).
// Through a server, the server must accept a connection and answer the sign-in within
// `limite`, so a host that is down, unreachable, or that accepts and never answers fails
// then instead of after the client library's own minutes.
// Through a server, the sign-in follows the `endereco`'s rules above; the method that signed
// in is recorded for the host. A weaker method than the one recorded, or than the settings
// require, is refused before the password leaves, with a message that says why.
// Raises comum::Erro with the database's message (never the password).
QSqlDatabase AbrirFirebird(const QString &nome, const EnderecoFirebird &endereco, const QString &usuario,
                           const QString &senha, std::chrono::milliseconds limite);

// Closes and forgets the connection `nome`.
void FecharFirebird(const QString &nome);

// The database's message of an error, or the driver's when the database gave none.
QString MensagemFirebird(const QSqlError &erro);

// While it lives, the operation running on `banco` (a statement waiting for a row that
// another connection holds, a commit) is cancelled by the server once `limite` has passed,
// or 1.5 s after the program is asked to end; the statement then fails with the server's
// "operation was cancelled". Firebird has no lock time-out that the driver can set, so the
// wait is bounded from outside. A server that does not end the operation within 1 s of the
// cancel (it froze) loses this program's connections to it: the statement fails with a
// network error and the connection must be opened again.
class LimiteEspera
{
public:
    LimiteEspera(const QSqlDatabase &banco, std::chrono::milliseconds limite);
    ~LimiteEspera();
    LimiteEspera(const LimiteEspera &) = delete;
    LimiteEspera &operator=(const LimiteEspera &) = delete;

    // True when the operation was cancelled for running too long.
    bool expirou() const;

private:
    struct Estado;
    std::shared_ptr<Estado> m_estado;
};

} // namespace comum
