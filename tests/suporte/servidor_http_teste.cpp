/*
 * Answers HTTP/1.1 requests on a loopback port for tests, from a thread that owns the listener,
 * its sockets and the objects serving them. Arriving bytes are buffered until a request is
 * complete; it is then recorded under a mutex and handed to the installed handler, and the
 * returned RespostaHttp is written from memory or streamed from a file. Connections share that one
 * thread, so a handler that blocks holds up the others too. The listener is created and destroyed
 * by calls that block until the server's thread has run them, so parar() called from a handler
 * would wait for itself.
 */
#include "tests/suporte/servidor_http_teste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <QMetaObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

namespace ferramentas {

namespace {

// Used when the handler gives no phrase of its own; a code outside the list still gets a non-empty
// one.
QByteArray Frase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

} // namespace

QByteArray RequisicaoHttp::cabecalho(const QByteArray &nome) const
{
    // A missing header and one with an empty value both come back empty. ler() relies on this: an
    // absent Content-Length converts to 0, a request without a body.
    for (const auto &c : cabecalhos) {
        if (c.first.compare(nome, Qt::CaseInsensitive) == 0)
            return c.second;
    }
    return {};
}

// One client connection: reads requests, answers them one after another (keep-alive).
class ConexaoHttpTeste : public QObject
{
public:
    // Being a child of the socket, this object goes away with it when the disconnect schedules the
    // socket's deletion; nothing else has to delete it.
    ConexaoHttpTeste(QTcpSocket *socket, ServidorHttpTeste *servidor)
        : QObject(socket)
        , m_socket(socket)
        , m_servidor(servidor)
    {
        connect(socket, &QTcpSocket::readyRead, this, &ConexaoHttpTeste::ler);
        connect(socket, &QTcpSocket::bytesWritten, this, &ConexaoHttpTeste::continuarArquivo);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void ler()
    {
        m_buffer += m_socket->readAll();
        // While a file is being sent, new requests only pile up in the buffer; parsing one now
        // would mix its answer into the unfinished body.
        while (!m_enviandoArquivo) {
            const qsizetype fimCab = m_buffer.indexOf("\r\n\r\n");
            if (fimCab < 0)
                return;
            RequisicaoHttp req;
            const QList<QByteArray> linhas = m_buffer.left(fimCab).split('\n');
            // value() gives an empty array for a missing part, so a malformed request line yields
            // an empty method or target instead of an out-of-range access.
            const QList<QByteArray> partes = linhas.value(0).trimmed().split(' ');
            req.metodo = partes.value(0);
            req.alvo = partes.value(1);
            qint64 tamanho = 0;
            for (qsizetype i = 1; i < linhas.size(); ++i) {
                const QByteArray l = linhas.at(i).trimmed();
                const qsizetype dp = l.indexOf(':');
                if (dp <= 0)
                    continue;
                req.cabecalhos.append({l.left(dp).trimmed(), l.mid(dp + 1).trimmed()});
            }
            tamanho = req.cabecalho("Content-Length").toLongLong();
            // Waits for the whole body before consuming anything. With the blank line found at
            // offset 50 and a Content-Length of 10, the request is complete at 64 bytes; with
            // fewer, the head is parsed again on the next readyRead.
            if (m_buffer.size() < fimCab + 4 + tamanho)
                return;
            req.corpo = m_buffer.mid(fimCab + 4, tamanho);
            // The request leaves the buffer before it is answered, so what remains starts at the
            // next pipelined request, and the loop goes on with it.
            m_buffer.remove(0, fimCab + 4 + tamanho);
            enviar(m_servidor->responder(req));
        }
    }

    void enviar(const RespostaHttp &resp)
    {
        if (resp.recusar) {
            m_socket->abort();
            return;
        }
        qint64 tamanho = resp.corpo.size();
        if (!resp.arquivo.isEmpty()) {
            m_arquivo.setFileName(resp.arquivo);
            // The file is opened before any header is written, so a failure can still become a
            // 404. That answer names no file, so the nested call goes no deeper.
            if (!m_arquivo.open(QIODevice::ReadOnly) || !m_arquivo.seek(resp.deslocamento)) {
                m_arquivo.close();
                RespostaHttp r404;
                r404.status = 404;
                enviar(r404);
                return;
            }
            // This length feeds both Content-Length and the count of bytes left to read. A
            // 1000-byte file from offset 900 with comprimento -1 gives 100.
            tamanho = resp.comprimento >= 0 ? resp.comprimento : m_arquivo.size() - resp.deslocamento;
        }
        m_restanteArquivo = tamanho;
        m_taxa = resp.bytesPorSegundo;
        QByteArray cab = "HTTP/1.1 " + QByteArray::number(resp.status) + ' '
                         + (resp.motivo.isEmpty() ? Frase(resp.status) : resp.motivo) + "\r\n";
        bool temTipo = false;
        for (const auto &c : resp.cabecalhos) {
            cab += c.first + ": " + c.second + "\r\n";
            temTipo |= c.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
        }
        if (!temTipo)
            cab += "Content-Type: application/octet-stream\r\n";
        if (resp.semTamanho)
            cab += "Connection: close\r\n\r\n";
        else
            cab += "Content-Length: " + QByteArray::number(tamanho) + "\r\n\r\n";
        m_socket->write(cab);
        m_restanteCorte = resp.cortarApos;
        if (resp.arquivo.isEmpty()) {
            escreverCorpo(resp.corpo);
            return;
        }
        // Set only once the head is written: from here bytesWritten may drive continuarArquivo(),
        // which must not put body bytes ahead of the headers.
        m_enviandoArquivo = true;
        if (m_taxa > 0)
            enviarCompassado();
        else
            continuarArquivo();
    }

    // A piece every 50 ms, at the chosen rate.
    void enviarCompassado()
    {
        if (!m_enviandoArquivo)
            return;
        // A twentieth of the rate goes out every 50 ms: 1000 bytes per second makes pieces of 50.
        // Below 20 the division gives 0, so the floor of one byte keeps the transfer moving, at
        // about 20 bytes per second.
        const QByteArray pedaco = m_arquivo.read(qMin(m_restanteArquivo, qMax<qint64>(1, m_taxa / 20)));
        m_restanteArquivo -= pedaco.size();
        if (pedaco.isEmpty() || !escreverCorpo(pedaco) || m_restanteArquivo <= 0) {
            m_arquivo.close();
            m_enviandoArquivo = false;
            // Requests buffered during the transfer raise no further readyRead, so parsing has to
            // be restarted here. The queued call lets the current one return first instead of
            // nesting ler() inside itself.
            if (m_socket->state() == QAbstractSocket::ConnectedState && !m_buffer.isEmpty())
                QMetaObject::invokeMethod(this, &ConexaoHttpTeste::ler, Qt::QueuedConnection);
            return;
        }
        QTimer::singleShot(50, this, &ConexaoHttpTeste::enviarCompassado);
    }

    // Writes body bytes, honouring a chosen cut. False when the connection was cut.
    bool escreverCorpo(QByteArray bytes)
    {
        // The cut counts body bytes across pieces. With cortarApos 300000 and pieces of 262144,
        // the first leaves 37856 and the second is shortened to that. A cut of 0 sends the headers
        // and no body.
        if (m_restanteCorte >= 0 && bytes.size() >= m_restanteCorte) {
            // State first: writing may emit bytesWritten, which re-enters continuarArquivo.
            const qint64 resto = m_restanteCorte;
            m_restanteCorte = -1;
            m_enviandoArquivo = false;
            m_arquivo.close();
            m_socket->write(bytes.left(resto));
            m_socket->disconnectFromHost(); // sends what is pending, then closes
            return false;
        }
        if (m_restanteCorte >= 0)
            m_restanteCorte -= bytes.size();
        m_socket->write(bytes);
        return true;
    }

    void continuarArquivo()
    {
        // Refills only when at most 256 KiB wait in the socket, so a large file is not loaded into
        // memory at once. Paced transfers are left to their timer, since each bytesWritten would
        // otherwise push out an extra piece.
        if (!m_enviandoArquivo || m_taxa > 0 || m_socket->bytesToWrite() > 256 * 1024)
            return;
        // A 600 KiB file goes out as 256, 256 and 88 KiB; the following call asks for 0 bytes,
        // gets an empty piece and so ends the transfer. An empty file ends on the first call.
        const QByteArray pedaco = m_arquivo.read(qMin<qint64>(256 * 1024, m_restanteArquivo));
        m_restanteArquivo -= pedaco.size();
        if (pedaco.isEmpty() || !escreverCorpo(pedaco)) {
            m_arquivo.close();
            m_enviandoArquivo = false;
            if (m_socket->state() == QAbstractSocket::ConnectedState && !m_buffer.isEmpty())
                QMetaObject::invokeMethod(this, &ConexaoHttpTeste::ler, Qt::QueuedConnection);
        }
    }

    QTcpSocket *m_socket;
    ServidorHttpTeste *m_servidor;
    QByteArray m_buffer;
    QFile m_arquivo;
    bool m_enviandoArquivo = false;
    // Body bytes still allowed before the cut; -1 means no cut.
    qint64 m_restanteCorte = -1;
    qint64 m_restanteArquivo = 0;
    qint64 m_taxa = 0;
};

ServidorHttpTeste::ServidorHttpTeste() = default;

ServidorHttpTeste::~ServidorHttpTeste()
{
    parar();
}

void ServidorHttpTeste::usarTls(const QString &certificado, const QString &chave)
{
    m_certificado = certificado;
    m_chave = chave;
}

bool ServidorHttpTeste::iniciar()
{
    // A second call while running keeps the same port and listener.
    if (m_thread)
        return true;
    m_thread = new QThread;
    m_contexto = new QObject;
    m_contexto->moveToThread(m_thread);
    m_thread->start();
    bool ok = false;
    // The listener is created inside the call so that it and its sockets belong to the server's
    // thread. Blocking here keeps the captured reference to ok valid and makes m_porta readable as
    // soon as iniciar() returns.
    QMetaObject::invokeMethod(
        m_contexto,
        [this, &ok] {
            QTcpServer *tcp = nullptr;
            if (m_certificado.isEmpty()) {
                tcp = new QTcpServer;
            } else {
                auto *ssl = new QSslServer;
                QSslConfiguration c = QSslConfiguration::defaultConfiguration();
                QFile cert(m_certificado);
                QFile chave(m_chave);
                if (cert.open(QIODevice::ReadOnly) && chave.open(QIODevice::ReadOnly)) {
                    c.setLocalCertificateChain(QSslCertificate::fromData(cert.readAll(), QSsl::Pem));
                    const QByteArray k = chave.readAll();
                    QSslKey key(k, QSsl::Ec, QSsl::Pem);
                    // The key's algorithm is not known beforehand: it is read as EC first, and as
                    // RSA when that gives a null key.
                    c.setPrivateKey(key.isNull() ? QSslKey(k, QSsl::Rsa, QSsl::Pem) : key);
                }
                c.setPeerVerifyMode(QSslSocket::VerifyNone);
                ssl->setSslConfiguration(c);
                tcp = ssl;
            }
            // A TLS connection is pending once its handshake is over.
            const auto aceitar = [this, tcp] {
                // One signal may stand for several waiting connections, so the queue is drained.
                while (QTcpSocket *s = tcp->nextPendingConnection())
                    new ConexaoHttpTeste(s, this);
            };
            if (m_certificado.isEmpty())
                QObject::connect(tcp, &QTcpServer::newConnection, tcp, aceitar);
            else
                QObject::connect(tcp, &QTcpServer::pendingConnectionAvailable, tcp, aceitar);
            ok = tcp->listen(QHostAddress::LocalHost, 0);
            m_porta = tcp->serverPort();
            m_escuta = tcp;
        },
        Qt::BlockingQueuedConnection);
    // A failed listen also takes the thread down, which leaves m_thread null and lets a later
    // iniciar() start afresh.
    if (!ok)
        parar();
    return ok;
}

void ServidorHttpTeste::parar()
{
    if (!m_thread)
        return;
    QObject *escuta = m_escuta;
    QObject *contexto = m_contexto;
    // Deleted on the thread they live on, before its event loop ends. The accepted sockets are
    // children of the listener and go with it, along with their connection objects.
    QMetaObject::invokeMethod(
        m_contexto, [escuta, contexto] { delete escuta; delete contexto; }, Qt::BlockingQueuedConnection);
    m_escuta = nullptr;
    m_contexto = nullptr;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

QString ServidorHttpTeste::base() const
{
    return (m_certificado.isEmpty() ? QStringLiteral("http://127.0.0.1:%1") : QStringLiteral("https://127.0.0.1:%1"))
        .arg(m_porta);
}

void ServidorHttpTeste::definirTratador(Tratador tratador)
{
    // May be called while the server runs: a request already being answered keeps its copy of the
    // old handler, and later ones get the new one.
    QMutexLocker trava(&m_mutex);
    m_tratador = std::move(tratador);
}

ServidorHttpTeste::Tratador ServidorHttpTeste::ServirPasta(const QString &pasta, const QByteArray &prefixo)
{
    return [pasta, prefixo](const RequisicaoHttp &req) {
        RespostaHttp r;
        const QByteArray caminho = req.alvo.left(req.alvo.indexOf('?') < 0 ? req.alvo.size() : req.alvo.indexOf('?'));
        if (req.metodo != "GET" || !caminho.startsWith(prefixo)) {
            r.status = 404;
            return r;
        }
        const QString rel = QUrl::fromPercentEncoding(caminho.mid(prefixo.size()));
        const QString arq = QDir::cleanPath(pasta + QLatin1Char('/') + rel);
        // The check runs on the decoded, normalised path, so "%2e%2e" counts as "..". The added
        // slash matters: for folder "/d/site", the target "../site2/a" becomes "/d/site2/a", which
        // lacks the prefix "/d/site/" and gets 404.
        if (!arq.startsWith(QDir::cleanPath(pasta) + QLatin1Char('/')) || !QFileInfo(arq).isFile()) {
            r.status = 404;
            return r;
        }
        r.arquivo = arq;
        const QFileInfo info(arq);
        const qint64 tamanho = info.size();
        const QByteArray etag = EtagDoArquivo(arq);
        // The C locale gives English day and month names whatever the machine's language; the time
        // is turned to UTC first because "GMT" is appended as plain text.
        const QByteArray data = QLocale::c()
                                    .toString(info.lastModified().toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"))
                                    .toLatin1()
                                + " GMT";
        r.cabecalhos.append({"ETag", etag});
        r.cabecalhos.append({"Last-Modified", data});
        r.cabecalhos.append({QByteArray("Accept-Ranges"), QByteArray("bytes")});
        const QByteArray faixa = req.cabecalho("Range").trimmed();
        const QByteArray seVersao = req.cabecalho("If-Range").trimmed();
        // If-Range must match the ETag or the date text exactly; otherwise the answer already
        // built, the whole file with 200, is returned.
        if (!faixa.startsWith("bytes=") || (!seVersao.isEmpty() && seVersao != etag && seVersao != data))
            return r;
        const QList<QByteArray> partes = faixa.mid(6).split('-');
        bool ok = partes.size() == 2;
        const qint64 primeiro = ok ? partes[0].toLongLong(&ok) : 0;
        qint64 ultimo = tamanho - 1;
        // An end beyond the file is pulled back to its last byte. For 1000 bytes, "bytes=900-" and
        // "bytes=900-5000" both give 900 to 999, a length of 100.
        if (ok && !partes[1].isEmpty())
            ultimo = qMin(tamanho - 1, partes[1].toLongLong(&ok));
        // Only a single "N-" or "N-M" passes. "bytes=-500" has an empty first part, which does not
        // parse, and a list of two ranges splits into too many parts, so both get 416.
        if (!ok || primeiro >= tamanho || ultimo < primeiro) {
            RespostaHttp fora;
            fora.status = 416;
            fora.cabecalhos.append({"Content-Range", "bytes */" + QByteArray::number(tamanho)});
            return fora;
        }
        r.status = 206;
        r.deslocamento = primeiro;
        r.comprimento = ultimo - primeiro + 1;
        r.cabecalhos.append({"Content-Range", "bytes " + QByteArray::number(primeiro) + '-' + QByteArray::number(ultimo)
                                                  + '/' + QByteArray::number(tamanho)});
        return r;
    };
}

QByteArray ServidorHttpTeste::EtagDoArquivo(const QString &arquivo)
{
    // A file of 255 bytes modified 4096 ms after the epoch gets "1000-ff", quotes included. A
    // change that keeps both size and modification time keeps the tag.
    const QFileInfo info(arquivo);
    return '"' + QByteArray::number(info.lastModified().toMSecsSinceEpoch(), 16) + '-'
           + QByteArray::number(info.size(), 16) + '"';
}

RespostaHttp ServidorHttpTeste::responder(const RequisicaoHttp &req)
{
    Tratador tratador;
    {
        // The handler is copied under the lock and called outside it, so it may itself call
        // requisicoes() or definirTratador() without a deadlock. The request is recorded first and
        // is thus listed even when the answer is a refusal.
        QMutexLocker trava(&m_mutex);
        m_requisicoes.append(req);
        tratador = m_tratador;
    }
    if (!tratador) {
        RespostaHttp r;
        r.status = 404;
        return r;
    }
    return tratador(req);
}

QList<RequisicaoHttp> ServidorHttpTeste::requisicoes() const
{
    // Returns a copy taken under the lock, which later requests do not change.
    QMutexLocker trava(&m_mutex);
    return m_requisicoes;
}

void ServidorHttpTeste::limparRequisicoes()
{
    QMutexLocker trava(&m_mutex);
    m_requisicoes.clear();
}

} // namespace ferramentas
