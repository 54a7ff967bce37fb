#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// SQL scripts of a release: statements end at the first line whose very last character is
// ";", and the file's last line never begins a statement.
namespace launcher {

struct InstrucaoScript
{
    QString texto;    // lines joined by line breaks, the final ";" included
    int ultimaLinha;  // 0-based index of the statement's last line (or where it failed)
    QString erro;     // set when the file ended before the statement did
};

QList<InstrucaoScript> DividirScript(const QStringList &linhas);

} // namespace launcher
