/*
 * Makes and checks Ed25519 signatures with libsodium and computes SHA-256 digests, whole or piece
 * by piece. The digest class has two bodies chosen by RESUMO_PELO_SODIUM, one over libsodium and
 * one over OpenSSL's EVP, and both keep their state behind the same untyped pointer. Data goes in
 * through atualizar and final closes the digest, so final comes once, after the last piece;
 * ResumoDe and ResumoDoArquivo wrap that sequence for a buffer and for a file.
 */
#include "launcher/nucleo/assinatura.h"

#include "platform/erro.h"

#include <QFile>

#include <sodium.h>
#ifndef RESUMO_PELO_SODIUM
#include <openssl/evp.h>
#endif

namespace launcher {

namespace {

void IniciarSodium()
{
    // sodium_init returns 1 when the library is already initialised, so calling this before each
    // operation is harmless; only a negative result is a failure.
    if (sodium_init() < 0)
        throw comum::Erro(QStringLiteral("biblioteca de criptografia indisponível"));
}

const unsigned char *U(const QByteArray &b)
{
    return reinterpret_cast<const unsigned char *>(b.constData());
}

} // namespace

std::optional<QByteArray> ChavePublicaDoTexto(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.size() != 2 * kTamanhoChavePublica)
        return std::nullopt;
    // fromHex skips characters that are not hexadecimal digits, so a stray one must be refused
    // here or the key would come out shorter than 32 bytes.
    for (const QChar c : t) {
        if (!std::isxdigit(c.toLatin1()))
            return std::nullopt;
    }
    return QByteArray::fromHex(t.toLatin1());
}

bool AssinaturaConfere(const QByteArray &dados, const QByteArray &assinatura, const QByteArray &chavePublica)
{
    // libsodium reads exactly 64 and 32 bytes from the bare pointers, whatever the arrays hold, so
    // a wrong length must be turned away before the call.
    if (assinatura.size() != kTamanhoAssinatura || chavePublica.size() != kTamanhoChavePublica)
        return false;
    IniciarSodium();
    return crypto_sign_verify_detached(U(assinatura), U(dados), static_cast<unsigned long long>(dados.size()),
                                       U(chavePublica))
           == 0;
}

#ifdef RESUMO_PELO_SODIUM
// The crypto library of the signatures; no second crypto library travels with the programs.
Resumo::Resumo()
    : m_ctx(new crypto_hash_sha256_state)
{
    IniciarSodium();
    crypto_hash_sha256_init(static_cast<crypto_hash_sha256_state *>(m_ctx));
}

Resumo::~Resumo()
{
    delete static_cast<crypto_hash_sha256_state *>(m_ctx);
}

void Resumo::atualizar(const char *dados, qint64 tamanho)
{
    crypto_hash_sha256_update(static_cast<crypto_hash_sha256_state *>(m_ctx),
                              reinterpret_cast<const unsigned char *>(dados), static_cast<unsigned long long>(tamanho));
}

QByteArray Resumo::final()
{
    QByteArray r(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256_final(static_cast<crypto_hash_sha256_state *>(m_ctx), reinterpret_cast<unsigned char *>(r.data()));
    return r;
}
#else
Resumo::Resumo()
    : m_ctx(EVP_MD_CTX_new())
{
    if (!m_ctx || EVP_DigestInit_ex(static_cast<EVP_MD_CTX *>(m_ctx), EVP_sha256(), nullptr) != 1)
        throw comum::Erro(QStringLiteral("resumo SHA-256 indisponível"));
}

Resumo::~Resumo()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(m_ctx));
}

void Resumo::atualizar(const char *dados, qint64 tamanho)
{
    EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(m_ctx), dados, size_t(tamanho));
}

QByteArray Resumo::final()
{
    // Room for the longest digest EVP knows; n receives the length really written, 32 for SHA-256.
    unsigned char r[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX *>(m_ctx), r, &n);
    return QByteArray(reinterpret_cast<const char *>(r), int(n));
}
#endif

QByteArray ResumoDe(const QByteArray &dados)
{
    Resumo r;
    r.atualizar(dados.constData(), dados.size());
    return r.final();
}

QByteArray ResumoDoArquivo(const QString &caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw comum::Erro(QStringLiteral("Não foi possível ler ") + caminho + QStringLiteral(": ") + f.errorString());
    Resumo r;
    // The buffer follows the file up to 256 KiB: a 10 KB file gets 10 KB. The lower bound of 1
    // keeps the read of an empty file a real request that returns 0.
    QByteArray bloco(qBound<qint64>(1, f.size(), qint64(256 * 1024)), Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(bloco.data(), bloco.size());
        if (n < 0)
            throw comum::Erro(QStringLiteral("Não foi possível ler ") + caminho + QStringLiteral(": ") + f.errorString());
        if (n == 0)
            break;
        r.atualizar(bloco.constData(), n);
    }
    return r.final();
}

void GerarParDeChaves(QByteArray *publica, QByteArray *secreta)
{
    IniciarSodium();
    // The library writes through raw pointers, so both arrays must have their full length
    // beforehand.
    publica->resize(kTamanhoChavePublica);
    secreta->resize(kTamanhoChaveSecreta);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(publica->data()),
                        reinterpret_cast<unsigned char *>(secreta->data()));
}

QByteArray Assinar(const QByteArray &dados, const QByteArray &chaveSecreta)
{
    IniciarSodium();
    if (chaveSecreta.size() != kTamanhoChaveSecreta)
        throw comum::Erro(QStringLiteral("Chave secreta inválida"));
    QByteArray sig(kTamanhoAssinatura, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr, U(dados),
                         static_cast<unsigned long long>(dados.size()), U(chaveSecreta));
    return sig;
}

QByteArray ChavePublicaDaSecreta(const QByteArray &chaveSecreta)
{
    // libsodium lays a secret key out as the 32-byte seed followed by the public key, so nothing
    // has to be computed.
    return chaveSecreta.right(kTamanhoChavePublica);
}

} // namespace launcher
