#include "platform/cliente_firebird.h"
#include "platform/importacao_win.h"
#include "platform/sistema_win.h"

#include <cstdint>
#include <cstring>
#include <mutex>

// Windows has no symbol interposition: the SQL driver plug-in calls the client library's
// attach through its own import table. That one entry of the loaded driver's table is
// pointed at the function below (once, when the first connection with settings is opened),
// which adds the settings of the calling thread and hands over to the library. When the
// driver or its import cannot be found, nothing is patched and no connection reports its
// settings applied: the caller refuses to use it.
namespace plataforma {

namespace {

thread_local ConfiguracaoClienteFirebird *t_atual = nullptr;

constexpr char kDpbVersao1 = 1;
constexpr char kDpbConfig = 87;
constexpr intptr_t kArgGds = 1;
constexpr intptr_t kErroAvulso = 335544382;
constexpr intptr_t kArgTexto = 2;

using AnexarFn = intptr_t (*)(intptr_t *, short, const char *, void *, short, const char *);

AnexarFn g_real = nullptr;

intptr_t Anexar(intptr_t *status, short tamanhoNome, const char *nome, void *conexao, short tamanhoDpb, const char *dpb);

// Points the loaded driver's import of the attach call at Anexar; true once done.
bool Desviar()
{
    static std::mutex trava;
    static bool feito = false;
    const std::lock_guard<std::mutex> guarda(trava);
    if (feito)
        return true;
    const HMODULE driver = ::GetModuleHandleW(L"qsqlibase.dll");
    if (!driver)
        return false;
    if (!win::DesviarImportacao(driver, "fbclient", "isc_attach_database", reinterpret_cast<void *>(&Anexar),
                                 reinterpret_cast<void **>(&g_real)))
        return false;
    feito = true;
    return true;
}

intptr_t Recusar(intptr_t *status)
{
    static const char kTexto[] = "configuração do cliente Firebird não aplicada: nada foi enviado";
    if (status) {
        status[0] = kArgGds;
        status[1] = kErroAvulso;
        status[2] = kArgTexto;
        status[3] = reinterpret_cast<intptr_t>(kTexto);
        status[4] = 0;
    }
    return kErroAvulso;
}

} // namespace

struct AplicacaoConfiguracaoFirebird
{
    static QByteArray Parametros(const char *dpb, short tamanho, bool &recusar)
    {
        recusar = false;
        ConfiguracaoClienteFirebird *c = t_atual;
        if (!c)
            return QByteArray();
        if (c->m_configuracao.size() > 255 || tamanho < 0 || (tamanho > 0 && dpb[0] != kDpbVersao1)) {
            recusar = true;
            return QByteArray();
        }
        QByteArray r = tamanho > 0 ? QByteArray(dpb, tamanho) : QByteArray(1, kDpbVersao1);
        r += kDpbConfig;
        r += char(c->m_configuracao.size());
        r += c->m_configuracao;
        if (r.size() > 32767) {
            recusar = true;
            return QByteArray();
        }
        c->m_aplicada = true;
        return r;
    }
};

namespace {

intptr_t Anexar(intptr_t *status, short tamanhoNome, const char *nome, void *conexao, short tamanhoDpb, const char *dpb)
{
    bool recusar = false;
    const QByteArray parametros = AplicacaoConfiguracaoFirebird::Parametros(dpb, tamanhoDpb, recusar);
    // Without the settings nothing is sent: the caller sees a failed attach.
    if (!g_real || recusar)
        return Recusar(status);
    if (parametros.isEmpty())
        return g_real(status, tamanhoNome, nome, conexao, tamanhoDpb, dpb);
    return g_real(status, tamanhoNome, nome, conexao, short(parametros.size()), parametros.constData());
}

} // namespace

ConfiguracaoClienteFirebird::ConfiguracaoClienteFirebird(QByteArray configuracao)
    : m_configuracao(std::move(configuracao))
    , m_anterior(t_atual)
{
    t_atual = this;
    Desviar();
}

ConfiguracaoClienteFirebird::~ConfiguracaoClienteFirebird()
{
    t_atual = m_anterior;
}

} // namespace plataforma
