#pragma once

#include <QtGlobal>

// Reading a connected TCP socket straight from the system, past the toolkit's buffering (one
// copy less per byte on large downloads). `soquete` is the toolkit's socket descriptor.
namespace plataforma {

// Asks for a receive buffer of `bytes` (more bytes per wake-up on a fast link); a refusal is
// ignored.
void AmpliarRecepcao(qintptr soquete, int bytes);

// Waits at most `ms` for bytes (or the end of the connection) to read: 1 when there are,
// 0 when not yet (the time passed, or the wait was interrupted), -1 on an error.
int AguardarLeitura(qintptr soquete, int ms);

// Up to `max` bytes: their count, 0 when the peer closed or reset the connection, -1 when
// none are there yet. Raises comum::Erro with the system's reason otherwise.
qint64 ReceberDoSoquete(qintptr soquete, char *destino, qint64 max);

} // namespace plataforma
