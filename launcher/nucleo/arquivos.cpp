#include "launcher/nucleo/arquivos.h"

#include "common/erro.h"
#include "platform/disco.h"
#include "platform/raiz.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace launcher {

namespace {

QString ErroSistema()
{
    return plataforma::DescricaoErroSistema(errno);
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

QString CopiarParaTemporario(const QString &origem, const QString &destino,
                             const std::function<void(const char *, qint64)> &observador)
{
    const QString temporario = destino + QStringLiteral(".novo~");
    const QByteArray de = QFile::encodeName(origem), para = QFile::encodeName(temporario);
    // A plain copy with the system's calls: the toolkit's copy flushes every file to disk,
    // and its files ask for the status twice per open; an update of thousands of small files
    // is mostly these calls. The rename that follows is what readers rely on.
    int fonte = -1, alvo = -1;
    auto falha = [&](const QString &quem) {
        const QString erro = ErroSistema();
        if (fonte >= 0)
            ::close(fonte);
        if (alvo >= 0) {
            ::close(alvo);
            ::unlink(para.constData());
        }
        return comum::Erro(QStringLiteral("Não foi possível copiar ") + origem + QStringLiteral(" para ") + destino
                           + QStringLiteral(": ") + quem + QStringLiteral(": ") + erro);
    };
    fonte = ::open(de.constData(), O_RDONLY | O_CLOEXEC);
    if (fonte < 0)
        throw falha(origem);
    alvo = ::open(para.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (alvo < 0 && errno == ENOENT) {
        QDir().mkpath(QFileInfo(destino).absolutePath());
        alvo = ::open(para.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    if (alvo < 0)
        throw falha(temporario);
    thread_local QByteArray bloco(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fonte, bloco.data(), size_t(bloco.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw falha(origem);
        if (n == 0)
            break;
        for (ssize_t feito = 0; feito < n;) {
            const ssize_t w = ::write(alvo, bloco.constData() + feito, size_t(n - feito));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                throw falha(temporario);
            feito += w;
        }
        if (observador)
            observador(bloco.constData(), n);
    }
    ::close(fonte);
    fonte = -1;
    if (::close(alvo) != 0) {
        alvo = -1;
        const QString erro = ErroSistema();
        ::unlink(para.constData());
        throw comum::Erro(QStringLiteral("Não foi possível copiar ") + origem + QStringLiteral(" para ") + destino
                          + QStringLiteral(": ") + erro);
    }
    return temporario;
}

void TrocarPeloTemporario(const QString &temporario, const QString &destino)
{
    if (std::rename(QFile::encodeName(temporario).constData(), QFile::encodeName(destino).constData()) != 0) {
        const QString erro = ErroSistema();
        QFile::remove(temporario);
        throw comum::Erro(QStringLiteral("Não foi possível substituir ") + destino + QStringLiteral(": ") + erro);
    }
    TornarExecutavelSePrograma(destino);
}

void CopiarSobre(const QString &origem, const QString &destino)
{
    TrocarPeloTemporario(CopiarParaTemporario(origem, destino, {}), destino);
}

void MoverSobre(const QString &origem, const QString &destino)
{
    const QByteArray de = QFile::encodeName(origem), para = QFile::encodeName(destino);
    if (std::rename(de.constData(), para.constData()) == 0)
        return;
    if (errno == ENOENT && QFileInfo::exists(origem)) {
        QDir().mkpath(QFileInfo(destino).absolutePath());
        if (std::rename(de.constData(), para.constData()) == 0)
            return;
    }
    if (errno != EXDEV) {
        throw comum::Erro(QStringLiteral("Não foi possível mover ") + origem + QStringLiteral(" para ") + destino
                          + QStringLiteral(": ") + ErroSistema());
    }
    CopiarSobre(origem, destino);
    QFile::remove(origem);
}

void MoverSemCopia(const QString &origem, const QString &destino)
{
    const QByteArray de = QFile::encodeName(origem), para = QFile::encodeName(destino);
    if (std::rename(de.constData(), para.constData()) == 0)
        return;
    if (errno == ENOENT && QFileInfo::exists(origem)) {
        QDir().mkpath(QFileInfo(destino).absolutePath());
        if (std::rename(de.constData(), para.constData()) == 0)
            return;
    }
    const QString erro = errno == EXDEV ? QStringLiteral("em outro sistema de arquivos") : ErroSistema();
    throw comum::Erro(QStringLiteral("Não foi possível mover ") + origem + QStringLiteral(" para ") + destino
                      + QStringLiteral(": ") + erro);
}

QString CaminhoLivre(const QString &caminho)
{
    if (!QFileInfo::exists(caminho) && !QFileInfo(caminho).isSymLink())
        return caminho;
    for (int n = 1;; ++n) {
        const QString c = caminho + QStringLiteral(".~") + QString::number(n);
        if (!QFileInfo::exists(c) && !QFileInfo(c).isSymLink())
            return c;
    }
}

QString CaminhoSob(const QString &base, const QString &entrada)
{
    QString e = entrada;
    e.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression unidade(QStringLiteral("^[A-Za-z]:"));
    if (e.startsWith(QLatin1Char('/')) || unidade.match(e).hasMatch())
        throw comum::Erro(QStringLiteral("Caminho absoluto recusado na listagem"));
    if (e.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        throw comum::Erro(QStringLiteral("Caminho fora da pasta de instalação recusado na listagem"));
    // One look when the entry is spelled as installed; part by part only otherwise.
    const QString exato = base + QLatin1Char('/') + e;
    if (!e.isEmpty() && QFileInfo::exists(exato))
        return exato;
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

} // namespace launcher
