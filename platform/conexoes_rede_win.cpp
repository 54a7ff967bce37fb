#include "platform/conexoes_rede.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include "platform/importacao_win.h"

#include <QString>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

// Windows has no list of a process's own sockets; its TCP table names the owner of every
// connection, and a connection is known by its local port (unique among this program's
// connections to one server). Ending a connection from outside is the table's "delete"
// state, which resets it; the system grants that to administrators only (and wine not at
// all). Otherwise the socket itself is ended: the client libraries' calls that open and
// close sockets (those of "fbclient.dll", and of any module named to AcompanharConexoes) are
// taken over through their import tables, so the program knows their sockets; both
// directions are shut and the pending reads and writes cancelled, and a thread of the
// library blocked on it returns with an error. The library still owns the handle and closes
// it. (Probing every handle value of the process instead would block on a handle with
// synchronous I/O pending.)
namespace plataforma {

namespace {

using ConnectFn = int(WSAAPI *)(SOCKET, const sockaddr *, int);
using CloseSocketFn = int(WSAAPI *)(SOCKET);

std::mutex g_trava;
std::set<SOCKET> g_soquetes;
std::set<HMODULE> g_acompanhados;

// The system's own calls (a module taken over, the program itself among them, reaches ours
// through its import table).
template<typename F>
F DoSistema(const char *nome)
{
    return reinterpret_cast<F>(reinterpret_cast<void *>(::GetProcAddress(::GetModuleHandleW(L"ws2_32.dll"), nome)));
}

int WSAAPI Conectar(SOCKET s, const sockaddr *endereco, int tamanho)
{
    static const ConnectFn real = DoSistema<ConnectFn>("connect");
    {
        const std::lock_guard<std::mutex> guarda(g_trava);
        g_soquetes.insert(s);
    }
    return real(s, endereco, tamanho);
}

int WSAAPI FecharSoquete(SOCKET s)
{
    static const CloseSocketFn real = DoSistema<CloseSocketFn>("closesocket");
    // Not while EncerrarConexao works on it: its handle could be reused meanwhile.
    const std::lock_guard<std::mutex> guarda(g_trava);
    g_soquetes.erase(s);
    return real(s);
}

bool Substituir(HMODULE modulo, const char *funcao, void *nova)
{
    return win::DesviarImportacao(modulo, "ws2_32", funcao, nova);
}

void Acompanhar(HMODULE modulo)
{
    if (!modulo)
        return;
    const std::lock_guard<std::mutex> guarda(g_trava);
    if (!g_acompanhados.insert(modulo).second)
        return;
    Substituir(modulo, "connect", reinterpret_cast<void *>(&Conectar));
    Substituir(modulo, "closesocket", reinterpret_cast<void *>(&FecharSoquete));
}

// The Firebird client, once its driver loaded it: before its first connection, since the
// program lists its connections before opening one.
void AcompanharClientes()
{
    Acompanhar(::GetModuleHandleW(L"fbclient.dll"));
}

int PortaDe(const sockaddr_storage &a)
{
    if (a.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&a)->sin_port);
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&a)->sin6_port);
    return -1;
}

// Shuts the known socket with that local port and that peer's port; false when none is.
bool EncerrarSoquete(int local, int porta)
{
    const std::lock_guard<std::mutex> guarda(g_trava);
    for (const SOCKET s : g_soquetes) {
        sockaddr_storage meu{};
        sockaddr_storage par{};
        int tamMeu = sizeof meu;
        int tamPar = sizeof par;
        if (::getsockname(s, reinterpret_cast<sockaddr *>(&meu), &tamMeu) != 0
            || ::getpeername(s, reinterpret_cast<sockaddr *>(&par), &tamPar) != 0 || PortaDe(meu) != local
            || PortaDe(par) != porta)
            continue;
        if (::shutdown(s, SD_BOTH) != 0)
            return false;
        ::CancelIoEx(reinterpret_cast<HANDLE>(s), nullptr);
        return true;
    }
    return false;
}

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

void AcompanharConexoes(const QString &modulo)
{
    Acompanhar(modulo.isEmpty() ? ::GetModuleHandleW(nullptr)
                                : ::GetModuleHandleW(reinterpret_cast<const wchar_t *>(modulo.utf16())));
}

QList<int> ConexoesTcpPara(int porta)
{
    AcompanharClientes();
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
        if (::SetTcpEntry(&linha) == NO_ERROR) {
            // Ended only if the table no longer shows it (wine accepts the request and does nothing).
            bool ainda = false;
            for (const MIB_TCPROW_OWNER_PID &depois : Conexoes(porta))
                ainda = ainda || depois.dwLocalPort == l.dwLocalPort;
            if (!ainda)
                return true;
        }
        return EncerrarSoquete(conexao, porta);
    }
    return false;
}

} // namespace plataforma
