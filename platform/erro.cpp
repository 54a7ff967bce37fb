#include "platform/erro.h"

namespace comum {

Erro::Erro(QString mensagem)
    : m_mensagem(std::move(mensagem))
    , m_utf8(m_mensagem.toUtf8())
{
}

} // namespace comum
