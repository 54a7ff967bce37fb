#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace comum {

// The one error type of the suite. The message is what the attendant or the log reads,
// in Portuguese; each operation catches its own and reports it.
class Erro : public std::exception
{
public:
    explicit Erro(QString mensagem);
    const QString &mensagem() const noexcept { return m_mensagem; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_mensagem;
    QByteArray m_utf8;
};

} // namespace comum
