#include "platform/cliente_mysql.h"
#include "platform/sistema_win.h"

#include <QFile>

#include <cstring>
#include <mutex>

// Windows has no symbol interposition: the SQL driver plug-in calls the client library's
// connect through its own import table. That one entry of the loaded driver's table is
// pointed at the function below (once, when the first connection with options is opened),
// which applies the options of the calling thread and hands over to the library. When the
// driver or its import cannot be found, nothing is patched and no connection reports its
// options applied: the caller refuses to use it.
struct st_mysql;

namespace plataforma {

namespace {

thread_local OpcoesClienteMySql *t_atual = nullptr;

constexpr int kMysqlReadDefaultFile = 4;

using ConectarFn = st_mysql *(*)(st_mysql *, const char *, const char *, const char *, const char *,
                                           unsigned int, const char *, unsigned long);
using OpcaoFn = int(*)(st_mysql *, int, const void *);

ConectarFn g_real = nullptr;
OpcaoFn g_opcao = nullptr;

st_mysql *Conectar(st_mysql *conexao, const char *host, const char *usuario, const char *senha,
                             const char *banco, unsigned int porta, const char *socket, unsigned long opcoes);

// The import table entry of `modulo` for `funcao` of a DLL whose name starts with `dll`.
void **EntradaImportada(HMODULE modulo, const char *dll, const char *funcao)
{
    auto *base = reinterpret_cast<unsigned char *>(modulo);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return nullptr;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0)
        return nullptr;
    for (auto *imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress); imp->Name; ++imp) {
        const char *nome = reinterpret_cast<const char *>(base + imp->Name);
        if (::_strnicmp(nome, dll, std::strlen(dll)) != 0 || !imp->OriginalFirstThunk)
            continue;
        auto *nomes = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + imp->OriginalFirstThunk);
        auto *enderecos = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk);
        for (; nomes->u1.AddressOfData; ++nomes, ++enderecos) {
            if (IMAGE_SNAP_BY_ORDINAL(nomes->u1.Ordinal))
                continue;
            const auto *porNome = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + nomes->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(porNome->Name), funcao) == 0)
                return reinterpret_cast<void **>(&enderecos->u1.Function);
        }
    }
    return nullptr;
}

// Points the loaded driver's import of the connect call at Conectar; true once done.
bool Desviar()
{
    static std::mutex trava;
    static bool feito = false;
    const std::lock_guard<std::mutex> guarda(trava);
    if (feito)
        return true;
    const HMODULE driver = ::GetModuleHandleW(L"qsqlmysql.dll");
    const HMODULE biblioteca = ::GetModuleHandleW(L"libmariadb.dll");
    if (!driver || !biblioteca)
        return false;
    g_opcao = reinterpret_cast<OpcaoFn>(reinterpret_cast<void *>(::GetProcAddress(biblioteca, "mysql_options")));
    void **entrada = EntradaImportada(driver, "libmariadb", "mysql_real_connect");
    if (!g_opcao || !entrada)
        return false;
    DWORD antes = 0;
    if (!::VirtualProtect(entrada, sizeof(void *), PAGE_READWRITE, &antes))
        return false;
    g_real = reinterpret_cast<ConectarFn>(*entrada);
    *entrada = reinterpret_cast<void *>(&Conectar);
    ::VirtualProtect(entrada, sizeof(void *), antes, &antes);
    ::FlushInstructionCache(::GetCurrentProcess(), entrada, sizeof(void *));
    feito = true;
    return true;
}

} // namespace

struct AplicacaoOpcoesMySql
{
    static bool Aplicar(st_mysql *conexao)
    {
        OpcoesClienteMySql *o = t_atual;
        if (!o)
            return true;
        if (!g_opcao || g_opcao(conexao, kMysqlReadDefaultFile, o->m_arquivo.constData()) != 0)
            return false;
        o->m_aplicadas = true;
        return true;
    }
};

namespace {

st_mysql *Conectar(st_mysql *conexao, const char *host, const char *usuario, const char *senha,
                             const char *banco, unsigned int porta, const char *socket, unsigned long opcoes)
{
    // Without the options nothing is sent: the caller sees a failed connect.
    if (!g_real || !AplicacaoOpcoesMySql::Aplicar(conexao))
        return nullptr;
    return g_real(conexao, host, usuario, senha, banco, porta, socket, opcoes);
}

} // namespace

OpcoesClienteMySql::OpcoesClienteMySql(const QString &arquivo)
    : m_arquivo(QFile::encodeName(arquivo))
    , m_anterior(t_atual)
{
    t_atual = this;
    Desviar();
}

OpcoesClienteMySql::~OpcoesClienteMySql()
{
    t_atual = m_anterior;
}

bool OpcoesClienteMySql::aplicadas() const
{
    return m_aplicadas;
}

} // namespace plataforma
