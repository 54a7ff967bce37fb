#pragma once

#include <QString>
#include <chrono>

namespace sincronizador {

// The synchroniser's settings file, beside the program.
inline const QString kArquivoConfiguracao = QStringLiteral("mirtana_sync.ini");
inline const QString kSecaoConfiguracao = QStringLiteral("config");

struct Configuracao
{
    QString banco;                 // local file, or "host:path" / "host/port:path" for a server
    QString usuario;
    QString senha;                 // secret: never logged or shown
    QString urlBase;               // "http://host[:port]"
    QString token;                 // secret: never logged or shown
    std::chrono::milliseconds intervalo{120000};
    std::chrono::milliseconds esperaEnvio{1000};
    std::chrono::milliseconds limiteHttp{30000};
};

// Missing keys take their defaults; the password, the address and the token have none.
Configuracao LerConfiguracao(const QString &arquivoIni);

// Where the database lives: a server when the name carries a host, else a local file
// opened with the embedded engine.
struct EnderecoBanco
{
    QString host;   // empty: local file
    int porta = -1; // -1: the server's default
    QString arquivo;
};
EnderecoBanco InterpretarBanco(const QString &banco);

} // namespace sincronizador
