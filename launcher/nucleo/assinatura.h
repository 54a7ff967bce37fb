#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Ed25519 signatures (the maker's root and release keys) and the SHA-256 digest that the
// release manifest gives for every file.
namespace launcher {

inline constexpr int kTamanhoChavePublica = 32;
inline constexpr int kTamanhoChaveSecreta = 64;
inline constexpr int kTamanhoAssinatura = 64;
inline constexpr int kTamanhoResumo = 32;

// A public key written as 64 hexadecimal digits (blanks around ignored); nothing otherwise.
std::optional<QByteArray> ChavePublicaDoTexto(const QString &texto);

// True when `assinatura` is the signature of `dados` by `chavePublica`.
bool AssinaturaConfere(const QByteArray &dados, const QByteArray &assinatura, const QByteArray &chavePublica);

// SHA-256 of data given in pieces, through the crypto library that uses the processor's
// SHA instructions: a gigabyte is digested faster than the network delivers it (here about
// six times as fast as the signatures' library, whose digest is portable C). On Windows the
// signatures' library digests too, so that no second crypto library travels with the programs.
class Resumo
{
public:
    Resumo();
    ~Resumo();
    Resumo(const Resumo &) = delete;
    Resumo &operator=(const Resumo &) = delete;

    void atualizar(const char *dados, qint64 tamanho);
    QByteArray final(); // 32 bytes

private:
    void *m_ctx;
};

QByteArray ResumoDe(const QByteArray &dados);
// Reads the file in pieces. Raises comum::Erro naming the file when it cannot be read.
QByteArray ResumoDoArquivo(const QString &caminho);

// For the maker's signing command and for tests.
void GerarParDeChaves(QByteArray *publica, QByteArray *secreta);
QByteArray Assinar(const QByteArray &dados, const QByteArray &chaveSecreta);
// The public half of a secret key (its last 32 bytes).
QByteArray ChavePublicaDaSecreta(const QByteArray &chaveSecreta);

} // namespace launcher
