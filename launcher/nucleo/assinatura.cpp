#include "launcher/nucleo/assinatura.h"

#include "common/erro.h"

#include <QFile>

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

struct VerificadorAssinatura::Estado
{
    crypto_sign_state estado;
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
    crypto_sign_init(&m_estado->estado);
}

VerificadorAssinatura::~VerificadorAssinatura() = default;

void VerificadorAssinatura::atualizar(const char *dados, qint64 tamanho)
{
    crypto_sign_update(&m_estado->estado, reinterpret_cast<const unsigned char *>(dados),
                       static_cast<unsigned long long>(tamanho));
}

bool VerificadorAssinatura::conferir(const QByteArray &assinatura)
{
    if (assinatura.size() != kTamanhoAssinatura || m_chave.size() != kTamanhoChavePublica)
        return false;
    QByteArray sig = assinatura; // the call takes a non-const pointer
    return crypto_sign_final_verify(&m_estado->estado, reinterpret_cast<unsigned char *>(sig.data()),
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
    crypto_sign_state estado;
    crypto_sign_init(&estado);
    LerEmBlocos(caminho, [&estado](const char *d, qint64 n) {
        crypto_sign_update(&estado, reinterpret_cast<const unsigned char *>(d), static_cast<unsigned long long>(n));
    });
    QByteArray sig(kTamanhoAssinatura, Qt::Uninitialized);
    crypto_sign_final_create(&estado, reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(chaveSecreta.constData()));
    sodium_memzero(&estado, sizeof estado);
    return sig;
}

} // namespace launcher
