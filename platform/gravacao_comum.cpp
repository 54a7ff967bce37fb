// What the checked whole-file writes do alike on every system: the temporary file's name
// beside its destination, and the clean-up of the ones a killed write left behind.
#include "platform/gravacao.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace plataforma {

namespace {

constexpr int kLetrasTemporario = 6;

} // namespace

QString NomeTemporarioPara(const QString &destino)
{
    static const char letras[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString s = destino + QLatin1String(".tmp-");
    for (int i = 0; i < kLetrasTemporario; ++i)
        s += QLatin1Char(letras[QRandomGenerator::system()->bounded(int(sizeof letras) - 1)]);
    return s;
}

QStringList RemoverTemporariosAbandonados(const QString &pasta)
{
    static const QRegularExpression nome(QStringLiteral("^.+\\.tmp-[A-Za-z0-9]{%1}$").arg(kLetrasTemporario));
    QStringList removidos;
    const QDir dir(pasta);
    for (const QString &arquivo : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (nome.match(arquivo).hasMatch() && QFile::remove(dir.filePath(arquivo)))
            removidos << arquivo;
    }
    return removidos;
}

} // namespace plataforma
