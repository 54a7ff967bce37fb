/*
 * Copies, replaces and moves the files of an installation so that a reader finds either the old
 * file or the complete new one. A copy goes to a temporary beside its destination and is then
 * renamed over it; a move tries the rename directly and falls back on that copy where allowed. The
 * remaining functions sync folders to disk, pick unused names, resolve listed paths inside a base
 * folder and empty a folder. Failures are raised as comum::Erro with the path or reason in the
 * text.
 */
#include "launcher/nucleo/arquivos.h"

#include "platform/erro.h"
#include "platform/arquivos.h"
#include "platform/disco.h"
#include "platform/raiz.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>


namespace launcher {

// Adds the execute bits to the permissions already there, leaving read and write as they were. The
// suffix is compared without case, so "SETUP.EXE" counts too.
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
    // Beside the destination, so that the later rename stays within one volume: "PDV/a.dll" is
    // first written as "PDV/a.dll.novo~".
    const QString temporario = destino + QStringLiteral(".novo~");
    // A plain copy with the system's calls: the toolkit's copy flushes every file to disk,
    // and its files ask for the status twice per open; an update of thousands of small files
    // is mostly these calls. The rename that follows is what readers rely on.
    try {
        plataforma::CopiarArquivo(origem, temporario, observador);
    } catch (const plataforma::ErroCopia &e) {
        throw comum::Erro(QStringLiteral("Não foi possível copiar ") + origem + QStringLiteral(" para ") + destino
                          + QStringLiteral(": ") + e.mensagem());
    }
    return temporario;
}

void TrocarPeloTemporario(const QString &temporario, const QString &destino)
{
    try {
        plataforma::RenomearSobre(temporario, destino);
    } catch (const comum::Erro &e) {
        // Without this a failed replacement would leave the ".novo~" file behind in the
        // installation.
        QFile::remove(temporario);
        throw comum::Erro(QStringLiteral("Não foi possível substituir ") + destino + QStringLiteral(": ")
                          + e.mensagem());
    }
    // Done after the rename because the choice goes by suffix, and the temporary's suffix is
    // "novo~", not "exe".
    TornarExecutavelSePrograma(destino);
}

void CopiarSobre(const QString &origem, const QString &destino)
{
    TrocarPeloTemporario(CopiarParaTemporario(origem, destino, {}), destino);
}

namespace {

// Renames `origem` over `destino` in one step, creating the folder of `destino` when it is
// missing. False across volumes; raises comum::Erro with the reason otherwise.
bool RenomearNoVolume(const QString &origem, const QString &destino)
{
    // Two attempts at most: the second is made only after a missing folder was created, and if it
    // fails too, its reason is the one raised.
    for (int tentativa = 0;; ++tentativa) {
        try {
            plataforma::RenomearSobre(origem, destino);
            return true;
        } catch (const plataforma::ErroOutroVolume &) {
            return false;
        } catch (const comum::Erro &e) {
            const QString pasta = QFileInfo(destino).absolutePath();
            // The source is checked as well, so that a move that cannot succeed does not leave an
            // empty folder behind.
            if (tentativa == 0 && !QFileInfo::exists(pasta) && QFileInfo::exists(origem)) {
                QDir().mkpath(pasta);
                continue;
            }
            throw comum::Erro(QStringLiteral("Não foi possível mover ") + origem + QStringLiteral(" para ") + destino
                              + QStringLiteral(": ") + e.mensagem());
        }
    }
}

} // namespace

void MoverSobre(const QString &origem, const QString &destino)
{
    if (RenomearNoVolume(origem, destino))
        return;
    // The source is removed last: if the copy raises, it is still in place.
    CopiarSobre(origem, destino);
    QFile::remove(origem);
}

// For callers that need the move to be a single rename: another volume is an error here, where
// MoverSobre would copy.
void MoverSemCopia(const QString &origem, const QString &destino)
{
    if (!RenomearNoVolume(origem, destino))
        throw comum::Erro(QStringLiteral("Não foi possível mover ") + origem + QStringLiteral(" para ") + destino
                          + QStringLiteral(": em outro sistema de arquivos"));
}

// Syncs the folder of each file and its parents up to and including `raiz`, each folder once
// however many files share it. For "/a/b/c/x" with root "/a" that is "/a/b/c", "/a/b" and "/a". A
// file outside the root gets just its own folder synced.
void SincronizarPastasAteARaiz(const QStringList &arquivos, const QString &raiz)
{
    const QString topo = QDir::cleanPath(raiz);
    QStringList feitas;
    for (const QString &a : arquivos) {
        if (a.isEmpty())
            continue;
        for (QString pasta = QFileInfo(a).absolutePath();; pasta = QFileInfo(pasta).absolutePath()) {
            if (!feitas.contains(pasta) && QFileInfo(pasta).isDir()) {
                feitas << pasta;
                plataforma::SincronizarPasta(pasta);
            }
            // The added slash keeps a sibling such as "/a/bc" from passing as a folder under
            // "/a/b".
            if (QDir::cleanPath(pasta) == topo || !QDir::cleanPath(pasta).startsWith(topo + QLatin1Char('/')))
                break;
        }
    }
}

QString CaminhoLivre(const QString &caminho)
{
    // exists() follows links and says no for one whose target is gone, yet the name is taken;
    // hence the separate link check.
    if (!QFileInfo::exists(caminho) && !QFileInfo(caminho).isSymLink())
        return caminho;
    for (int n = 1;; ++n) {
        // If "x" and "x.~1" are taken, the result is "x.~2". Nothing is created, so the name is
        // free only as of this check.
        const QString c = caminho + QStringLiteral(".~") + QString::number(n);
        if (!QFileInfo::exists(c) && !QFileInfo(c).isSymLink())
            return c;
    }
}

QString CaminhoSob(const QString &base, const QString &entrada)
{
    QString e = entrada;
    // Must come before the checks below, which look for "/" alone: "..\x" would otherwise pass as
    // a single harmless part.
    e.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression unidade(QStringLiteral("^[A-Za-z]:"));
    if (e.startsWith(QLatin1Char('/')) || unidade.match(e).hasMatch())
        throw comum::Erro(QStringLiteral("Caminho absoluto recusado na listagem"));
    // Compares whole parts, so "PDV/../x" is refused while a name like "a..b" is accepted.
    if (e.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        throw comum::Erro(QStringLiteral("Caminho fora da pasta de instalação recusado na listagem"));
    // One look when the entry is spelled as installed; part by part only otherwise.
    const QString exato = base + QLatin1Char('/') + e;
    // An empty entry would make this the base folder itself, which exists, so it is left to the
    // resolver.
    if (!e.isEmpty() && QFileInfo::exists(exato))
        return exato;
    return plataforma::ResolverSemCaixa(base, e);
}

void LimparPasta(const QString &pasta)
{
    QDir dir(pasta);
    if (!dir.exists())
        return;
    // Hidden and system entries are included because a single one left over would keep the folder
    // from being removed. Subfolders are not touched, and with one present the folder stays.
    const QFileInfoList arquivos = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &arq : arquivos) {
        if (!QFile::remove(arq.absoluteFilePath()))
            throw comum::Erro(QStringLiteral("Não foi possível apagar ") + arq.absoluteFilePath());
    }
    dir.rmdir(dir.absolutePath()); // only when empty
}

} // namespace launcher
