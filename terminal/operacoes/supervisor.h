#pragma once

#include "terminal/core/terminal.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace mirtana {

// Wrong supervisor passwords in a row: after kErradasAteBloqueio of them the password dialog
// refuses every try for kBloqueioInicialMs, twice as long after each further such round; a
// right password ends the streak.
inline constexpr int kErradasAteBloqueio = 5;
inline constexpr qint64 kBloqueioInicialMs = 30000;

// Milliseconds of refusal left at `agoraMs`; 0 when a password may be tried.
qint64 BloqueioRestanteMs(const TTentativasSupervisor &t, qint64 agoraMs);
// Records one try; returns the refusal it started (ms), 0 when none.
qint64 RegistrarTentativa(TTentativasSupervisor &t, bool certa, qint64 agoraMs);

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

// Asks until a password of the catalogue is entered (true), the dialog is cancelled, or the
// wrong tries in a row bring on a refusal (false). Every wrong try is logged; while a refusal
// lasts no dialog opens, and a notice says for how long.
bool ExibirSenhaSup(ITelaSupervisor &tela, const TTerminal &terminal);
// An operation guarded by a setting: goes ahead when the setting is off or the supervisor
// authorises it; otherwise "Não autorizado.".
bool Autorizar(bool exigeSenha, ITelaSupervisor &tela, const TTerminal &terminal);

} // namespace mirtana
