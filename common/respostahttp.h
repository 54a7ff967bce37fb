#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <limits>

// The answer to one HTTP/1.1 request, read as it arrives: interim answers (100 Continue and
// the like) skipped, the status line, the headers, then a body delimited by chunked transfer
// coding, by Content-Length or by the end of the connection. Every HTTP client of the suite
// (the launcher's and the downloader's downloads, the CNPJ lookup, the synchroniser's uploads)
// reads its answers through it. What it keeps is bounded: the header lines in count and bytes,
// the interim answers in number, the body by the caller's limit; the time is the source's
// (it raises when the exchange's time is up).
namespace comum {

class LeitorRespostaHttp
{
public:
    // Up to `max` bytes (never 0) into `destino`; 0 when the connection closed. May raise
    // comum::Erro (a time-out).
    using Fonte = std::function<qint64(char *destino, qint64 max)>;
    using Receptor = std::function<void(const char *, qint64)>;

    // What a body longer than the limit is: an error (a file that must be whole), or the
    // body cut at the limit, the rest not read (an error page kept for the record).
    enum class AlemDoLimite { Falhar, Cortar };

    // Bounds of the part before the body; more raises comum::Erro naming the one passed.
    static constexpr qint64 kMaxBytesCabecalho = 64 * 1024;
    static constexpr int kMaxLinhasCabecalho = 100;
    static constexpr int kMaxRespostasInterinas = 10;

    // `limite`: the most body bytes taken; no more than one byte past it is asked of the
    // source.
    explicit LeitorRespostaHttp(Fonte fonte, qint64 limite = std::numeric_limits<qint64>::max(),
                                AlemDoLimite alem = AlemDoLimite::Falhar);

    // Status line and headers of the final answer. Raises comum::Erro for an answer that is
    // not HTTP or passes a bound.
    void lerCabecalho();

    int status() const { return m_status; }
    const QByteArray &motivo() const { return m_motivo; }
    // The final answer's status line as sent ("HTTP/1.1 503 Service Unavailable").
    const QByteArray &linhaStatus() const { return m_linhaStatus; }
    // The first header of that name (compared without regard to case), trimmed; empty when
    // there is none.
    QByteArray cabecalho(const QByteArray &nome) const;
    // Content-Length; -1 when the answer does not give it (or is chunked).
    qint64 tamanho() const { return m_chunked ? -1 : m_tamanho; }
    bool chunked() const { return m_chunked; }
    // "HTTP " + status + reason, empty for a 2xx status.
    QString falhaDeStatus() const;
    // The validators of the body, as sent (empty when absent).
    const QByteArray &etag() const { return m_etag; }
    const QByteArray &ultimaModificacao() const { return m_ultimaModificacao; }
    // Of a 206 answer's "Content-Range: bytes first-last/total": first and total (-1 when the
    // header is absent or not of that form; total -1 also for "*").
    qint64 inicioParcial() const { return m_inicioParcial; }
    qint64 totalParcial() const { return m_totalParcial; }
    // With AlemDoLimite::Cortar: true when the body was cut at the limit.
    bool cortado() const { return m_cortado; }

    // Raises the error of a body longer than the limit.
    [[noreturn]] void excedeu() const;
    // The body was longer than the limit (excedeu() was raised).
    bool excedido() const { return m_excedido; }

    // Hands the body over in pieces, with the bytes received so far after each; raises
    // comum::Erro when it stops early, its framing is broken or it passes the limit (unless
    // cut). A piece stays valid until the receptor has been called once more after it (two
    // buffers of this object take turns, also after an error), so the receptor may hand it
    // to another thread meanwhile. Pieces are whole blocks where the source allows.
    void lerCorpo(const Receptor &receptor, const std::function<void(qint64)> &progresso = {});

private:
    QByteArray lerLinha();
    bool completarPendente();
    qint64 encher(char *destino, qint64 max);
    qint64 maximoPermitido(qint64 recebidos, qint64 falta) const;
    void lerUmCabecalho();

    Fonte m_fonte;
    qint64 m_limite;
    AlemDoLimite m_alem;
    QByteArray m_pendente;
    QByteArray m_blocos[2];
    int m_vez = 0;
    int m_status = 0;
    QByteArray m_motivo;
    QByteArray m_linhaStatus;
    QList<QPair<QByteArray, QByteArray>> m_cabecalhos;
    qint64 m_tamanho = -1;
    bool m_chunked = false;
    bool m_cortado = false;
    QByteArray m_etag;
    QByteArray m_ultimaModificacao;
    qint64 m_inicioParcial = -1;
    qint64 m_totalParcial = -1;
    mutable bool m_excedido = false;
};

} // namespace comum
