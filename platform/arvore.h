#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>
#include <QPair>
#include <QString>

// One walk of a folder tree, as cheap as the system allows: a folder watched for new files is
// walked often, and most walks only tell that nothing changed.
namespace plataforma {

struct ArquivoListado
{
    QString caminho;
    qint64 tamanho = -1;
    qint64 modificado = 0; // nanoseconds since the epoch
};

struct ListagemArvore
{
    QList<ArquivoListado> arquivos;
    // Every folder walked, with its modification time taken before its entries were read:
    // adding, removing or renaming an entry changes it.
    QList<QPair<QString, qint64>> pastas;
    // The walk as raw bytes (names, sizes and times of the folders and files, in walk
    // order): two walks of an unchanged tree give the same bytes.
    QByteArray assinatura;
};

// The files below `pasta`, at any depth, whose name ends in `sufixo` in any case, in the
// order the file system lists them (a subfolder's files where the subfolder is met). Hidden
// and system entries are included; links to folders are not followed. Without `completa`
// only the signature is made (no paths, no lists). A missing folder gives an empty listing.
ListagemArvore PercorrerArvore(const QString &pasta, QLatin1StringView sufixo, bool completa);

// The folder's modification time in nanoseconds since the epoch; -1 when it is missing.
qint64 ModificacaoDaPasta(const QString &pasta);

} // namespace plataforma
