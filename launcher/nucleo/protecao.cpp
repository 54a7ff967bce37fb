// The installation's folders protected: at every start the launcher (an administrator) puts
// the trust anchor where only administrators write and sets or mends the rights of the
// installation, so that an account that signs in to the machine can change only what the
// user-level programs must write.
#include "launcher/nucleo/lancador.h"

#include "platform/erro.h"
#include "platform/direitos.h"
#include "platform/raiz.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


namespace launcher {

namespace {

QString Texto(plataforma::AcessoUsuarios a)
{
    switch (a) {
    case plataforma::AcessoUsuarios::Nenhum:
        return QStringLiteral("nenhum acesso");
    case plataforma::AcessoUsuarios::Leitura:
        return QStringLiteral("leitura e execução");
    case plataforma::AcessoUsuarios::Modificacao:
        return QStringLiteral("modificação");
    }
    return QString();
}

} // namespace

const QList<Lancador::ParteProtegida> &Lancador::PartesProtegidas()
{
    using A = plataforma::AcessoUsuarios;
    // In this order: the root first, whose rights pass to everything below it, then the
    // parts that differ.
    static const QList<ParteProtegida> partes{
        {QString(), A::Leitura},                             // programs, tools, backups, staging, logs
        {QStringLiteral("brelsys.ini"), A::Nenhum},          // the passwords of the settings
        {QStringLiteral("Confianca"), A::Leitura},           // the trust anchor and the root files
        {QStringLiteral("PDV/mirtana_module"), A::Modificacao}, // the terminal's data and commands folder
        {QStringLiteral("PDV/logMirtanaModule.txt"), A::Modificacao}, // the terminal's log
        {QStringLiteral("PDV/NFCe"), A::Modificacao},        // the PDV's invoices
    };
    return partes;
}

void Lancador::ProtegerInstalacao()
{
    const QString raiz = plataforma::RaizInstalacao();
    if (!QFileInfo(raiz).isDir())
        return;
    try {
        if (MigrarChaveRaiz(CaminhoIni()))
            RegistrarLog(QStringLiteral("Chave raiz das atualizações (chavePublicaRelease) movida de brelsys.ini para ")
                             + QStringLiteral("Confianca\\chavePublicaRelease.txt."),
                         true);
    } catch (const comum::Erro &e) {
        RegistrarLog(QStringLiteral("Não foi possível mover a chave raiz das atualizações: ") + e.mensagem(), true);
    }
    QDir().mkpath(raiz + QStringLiteral("/Confianca"));
    // The terminal appends to its log: the file is there, with its own rights, before it runs.
    const QString logTerminal = raiz + QStringLiteral("/PDV/logMirtanaModule.txt");
    if (QFileInfo(plataforma::CaminhoLocal(QStringLiteral("\\PDV\\mirtana_module.exe"))).isFile()
        && !QFileInfo::exists(plataforma::ResolverSemCaixa(raiz, QStringLiteral("PDV/logMirtanaModule.txt")))) {
        QFile f(logTerminal);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.close();
    }
    for (const ParteProtegida &p : PartesProtegidas()) {
        const QString caminho = p.relativo.isEmpty() ? raiz : plataforma::ResolverSemCaixa(raiz, p.relativo);
        const QFileInfo info(caminho);
        if (!info.exists() || info.isSymLink())
            continue;
        const QString nome = p.relativo.isEmpty() ? QStringLiteral("a instalação") : p.relativo;
        try {
            if (plataforma::LerDireitos(caminho).conforme(p.acesso, info.isDir()))
                continue;
            plataforma::DefinirDireitos(caminho, p.acesso);
            RegistrarLog(QStringLiteral("Direitos ajustados em ") + nome + QStringLiteral(": administradores e sistema com ")
                             + QStringLiteral("controle total, usuários com ") + Texto(p.acesso) + QLatin1Char('.'),
                         true);
        } catch (const comum::Erro &e) {
            RegistrarLog(e.mensagem(), true);
        }
    }
}

} // namespace launcher
