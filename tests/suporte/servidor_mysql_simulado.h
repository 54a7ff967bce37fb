#pragma once

#include <QByteArray>
#include <QMutex>
#include <atomic>
#include <thread>

namespace ferramentas {

// A stand-in for a MySQL server that wants the password in clear: it greets each client
// (protocol 10, without TLS) asking for the "mysql_clear_password" method, either at once
// or by switching to it after the client's first answer, records every byte a client sends,
// then refuses the sign-in. Listens on 127.0.0.1 at a free port, on a thread of its own.
class ServidorMySqlSimulado
{
public:
    enum class Pedido { NoCumprimento, NaTroca };

    explicit ServidorMySqlSimulado(Pedido pedido);
    ~ServidorMySqlSimulado();
    ServidorMySqlSimulado(const ServidorMySqlSimulado &) = delete;
    ServidorMySqlSimulado &operator=(const ServidorMySqlSimulado &) = delete;

    quint16 porta() const { return m_porta; }
    // Everything the clients sent so far.
    QByteArray recebido() const;
    // Clients that connected so far.
    int conexoes() const { return m_conexoes; }

private:
    void atender();

    Pedido m_pedido;
    std::atomic<quint16> m_porta{0};
    std::atomic<int> m_conexoes{0};
    std::atomic<bool> m_parar{false};
    mutable QMutex m_mutex;
    QByteArray m_recebido;
    std::thread m_thread;
};

} // namespace ferramentas
