#include "platform/cliente_firebird.h"
#include "platform/cliente_firebird_comum.h"

namespace plataforma {

namespace {

thread_local ConfiguracaoClienteFirebird *t_atual = nullptr;

// The parameter of the attach that carries client-side settings, and the first byte of a
// parameter block; both part of the library's binary interface.
constexpr char kDpbVersao1 = 1;
constexpr char kDpbConfig = 87;
// The status vector's words for "a message of our own": isc_arg_gds, isc_random,
// isc_arg_string, the text, isc_arg_end.
constexpr std::intptr_t kArgGds = 1;
constexpr std::intptr_t kErroAvulso = 335544382;
constexpr std::intptr_t kArgTexto = 2;

std::intptr_t Recusar(std::intptr_t *status)
{
    static const char kTexto[] = "configuração do cliente Firebird não aplicada: nada foi enviado";
    if (status) {
        status[0] = kArgGds;
        status[1] = kErroAvulso;
        status[2] = kArgTexto;
        status[3] = reinterpret_cast<std::intptr_t>(kTexto);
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

namespace cliente_firebird {

std::intptr_t AnexarComConfiguracao(AnexarFn real, std::intptr_t *status, short tamanhoNome, const char *nome,
                                    void *conexao, short tamanhoDpb, const char *dpb)
{
    bool recusar = false;
    const QByteArray parametros = AplicacaoConfiguracaoFirebird::Parametros(dpb, tamanhoDpb, recusar);
    // Without the settings nothing is sent: the caller sees a failed attach.
    if (!real || recusar)
        return Recusar(status);
    if (parametros.isEmpty())
        return real(status, tamanhoNome, nome, conexao, tamanhoDpb, dpb);
    return real(status, tamanhoNome, nome, conexao, short(parametros.size()), parametros.constData());
}

} // namespace cliente_firebird

ConfiguracaoClienteFirebird::ConfiguracaoClienteFirebird(QByteArray configuracao)
    : m_configuracao(std::move(configuracao))
    , m_anterior(t_atual)
{
    t_atual = this;
    cliente_firebird::PrepararDesvio();
}

ConfiguracaoClienteFirebird::~ConfiguracaoClienteFirebird()
{
    t_atual = m_anterior;
}

} // namespace plataforma
