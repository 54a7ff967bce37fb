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

    // "localhost:/x/BASE.FDB", "127.0.0.1/3051:/x/BASE.FDB", or the file alone when embedded.
    QString descricao() const;
};

// `host` as Firebird writes it ("servidor", "servidor/3051"); empty means "localhost".
EnderecoFirebird EnderecoNoServidor(const QString &host, const QString &arquivo);

// Opens the QIBASE connection `nome` (created when missing, closed first when open).
// Through a server, the server must accept a connection and answer the sign-in within
// `limite`, so a host that is down, unreachable, or that accepts and never answers fails
// then instead of after the client library's own minutes.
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
