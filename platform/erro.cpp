#include "platform/erro.h"

namespace comum {

Erro::Erro(QString mensagem)
    : std::runtime_error(mensagem.toUtf8().toStdString())
    , m_mensagem(std::move(mensagem))
{
}

} // namespace comum
