/*
 * Runs a small HTTP server on a thread of its own that answers each request with a response that
 * does not end properly, to test how a client limits what it accepts. iniciar() launches the
 * thread and waits for its port; the thread then serves one connection at a time, reading the
 * request and sending pieces chosen by the mode until the client closes, a limit is reached or the
 * destructor asks it to stop. The atomic counters and flags carry the results back to the test.
 */
#include "tests/suporte/servidor_http_hostil.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace ferramentas {

ServidorHttpHostil::ServidorHttpHostil(Modo modo, qint64 maxBytes, int maxMs)
    : m_modo(modo)
    , m_maxBytes(maxBytes)
    , m_maxMs(maxMs)
{
}

ServidorHttpHostil::~ServidorHttpHostil()
{
    // The loops look at this flag between short waits, so the join returns soon. It must happen
    // before the members go, as the thread uses them.
    m_parar = true;
    if (m_thread.joinable())
        m_thread.join();
}

QString ServidorHttpHostil::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_porta.load());
}

bool ServidorHttpHostil::iniciar()
{
    m_thread = std::thread([this] { executar(); });
    QDeadlineTimer prazo(10000);
    while (!m_pronto && !prazo.hasExpired())
        std::this_thread::yield();
    return m_porta != 0;
}

void ServidorHttpHostil::executar()
{
    QTcpServer escuta;
    // Port 0 lets the system pick a free one. m_porta is set before m_pronto, so iniciar() reads
    // its final value, and it stays 0 on failure.
    if (escuta.listen(QHostAddress::LocalHost, 0))
        m_porta = escuta.serverPort();
    m_pronto = true;
    if (m_porta == 0)
        return;
    while (!m_parar) {
        if (!escuta.waitForNewConnection(50))
            continue;
        std::unique_ptr<QTcpSocket> s(escuta.nextPendingConnection());
        if (!s)
            continue;
        ++m_conexoes;
        // The request: read until its headers and body have come (the clients send it whole).
        QByteArray pedido;
        QDeadlineTimer prazoPedido(5000);
        while (!prazoPedido.hasExpired() && s->state() == QAbstractSocket::ConnectedState) {
            const qsizetype fim = pedido.indexOf("\r\n\r\n");
            if (fim >= 0) {
                const qsizetype c = pedido.toLower().indexOf("content-length:");
                // 15 is the length of "content-length:". With a length of 5, the request is
                // complete at fim + 4 + 5 bytes; without the header the body counts as empty.
                const qint64 corpo = c < 0 ? 0 : pedido.mid(c + 15, pedido.indexOf("\r\n", c) - c - 15).trimmed().toLongLong();
                if (pedido.size() >= fim + 4 + corpo)
                    break;
            }
            if (s->waitForReadyRead(50))
                pedido += s->readAll();
        }
        QElapsedTimer tempo;
        tempo.start();
        qint64 nestaConexao = 0;
        int passo = 0;
        const QByteArray gota = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n";
        // The limits are checked before each piece, so the total may pass m_maxBytes by up to one
        // piece.
        while (!m_parar && s->state() == QAbstractSocket::ConnectedState && nestaConexao < m_maxBytes
               && tempo.elapsed() < m_maxMs) {
            QByteArray dados;
            switch (m_modo) {
            case Modo::CabecalhosSemFim:
                // Each filler header is 200 bytes: 14 for the name, 184 of padding and 2 for the
                // line end.
                dados = passo == 0 ? QByteArray("HTTP/1.1 200 OK\r\n") : "X-Enchimento: " + QByteArray(184, 'a') + "\r\n";
                break;
            case Modo::LinhaSemFim:
                dados = passo == 0 ? QByteArray("HTTP/1.1 200 OK\r\nX-Enchimento: ") : QByteArray(4096, 'a');
                break;
            case Modo::Gotejamento:
                // One byte per step: the 44 bytes of headers alone take about 4.4 seconds, and the
                // body then drips towards the promised 1000000.
                dados = QByteArray(1, passo < gota.size() ? gota[passo] : 'x');
                break;
            case Modo::ContinueSemFim:
                // 100 is an interim status, so the client keeps waiting for a final one.
                dados = "HTTP/1.1 100 Continue\r\n\r\n";
                break;
            case Modo::CorpoSemFim:
                // Without a Content-Length, only closing the connection marks the end of the body.
                dados = passo == 0 ? QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") : QByteArray(64 * 1024, 'z');
                break;
            }
            ++passo;
            if (s->write(dados) != dados.size())
                break;
            // Draining before the next piece ties the pace to the client's reading and keeps Qt's
            // buffer from growing.
            while (s->bytesToWrite() > 0 && s->state() == QAbstractSocket::ConnectedState && !m_parar)
                s->waitForBytesWritten(50);
            if (s->bytesToWrite() > 0)
                break;
            nestaConexao += dados.size();
            m_enviados += dados.size();
            if (m_modo == Modo::Gotejamento) {
                // Still notices the client closing while it waits between drops.
                if (s->waitForReadyRead(100))
                    s->readAll();
            }
        }
        // Checked before abort(), which would itself leave the socket unconnected.
        if (s->state() != QAbstractSocket::ConnectedState)
            m_clienteFechou = true;
        s->abort();
    }
}

} // namespace ferramentas
