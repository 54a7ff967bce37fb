#pragma once

#include <QString>
#include <QtGlobal>

// Options of the MySQL client library that the SQL driver cannot pass (server certificate
// and host-name verification, TLS required, which sign-in methods may be used), applied to
// the driver's connection before it reaches the server. The driver opens its connection
// inside QSqlDatabase::open(), out of our reach; the library's connect call is taken over
// in this program (here the program exports its own; on Windows the loaded driver's import
// of it is redirected), and on the thread that holds an `OpcoesClienteMySql` it first points
// the connection at an option file of the library's own format. Other connections of the
// program pass unchanged. The driver must be loaded (a QMYSQL connection added) before one
// is made.
namespace plataforma {

class OpcoesClienteMySql
{
public:
    // `arquivo`: an option file with a [client] group, read by the library at connect time.
    explicit OpcoesClienteMySql(const QString &arquivo);
    ~OpcoesClienteMySql();
    OpcoesClienteMySql(const OpcoesClienteMySql &) = delete;
    OpcoesClienteMySql &operator=(const OpcoesClienteMySql &) = delete;

    // True once a connect on this thread ran with the file; a connection opened without it
    // must not be used, since it may have gone out without the options.
    bool aplicadas() const;
    // The server's number of the connection made with the file (MySQL's thread id: the
    // server numbers its logins one after another); 0 before, or when the library cannot
    // tell.
    quint64 idConexao() const { return m_idConexao; }

private:
    QByteArray m_arquivo;
    OpcoesClienteMySql *m_anterior;
    bool m_aplicadas = false;
    quint64 m_idConexao = 0;

    friend struct AplicacaoOpcoesMySql;
};

} // namespace plataforma
