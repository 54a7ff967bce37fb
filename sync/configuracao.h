#pragma once

#include "common/firebird.h"

#include <QString>
#include <chrono>

namespace sincronizador {

// The synchroniser's settings file, beside the program.
inline const QString kArquivoConfiguracao = QStringLiteral("mirtana_sync.ini");
inline const QString kSecaoConfiguracao = QStringLiteral("config");
inline const QString kChavePermitirTokenSemTls = QStringLiteral("permitir_token_sem_tls");

struct Configuracao
{
    QString banco;                 // path on the local server, or "host:path" / "host/port:path"
    bool bancoEmbutido = false;    // open `banco` as a local file with the embedded engine
    // The sign-in to the server: never the legacy method, and only encrypted connections.
    bool exigirSrp = false;
    bool exigirCriptografia = false;
    QString usuario;
    QString senha;                 // secret: never logged or shown
    QString urlBase;               // "http://host[:port]" or "https://host[:port]"
    QString urlBaseCA;             // CA file (PEM) trusted for https besides the system's
    QString token;                 // secret: never logged or shown
    // An "http://" `urlBase` to another machine sends the token in clear: refused at start
    // unless this says so (a chain whose service truly has no TLS).
    bool permitirTokenSemTls = false;
    // The pass timer: each interval drawn around `intervalo`, `espalhamento` percent either side,
    // and the first pass after a start at a moment drawn between 0 and `primeiraPassagemMax`
    // (negative: one interval; 0: at once), so stores started together do not post together.
    std::chrono::milliseconds intervalo{120000};
    int espalhamento = 50;
    std::chrono::milliseconds primeiraPassagemMax{-1};
    std::chrono::milliseconds esperaEnvio{1000};
    std::chrono::milliseconds limiteHttp{30000};
    // The longest wait for the database: connecting, a row that the PDV holds.
    std::chrono::milliseconds limiteBanco{15000};
    // A service that could not take an upload for now (429, 502, 503, 504, no answer) gets
    // nothing more in that pass, invoices and closings alike; the next pass comes after a
    // wait drawn between 0 and `atrasoRepeticao` doubled at each further such pass, up to
    // `atrasoRepeticaoMax` (full jitter), and never before the "Retry-After" the service
    // gave, honoured up to `tentarDepoisMax`.
    std::chrono::milliseconds atrasoRepeticao{60000};
    std::chrono::milliseconds atrasoRepeticaoMax{600000};
    std::chrono::milliseconds tentarDepoisMax{3600000};
};

// Missing keys take their defaults; the password, the address and the token have none.
Configuracao LerConfiguracao(const QString &arquivoIni);

// Where the database lives: the server the name carries, else the local Firebird server
// (the PDV's), whose paths are this machine's. Only `embutido` opens the file itself.
comum::EnderecoFirebird InterpretarBanco(const QString &banco, bool embutido = false);

} // namespace sincronizador
