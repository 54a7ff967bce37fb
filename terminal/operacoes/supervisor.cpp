/*
 * Guards operations with a supervisor password and refuses tries for a while after too many wrong
 * ones. Autorizar decides whether a password is needed, ExibirSenhaSup runs the dialogs, and
 * RegistrarTentativa updates the counters after each password entered. Those counters live in the
 * terminal, so its guarded operations share one streak, and cancelling a dialog does not reset it.
 */
#include "terminal/operacoes/supervisor.h"

#include "common/relogio.h"

#include <QCryptographicHash>

#include <algorithm>

namespace mirtana {

// The capitals matter: SenhaConfere compares case-sensitively, so a catalogue line in lower case
// matches no password.
QString DigestoSenha(const QString &senha)
{
    return QString::fromLatin1(QCryptographicHash::hash(senha.toLatin1(), QCryptographicHash::Md5).toHex().toUpper());
}

bool SenhaConfere(const QString &senha, const QStringList &digestos)
{
    return digestos.contains(DigestoSenha(senha), Qt::CaseSensitive);
}

qint64 BloqueioRestanteMs(const TTentativasSupervisor &t, qint64 agoraMs)
{
    return std::max<qint64>(0, t.bloqueadoAteMs - agoraMs);
}

qint64 RegistrarTentativa(TTentativasSupervisor &t, bool certa, qint64 agoraMs)
{
    if (certa) {
        t = TTentativasSupervisor();
        return 0;
    }
    if (++t.erradasSeguidas < kErradasAteBloqueio)
        return 0;
    // The count restarts but rodadas does not, so the next refusal again takes five wrong tries
    // and lasts twice as long: 30000 << 1 is 60000 ms.
    t.erradasSeguidas = 0;
    // 30 s, 60 s, 120 s, ...; the doubling stops where it would no longer fit.
    const qint64 espera = kBloqueioInicialMs << std::min(t.rodadas, 30);
    ++t.rodadas;
    t.bloqueadoAteMs = agoraMs + espera;
    return espera;
}

namespace {

QString Segundos(qint64 ms)
{
    // Rounded up, so that 500 ms left reads "1 s" and not "0 s".
    return QString::number((ms + 999) / 1000) + QStringLiteral(" s");
}

} // namespace

bool ExibirSenhaSup(ITelaSupervisor &tela, const TTerminal &terminal)
{
    TTentativasSupervisor &tentativas = terminal.tentativasSupervisor;
    for (;;) {
        // Checked before each dialog: after the fifth wrong password the loop comes back here and
        // ends with the refusal notice.
        const qint64 resta = BloqueioRestanteMs(tentativas, comum::Relogio::msDesdeEpoca());
        if (resta > 0) {
            terminal.log(QStringLiteral("Senha de supervisor bloqueada por senhas incorretas seguidas: faltam ")
                         + Segundos(resta) + QLatin1Char('.'));
            tela.ExibirAviso(QStringLiteral("Senhas incorretas demais. Tente novamente em ") + Segundos(resta)
                             + QLatin1Char('.'));
            return false;
        }
        const std::optional<QString> senha = tela.PedirSenhaSupervisor();
        if (!senha) {
            tela.ExibirAviso(QStringLiteral("Operação cancelada."));
            return false;
        }
        const bool certa = SenhaConfere(*senha, terminal.catalogo.ListaSenhas);
        // Taken before RegistrarTentativa, which sets the counter back to 0 on the fifth wrong
        // try; the log would then say 0 instead of 5.
        const int seguidas = tentativas.erradasSeguidas + 1;
        const qint64 bloqueio = RegistrarTentativa(tentativas, certa, comum::Relogio::msDesdeEpoca());
        if (certa)
            return true;
        // The try itself is never written, only that it failed.
        terminal.log(QStringLiteral("Senha de supervisor incorreta (%1 seguida(s)).").arg(seguidas)
                     + (bloqueio > 0 ? QStringLiteral(" Novas tentativas recusadas por ") + Segundos(bloqueio) + QLatin1Char('.')
                                     : QString()));
        tela.ExibirAviso(QStringLiteral("Senha incorreta!"));
    }
}

bool Autorizar(bool exigeSenha, ITelaSupervisor &tela, const TTerminal &terminal)
{
    if (!exigeSenha || ExibirSenhaSup(tela, terminal))
        return true;
    tela.ExibirAviso(QStringLiteral("Não autorizado."));
    return false;
}

} // namespace mirtana
