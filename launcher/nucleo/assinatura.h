#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// Release files are signed by the maker with Ed25519 over the file's SHA-256 digest, so
// that a file of any size is checked as it streams, at the speed of the transfer. The
// signature of a file is the file ".sig" beside it: the 64 signature bytes, nothing else.
namespace launcher {

inline constexpr int kTamanhoChavePublica = 32;
inline constexpr int kTamanhoChaveSecreta = 64;
inline constexpr int kTamanhoAssinatura = 64;

// A public key written as 64 hexadecimal digits (blanks around ignored); nothing otherwise.
std::optional<QByteArray> ChavePublicaDoTexto(const QString &texto);

// Checks one signature over data given in pieces.
class VerificadorAssinatura
{
public:
    explicit VerificadorAssinatura(QByteArray chavePublica);
    ~VerificadorAssinatura();
    VerificadorAssinatura(const VerificadorAssinatura &) = delete;
    VerificadorAssinatura &operator=(const VerificadorAssinatura &) = delete;

    void atualizar(const char *dados, qint64 tamanho);
    // True when the signature matches everything given since construction.
    bool conferir(const QByteArray &assinatura);

private:
    struct Estado;
    QByteArray m_chave;
    std::unique_ptr<Estado> m_estado;
};

// Reads the file in pieces and checks it against the signature. Raises comum::Erro
// naming the file when it cannot be read.
bool ConferirArquivo(const QString &caminho, const QByteArray &assinatura, const QByteArray &chavePublica);

// For the maker's signing command and for tests.
void GerarParDeChaves(QByteArray *publica, QByteArray *secreta);
QByteArray AssinarArquivo(const QString &caminho, const QByteArray &chaveSecreta);

} // namespace launcher
