#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// The answer to one HTTP/1.1 GET, read as it arrives: the status line, the headers, then
// a body delimited by chunked transfer coding, by Content-Length or by the end of the
// connection.
namespace launcher {

class LeitorRespostaHttp
{
public:
    // Up to `max` bytes into `destino`; 0 when the connection closed. May raise comum::Erro
    // (a time-out).
    using Fonte = std::function<qint64(char *destino, qint64 max)>;
    using Receptor = std::function<void(const char *, qint64)>;

    explicit LeitorRespostaHttp(Fonte fonte);

    // Status line and headers. Raises comum::Erro for an answer that is not HTTP.
    void lerCabecalho();

    int status() const { return m_status; }
    const QByteArray &motivo() const { return m_motivo; }
    // Content-Length; -1 when the answer does not give it (or is chunked).
    qint64 tamanho() const { return m_chunked ? -1 : m_tamanho; }
    bool chunked() const { return m_chunked; }
    // "HTTP " + status + reason, empty for a 2xx status.
    QString falhaDeStatus() const;

    // Hands the body over in pieces, with the bytes received so far after each; raises
    // comum::Erro when it stops early or its framing is broken.
    void lerCorpo(const Receptor &receptor, const std::function<void(qint64)> &progresso = {});

private:
    QByteArray lerLinha();
    bool completarPendente();
    void lerChunks(const std::function<void(const char *, qint64)> &entregar);

    Fonte m_fonte;
    QByteArray m_pendente;
    int m_status = 0;
    QByteArray m_motivo;
    qint64 m_tamanho = -1;
    bool m_chunked = false;
};

} // namespace launcher
