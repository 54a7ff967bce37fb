#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <functional>
#include <memory>
#include <stdexcept>

namespace ferramentas {

// A Firebird 3 server of its own for tests: the Debian server binary started with a root
// folder, security database, lock folder and port (127.0.0.1, four digits) of its own, and
// a random SYSDBA password. Databases it serves are reached only through it.
class ServidorFirebirdTeste
{
public:
    struct Falha : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    ServidorFirebirdTeste() = default;
    ~ServidorFirebirdTeste();
    ServidorFirebirdTeste(const ServidorFirebirdTeste &) = delete;
    ServidorFirebirdTeste &operator=(const ServidorFirebirdTeste &) = delete;

    // Before iniciar(): the sign-in methods the server offers, as firebird.conf names them
    // ("Srp" when not set; "Srp, Legacy_Auth", or "Legacy_Auth" alone as a Firebird 2.5 has).
    // With the legacy method SYSDBA gets a legacy password too, and wire encryption is
    // optional (the legacy method cannot encrypt).
    void definirAutenticacao(const QString &metodos) { m_autenticacao = metodos; }
    // Before iniciar(): the server also takes the legacy sign-in, the only one a Firebird 2.5
    // server has, and `usuario` (a legacy user, at most 8 characters of password count) signs
    // in with it. SYSDBA stays an Srp user.
    void aceitarAcessoLegado(const QString &usuario, const QString &senha);

    // After iniciar(): `nome` opens the database file `arquivo` (an alias of databases.conf),
    // for a client that names a file of this machine otherwise (a Windows program under wine,
    // "Z:/tmp/..."). The server tells a database by its file: both names open the same one.
    void apelidar(const QString &nome, const QString &arquivo);

    // Raises Falha with the reason.
    void iniciar();
    void parar();
    // Stops the server and starts it again on the same port with the same databases; the
    // connections it had are lost, as in a restart of the store's server.
    void reiniciar();
    // A power cut: the server killed outright (SIGKILL, nothing flushed on the way out), then
    // `durante` (the file system forgets what was not durable, say), then started again.
    void matarEReiniciar(const std::function<void()> &durante);

    // Freezes the server (SIGSTOP) as a hung machine would: it keeps its connections and
    // its port, and answers nothing until `descongelar()` (SIGCONT).
    void congelar();
    void descongelar();

    int porta() const { return m_porta; }
    // The server's process id, 0 when it does not run (to freeze it with SIGSTOP, say).
    qint64 pid() const { return m_servidor ? m_servidor->processId() : 0; }
    // "127.0.0.1/<porta>", as a Firebird host with its port.
    QString host() const;
    QString senha() const { return m_senha; }

    // Creates the database file through the server and runs the statements (";" apart).
    void criarBanco(const QString &caminho, const QString &script = QString());
    // A statement on a database of this server, with "?" parameters, committed; the rows of a SELECT.
    QList<QVariantList> consultar(const QString &caminho, const QString &sql, const QVariantList &parametros = {});

private:
    void iniciarProcesso();
    void isql(const QString &script, bool embutido);

    QTemporaryDir m_pasta;
    std::unique_ptr<QProcess> m_servidor;
    int m_porta = 0;
    QString m_senha;
    QString m_autenticacao;
    QString m_usuarioLegado;
    QString m_senhaLegado;
};

} // namespace ferramentas
