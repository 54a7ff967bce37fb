#include "platform/troca_pastas.h"
#include "platform/erro.h"
#include "platform/sistema_win.h"

#include <QDir>
#include <QFileInfo>


namespace plataforma {

namespace {

bool Mover(const QString &de, const QString &para)
{
    return ::MoveFileExW(win::Nativo(de).c_str(), win::Nativo(para).c_str(), MOVEFILE_WRITE_THROUGH);
}

[[noreturn]] void Falhar(const QString &oque, DWORD erro)
{
    throw comum::Erro(oque + QStringLiteral(": ") + win::Razao(erro));
}

} // namespace

// Windows has no exchange of two folders in one step: the old folder steps aside, the new one
// takes its name, and the old one takes the new one's name; a failure in between puts the old
// folder back.
void TrocarPastas(const QString &nova, const QString &atual)
{
    if (!QFileInfo::exists(atual)) {
        if (!Mover(nova, atual))
            Falhar(QStringLiteral("Não foi possível renomear %1 para %2").arg(nova, atual), ::GetLastError());
        return;
    }
    if (!QFileInfo::exists(nova))
        Falhar(QStringLiteral("Não foi possível trocar %1 por %2").arg(nova, atual), ERROR_PATH_NOT_FOUND);
    const QString antiga = atual + QStringLiteral(".troca");
    QDir(antiga).removeRecursively();
    if (!Mover(atual, antiga))
        Falhar(QStringLiteral("Não foi possível renomear %1").arg(atual), ::GetLastError());
    if (!Mover(nova, atual)) {
        const DWORD erro = ::GetLastError();
        Mover(antiga, atual);
        Falhar(QStringLiteral("Não foi possível renomear %1 para %2").arg(nova, atual), erro);
    }
    Mover(antiga, nova);
}

} // namespace plataforma
