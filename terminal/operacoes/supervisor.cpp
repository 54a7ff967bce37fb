/*
 * Guards operations with a supervisor password, compared by MD5 digest with a list, and repeats
 * the dialog until one matches or the user cancels.
 */
#include "terminal/operacoes/supervisor.h"

#include <QCryptographicHash>

namespace mirtana {

QString DigestoSenha(const QString &senha)
{
    return QString::fromLatin1(QCryptographicHash::hash(senha.toLatin1(), QCryptographicHash::Md5).toHex().toUpper());
}

bool SenhaConfere(const QString &senha, const QStringList &digestos)
{
    // DigestoSenha gives capitals, so a line in small letters does not match.
    return digestos.contains(DigestoSenha(senha), Qt::CaseSensitive);
}

bool ExibirSenhaSup(ITelaSupervisor &tela, const QStringList &digestos)
{
    for (;;) {
        const std::optional<QString> senha = tela.PedirSenhaSupervisor();
        if (!senha) {
            tela.ExibirAviso(QStringLiteral("Operação cancelada."));
            return false;
        }
        if (SenhaConfere(*senha, digestos))
            return true;
        tela.ExibirAviso(QStringLiteral("Senha incorreta!"));
    }
}

bool Autorizar(bool exigeSenha, ITelaSupervisor &tela, const QStringList &digestos)
{
    // A cancelled dialog produces two notices, "Operação cancelada." from ExibirSenhaSup and then
    // the one below.
    if (!exigeSenha || ExibirSenhaSup(tela, digestos))
        return true;
    tela.ExibirAviso(QStringLiteral("Não autorizado."));
    return false;
}

} // namespace mirtana
