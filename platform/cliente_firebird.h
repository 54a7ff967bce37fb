#pragma once

#include <QByteArray>

// Client-side settings of the Firebird client library (its per-connection configuration:
// "AuthClient = ...", "WireCrypt = ..." lines in the format of its own firebird.conf) for the
// connections the SQL driver opens on this thread, which the driver has no option for. The
// driver attaches inside QSqlDatabase::open(), out of our reach: the library's attach call is
// taken over in this program (here the program exports its own; on Windows the loaded
// driver's import of it is redirected), and on the thread that holds a
// `ConfiguracaoClienteFirebird` the settings are added to the attach's parameters before it
// reaches the library. Other connections of the program pass unchanged. The driver must be
// loaded (a QIBASE connection added) before one is made.
namespace plataforma {

class ConfiguracaoClienteFirebird
{
public:
    // `configuracao`: at most 255 bytes of "Chave = valor" lines.
    explicit ConfiguracaoClienteFirebird(QByteArray configuracao);
    ~ConfiguracaoClienteFirebird();
    ConfiguracaoClienteFirebird(const ConfiguracaoClienteFirebird &) = delete;
    ConfiguracaoClienteFirebird &operator=(const ConfiguracaoClienteFirebird &) = delete;

    // True once an attach on this thread went out with the settings; a connection opened
    // without them must not be used, since it may have signed in without them.
    bool aplicada() const { return m_aplicada; }

private:
    QByteArray m_configuracao;
    ConfiguracaoClienteFirebird *m_anterior;
    bool m_aplicada = false;

    friend struct AplicacaoConfiguracaoFirebird;
};

} // namespace plataforma
