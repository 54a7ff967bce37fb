#pragma once

#include <QByteArray>
#include <QMutex>
#include <atomic>
#include <thread>

namespace ferramentas {

// A machine that answers for a Firebird host without being its server: on 127.0.0.1 it
// speaks the wire protocol's first exchange only, answering the client's connect with the
// oldest protocol, which signs in with the legacy method alone (a DES hash of the password
// in the attach that follows), refuses an attach without a password as such a server does,
// and records what the client sends after that answer.
class ImpostorFirebird
{
public:
    ImpostorFirebird() = default;
    ~ImpostorFirebird();
    ImpostorFirebird(const ImpostorFirebird &) = delete;
    ImpostorFirebird &operator=(const ImpostorFirebird &) = delete;

    // Listens on a free port of four digits ("127.0.0.1/<porta>" fits the host field); false
    // when it cannot.
    bool iniciar();
    quint16 porta() const { return m_porta; }

    int conexoes() const { return m_conexoes; }
    // The connects that came in the wire protocol's form (operation op_connect).
    int pedidosDeConexao() const { return m_pedidos; }
    // An attach (operation op_attach) came after the answer.
    bool recebeuAnexacao() const { return m_anexacoes > 0; }
    // An attach carried the password for the legacy method (its DES hash, or the password
    // itself): what an impostor cracks offline.
    bool recebeuSenha() const { return m_senhas > 0; }

private:
    void executar();

    std::atomic<quint16> m_porta{0};
    std::atomic<bool> m_pronto{false};
    std::atomic<bool> m_parar{false};
    std::atomic<int> m_conexoes{0};
    std::atomic<int> m_pedidos{0};
    std::atomic<int> m_anexacoes{0};
    std::atomic<int> m_senhas{0};
    std::thread m_thread;
};

} // namespace ferramentas
