#include "platform/cliente_firebird.h"

#include <cstdint>
#include <cstring>

#include <dlfcn.h>

namespace plataforma {

namespace {

thread_local ConfiguracaoClienteFirebird *t_atual = nullptr;

// The parameter of the attach that carries client-side settings, and the first byte of a
// parameter block; both part of the library's binary interface.
constexpr char kDpbVersao1 = 1;
constexpr char kDpbConfig = 87;
// The status vector's words for "a message of our own": isc_arg_gds, isc_random,
// isc_arg_string, the text, isc_arg_end.
constexpr intptr_t kArgGds = 1;
constexpr intptr_t kErroAvulso = 335544382;
constexpr intptr_t kArgTexto = 2;

using AnexarFn = intptr_t (*)(intptr_t *, short, const char *, void *, short, const char *);

AnexarFn Real()
{
    // The driver plug-in loaded the library; find that copy, never a second one.
    static const AnexarFn real = [] {
        for (const char *nome : {"libfbclient.so.2", "libfbclient.so"}) {
            if (void *h = ::dlopen(nome, RTLD_NOW | RTLD_NOLOAD))
                return reinterpret_cast<AnexarFn>(::dlsym(h, "isc_attach_database"));
        }
        return static_cast<AnexarFn>(nullptr);
    }();
    return real;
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
    // The parameter block with the settings of this thread added; empty when there are none.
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

ConfiguracaoClienteFirebird::ConfiguracaoClienteFirebird(QByteArray configuracao)
    : m_configuracao(std::move(configuracao))
    , m_anterior(t_atual)
{
    t_atual = this;
}

ConfiguracaoClienteFirebird::~ConfiguracaoClienteFirebird()
{
    t_atual = m_anterior;
}

} // namespace plataforma

// Takes the library's place for every caller in this program (the executable exports it,
// see CMakeLists.txt), adds the settings of this thread, then hands over to the library.
extern "C" __attribute__((visibility("default"))) intptr_t isc_attach_database(intptr_t *status, short tamanhoNome,
                                                                                 const char *nome, void *conexao,
                                                                                 short tamanhoDpb, const char *dpb)
{
    const plataforma::AnexarFn real = plataforma::Real();
    bool recusar = false;
    const QByteArray parametros = plataforma::AplicacaoConfiguracaoFirebird::Parametros(dpb, tamanhoDpb, recusar);
    // Without the settings nothing is sent: the caller sees a failed attach.
    if (!real || recusar)
        return plataforma::Recusar(status);
    if (parametros.isEmpty())
        return real(status, tamanhoNome, nome, conexao, tamanhoDpb, dpb);
    return real(status, tamanhoNome, nome, conexao, short(parametros.size()), parametros.constData());
}
