#include "sync/envio.h"

#include "common/erro.h"
#include "common/texto.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>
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

QString CodificarPercentual(const QString &texto)
{
    // Straight from the text's UTF-8 bytes: a conversion of one character at a time through
    // the UTF-32 decoder would take a U+FEFF for a byte-order mark and drop it.
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = texto.toUtf8();
    QString r;
    r.reserve(utf8.size() + utf8.size() / 4);
    for (const char b : utf8) {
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
    return CodificarPercentual(comum::JuntarLinhas(comum::DividirLinhas(texto)));
}

QString NumeroComOitoDigitos(qint64 numero)
{
    if (numero < 0)
        return QLatin1Char('-') + QString::number(-numero).rightJustified(8, QLatin1Char('0'));
    return QString::number(numero).rightJustified(8, QLatin1Char('0'));
}

QByteArray CorpoNota(const QString &xml, const QString &emitente, const QString &data,
                     const QString &numero)
{
    const QString json = QLatin1String("{\"xml\":\"") + xml + QLatin1String("\",\"emitente\":\"")
                         + EscaparJson(emitente) + QLatin1String("\",\"data\":\"") + EscaparJson(data)
                         + QLatin1String("\",\"nd_id\":\"") + EscaparJson(numero) + QLatin1String("\"}");
    return json.toUtf8();
}

ClienteWeb::ClienteWeb(QString base, QString token, std::chrono::milliseconds limite)
    : m_base(std::move(base))
    , m_autorizacao("Token " + token.toUtf8())
    , m_limite(limite)
    , m_rede(new QNetworkAccessManager)
{
    while (m_base.endsWith(QLatin1Char('/')))
        m_base.chop(1);
}

ClienteWeb::~ClienteWeb()
{
    delete m_rede;
}

RespostaWeb ClienteWeb::postar(const QString &caminho, const QByteArray &corpo)
{
    const QUrl url(m_base + caminho);
    if (!url.isValid() || url.host().isEmpty())
        throw comum::Erro(QStringLiteral("Endereço do serviço web inválido: %1").arg(url.toString()));
    QNetworkRequest pedido(url);
    pedido.setRawHeader("Accept", "application/json");
    pedido.setRawHeader("Content-Type", "application/json; charset=utf-8");
    pedido.setRawHeader("Authorization", m_autorizacao);
    // A redirect is an answer like any other; the body is never sent anywhere else.
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    pedido.setTransferTimeout(int(m_limite.count()));

    std::unique_ptr<QNetworkReply> resposta(m_rede->post(pedido, corpo));
    QEventLoop laco;
    QObject::connect(resposta.get(), &QNetworkReply::finished, &laco, &QEventLoop::quit);
    if (!resposta->isFinished())
        laco.exec(QEventLoop::ExcludeUserInputEvents);

    const QVariant status = resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const bool prazo = resposta->error() == QNetworkReply::OperationCanceledError
                           || resposta->error() == QNetworkReply::TimeoutError;
        throw comum::Erro(QStringLiteral("Falha na conexão com %1: %2")
                              .arg(url.toString(QUrl::RemoveUserInfo),
                                   prazo ? QStringLiteral("sem resposta em %1 ms").arg(m_limite.count())
                                         : resposta->errorString()));
    }
    RespostaWeb r;
    r.status = status.toInt();
    const bool http2 = resposta->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    r.linhaStatus = (http2 ? QStringLiteral("HTTP/2 ") : QStringLiteral("HTTP/1.1 ")) + QString::number(r.status)
                    + QLatin1Char(' ')
                    + QString::fromLatin1(resposta->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    r.linhaStatus = r.linhaStatus.trimmed();
    r.corpo = resposta->readAll();
    return r;
}

} // namespace sincronizador
