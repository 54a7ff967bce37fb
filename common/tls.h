#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

// TLS for the programs' HTTPS clients: the system's CA certificates plus those of a CA file
// that a setting names (a chain with a CA of its own), peer and host-name verification on.
namespace comum {

// `arquivoCA`: PEM file with one or more CA certificates; empty: the system's alone.
// Raises comum::Erro when the file cannot be read or holds no certificate.
QSslConfiguration ConfiguracaoTls(const QString &arquivoCA);

// True for an "http://" address whose host is not this machine (a loopback address or
// "localhost"): what a request to it carries can be read and answered by anyone on the way.
bool TrafegaEmClaro(const QUrl &url);

} // namespace comum
