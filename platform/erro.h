#pragma once

#include <QString>
#include <stdexcept>

namespace comum {

// The one error type of the suite. The message is what the attendant or the log reads,
// in Portuguese; each operation catches its own and reports it. It is a std::runtime_error
// too (what() is the message in UTF-8), so code that catches the standard type still sees it.
class Erro : public std::runtime_error
{
public:
    explicit Erro(QString mensagem);
    const QString &mensagem() const noexcept { return m_mensagem; }

private:
    QString m_mensagem;
};

} // namespace comum
