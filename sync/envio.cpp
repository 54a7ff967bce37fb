/*
 * Prepares an invoice as a JSON body and posts it with a small HTTP/1.1 client written directly on
 * Qt sockets. The file's text is decoded, given uniform line ends and percent-encoded before it
 * goes into the body. Each post then builds one Troca, which must connect, send and read in that
 * order; its line and body readers consume the same input buffer. Transport failures and malformed
 * answers leave as comum::Erro, while an HTTP error status is returned to the caller as a normal
 * answer.
 */
#include "sync/envio.h"

#include "common/erro.h"
#include "common/tls.h"
#include "common/texto.h"

#include "platform/encerramento.h"

#include <QDeadlineTimer>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QUrl>
#include <memory>

namespace sincronizador {

namespace {

// On the bytes of the UTF-8 form: every byte of a character above code 127 is above 127.
bool Reservado(unsigned char c)
{
    switch (c) {
    case '"': case '#': case '%': case '*': case '<': case '>': case '[':
    case '\\': case ']': case '^': case '`': case '{': case '|': case '}':
        return true;
    default:
        return c <= 32 || c > 127;
    }
}

// Control characters would break the JSON string; the emission date never holds them.
QString EscaparJson(const QString &s)
{
    QString r;
    for (const QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            r += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20)
            r += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            r += c;
    }
    return r;
}

} // namespace

// The percent sign is itself encoded, so "5%" becomes "5%25" and decoding gives back the exact
// text. A character outside ASCII yields one group for each UTF-8 byte: "é" becomes "%C3%A9".
QString CodificarPercentual(const QString &texto)
{
    // Straight from the text's UTF-8 bytes: a conversion of one character at a time through
    // the UTF-32 decoder would take a U+FEFF for a byte-order mark and drop it.
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = texto.toUtf8();
    QString r;
    r.reserve(utf8.size() + utf8.size() / 4);
    for (const char b : utf8) {
        // Plain char may be signed; a byte above 127 would then be negative and index kHex before
        // its start.
        const auto u = static_cast<unsigned char>(b);
        if (!Reservado(u)) {
            r += QLatin1Char(b);
            continue;
        }
        r += QLatin1Char('%');
        r += QLatin1Char(kHex[u >> 4]);
        r += QLatin1Char(kHex[u & 15]);
    }
    return r;
}

QString TextoXmlParaEnvio(const QByteArray &arquivo)
{
    // One byte-order mark is skipped; a U+FEFF after it is text (QString::fromUtf8 would drop
    // that one too).
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = utf8.decode(arquivo);
    // Line ends are settled before encoding, because afterwards CR and LF exist only as "%0D%0A".
    return CodificarPercentual(comum::JuntarLinhas(comum::DividirLinhas(texto)));
}

QString NumeroComOitoDigitos(qint64 numero)
{
    // The sign stays outside the padding: -42 gives "-00000042" and 42 gives "00000042". Numbers
    // longer than eight digits are not cut.
    if (numero < 0)
        return QLatin1Char('-') + QString::number(-numero).rightJustified(8, QLatin1Char('0'));
    return QString::number(numero).rightJustified(8, QLatin1Char('0'));
}

QByteArray CorpoNota(const QString &xml, const QString &emitente, const QString &data,
                     const QString &numero)
{
    // `xml` goes in without JSON escaping, so it must already be percent-encoded, which removes
    // quotes, backslashes and control codes below 32. The other three fields arrive as plain text
    // and are escaped here.
    const QString json = QLatin1String("{\"xml\":\"") + xml + QLatin1String("\",\"emitente\":\"")
                         + EscaparJson(emitente) + QLatin1String("\",\"data\":\"") + EscaparJson(data)
                         + QLatin1String("\",\"nd_id\":\"") + EscaparJson(numero) + QLatin1String("\"}");
    return json.toUtf8();
}

ClienteWeb::ClienteWeb(QString base, QString token, std::chrono::milliseconds limite, QString arquivoCA)
    : m_base(std::move(base))
    , m_autorizacao("Token " + token.toUtf8())
    , m_limite(limite)
    , m_arquivoCA(std::move(arquivoCA))
{
    // The paths given to postar begin with a slash, so one left here would produce "//api/...".
    while (m_base.endsWith(QLatin1Char('/')))
        m_base.chop(1);
}

ClienteWeb::~ClienteWeb() = default;

namespace {

// One exchange on one connection, every wait bounded by the time without data moving and
// cut short by a request to end the program.
class Troca
{
public:
    Troca(const QUrl &url, std::chrono::milliseconds limite)
        : m_url(url)
        , m_limite(limite)
    {
    }

    [[noreturn]] void falhar(const QString &motivo) const
    {
        // User name and password in the address are kept out of the message.
        throw comum::Erro(QStringLiteral("Falha na conexão com %1: %2").arg(m_url.toString(QUrl::RemoveUserInfo), motivo));
    }

    [[noreturn]] void semResposta() const
    {
        falhar(QStringLiteral("sem resposta em %1 ms").arg(m_limite.count()));
    }

    // Waits in slices for `pronto`, at most the time limit; false when it ran out.
    template <typename F>
    bool esperar(F pronto)
    {
        // The deadline starts anew with each call, so the limit bounds one wait and not the whole
        // exchange.
        QDeadlineTimer prazo(m_limite);
        for (;;) {
            if (plataforma::EncerramentoPedido())
                falhar(QStringLiteral("encerramento pedido"));
            // Slices of at most 100 ms let a request to end the program be noticed soon: a limit
            // of 250 ms waits about 100, 100 and 50. The lower bound of 1 gives `pronto` a try
            // even with a limit of zero.
            if (pronto(int(qBound(qint64(1), prazo.remainingTime(), qint64(100)))))
                return true;
            if (prazo.hasExpired())
                return false;
        }
    }

    void conectar(const QString &arquivoCA)
    {
        const bool seguro = m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        // A port in the address wins over the scheme's standard one.
        const auto porta = quint16(m_url.port(seguro ? 443 : 80));
        if (seguro) {
            auto ssl = std::make_unique<QSslSocket>();
            ssl->setSslConfiguration(comum::ConfiguracaoTls(arquivoCA));
            ssl->connectToHostEncrypted(m_url.host(), porta);
            // The plain pointer stays valid after the move, since only ownership passes to
            // m_socket; the wait needs the QSslSocket type that m_socket no longer shows.
            QSslSocket *s = ssl.get();
            m_socket = std::move(ssl);
            // A dropped connection also ends the wait, so a refusal is reported at once instead of
            // after the full limit. Whether encryption was really reached is therefore tested
            // separately.
            if (!esperar([s](int ms) { return s->waitForEncrypted(ms) || s->state() == QAbstractSocket::UnconnectedState; })
                || !s->isEncrypted()) {
                // A closed socket or a handshake error, such as an untrusted certificate, has a
                // reason of its own to report; anything else is a timeout.
                if (s->state() == QAbstractSocket::UnconnectedState || !s->sslHandshakeErrors().isEmpty())
                    falhar(s->errorString());
                semResposta();
            }
        } else {
            m_socket = std::make_unique<QTcpSocket>();
            m_socket->connectToHost(m_url.host(), porta);
            QTcpSocket *s = m_socket.get();
            if (!esperar([s](int ms) { return s->waitForConnected(ms) || s->state() == QAbstractSocket::UnconnectedState; })
                || s->state() != QAbstractSocket::ConnectedState) {
                if (s->state() == QAbstractSocket::UnconnectedState)
                    falhar(s->errorString());
                semResposta();
            }
        }
    }

    void enviar(const QByteArray &dados)
    {
        if (m_socket->write(dados) != dados.size())
            falhar(m_socket->errorString());
        // write() only queues the data, so the queue has to drain before the answer is read. Each
        // wait that moves bytes earns a new time limit, which lets a large body on a slow line
        // take longer than one limit in total.
        while (m_socket->bytesToWrite() > 0) {
            QTcpSocket *s = m_socket.get();
            if (!esperar([s](int ms) { return s->waitForBytesWritten(ms) || s->state() != QAbstractSocket::ConnectedState; }))
                semResposta();
            // Losing the connection with part of the request still queued is a failure.
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                falhar(m_socket->errorString());
        }
    }

    // More bytes of the answer into m_entrada; false when the service closed the connection.
    bool receber()
    {
        QTcpSocket *s = m_socket.get();
        // Bytes that already arrived are taken before the state is looked at, so the end of an
        // answer isn't lost when the service closes right after sending it.
        if (s->bytesAvailable() == 0) {
            if (s->state() != QAbstractSocket::ConnectedState)
                return false;
            if (!esperar([s](int ms) { return s->waitForReadyRead(ms) || s->state() != QAbstractSocket::ConnectedState; }))
                semResposta();
        }
        const QByteArray b = s->readAll();
        m_entrada += b;
        // Last bytes from a closed connection still count as success; the next call then reports
        // the end.
        return !b.isEmpty() || s->state() == QAbstractSocket::ConnectedState;
    }

    // One line ending in LF, without it (and without a CR before it).
    QByteArray linha()
    {
        for (;;) {
            const qsizetype fim = m_entrada.indexOf('\n');
            if (fim >= 0) {
                QByteArray l = m_entrada.left(fim);
                // What follows the LF stays in the buffer for the next line or the body.
                m_entrada.remove(0, fim + 1);
                if (l.endsWith('\r'))
                    l.chop(1);
                return l;
            }
            // Stops the buffer from growing without end when no LF comes.
            if (m_entrada.size() > 64 * 1024)
                falhar(QStringLiteral("resposta inválida"));
            if (!receber())
                falhar(QStringLiteral("conexão encerrada sem resposta"));
        }
    }

    // Up to `n` more bytes of the body (fewer when the connection ends first).
    QByteArray bytes(qint64 n, bool ateOFim)
    {
        // With `ateOFim` the close of the connection is the normal end of the body; without it,
        // fewer than `n` bytes means a truncated answer and raises an error.
        while (m_entrada.size() < n) {
            if (!receber()) {
                if (!ateOFim)
                    falhar(QStringLiteral("resposta incompleta"));
                break;
            }
        }
        const QByteArray r = m_entrada.left(n);
        m_entrada.remove(0, r.size());
        return r;
    }

private:
    QUrl m_url;
    std::chrono::milliseconds m_limite;
    std::unique_ptr<QTcpSocket> m_socket;
    // Received bytes that linha() and bytes() have not yet consumed.
    QByteArray m_entrada;
};

} // namespace

RespostaWeb ClienteWeb::postar(const QString &caminho, const QByteArray &corpo)
{
    const QUrl url(m_base + caminho);
    const bool esquemaValido = url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
                               || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // Checked before a socket is opened, so a bad setting isn't reported as a network failure.
    if (!url.isValid() || url.host().isEmpty() || !esquemaValido)
        throw comum::Erro(QStringLiteral("Endereço do serviço web inválido: %1").arg(url.toString()));

    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // QUrl returns an IPv6 host without its brackets, but the header needs them to tell address
    // from port: "[::1]:8080".
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() > 0)
        host += ':' + QByteArray::number(url.port());
    QByteArray alvo = url.path(QUrl::FullyEncoded).toUtf8();
    if (alvo.isEmpty())
        alvo = "/";
    if (url.hasQuery())
        alvo += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    // Content-Length counts the bytes of `corpo`, not characters. "Connection: close" announces
    // that no second request follows, which also lets an answer without a length end with the
    // connection.
    const QByteArray pedido = "POST " + alvo + " HTTP/1.1\r\nHost: " + host
                              + "\r\nAccept: application/json\r\nContent-Type: application/json; charset=utf-8\r\n"
                                "Authorization: " + m_autorizacao + "\r\nContent-Length: "
                              + QByteArray::number(corpo.size()) + "\r\nConnection: close\r\n\r\n" + corpo;

    // Being local, it closes its socket on return and on an exception alike.
    Troca troca(url, m_limite);
    troca.conectar(m_arquivoCA);
    troca.enviar(pedido);

    RespostaWeb r;
    QList<QPair<QByteArray, QByteArray>> cabecalhos;
    // Interim answers (100 Continue) come before the real one.
    do {
        const QByteArray status = troca.linha();
        const QList<QByteArray> partes = status.split(' ');
        bool ok = false;
        // value(1) is empty when the line has no second part, which makes the conversion fail
        // instead of reading out of range. "HTTP/1.1 503 Service Unavailable" gives 503.
        r.status = partes.value(1).toInt(&ok);
        if (!status.startsWith("HTTP/") || !ok || r.status < 100 || r.status > 999)
            troca.falhar(QStringLiteral("resposta inválida"));
        r.linhaStatus = QString::fromLatin1(status).trimmed();
        // Headers of an interim answer must not be taken for those of the final one.
        cabecalhos.clear();
        for (QByteArray l = troca.linha(); !l.isEmpty(); l = troca.linha()) {
            const qsizetype dp = l.indexOf(':');
            // Names are stored in lower case because HTTP ignores their case; lookups below must
            // use lower case too. Lines without a name before the colon are dropped.
            if (dp > 0)
                cabecalhos.append({l.left(dp).trimmed().toLower(), l.mid(dp + 1).trimmed()});
        }
    } while (r.status >= 100 && r.status < 200);

    auto cabecalho = [&](const QByteArray &nome) {
        for (const auto &c : cabecalhos) {
            if (c.first == nome)
                return c.second;
        }
        return QByteArray();
    };
    r.tentarDepois = cabecalho("retry-after");
    // These statuses carry no body by definition, so reading one could wait for bytes that never
    // come.
    if (r.status == 204 || r.status == 304)
        return r;
    // Tested before Content-Length, since chunked framing takes precedence in HTTP when both are
    // present.
    if (cabecalho("transfer-encoding").toLower().contains("chunked")) {
        for (;;) {
            const QByteArray l = troca.linha();
            bool ok = false;
            // The size is hexadecimal and may carry an extension after a semicolon: "1a;x=y" means
            // 26 bytes.
            const qint64 n = l.split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || n < 0)
                troca.falhar(QStringLiteral("resposta inválida"));
            // The zero chunk ends the body; trailer lines after it can stay unread because the
            // connection isn't used again.
            if (n == 0)
                break;
            if (r.corpo.size() + n > kMaxCorpoResposta)
                break; // enough of it for the dump; the rest is not read
            r.corpo += troca.bytes(n, false);
            // Consumes the line end that follows the chunk's data; otherwise it would be read as
            // an empty, invalid size.
            troca.linha();
        }
    } else if (!cabecalho("content-length").isEmpty()) {
        bool ok = false;
        const qint64 n = cabecalho("content-length").toLongLong(&ok);
        if (!ok || n < 0)
            troca.falhar(QStringLiteral("resposta inválida"));
        // A longer body is cut at the maximum, but one shorter than announced raises an error.
        r.corpo = troca.bytes(qMin(n, kMaxCorpoResposta), false);
    } else {
        // With neither header, the body runs until the service closes the connection or the
        // maximum is reached.
        r.corpo = troca.bytes(kMaxCorpoResposta, true);
    }
    return r;
}

} // namespace sincronizador
