#pragma once

#include "launcher/nucleo/configuracao.h"

#include <QSqlDatabase>
#include <QString>

// Firebird connections of the installation and of the chain-store adjustments (user SYSDBA).
namespace launcher::instalacao {

// Opens the connection `nome` (created when missing) to `caminho` on `host` ("localhost"
// when empty; it may carry a port as Firebird writes it, "servidor/3051"), connecting within
// `tempoLimiteMs`; with `embutido` the local file itself. Raises comum::Erro with the
// database's message (never the password).
QSqlDatabase AbrirFirebird(const QString &nome, const QString &host, const QString &senha, const QString &caminho,
                           bool embutido = false, int tempoLimiteMs = 30000);
// The same with the settings of "brelsys.ini".
QSqlDatabase AbrirFirebird(const QString &nome, const Configuracao &config, const QString &caminho);

// Closes and forgets the connection `nome`.
void FecharFirebird(const QString &nome);

// Opens and closes a connection to `caminho` on `host`, waiting at most `tempoLimiteMs`:
// the client library waits without end for a host that accepts and never answers, so the
// attempt runs on a thread of its own and is left behind when the time runs out.
// Returns the reason of the failure, empty when the connection opened. The sign-in follows
// the Firebird rules of `config` (Srp or encryption required).
QString TestarConexao(const QString &host, const QString &senha, const QString &caminho, int tempoLimiteMs,
                      const Configuracao &config = Configuracao());

} // namespace launcher::instalacao
