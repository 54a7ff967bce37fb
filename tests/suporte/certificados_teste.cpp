/*
 * Makes throwaway TLS certificates by running the openssl command. Criar writes a self-signed CA
 * and then calls emitir for the first server certificate; emitir can be called again on the result
 * for more certificates under the same CA. The returned struct holds only paths, so the files must
 * stay in place while it is used.
 */
#include "tests/suporte/certificados_teste.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace ferramentas {

namespace {

void Openssl(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    // A program that never started also lands here, with no output to show. The exit code means
    // something only after a normal exit, so that is checked first.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw CertificadosTeste::Falha(("openssl " + args.join(QLatin1Char(' '))).toStdString() + ": "
                                       + p.readAll().toStdString());
}

} // namespace

namespace {

// Shared by the CA and server requests: a new P-256 key, written unencrypted so that openssl never
// stops to ask for a passphrase.
const QStringList kCurva{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

} // namespace

CertificadosTeste CertificadosTeste::Criar(const QString &pasta, const QString &nome, const QString &nomes)
{
    if (!QDir().mkpath(pasta))
        throw Falha("pasta dos certificados indisponível");
    const QDir d(pasta);
    CertificadosTeste ca;
    ca.ca = d.filePath(nome + QStringLiteral("-ca.pem"));
    ca.chaveCa = d.filePath(nome + QStringLiteral("-ca.key"));
    Openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kCurva
            + QStringList{QStringLiteral("-keyout"), ca.chaveCa, QStringLiteral("-out"), ca.ca, QStringLiteral("-days"),
                          QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=CA de teste ") + nome});
    // The CA files carry "-ca" in their names, so "loja" gives loja-ca.pem and loja-ca.key beside
    // loja.pem and loja.key.
    return ca.emitir(pasta, nome, nomes);
}

CertificadosTeste CertificadosTeste::emitir(const QString &pasta, const QString &nome, const QString &nomes) const
{
    if (!QDir().mkpath(pasta))
        throw Falha("pasta dos certificados indisponível");
    const QDir d(pasta);
    // Copying this object carries the CA paths over; only the server certificate's paths are
    // replaced, and the original keeps its own.
    CertificadosTeste c = *this;
    c.certificado = d.filePath(nome + QStringLiteral(".pem"));
    c.chave = d.filePath(nome + QStringLiteral(".key"));
    const QString pedido = d.filePath(nome + QStringLiteral(".csr"));
    const QString extensoes = d.filePath(nome + QStringLiteral(".ext"));
    Openssl(QStringList{QStringLiteral("req")} + kCurva
            + QStringList{QStringLiteral("-keyout"), c.chave, QStringLiteral("-out"), pedido, QStringLiteral("-subj"),
                          QStringLiteral("/CN=") + nome});
    QFile ext(extensoes);
    // The names go in at signing time through this file, since the request made above does not
    // contain them. CA:FALSE keeps the certificate from signing others.
    const QByteArray texto = "subjectAltName=" + nomes.toUtf8() + "\nbasicConstraints=CA:FALSE\n";
    if (!ext.open(QIODevice::WriteOnly) || ext.write(texto) != texto.size() || !ext.flush())
        throw Falha("extensões do certificado não gravadas");
    // Closed before openssl, a separate process, reads it.
    ext.close();
    // The CA's serial file is created on the first signing and reused by later ones. The
    // certificate lasts two days, like the CA.
    Openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), pedido, QStringLiteral("-CA"), ca,
             QStringLiteral("-CAkey"), chaveCa, QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
             c.certificado, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), extensoes});
    return c;
}

} // namespace ferramentas
