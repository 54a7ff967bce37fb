#pragma once

#include <QString>
#include <atomic>
#include <thread>

namespace ferramentas {

// An HTTP peer on 127.0.0.1 that answers every connection in one hostile way, on a thread of
// its own, until the client closes the connection, it has written `maxBytes` or `maxMs`
// passed (so that a client without bounds still ends, and the test can tell).
class ServidorHttpHostil
{
public:
    enum class Modo {
        CabecalhosSemFim,   // "200 OK", then header lines of 200 bytes without end
        LinhaSemFim,        // "200 OK", then one header line that never ends
        Gotejamento,        // a valid answer, one byte every 100 ms
        ContinueSemFim,     // "100 Continue" answers without end
        CorpoSemFim,        // "200 OK" without a length, then a body without end
    };

    explicit ServidorHttpHostil(Modo modo, qint64 maxBytes = 256 * 1024 * 1024, int maxMs = 10000);
    ~ServidorHttpHostil();
    ServidorHttpHostil(const ServidorHttpHostil &) = delete;
    ServidorHttpHostil &operator=(const ServidorHttpHostil &) = delete;

    // Listens on a free port; false when it cannot.
    bool iniciar();
    quint16 porta() const { return m_porta; }
    QString base() const; // "http://127.0.0.1:<porta>"

    // Bytes the system took of the answers written so far (all connections).
    qint64 enviados() const { return m_enviados; }
    int conexoes() const { return m_conexoes; }
    // True once a connection ended because the client closed it (not by the peer's bounds).
    bool clienteFechou() const { return m_clienteFechou; }

private:
    void executar();

    Modo m_modo;
    qint64 m_maxBytes;
    int m_maxMs;
    std::atomic<quint16> m_porta{0};
    std::atomic<bool> m_pronto{false};
    std::atomic<bool> m_parar{false};
    std::atomic<qint64> m_enviados{0};
    std::atomic<int> m_conexoes{0};
    std::atomic<bool> m_clienteFechou{false};
    std::thread m_thread;
};

} // namespace ferramentas
