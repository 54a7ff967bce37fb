/*
 * Runs a scripted sign-in on a worker thread with blocking sockets, one client at a time. Each
 * client gets a greeting, may be asked to switch method, and is then refused whatever it answered.
 * The bytes read go into a local buffer that joins the shared record, under the mutex, when the
 * conversation ends. The port, the client count and the stop flag are atomics, so callers read or
 * set them without the mutex.
 */
#include "tests/suporte/servidor_mysql_simulado.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

#include <future>

namespace ferramentas {

namespace {

// Capabilities: long password, connect with db, protocol 4.1, secure connection, multi
// results, plug-in authentication with length-encoded data. No TLS.
constexpr quint32 kCapacidades = 0x0001 | 0x0008 | 0x0200 | 0x8000 | 0x20000 | 0x80000 | 0x200000;

// Puts the 4-byte header before the payload: its length in 3 bytes, low byte first, then the
// sequence number. A payload of 300 bytes gives 2c 01 00. Three bytes hold lengths below 2^24.
QByteArray Pacote(quint8 sequencia, const QByteArray &dados)
{
    QByteArray p(4, '\0');
    const auto n = quint32(dados.size());
    p[0] = char(n & 0xff);
    p[1] = char((n >> 8) & 0xff);
    p[2] = char((n >> 16) & 0xff);
    p[3] = char(sequencia);
    return p + dados;
}

// The order and width of these fields are fixed by the protocol. The 20-byte salt travels in two
// pieces, 8 bytes here and the other 12 near the end, and the capabilities are split into two
// halves as well.
QByteArray Cumprimento(const QByteArray &metodo)
{
    const QByteArray sal = "a1b2c3d4e5f6g7h8i9j0";
    QByteArray g;
    g += char(10);
    g += QByteArray("5.5.5-10.11.0-MariaDB") + '\0';
    g += QByteArray::fromHex("07000000");
    g += sal.left(8);
    g += '\0';
    g += char(kCapacidades & 0xff);
    g += char((kCapacidades >> 8) & 0xff);
    g += char(33);
    g += QByteArray::fromHex("0200");
    g += char((kCapacidades >> 16) & 0xff);
    g += char((kCapacidades >> 24) & 0xff);
    g += char(21);
    g += QByteArray(10, '\0');
    g += sal.mid(8) + '\0';
    g += metodo + '\0';
    return g;
}

// One packet from the client within 5 s (sequence number and payload), or nothing.
bool LerPacote(QTcpSocket &s, QByteArray &todos, quint8 &sequencia, QByteArray &dados)
{
    QDeadlineTimer prazo(5000);
    QByteArray buffer;
    auto faltam = [&](qsizetype n) {
        while (buffer.size() < n) {
            if (prazo.hasExpired() || (!s.waitForReadyRead(int(qMax<qint64>(1, prazo.remainingTime()))) && s.bytesAvailable() == 0))
                return true;
            const QByteArray b = s.read(n - buffer.size());
            todos += b;
            buffer += b;
        }
        return false;
    };
    if (faltam(4))
        return false;
    const qsizetype n = quint8(buffer[0]) | quint8(buffer[1]) << 8 | quint8(buffer[2]) << 16;
    sequencia = quint8(buffer[3]);
    // The buffer still holds the header, hence 4 + n. Both reads share the one deadline.
    if (faltam(4 + n))
        return false;
    dados = buffer.mid(4);
    return true;
}

} // namespace

ServidorMySqlSimulado::ServidorMySqlSimulado(Pedido pedido)
    : m_pedido(pedido)
{
    std::promise<void> pronto;
    auto escutando = pronto.get_future();
    m_thread = std::thread([this, &pronto]() {
        QTcpServer servidor;
        if (servidor.listen(QHostAddress::LocalHost, 0))
            m_porta = servidor.serverPort();
        // Signalled even when listening failed, so the constructor cannot hang; port 0 then tells
        // of the failure.
        pronto.set_value();
        if (m_porta == 0)
            return;
        // The 50 ms wait bounds how long an idle thread takes to notice the stop flag.
        while (!m_parar) {
            if (!servidor.waitForNewConnection(50))
                continue;
            std::unique_ptr<QTcpSocket> s(servidor.nextPendingConnection());
            if (!s)
                continue;
            ++m_conexoes;
            QByteArray todos;
            const bool direto = m_pedido == Pedido::NoCumprimento;
            s->write(Pacote(0, Cumprimento(direto ? "mysql_clear_password" : "mysql_native_password")));
            s->waitForBytesWritten(2000);
            quint8 seq = 0;
            QByteArray dados;
            bool leu = LerPacote(*s, todos, seq, dados);
            if (leu && !direto) {
                s->write(Pacote(quint8(seq + 1), QByteArray("\xfe") + "mysql_clear_password" + '\0'));
                s->waitForBytesWritten(2000);
                leu = LerPacote(*s, todos, seq, dados);
            }
            if (leu) {
                s->write(Pacote(quint8(seq + 1), QByteArray::fromHex("ff1504") + "#28000Access denied"));
                s->waitForBytesWritten(2000);
            }
            // Whatever else arrives before the client lets go.
            while (s->state() == QAbstractSocket::ConnectedState && s->waitForReadyRead(200))
                todos += s->readAll();
            todos += s->readAll();
            QMutexLocker trava(&m_mutex);
            m_recebido += todos;
        }
    });
    // The thread uses `pronto` by reference, so the constructor must not return before it is
    // signalled. After this the port is final.
    escutando.wait();
}

ServidorMySqlSimulado::~ServidorMySqlSimulado()
{
    m_parar = true;
    if (m_thread.joinable())
        m_thread.join();
}

QByteArray ServidorMySqlSimulado::recebido() const
{
    QMutexLocker trava(&m_mutex);
    return m_recebido;
}

} // namespace ferramentas
