/*
 * Prepares invoice text for the web service and posts it over a blocking socket. The text is
 * decoded, its line ends are unified and it is percent-encoded before CorpoNota places it in the
 * JSON. ClienteWeb::postar then builds the HTTP request by hand and runs it through a Troca, which
 * connects, sends and feeds the answer reader. These three steps share one deadline, and their
 * waits go through Troca::esperar, which also notices a request to end the program. Failures
 * inside the exchange leave postar as a FalhaTroca naming the address.
 */
#include "sync/envio.h"

#include "platform/erro.h"
#include "common/respostahttp.h"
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
    // The quote and the backslash are in this set, so encoded text can stand inside a JSON string
    // without further escaping.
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

QString CodificarPercentual(const QString &texto)
{
    // Straight from the text's UTF-8 bytes: a conversion of one character at a time through
    // the UTF-32 decoder would take a U+FEFF for a byte-order mark and drop it.
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = texto.toUtf8();
    QString r;
    // Room for a quarter more than the input is a guess at how much gets escaped, not a limit; the
    // string grows if needed, since an escaped byte takes three characters.
    r.reserve(utf8.size() + utf8.size() / 4);
    for (const char b : utf8) {
        const auto u = static_cast<unsigned char>(b);
        if (!Reservado(u)) {
            r += QLatin1Char(b);
            continue;
        }
        r += QLatin1Char('%');
        // The high four bits come first, then the low four: '<' is 0x3C and gives "%3C", while "é"
        // is two bytes and gives "%C3%A9".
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
    // The whole file goes through in one call, so no partial character has to be carried over to a
    // later one.
    const QString texto = utf8.decode(arquivo);
    // Lines must be joined before encoding: the encoder turns CR LF into "%0D%0A", after which
    // there would be no line breaks left to find.
    return CodificarPercentual(comum::JuntarLinhas(comum::DividirLinhas(texto)));
}

QString NumeroComOitoDigitos(qint64 numero)
{
    // The sign is kept out of the padding, so -42 gives "-00000042". Padding does not shorten:
    // 123456789 keeps its nine digits.
    if (numero < 0)
        return QLatin1Char('-') + QString::number(-numero).rightJustified(8, QLatin1Char('0'));
    return QString::number(numero).rightJustified(8, QLatin1Char('0'));
}

QByteArray CorpoNota(const QString &xml, const QString &emitente, const QString &data,
                     const QString &numero)
{
    // `xml` goes in as it is and must already have been through CodificarPercentual; a raw quote
    // in it would end the JSON string early. The other three values are escaped here.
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
    while (m_base.endsWith(QLatin1Char('/')))
        m_base.chop(1);
}

ClienteWeb::~ClienteWeb() = default;

namespace {

// A failure of the exchange itself, already worded with the service's address.
class FalhaTroca : public comum::Erro
{
public:
    using comum::Erro::Erro;
};

// One exchange on one connection: connecting, sending and the whole answer together take
// at most the time limit; cut short by a request to end the program.
class Troca
{
public:
    // The clock starts at construction, not at the first wait, so a Troca should be built right
    // before conectar and used for one exchange.
    Troca(const QUrl &url, std::chrono::milliseconds limite)
        : m_url(url)
        , m_limite(limite)
        , m_prazo(limite)
    {
    }

    [[noreturn]] void falhar(const QString &motivo) const
    {
        // User name and password are removed from the URL before it enters the message.
        throw FalhaTroca(QStringLiteral("Falha na conexão com %1: %2").arg(m_url.toString(QUrl::RemoveUserInfo), motivo));
    }

    [[noreturn]] void semResposta() const
    {
        falhar(QStringLiteral("sem resposta em %1 ms").arg(m_limite.count()));
    }

    // Waits in slices for `pronto`, at most what is left of the exchange's time; false when
    // it ran out.
    template <typename F>
    bool esperar(F pronto)
    {
        // A slice lasts from 1 to 100 ms, so a request to end the program is noticed between
        // slices even under a long limit. `pronto` runs before the deadline is tested, so an
        // operation gets at least one 1 ms try when the time is already spent.
        for (;;) {
            if (plataforma::EncerramentoPedido())
                falhar(QStringLiteral("encerramento pedido"));
            if (pronto(int(qBound(qint64(1), m_prazo.remainingTime(), qint64(100)))))
                return true;
            if (m_prazo.hasExpired())
                return false;
        }
    }

    void conectar(const QString &arquivoCA)
    {
        const bool seguro = m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        const auto porta = quint16(m_url.port(seguro ? 443 : 80));
        if (seguro) {
            auto ssl = std::make_unique<QSslSocket>();
            ssl->setSslConfiguration(comum::ConfiguracaoTls(arquivoCA));
            // With a full buffer the socket stops taking data from the network, so a large answer
            // waits there instead of piling up in memory.
            ssl->setReadBufferSize(kBufferLeitura);
            ssl->connectToHostEncrypted(m_url.host(), porta);
            QSslSocket *s = ssl.get();
            m_socket = std::move(ssl);
            // The wait also ends when the socket drops to unconnected, so a refused connection
            // fails at once instead of using up the limit. That makes a true result ambiguous,
            // hence the separate test for encryption.
            if (!esperar([s](int ms) { return s->waitForEncrypted(ms) || s->state() == QAbstractSocket::UnconnectedState; })
                || !s->isEncrypted()) {
                // A closed socket or a certificate error has a reason to report; otherwise the
                // time simply ran out.
                if (s->state() == QAbstractSocket::UnconnectedState || !s->sslHandshakeErrors().isEmpty())
                    falhar(s->errorString());
                semResposta();
            }
        } else {
            m_socket = std::make_unique<QTcpSocket>();
            m_socket->setReadBufferSize(kBufferLeitura);
            m_socket->connectToHost(m_url.host(), porta);
            QTcpSocket *s = m_socket.get();
            // Same pattern as the encrypted branch: leaving the wait does not prove the
            // connection, so the state is checked again.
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
        // write() only queues the data; the loop waits until the socket's queue is empty. A lost
        // connection also ends the wait, so the state is tested before going round again.
        while (m_socket->bytesToWrite() > 0) {
            QTcpSocket *s = m_socket.get();
            if (!esperar([s](int ms) { return s->waitForBytesWritten(ms) || s->state() != QAbstractSocket::ConnectedState; }))
                semResposta();
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                falhar(m_socket->errorString());
        }
    }

    // The answer reader's source: up to `max` bytes, 0 once the service closed the connection.
    qint64 ler(char *destino, qint64 max)
    {
        QTcpSocket *s = m_socket.get();
        for (;;) {
            // Buffered bytes are handed over before the state is looked at, otherwise the end of
            // an answer would be lost when the service closes right after sending it. A failed
            // read counts as 0, the same as a closed connection.
            if (s->bytesAvailable() > 0)
                return qMax<qint64>(0, s->read(destino, max));
            if (s->state() != QAbstractSocket::ConnectedState)
                return 0;
            if (!esperar([s](int ms) { return s->waitForReadyRead(ms) || s->state() != QAbstractSocket::ConnectedState; }))
                semResposta();
        }
    }

private:
    // What the socket holds beyond what the reader asked for.
    static constexpr qint64 kBufferLeitura = 64 * 1024;

    QUrl m_url;
    std::chrono::milliseconds m_limite;
    QDeadlineTimer m_prazo;
    // Holds either a plain or an encrypted socket. It is null until conectar has run, and enviar
    // and ler use it without a check.
    std::unique_ptr<QTcpSocket> m_socket;
};

} // namespace

RespostaWeb ClienteWeb::postar(const QString &caminho, const QByteArray &corpo)
{
    const QUrl url(m_base + caminho);
    const bool esquemaValido = url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
                               || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (!url.isValid() || url.host().isEmpty() || !esquemaValido)
        throw comum::Erro(QStringLiteral("Endereço do serviço web inválido: %1").arg(url.toString()));

    // QUrl gives an IPv6 host without brackets, but the Host header needs them: "::1" becomes
    // "[::1]". The port is added only when the address names one.
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() > 0)
        host += ':' + QByteArray::number(url.port());
    QByteArray alvo = url.path(QUrl::FullyEncoded).toUtf8();
    if (alvo.isEmpty())
        alvo = "/";
    if (url.hasQuery())
        alvo += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    // Content-Length counts the bytes of the UTF-8 body, not characters. The empty line before
    // `corpo` ends the headers.
    const QByteArray pedido = "POST " + alvo + " HTTP/1.1\r\nHost: " + host
                              + "\r\nAccept: application/json\r\nContent-Type: application/json; charset=utf-8\r\n"
                                "Authorization: " + m_autorizacao + "\r\nContent-Length: "
                              + QByteArray::number(corpo.size()) + "\r\nConnection: close\r\n\r\n" + corpo;

    Troca troca(url, m_limite);
    RespostaWeb r;
    try {
        troca.conectar(m_arquivoCA);
        troca.enviar(pedido);
        // The suite's one answer reader; an error page longer than the bound is kept cut.
        comum::LeitorRespostaHttp leitor([&troca](char *destino, qint64 max) { return troca.ler(destino, max); },
                                         kMaxCorpoResposta, comum::LeitorRespostaHttp::AlemDoLimite::Cortar);
        leitor.lerCabecalho();
        r.status = leitor.status();
        r.linhaStatus = QString::fromLatin1(leitor.linhaStatus());
        r.tentarDepois = leitor.cabecalho("retry-after");
        // These two statuses carry no body in HTTP, so the answer is complete here.
        if (r.status == 204 || r.status == 304)
            return r;
        leitor.lerCorpo([&r](const char *d, qint64 n) { r.corpo.append(d, n); });
        if (leitor.cortado())
            r.aviso = QStringLiteral("Resposta de %1 (%2) com corpo de mais de %3 bytes: guardados os primeiros %3.")
                          .arg(url.toString(QUrl::RemoveUserInfo), r.linhaStatus)
                          .arg(kMaxCorpoResposta);
    } catch (const FalhaTroca &) {
        // This handler must come before the one for the base class: the message already names the
        // address, and falhar would put the same prefix on it again.
        throw;
    } catch (const comum::Erro &e) {
        // Other errors raised during the exchange, such as the answer reader's, get the address
        // added here.
        troca.falhar(e.mensagem());
    }
    return r;
}

} // namespace sincronizador
