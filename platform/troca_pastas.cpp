/*
 * Puts one folder in the place of another by renames, without copying files. TrocarPastas uses a
 * plain rename when nothing is at the destination, otherwise the kernel's atomic exchange, and
 * failing that a series of renames through a side name. Falhar adds the text of errno to the
 * exception.
 */
#include "platform/troca_pastas.h"
#include "platform/erro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace plataforma {

namespace {

[[noreturn]] void Falhar(const QString &oque)
{
    throw comum::Erro(oque + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

void TrocarPastas(const QString &nova, const QString &atual)
{
    const QByteArray de = QFile::encodeName(nova);
    const QByteArray para = QFile::encodeName(atual);
    if (!QFileInfo::exists(atual)) {
        if (std::rename(de.constData(), para.constData()) != 0)
            Falhar(QStringLiteral("Não foi possível renomear %1 para %2").arg(nova, atual));
        return;
    }
    if (::renameat2(AT_FDCWD, de.constData(), AT_FDCWD, para.constData(), RENAME_EXCHANGE) == 0)
        return;
    // These two codes mean the exchange is unsupported; another one, such as ENOENT for a missing
    // nova, ends here with both folders unmoved.
    if (errno != EINVAL && errno != ENOSYS)
        Falhar(QStringLiteral("Não foi possível trocar %1 por %2").arg(nova, atual));
    // No exchange on this file system: the old folder steps aside first.
    const QString antiga = atual + QStringLiteral(".troca");
    // A rename cannot replace a folder that has contents, so a leftover under this name would
    // block the next step.
    QDir(antiga).removeRecursively();
    if (std::rename(para.constData(), QFile::encodeName(antiga).constData()) != 0)
        Falhar(QStringLiteral("Não foi possível renomear %1").arg(atual));
    if (std::rename(de.constData(), para.constData()) != 0) {
        std::rename(QFile::encodeName(antiga).constData(), para.constData());
        Falhar(QStringLiteral("Não foi possível renomear %1 para %2").arg(nova, atual));
    }
    std::rename(QFile::encodeName(antiga).constData(), de.constData());
}

} // namespace plataforma
