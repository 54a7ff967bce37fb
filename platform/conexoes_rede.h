#pragma once

#include <QList>
#include <QString>

// The program's own TCP connections, as the system sees them: a client library that waits
// on a peer that never answers (a frozen database server) is freed by ending its connection
// from outside, which makes its wait fail at once.
namespace plataforma {

// Identifiers of this process's connected TCP sockets whose peer listens on `porta` (the
// socket's descriptor here, its local port on Windows).
QList<int> ConexoesTcpPara(int porta);

// Ends both directions of the connection `conexao` if it is still a TCP socket whose peer
// listens on `porta` (the identifier may have been reused meanwhile); the connection's
// pending and later reads and writes fail. False when it was not, or when the system does
// not let this program end it. On Windows a connection is reset for administrators only;
// otherwise it is ended only when a client library opened it whose sockets the program
// follows: the Firebird client's, and those of the modules named to AcompanharConexoes.
bool EncerrarConexao(int conexao, int porta);

// On Windows, follows the sockets that module `modulo` (a loaded DLL's name; empty: the
// program itself) opens from now on, so that EncerrarConexao can end them. Nothing elsewhere.
void AcompanharConexoes(const QString &modulo);

} // namespace plataforma
