#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>


// What the chain's web service receives, and the one HTTP client that sends it.
namespace sincronizador {

// Percent-encodes, as UTF-8 bytes with capital hex digits, every character that is a
// control character or space, above code 127, or one of " # % * < > [ \ ] ^ ` { | }.
QString CodificarPercentual(const QString &texto);

// The invoice file's text as the web service wants it: decoded as UTF-8 (a byte-order
// mark skipped), every line ended by CR LF, then percent-encoded.
QString TextoXmlParaEnvio(const QByteArray &arquivo);

// The invoice number with at least eight digits, leading zeros added.
QString NumeroComOitoDigitos(qint64 numero);

// {"xml":"X","emitente":"E","data":"D","nd_id":"N"} without spaces, UTF-8.
QByteArray CorpoNota(const QString &xml, const QString &emitente, const QString &data,
                     const QString &numero);

struct RespostaWeb
{
    int status = 0;
    QString linhaStatus; // "HTTP/1.1 500 Internal Server Error"
    QByteArray corpo;    // at most kMaxCorpoResposta bytes of it
    QByteArray tentarDepois; // the "Retry-After" header, as sent
    QString aviso;       // a body cut at kMaxCorpoResposta, said for the log; else empty
};

inline constexpr qint64 kMaxCorpoResposta = 4 * 1024 * 1024;

// POSTs JSON with the service's three headers over a connection of its own, sent once and
// closed after the answer: nothing is ever sent again on its own (a client that resends a
// request on a connection the service closed would upload an invoice twice). A status of
// any value is an answer. A failed connection, an exchange (connecting, sending and the
// whole answer) longer than the time limit, an answer that is not HTTP or passes the
// reader's bounds (headers, interim answers) raises comum::Erro naming what tripped, as
// does a request to end the program. A body longer than kMaxCorpoResposta is cut there.
class ClienteWeb
{
public:
    // `arquivoCA`: CA certificates trusted for https besides the system's (empty: none).
    ClienteWeb(QString base, QString token, std::chrono::milliseconds limite, QString arquivoCA = QString());
    ~ClienteWeb();
    ClienteWeb(const ClienteWeb &) = delete;
    ClienteWeb &operator=(const ClienteWeb &) = delete;

    // caminho: "/api/import_nf/" or "/api/import_fechamento/".
    RespostaWeb postar(const QString &caminho, const QByteArray &corpo);

private:
    QString m_base;
    QByteArray m_autorizacao;
    std::chrono::milliseconds m_limite;
    QString m_arquivoCA;
};

} // namespace sincronizador
