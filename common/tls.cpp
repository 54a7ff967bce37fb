/*
 * Builds a TLS configuration that verifies the peer, optionally with extra CA certificates, and
 * tells whether a URL would reach another machine over plain HTTP.
 */
#include "common/tls.h"

#include "platform/erro.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>

namespace comum {

QSslConfiguration ConfiguracaoTls(const QString &arquivoCA)
{
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (arquivoCA.isEmpty())
        return c;
    QFile f(arquivoCA);
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Arquivo de CA %1 ilegível: %2").arg(arquivoCA, f.errorString()));
    const QList<QSslCertificate> cas = QSslCertificate::fromData(f.readAll(), QSsl::Pem);
    // fromData() raises no error for content that is not PEM; it just returns an empty list.
    if (cas.isEmpty())
        throw Erro(QStringLiteral("Arquivo de CA %1 sem certificado PEM").arg(arquivoCA));
    // Setting the list ends the system's on-demand loading: both go in.
    c.setCaCertificates(QSslConfiguration::systemCaCertificates() + cas);
    return c;
}

bool TrafegaEmClaro(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return false;
    // This parses IP literals and looks up no names: a host name gives a null address and so
    // counts as another machine.
    const QHostAddress endereco(host);
    return endereco.isNull() || !endereco.isLoopback();
}

} // namespace comum
