#include "platform/conexoes_rede.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <vector>

// Windows has no list of a process's own sockets; its TCP table names the owner of every
// connection, and a connection is known by its local port (unique among this program's
// connections to one server). Ending a connection from outside is the table's "delete"
// state, which resets it; the system grants that to administrators only (and wine not at
// all), and otherwise EncerrarConexao reports false and the caller's own time limits apply.
namespace plataforma {

namespace {

std::vector<MIB_TCPROW_OWNER_PID> Conexoes(int porta)
{
    std::vector<MIB_TCPROW_OWNER_PID> r;
    std::vector<char> tabela(64 * 1024);
    for (int tentativa = 0; tentativa < 4; ++tentativa) {
        DWORD tamanho = DWORD(tabela.size());
        const DWORD erro = ::GetExtendedTcpTable(tabela.data(), &tamanho, FALSE, AF_INET,
                                                 TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
        if (erro == ERROR_INSUFFICIENT_BUFFER) {
            tabela.resize(tamanho + 4096);
            continue;
        }
        if (erro != NO_ERROR)
            return r;
        const auto *t = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(tabela.data());
        const DWORD eu = ::GetCurrentProcessId();
        for (DWORD i = 0; i < t->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID &l = t->table[i];
            if (l.dwOwningPid == eu && l.dwState == MIB_TCP_STATE_ESTAB
                && ntohs(u_short(l.dwRemotePort)) == porta)
                r.push_back(l);
        }
        return r;
    }
    return r;
}

} // namespace

QList<int> ConexoesTcpPara(int porta)
{
    QList<int> r;
    for (const MIB_TCPROW_OWNER_PID &l : Conexoes(porta))
        r.append(int(ntohs(u_short(l.dwLocalPort))));
    return r;
}

bool EncerrarConexao(int conexao, int porta)
{
    for (const MIB_TCPROW_OWNER_PID &l : Conexoes(porta)) {
        if (int(ntohs(u_short(l.dwLocalPort))) != conexao)
            continue;
        MIB_TCPROW linha;
        linha.dwState = MIB_TCP_STATE_DELETE_TCB;
        linha.dwLocalAddr = l.dwLocalAddr;
        linha.dwLocalPort = l.dwLocalPort;
        linha.dwRemoteAddr = l.dwRemoteAddr;
        linha.dwRemotePort = l.dwRemotePort;
        if (::SetTcpEntry(&linha) != NO_ERROR)
            return false;
        // Ended only if the table no longer shows it (wine accepts the request and does nothing).
        for (const MIB_TCPROW_OWNER_PID &depois : Conexoes(porta)) {
            if (depois.dwLocalPort == l.dwLocalPort)
                return false;
        }
        return true;
    }
    return false;
}

} // namespace plataforma
