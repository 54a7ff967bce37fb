#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The logs of a store's programs read together, for a support person: one list, oldest
// first, each line under the name of the program that wrote it.
namespace ferramentas {

struct FonteRegistro
{
    QString programa; // shown before each line
    QString arquivo;
    bool utf8 = false; // the suite's logs are Windows-1252 (or marked); the PDV stand-in's output is UTF-8
};

// The logs of the store in `pasta`: launcher and downloader, order terminal, synchroniser
// and the PDV stand-in's output. Missing files are left out.
QList<FonteRegistro> RegistrosDaLoja(const QString &pasta);

// Every entry of the given logs, oldest first. An entry is a line that begins with a time
// stamp "[dd/MM/yyyy hh:mm:ss" and the lines below it that do not (a message of several
// lines); entries of the same second keep the order of their file and of `fontes`, and lines
// before the first time stamp of a file come first. Each line comes out as the program's
// name (padded to 13 characters), a space and the line as written.
QStringList JuntarRegistros(const QList<FonteRegistro> &fontes);

} // namespace ferramentas
