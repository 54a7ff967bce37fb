#include "launcher/nucleo/arquivos.h"

#include "common/erro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace launcher {

namespace {

QString ErroSistema()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

void TornarExecutavelSePrograma(const QString &caminho)
{
    if (QFileInfo(caminho).suffix().compare(QLatin1String("exe"), Qt::CaseInsensitive) != 0)
        return;
    QFile f(caminho);
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup
                     | QFileDevice::ExeOther);
}

void CopiarSobre(const QString &origem, const QString &destino)
{
    QDir().mkpath(QFileInfo(destino).absolutePath());
    const QString temporario = destino + QStringLiteral(".novo~");
    QFile::remove(temporario);
    QFile fonte(origem);
    if (!fonte.copy(temporario)) {
        throw comum::Erro(QStringLiteral("Não foi possível copiar ") + origem + QStringLiteral(" para ") + destino
                          + QStringLiteral(": ") + fonte.errorString());
    }
    if (std::rename(QFile::encodeName(temporario).constData(), QFile::encodeName(destino).constData()) != 0) {
        const QString erro = ErroSistema();
        QFile::remove(temporario);
        throw comum::Erro(QStringLiteral("Não foi possível substituir ") + destino + QStringLiteral(": ") + erro);
    }
    TornarExecutavelSePrograma(destino);
}

void MoverSobre(const QString &origem, const QString &destino)
{
    QDir().mkpath(QFileInfo(destino).absolutePath());
    if (std::rename(QFile::encodeName(origem).constData(), QFile::encodeName(destino).constData()) == 0)
        return;
    if (errno != EXDEV) {
        throw comum::Erro(QStringLiteral("Não foi possível mover ") + origem + QStringLiteral(" para ") + destino
                          + QStringLiteral(": ") + ErroSistema());
    }
    CopiarSobre(origem, destino);
    QFile::remove(origem);
}

} // namespace launcher
