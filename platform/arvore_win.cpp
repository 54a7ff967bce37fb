/*
 * Walks the tree through Qt's directory iterator, with Listar recursing and filling the listing
 * that PercorrerArvore returns. The signature stores full paths and decimal numbers as text, so
 * its bytes have a different layout from the POSIX walk's and are meant only for comparison with
 * another walk made here.
 */
#include "platform/arvore.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>

namespace plataforma {

namespace {

void Listar(const QString &pasta, ListagemArvore &saida, bool completa, QLatin1StringView sufixo)
{
    // Qt gives milliseconds, so 1500 ms becomes 1500000000 ns and finer differences are lost. The
    // time is taken before the entries are read.
    const qint64 modificada = QFileInfo(pasta).lastModified().toMSecsSinceEpoch() * 1000000;
    if (completa)
        saida.pastas.append({pasta, modificada});
    // The zero bytes separate the fields. As the path is complete, no mark is needed for where a
    // subfolder ends.
    saida.assinatura += pasta.toUtf8() + '\0' + QByteArray::number(modificada) + '\0';
    QDirIterator it(pasta, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir()) {
            // Skipping links avoids endless recursion when one points back to a parent.
            if (!info.isSymLink())
                Listar(info.filePath(), saida, completa, sufixo);
        } else if (info.fileName().endsWith(sufixo, Qt::CaseInsensitive)) {
            const qint64 m = info.lastModified().toMSecsSinceEpoch() * 1000000;
            if (completa)
                saida.arquivos.append({info.filePath(), info.size(), m});
            saida.assinatura += info.filePath().toUtf8() + '\0' + QByteArray::number(info.size()) + '\0'
                                + QByteArray::number(m) + '\0';
        }
    }
}

} // namespace

ListagemArvore PercorrerArvore(const QString &pasta, QLatin1StringView sufixo, bool completa)
{
    ListagemArvore saida;
    // Anything but an existing folder leaves the listing and the signature empty.
    if (QFileInfo(pasta).isDir())
        Listar(pasta, saida, completa, sufixo);
    return saida;
}

qint64 ModificacaoDaPasta(const QString &pasta)
{
    const QFileInfo info(pasta);
    return info.exists() ? info.lastModified().toMSecsSinceEpoch() * 1000000 : -1;
}

} // namespace plataforma
