/*
 * Turns list entries into paths below a base folder and clears the files at the top of a folder.
 * Both functions report a refusal or failure by throwing comum::Erro, so the caller stops there.
 */
#include "downloader/nucleo/preparacao.h"

#include "common/erro.h"
#include "platform/raiz.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace downloader {

QString CaminhoSob(const QString &base, const QString &entrada)
{
    QString e = entrada;
    // Separators are unified first, so the checks below treat "..\x" and "../x" alike.
    e.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression unidade(QStringLiteral("^[A-Za-z]:"));
    if (e.startsWith(QLatin1Char('/')) || unidade.match(e).hasMatch())
        throw comum::Erro(QStringLiteral("Caminho absoluto recusado na listagem"));
    // Whole segments are compared: "a/../b" is refused, "a..b" passes.
    if (e.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        throw comum::Erro(QStringLiteral("Caminho fora da pasta de instalação recusado na listagem"));
    return plataforma::ResolverSemCaixa(base, e);
}

void LimparPasta(const QString &pasta)
{
    QDir dir(pasta);
    if (!dir.exists())
        return;
    const QFileInfoList arquivos = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &arq : arquivos) {
        if (!QFile::remove(arq.absoluteFilePath()))
            throw comum::Erro(QStringLiteral("Não foi possível apagar ") + arq.absoluteFilePath());
    }
    dir.rmdir(dir.absolutePath()); // only when empty
}

} // namespace downloader
