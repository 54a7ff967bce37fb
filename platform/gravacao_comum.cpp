// What the checked whole-file writes do alike on every system: the temporary file's name
// beside its destination, the clean-up of the ones a killed write left behind, and a removal
// and a new folder that reach the disk.
#include "platform/gravacao.h"
#include "platform/erro.h"

#include "platform/disco.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

bool CriarPasta(const QString &pasta, QString *motivo)
{
    QStringList novas;
    for (QString p = QDir::cleanPath(QFileInfo(pasta).absoluteFilePath()); !QFileInfo::exists(p);
         p = QFileInfo(p).absolutePath()) {
        novas.prepend(p);
        if (QFileInfo(p).absolutePath() == p)
            break;
    }
    if (novas.isEmpty())
        return true;
    if (!QDir().mkpath(pasta)) {
        if (motivo)
            *motivo = QStringLiteral("não foi possível criar a pasta");
        return false;
    }
    try {
        for (const QString &p : std::as_const(novas))
            SincronizarPasta(QFileInfo(p).absolutePath());
    } catch (const comum::Erro &e) {
        if (motivo)
            *motivo = e.mensagem();
        return false;
    }
    return true;
}

bool ApagarArquivo(const QString &caminho, QString *motivo)
{
    QFile f(caminho);
    if (!f.remove() && QFileInfo::exists(caminho)) {
        if (motivo)
            *motivo = f.errorString();
        return false;
    }
    try {
        SincronizarPasta(QFileInfo(caminho).absolutePath());
    } catch (const comum::Erro &e) {
        if (motivo)
            *motivo = e.mensagem();
        return false;
    }
    return true;
}

} // namespace plataforma
