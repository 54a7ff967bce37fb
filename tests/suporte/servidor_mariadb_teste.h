#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>
#include <stdexcept>

namespace ferramentas {

// A throwaway MariaDB server for tests: its own data folder in a temporary folder, listening
// on 127.0.0.1 at a free port, holding the web release database ("versoes",
// "versoes_clientes") and a user with a random password. Stopped and removed on destruction.
// It speaks TLS with a certificate of its own CA (`arquivoCA()`) issued for `nomesCertificado`
// (subjectAltName entries), or without TLS at all when `tls` is false.
class ServidorMariaDbTeste
{
public:
    struct Falha : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    explicit ServidorMariaDbTeste(bool tls = true,
                                  QString nomesCertificado = QStringLiteral("IP:127.0.0.1,DNS:localhost"));
    ~ServidorMariaDbTeste();
    ServidorMariaDbTeste(const ServidorMariaDbTeste &) = delete;
    ServidorMariaDbTeste &operator=(const ServidorMariaDbTeste &) = delete;

    // Initialises the data folder, starts the server and creates the database, the user
    // and the schema. Raises Falha with the server's output when it cannot.
    void iniciar();
    void parar();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int porta() const { return m_porta; }
    QString banco() const { return QStringLiteral("brelsys_web"); }
    QString usuario() const { return QStringLiteral("brelsys"); }
    QString senha() const { return m_senha; }
    // The CA file that signs the server's certificate ("webArquivoCA"); empty without TLS.
    QString arquivoCA() const { return m_ca; }
    // The server presents from now on a certificate of the same CA issued for `nomes`.
    void trocarCertificado(const QString &nomes);

    // A statement on the test database as the administrator (through the server's socket),
    // with positional "?" parameters. Raises Falha.
    void executar(const QString &sql, const QVariantList &parametros = {});
    // First column of the first row.
    QVariant valor(const QString &sql, const QVariantList &parametros = {});

    // Takes every connection the server has left (its limit lowered to its floor of 10), as
    // the test user from the calling thread, so that the next login is refused with "Too many
    // connections"; the number taken. liberarConexoes() gives them back (same thread) and
    // restores the limit; the destructor does too.
    int ocuparConexoes();
    void liberarConexoes();
    // The test user's connections open now.
    int conexoesDoUsuario();
    // The same, from any thread: counted over a connection of the test user's own (who sees
    // its own), less that one; -1 when it cannot log in.
    int conexoesVistasPeloUsuario();
    // Logins the server has seen since it started (refused ones too).
    qint64 logins();

private:
    void IniciarServidor(const QString &dados, const QString &socket, bool root);
    QString conexao();

    QTemporaryDir m_pasta;
    std::unique_ptr<QProcess> m_servidor;
    int m_porta = 0;
    QString m_senha;
    QString m_conexao;
    bool m_tls;
    QString m_nomesCertificado;
    QString m_ca;
    QString m_chaveCa;
    QStringList m_argsTls;
    QStringList m_ocupadas;
};

} // namespace ferramentas
