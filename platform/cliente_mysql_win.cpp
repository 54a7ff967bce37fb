#include "platform/cliente_mysql.h"
#include "platform/importacao_win.h"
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
using IdConexaoFn = unsigned long (*)(st_mysql *);

ConectarFn g_real = nullptr;
OpcaoFn g_opcao = nullptr;
IdConexaoFn g_idConexao = nullptr;

st_mysql *Conectar(st_mysql *conexao, const char *host, const char *usuario, const char *senha,
                             const char *banco, unsigned int porta, const char *socket, unsigned long opcoes);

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
    g_idConexao = reinterpret_cast<IdConexaoFn>(reinterpret_cast<void *>(::GetProcAddress(biblioteca, "mysql_thread_id")));
    if (!g_opcao
        || !win::DesviarImportacao(driver, "libmariadb", "mysql_real_connect", reinterpret_cast<void *>(&Conectar),
                                 reinterpret_cast<void **>(&g_real)))
        return false;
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

    // After a connect that succeeded: the server's number of the new connection.
    static void Conectada(st_mysql *conexao)
    {
        OpcoesClienteMySql *o = t_atual;
        if (o && conexao)
            o->m_idConexao = g_idConexao ? quint64(g_idConexao(conexao)) : 0;
    }
};

namespace {

st_mysql *Conectar(st_mysql *conexao, const char *host, const char *usuario, const char *senha,
                             const char *banco, unsigned int porta, const char *socket, unsigned long opcoes)
{
    // Without the options nothing is sent: the caller sees a failed connect.
    if (!g_real || !AplicacaoOpcoesMySql::Aplicar(conexao))
        return nullptr;
    st_mysql *const r = g_real(conexao, host, usuario, senha, banco, porta, socket, opcoes);
    AplicacaoOpcoesMySql::Conectada(r);
    return r;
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
