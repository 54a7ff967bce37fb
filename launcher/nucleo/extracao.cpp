#include "launcher/nucleo/extracao.h"

#include "platform/erro.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include <cstdio>

namespace launcher {

namespace {

[[noreturn]] void Recusar(const QString &arquivo, const QString &motivo)
{
    throw comum::Erro(QStringLiteral("Arquivo compactado recusado (") + motivo + QStringLiteral("): ")
                      + QFileInfo(arquivo).fileName());
}

// A path inside the archive that stays below the folder it is extracted into.
bool CaminhoConfinado(QString caminho)
{
    caminho.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression unidade(QStringLiteral("^[A-Za-z]:"));
    if (caminho.isEmpty() || caminho.startsWith(QLatin1Char('/')) || unidade.match(caminho).hasMatch())
        return false;
    return !caminho.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

void ConferirListagem(const QString &programa, const QString &arquivo, int tempoLimiteMs)
{
    QProcess p;
    p.start(programa, {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba"), arquivo});
    if (!p.waitForStarted())
        throw comum::Erro(QStringLiteral("Não foi possível executar ") + programa);
    if (!p.waitForFinished(tempoLimiteMs)) {
        p.kill();
        p.waitForFinished(5000);
        Recusar(arquivo, QStringLiteral("listagem sem resposta"));
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        Recusar(arquivo, QStringLiteral("não pôde ser listado"));
    QString caminho;
    for (const QByteArray &linhaBruta : p.readAllStandardOutput().split('\n')) {
        const QString linha = QString::fromUtf8(linhaBruta).trimmed();
        if (linha.startsWith(QLatin1String("Path = "))) {
            caminho = linha.mid(7);
            if (!CaminhoConfinado(caminho))
                Recusar(arquivo, QStringLiteral("caminho fora da pasta: ") + caminho);
        } else if (linha.startsWith(QLatin1String("Attributes = "))) {
            // The Unix mode, when the archive keeps one, is the last word: "lrwxrwxrwx" is a link.
            const QStringList partes = linha.mid(13).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const QString modo = partes.isEmpty() ? QString() : partes.constLast();
            if (modo.size() == 10 && modo.startsWith(QLatin1Char('l')))
                Recusar(arquivo, QStringLiteral("vínculo simbólico: ") + caminho);
        } else if ((linha.startsWith(QLatin1String("Symbolic Link = ")) || linha.startsWith(QLatin1String("Hard Link = ")))
                   && linha.section(QLatin1String(" = "), 1).size() > 0) {
            Recusar(arquivo, QStringLiteral("vínculo: ") + caminho);
        }
    }
}

// Moves the extracted tree over the target, folder by folder.
void MoverParaODestino(const QString &de, const QString &para)
{
    QDirIterator it(de, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    QStringList arquivos;
    while (it.hasNext()) {
        const QString c = it.next();
        const QFileInfo info(c);
        if (info.isSymLink() || (!info.isFile() && !info.isDir()))
            throw comum::Erro(QStringLiteral("Arquivo compactado recusado (vínculo ou arquivo especial): ")
                              + QDir(de).relativeFilePath(c));
        if (info.isFile())
            arquivos << c;
    }
    for (const QString &c : std::as_const(arquivos)) {
        const QString alvo = para + QLatin1Char('/') + QDir(de).relativeFilePath(c);
        QDir().mkpath(QFileInfo(alvo).absolutePath());
        if (QFileInfo(alvo).isSymLink() || QFileInfo(alvo).isDir())
            throw comum::Erro(QStringLiteral("Não foi possível extrair sobre ") + alvo);
        if (std::rename(QFile::encodeName(c).constData(), QFile::encodeName(alvo).constData()) != 0)
            throw comum::Erro(QStringLiteral("Não foi possível extrair ") + alvo);
    }
}

} // namespace

void ExtrairConfinado(const QString &programa7Zip, const QString &arquivo, const QString &destino, int tempoLimiteMs)
{
    ConferirListagem(programa7Zip, arquivo, tempoLimiteMs);
    QDir().mkpath(destino);
    const QString temporaria = destino + QStringLiteral("/.extraindo-") + QUuid::createUuid().toString(QUuid::Id128);
    struct Limpeza
    {
        QString pasta;
        ~Limpeza() { QDir(pasta).removeRecursively(); }
    } limpeza{temporaria};
    QDir().mkpath(temporaria);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(programa7Zip, {QStringLiteral("x"), QStringLiteral("-aoa"), arquivo, QStringLiteral("-o") + temporaria});
    if (!p.waitForStarted())
        throw comum::Erro(QStringLiteral("Não foi possível executar ") + programa7Zip);
    if (!p.waitForFinished(tempoLimiteMs)) {
        p.kill();
        p.waitForFinished(5000);
        throw comum::Erro(QStringLiteral("7-Zip sem resposta em ") + QString::number(tempoLimiteMs)
                          + QStringLiteral(" ms: ") + QFileInfo(arquivo).fileName());
    }
    // 1 is a warning; 2 and above (a full disk among them) leave the extraction unfinished.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() >= 2)
        throw comum::Erro(QStringLiteral("7-Zip não concluiu a extração (código ") + QString::number(p.exitCode())
                          + QStringLiteral("): ") + QFileInfo(arquivo).fileName());
    MoverParaODestino(temporaria, destino);
}

} // namespace launcher
