#pragma once

#include <QString>
#include <stdexcept>

namespace ferramentas {

// A CA of the test's own and one server certificate that it signs, made with the openssl
// command in `pasta`: "<nome>-ca.pem", "<nome>.pem" and "<nome>.key" (no passphrase).
struct CertificadosTeste
{
    QString ca;
    QString certificado;
    QString chave;
    QString chaveCa;

    struct Falha : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // `nomes`: the certificate's subjectAltName entries, e.g. "IP:127.0.0.1,DNS:localhost".
    // Raises Falha with openssl's output.
    static CertificadosTeste Criar(const QString &pasta, const QString &nome, const QString &nomes);
    // Another server certificate signed by this CA ("<nome>.pem", "<nome>.key" in `pasta`).
    CertificadosTeste emitir(const QString &pasta, const QString &nome, const QString &nomes) const;
};

} // namespace ferramentas
