#pragma once

#include <QString>

// What an update asks of the disk: free space, and making what was written durable before
// a later step relies on it.
namespace plataforma {

// Bytes free for this program on the file system that holds `pasta`; -1 when unknown.
qint64 EspacoLivreNaPasta(const QString &pasta);

// Every write and rename made so far on the file system of `pasta` reaches the disk.
// Raises comum::Erro with the reason. Windows flushes a whole volume only for an
// administrator; otherwise the folder is flushed where the file system allows it, and the
// update's own steps (flushed files, write-through moves) are what makes it durable there.
void SincronizarDisco(const QString &pasta);

// The entries of `pasta` (files created, renamed or removed in it) reach the disk.
// Raises comum::Erro with the reason. Where the system does not flush a folder (some
// Windows file systems) nothing more can be done and nothing is raised.
void SincronizarPasta(const QString &pasta);

// The data of the file `arquivo` reach the disk (fsync; FlushFileBuffers on Windows, where a
// file that cannot be opened for writing, a program still running say, is left to the
// write-through moves). Raises comum::Erro with the reason.
void SincronizarArquivo(const QString &arquivo);

// The two paths lie on the same file system (so one can be renamed onto the other): the same
// device here, the same volume on Windows. An existing part of each path is what is looked at.
bool MesmoSistemaDeArquivos(const QString &a, const QString &b);

// The text of the last system error in Portuguese where the store's support acts on it
// ("sem espaço em disco"), the system's text otherwise.
QString DescricaoErroSistema(int codigo);

// Takes `tamanho` bytes on the disk for the open file `descritor` (a C library descriptor)
// before they are written, so that a full disk shows at once. False only when the disk lacks
// the room; any other refusal is left to the writes that follow.
bool ReservarEspacoNoArquivo(int descritor, qint64 tamanho);

} // namespace plataforma
