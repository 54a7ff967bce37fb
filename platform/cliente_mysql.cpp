#include "platform/cliente_mysql.h"

#include <QFile>

#include <dlfcn.h>

struct st_mysql;

namespace plataforma {

namespace {

thread_local OpcoesClienteMySql *t_atual = nullptr;

// The library's option that names an option file to read at connect time; its number is
// part of the library's binary interface since its first versions.
constexpr int kMysqlReadDefaultFile = 4;
constexpr const char *kVersao = "libmysqlclient_18";

using ConectarFn = st_mysql *(*)(st_mysql *, const char *, const char *, const char *, const char *, unsigned int,
                                 const char *, unsigned long);
using OpcaoFn = int (*)(st_mysql *, int, const void *);
using IdConexaoFn = unsigned long (*)(st_mysql *);

void *Biblioteca()
{
    // The driver plug-in loaded the library privately; find that copy, never a second one.
    static void *const lib = [] {
        for (const char *nome : {"libmariadb.so.3", "libmysqlclient.so.21", "libmysqlclient.so.18"}) {
            if (void *h = ::dlopen(nome, RTLD_NOW | RTLD_NOLOAD))
                return h;
        }
        return static_cast<void *>(nullptr);
    }();
    return lib;
}

template <typename F>
F Funcao(const char *nome)
{
    void *lib = Biblioteca();
    if (!lib)
        return nullptr;
    void *f = ::dlvsym(lib, nome, kVersao);
    if (!f)
        f = ::dlsym(lib, nome);
    return reinterpret_cast<F>(f);
}

} // namespace

struct AplicacaoOpcoesMySql
{
    static bool Aplicar(st_mysql *conexao)
    {
        OpcoesClienteMySql *o = t_atual;
        if (!o)
            return true;
        const auto opcao = Funcao<OpcaoFn>("mysql_options");
        if (!opcao || opcao(conexao, kMysqlReadDefaultFile, o->m_arquivo.constData()) != 0)
            return false;
        o->m_aplicadas = true;
        return true;
    }

    // After a connect that succeeded: the server's number of the new connection.
    static void Conectada(st_mysql *conexao)
    {
        OpcoesClienteMySql *o = t_atual;
        if (!o || !conexao)
            return;
        static const auto id = Funcao<IdConexaoFn>("mysql_thread_id");
        o->m_idConexao = id ? quint64(id(conexao)) : 0;
    }
};

OpcoesClienteMySql::OpcoesClienteMySql(const QString &arquivo)
    : m_arquivo(QFile::encodeName(arquivo))
    , m_anterior(t_atual)
{
    t_atual = this;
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

// Takes the library's place for every caller in this program (the executable exports it,
// see CMakeLists.txt), applies the options of this thread, then hands over to the library.
extern "C" __attribute__((visibility("default"))) st_mysql *
mysql_real_connect(st_mysql *conexao, const char *host, const char *usuario, const char *senha, const char *banco,
                   unsigned int porta, const char *socket, unsigned long opcoes)
{
    static const auto real = plataforma::Funcao<plataforma::ConectarFn>("mysql_real_connect");
    // Without the options nothing is sent: the caller sees a failed connect.
    if (!real || !plataforma::AplicacaoOpcoesMySql::Aplicar(conexao))
        return nullptr;
    st_mysql *const r = real(conexao, host, usuario, senha, banco, porta, socket, opcoes);
    plataforma::AplicacaoOpcoesMySql::Conectada(r);
    return r;
}
