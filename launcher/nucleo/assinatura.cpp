#include "launcher/nucleo/assinatura.h"

#include "common/erro.h"

#include <QFile>

#include <openssl/evp.h>
#include <sodium.h>

namespace launcher {

namespace {

constexpr qint64 kBloco = 256 * 1024;

void IniciarSodium()
{
    if (sodium_init() < 0)
        throw comum::Erro(QStringLiteral("biblioteca de criptografia indisponível"));
}

template<typename Funcao>
void LerEmBlocos(const QString &caminho, Funcao funcao)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw comum::Erro(QStringLiteral("Não foi possível ler ") + caminho + QStringLiteral(": ") + f.errorString());
    QByteArray bloco(qBound<qint64>(1, f.size(), kBloco), Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(bloco.data(), bloco.size());
        if (n < 0)
            throw comum::Erro(QStringLiteral("Não foi possível ler ") + caminho + QStringLiteral(": ") + f.errorString());
        if (n == 0)
            break;
        funcao(bloco.constData(), n);
    }
}

} // namespace

namespace {

// SHA-256 of the file's bytes, through the crypto library that uses the processor's SHA
// instructions: a gigabyte is digested faster than the network delivers it.
class Resumo
{
public:
    Resumo()
        : m_ctx(EVP_MD_CTX_new())
    {
        if (!m_ctx || EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) != 1)
            throw comum::Erro(QStringLiteral("resumo SHA-256 indisponível"));
    }
    ~Resumo() { EVP_MD_CTX_free(m_ctx); }
    Resumo(const Resumo &) = delete;
    Resumo &operator=(const Resumo &) = delete;

    void atualizar(const char *d, qint64 n) { EVP_DigestUpdate(m_ctx, d, size_t(n)); }
    QByteArray final()
    {
        unsigned char r[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_DigestFinal_ex(m_ctx, r, &n);
        return QByteArray(reinterpret_cast<const char *>(r), int(n));
    }

private:
    EVP_MD_CTX *m_ctx;
};

} // namespace

struct VerificadorAssinatura::Estado
{
    Resumo resumo;
};

std::optional<QByteArray> ChavePublicaDoTexto(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.size() != 2 * kTamanhoChavePublica)
        return std::nullopt;
    for (const QChar c : t) {
        if (!std::isxdigit(c.toLatin1()))
            return std::nullopt;
    }
    return QByteArray::fromHex(t.toLatin1());
}

VerificadorAssinatura::VerificadorAssinatura(QByteArray chavePublica)
    : m_chave(std::move(chavePublica))
    , m_estado(std::make_unique<Estado>())
{
    IniciarSodium();
}

VerificadorAssinatura::~VerificadorAssinatura() = default;

void VerificadorAssinatura::atualizar(const char *dados, qint64 tamanho)
{
    m_estado->resumo.atualizar(dados, tamanho);
}

bool VerificadorAssinatura::conferir(const QByteArray &assinatura)
{
    if (assinatura.size() != kTamanhoAssinatura || m_chave.size() != kTamanhoChavePublica)
        return false;
    const QByteArray resumo = m_estado->resumo.final();
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(assinatura.constData()),
                                       reinterpret_cast<const unsigned char *>(resumo.constData()),
                                       static_cast<unsigned long long>(resumo.size()),
                                       reinterpret_cast<const unsigned char *>(m_chave.constData()))
           == 0;
}

bool ConferirArquivo(const QString &caminho, const QByteArray &assinatura, const QByteArray &chavePublica)
{
    VerificadorAssinatura v(chavePublica);
    LerEmBlocos(caminho, [&v](const char *d, qint64 n) { v.atualizar(d, n); });
    return v.conferir(assinatura);
}

void GerarParDeChaves(QByteArray *publica, QByteArray *secreta)
{
    IniciarSodium();
    publica->resize(kTamanhoChavePublica);
    secreta->resize(kTamanhoChaveSecreta);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(publica->data()),
                        reinterpret_cast<unsigned char *>(secreta->data()));
}

QByteArray AssinarArquivo(const QString &caminho, const QByteArray &chaveSecreta)
{
    IniciarSodium();
    if (chaveSecreta.size() != kTamanhoChaveSecreta)
        throw comum::Erro(QStringLiteral("Chave secreta inválida"));
    Resumo estado;
    LerEmBlocos(caminho, [&estado](const char *d, qint64 n) { estado.atualizar(d, n); });
    const QByteArray resumo = estado.final();
    QByteArray sig(kTamanhoAssinatura, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(resumo.constData()),
                         static_cast<unsigned long long>(resumo.size()),
                         reinterpret_cast<const unsigned char *>(chaveSecreta.constData()));
    return sig;
}

} // namespace launcher
