#include "launcher/nucleo/transferencia.h"

#include "common/erro.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/respostahttp.h"

#include <QDir>
#include <QFileInfo>
#include <QSslSocket>
#include <QTcpSocket>
#include <memory>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace launcher {

namespace {

constexpr qint64 kBloco = 512 * 1024;

// A plain HTTP/1.1 GET over one connection, read as it arrives, on the calling thread.
// Written here rather than taken from the toolkit's client because that one rewrites
// the path ("//" becomes "/"), and the release server's addresses keep the double slash.
class Get
{
public:
    Get(const QUrl &url, int tempoLimiteMs)
        : m_url(url)
        , m_tempo(tempoLimiteMs)
    {
    }

    // Sends the request and reads the status line and the headers.
    void iniciar()
    {
        const bool seguro = m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        m_seguro = seguro;
        if (!seguro && m_url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
            throw comum::Erro(QStringLiteral("Endereço não suportado: ") + m_url.toString());
        const int porta = m_url.port(seguro ? 443 : 80);
        if (seguro) {
            auto ssl = std::make_unique<QSslSocket>();
            ssl->connectToHostEncrypted(m_url.host(), quint16(porta));
            if (!ssl->waitForEncrypted(m_tempo))
                throw comum::Erro(QStringLiteral("Falha ao conectar em ") + m_url.host() + QStringLiteral(": ")
                                  + ssl->errorString());
            m_socket = std::move(ssl);
        } else {
            m_socket = std::make_unique<QTcpSocket>();
            m_socket->connectToHost(m_url.host(), quint16(porta));
            if (!m_socket->waitForConnected(m_tempo))
                throw comum::Erro(QStringLiteral("Falha ao conectar em ") + m_url.host() + QStringLiteral(": ")
                                  + m_socket->errorString());
        }
        m_socket->setReadBufferSize(kBloco);
        if (!seguro) {
            // Larger reads per wake-up on a fast link.
            const int tamanho = 4 * 1024 * 1024;
            ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &tamanho, sizeof tamanho);
        }
        QByteArray alvo = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (alvo.isEmpty())
            alvo = "/";
        QByteArray host = m_url.host(QUrl::FullyEncoded).toUtf8();
        if (m_url.port() != -1)
            host += ':' + QByteArray::number(m_url.port());
        m_socket->write("GET " + alvo + " HTTP/1.1\r\nHost: " + host
                        + "\r\nPragma: no-cache\r\nCache-Control: no-cache\r\nAccept-Encoding: identity\r\n"
                          "Connection: close\r\nUser-Agent: Brelsys_launcher\r\n\r\n");
        m_resposta.lerCabecalho();
    }

    int status() const { return m_resposta.status(); }
    QString falhaDeStatus() const { return m_resposta.falhaDeStatus(); }
    qint64 tamanho() const { return m_resposta.tamanho(); }

    // Hands the body over in pieces; raises comum::Erro when it stops early.
    void lerCorpo(const LeitorRespostaHttp::Receptor &receptor, const std::function<void(qint64)> &progresso)
    {
        m_resposta.lerCorpo(receptor, progresso);
    }

private:
    // Up to `max` body bytes; 0 when the connection closed; raises after the time limit.
    // A plain connection is read straight from its descriptor, without the socket's own
    // buffer in between (one copy less per byte on large files).
    qint64 lerAlgum(char *destino, qint64 max)
    {
        if (m_socket->bytesAvailable() > 0)
            return m_socket->read(destino, max);
        if (m_seguro) {
            if (!esperar())
                return 0;
            return m_socket->read(destino, max);
        }
        const int fd = int(m_socket->socketDescriptor());
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, m_tempo);
            if (r == 0)
                throw comum::Erro(QStringLiteral("Tempo limite da transferência esgotado"));
            if (r < 0 && errno == EINTR)
                continue;
            const ssize_t n = r < 0 ? -1 : ::recv(fd, destino, size_t(max), 0);
            if (n >= 0)
                return n;
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            if (errno == ECONNRESET)
                return 0;
            throw comum::Erro(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }

    // False when the connection closed; raises when no byte came within the time limit.
    bool esperar()
    {
        if (m_socket->waitForReadyRead(m_tempo))
            return true;
        if (m_socket->state() != QAbstractSocket::ConnectedState
            || m_socket->error() == QAbstractSocket::RemoteHostClosedError)
            return false;
        throw comum::Erro(QStringLiteral("Tempo limite da transferência esgotado"));
    }

    QUrl m_url;
    int m_tempo;
    std::unique_ptr<QTcpSocket> m_socket;
    bool m_seguro = false;
    LeitorRespostaHttp m_resposta{[this](char *destino, qint64 max) { return lerAlgum(destino, max); }};
};

} // namespace

QUrl UrlDaRelease(const QString &base, const QString &pastaRemota, const QString &entrada)
{
    QString caminho = QLatin1Char('/') + pastaRemota + entrada;
    caminho.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl::fromEncoded(base.toUtf8() + QUrl::toPercentEncoding(caminho, "/"), QUrl::StrictMode);
}

void BaixarParaArquivo(const QUrl &url, const QString &destino, const OpcoesTransferencia &opcoes)
{
    if (!url.isValid() || url.host().isEmpty())
        throw comum::Erro(QStringLiteral("Endereço inválido: ") + url.toString());
    if (QFileInfo(destino).isDir())
        throw comum::Erro(destino + QStringLiteral(" é uma pasta"));
    QDir().mkpath(QFileInfo(destino).absolutePath());
    // A temporary file beside the destination, renamed over it only when everything is
    // right. Not flushed to disk first (as the system's own downloaders do not): the
    // rename alone keeps readers from ever seeing half a file.
    const QString temporario = destino + QStringLiteral(".baixando~");
    QFile arquivo(temporario);
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw comum::Erro(QStringLiteral("Não foi possível gravar ") + destino + QStringLiteral(": ")
                          + arquivo.errorString());
    try {
        Get get(url, opcoes.tempoLimiteMs);
        get.iniciar();
        if (!get.falhaDeStatus().isEmpty())
            throw comum::Erro(get.falhaDeStatus());
        const qint64 total = get.tamanho();
        if (opcoes.progresso)
            opcoes.progresso(0, total);
        if (total > 0)
            ::posix_fallocate(arquivo.handle(), 0, total); // the space is taken before the bytes arrive
        get.lerCorpo(
            [&](const char *d, qint64 n) {
                if (arquivo.write(d, n) != n)
                    throw comum::Erro(QStringLiteral("Não foi possível gravar ") + destino + QStringLiteral(": ")
                                      + arquivo.errorString());
                if (opcoes.verificador)
                    opcoes.verificador->atualizar(d, n);
            },
            [&](qint64 feitos) {
                if (opcoes.progresso)
                    opcoes.progresso(feitos, total);
            });
        if (opcoes.verificador) {
            if (!opcoes.verificador->conferir(opcoes.assinatura))
                throw comum::Erro(QStringLiteral("Assinatura inválida: o arquivo não foi publicado pelo fabricante"));
        }
        if (!arquivo.flush())
            throw comum::Erro(QStringLiteral("Não foi possível gravar ") + destino + QStringLiteral(": ")
                              + arquivo.errorString());
        arquivo.close();
        if (std::rename(QFile::encodeName(temporario).constData(), QFile::encodeName(destino).constData()) != 0)
            throw comum::Erro(QStringLiteral("Não foi possível substituir ") + destino + QStringLiteral(": ")
                              + QString::fromLocal8Bit(std::strerror(errno)));
    } catch (...) {
        arquivo.close();
        QFile::remove(temporario);
        throw;
    }
}

QByteArray BaixarConteudo(const QUrl &url, int tempoLimiteMs, qint64 limite)
{
    Get get(url, tempoLimiteMs);
    get.iniciar();
    if (!get.falhaDeStatus().isEmpty())
        throw comum::Erro(get.falhaDeStatus());
    if (get.tamanho() > limite)
        throw comum::Erro(QStringLiteral("Resposta maior que o esperado"));
    QByteArray corpo;
    get.lerCorpo(
        [&](const char *d, qint64 n) {
            corpo.append(d, n);
            if (corpo.size() > limite)
                throw comum::Erro(QStringLiteral("Resposta maior que o esperado"));
        },
        {});
    return corpo;
}

} // namespace launcher
