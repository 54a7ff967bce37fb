#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace mirtana {

// The MD5 digest of a password's digits as 32 capital hexadecimal digits.
QString DigestoSenha(const QString &senha);
// True when the digest equals one of the lines exactly.
bool SenhaConfere(const QString &senha, const QStringList &digestos);

class ITelaSupervisor
{
public:
    virtual ~ITelaSupervisor() = default;
    // A new password dialog; the digits typed when confirmed, nothing when cancelled.
    virtual std::optional<QString> PedirSenhaSupervisor() = 0;
    virtual void ExibirAviso(const QString &texto) = 0;
    virtual int ExibirConfirmacao(const QString &texto) = 0; // 6 = yes
};

// Asks until a listed password is entered (true) or the dialog is cancelled (false).
bool ExibirSenhaSup(ITelaSupervisor &tela, const QStringList &digestos);
// An operation guarded by a setting: goes ahead when the setting is off or the supervisor
// authorises it; otherwise "Não autorizado.".
bool Autorizar(bool exigeSenha, ITelaSupervisor &tela, const QStringList &digestos);

} // namespace mirtana
