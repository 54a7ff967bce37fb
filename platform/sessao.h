#pragma once

#include <QString>

// Log-on start, user-account control and desktop shortcuts. (The input block needs the
// user-interface toolkit and lives in platform/gui.)
namespace plataforma {

// Start at every log-on: an entry named after `nome` in the system-wide autostart folder
// (the first folder of XDG_CONFIG_DIRS, default /etc/xdg, + "/autostart"), written only when
// that folder already exists; without `gravar` the entry is removed.
void GravarInicializacao(const QString &programa, const QString &nome, bool gravar);

// User-account control has no counterpart here: nothing is done.
void AjustarUAC(int valor);

// A desktop entry `nome` + ".desktop" in the user's desktop folder that starts `alvo` in
// its own folder. An existing entry of that name is left alone (false). True when written.
bool CriarAtalho(const QString &alvo, const QString &nome, const QString &descricao);

} // namespace plataforma
