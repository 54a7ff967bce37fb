#include "platform/sessao.h"
#include "platform/gravacao.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>


namespace plataforma {

namespace {

QString PastaAutostart()
{
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    // Of "/a:/b" only "/a" is used. A variable that is unset, empty or just colons yields an empty
    // string here and so the default.
    QString primeira = dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0);
    if (primeira.isEmpty())
        primeira = QStringLiteral("/etc/xdg");
    return primeira + QStringLiteral("/autostart");
}

// Desktop-entry values: backslashes, line breaks and the Exec quoting rules.
QString ValorEntrada(QString v)
{
    // Backslashes go first; done later, this would also double the ones that the line-break
    // replacements add.
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    v.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return v;
}

QString ArgumentoExec(QString v)
{
    // The backslash leads here for the same reason. ValorEntrada then escapes the result once
    // more: $ becomes \$ and stands as \\$ in the file.
    for (const char c : {'\\', '"', '`', '$'})
        v.replace(QLatin1Char(c), QString(QLatin1Char(0x5c)) + QLatin1Char(c));
    return ValorEntrada(QLatin1Char('"') + v + QLatin1Char('"'));
}

QString NomeArquivoSeguro(QString nome)
{
    // A slash would point into another folder: "A/B" is stored as "A_B.desktop", while the Name
    // inside keeps the slash.
    nome.replace(QLatin1Char('/'), QLatin1Char('_'));
    return nome;
}

QByteArray EntradaDesktop(const QString &nome, const QString &alvo, const QString &descricao)
{
    QString t = QStringLiteral("[Desktop Entry]\nType=Application\n");
    t += QStringLiteral("Name=") + ValorEntrada(nome) + QLatin1Char('\n');
    if (!descricao.isEmpty())
        t += QStringLiteral("Comment=") + ValorEntrada(descricao) + QLatin1Char('\n');
    t += QStringLiteral("Exec=") + ArgumentoExec(alvo) + QLatin1Char('\n');
    t += QStringLiteral("Path=") + ValorEntrada(QFileInfo(alvo).absolutePath()) + QLatin1Char('\n');
    return t.toUtf8();
}

bool GravarInteiro(const QString &arquivo, const QByteArray &conteudo)
{
    // Every step checked: QSaveFile of Qt 6.4 puts an empty file in place when the disk is full.
    GravacaoAtomica f(arquivo);
    return f.Abrir() && f.Escrever(conteudo) && f.Concluir();
}

} // namespace

void GravarInicializacao(const QString &programa, const QString &nome, bool gravar)
{
    const QString pasta = PastaAutostart();
    if (!QFileInfo(pasta).isDir())
        return;
    const QString arquivo = pasta + QLatin1Char('/') + NomeArquivoSeguro(nome) + QStringLiteral(".desktop");
    if (gravar)
        GravarInteiro(arquivo, EntradaDesktop(nome, programa, QString()));
    else
        QFile::remove(arquivo);
}

void AjustarUAC(int)
{
}

bool CriarAtalho(const QString &alvo, const QString &nome, const QString &descricao)
{
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        return false;
    const QString arquivo = desktop + QLatin1Char('/') + NomeArquivoSeguro(nome) + QStringLiteral(".desktop");
    if (QFileInfo::exists(arquivo))
        return false;
    QDir().mkpath(desktop);
    if (!GravarInteiro(arquivo, EntradaDesktop(nome, alvo, descricao)))
        return false;
    // Many desktops start an entry only when its file is executable.
    QFile(arquivo).setPermissions(QFile(arquivo).permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

} // namespace plataforma
