/*
 * Decides whether this machine moves to another release now, and records the outcome.
 * VerificarLauncher compares the two versions in the ini and, when they differ, accepts the staged
 * manifest and replaces the launcher. VerificarLiberacao asks the web database whether the staged
 * release may be taken at this moment. ConfirmarAtualizacao makes that release the installed one,
 * while DescartarAtualizacao gives it up. They share versaoGeral (installed) and versaoGeralUp
 * (staged), which VerificarLauncher loads from the ini and the others compare or write back.
 */
#include "launcher/nucleo/bancoweb.h"
#include "launcher/nucleo/lancador.h"
#include "launcher/nucleo/manifesto.h"
#include "launcher/nucleo/ubrelguid.h"

#include "platform/erro.h"
#include "common/regional.h"
#include "common/relogio.h"
#include "platform/disco.h"
#include "platform/raiz.h"
#include "platform/ponto_de_falha.h"

#include <QDir>
#include <QScopeGuard>
#include <QFileInfo>


namespace launcher {

int Lancador::codigoPrograma() const
{
    return CodigoPrograma(release, possuiMirtana);
}

// Continuar lets this process go on, Reiniciar means a new launcher was started in its place, and
// Falhou means the launcher could not be replaced or did not pass its check.
Lancador::ResultadoLauncher Lancador::VerificarLauncher()
{
    // Cleared on entry, so that an earlier result does not outlive an ini read that raises.
    launcherAtualizado = false;
    try {
        const Versoes v = LerVersoes(CaminhoIni());
        versaoGeral = v.geral;
        versaoGeralUp = v.geralUp;
        // Tested for difference, not for order: with 1.2 installed, both 1.3 and 1.1 staged take
        // this path.
        if (versaoGeral != versaoGeralUp) {
            RegistrarLog(QStringLiteral("Versão nova do launcher encontrada, atualizando para v")
                         + comum::FormatarGeral(versaoGeralUp) + QStringLiteral("."));
            launcherAtualizado = true;
            // The staged release is used only under its verified manifest; a refused one is
            // discarded, and the downloader fetches the release again.
            const bool mirtana
                = QFileInfo(plataforma::CaminhoLocal(QStringLiteral("\\PDV\\mirtana_module.exe"))).isFile()
                  || QFileInfo(plataforma::CaminhoLocal(QStringLiteral("\\PDV\\mirtana_module"))).isDir();
            if (!UsarManifestoPreparado(mirtana)) {
                // Nothing was replaced, so the flag set above is undone. DescartarAtualizacao also
                // makes the two versions equal again, and the caller goes on with the installed
                // release.
                launcherAtualizado = false;
                DescartarAtualizacao();
                return ResultadoLauncher::Continuar;
            }
            if (!AtualizarLauncher())
                return ResultadoLauncher::Falhou;
            // "-cap" marks a process started by the handover below. The ini versions still differ
            // until ConfirmarAtualizacao runs, so without this test each new launcher would start
            // another one.
            if (m_ambiente.argumentos.value(0) != QLatin1String("-cap")) {
                const QString novo = plataforma::CaminhoLocal(QStringLiteral("\\Brelsys_launcher.exe"));
                // The launcher handed over to is the release's, as it is at this moment.
                if (!ConferirAntesDeExecutar(novo, Execucao::DaRelease))
                    return ResultadoLauncher::Falhou;
                RegistrarLog(QStringLiteral("Reiniciando..."));
                ExecutarComoAdministrador(novo, {QStringLiteral("-cap")});
                return ResultadoLauncher::Reiniciar;
            }
            RegistrarLog(QStringLiteral("Prosseguindo atualização..."));
            return ResultadoLauncher::Continuar;
        }
        RegistrarLog(QStringLiteral("Launcher está na última versão!"));
        return ResultadoLauncher::Continuar;
    } catch (const comum::Erro &e) {
        // An error raised on the way, such as a failed ini read, is logged and does not hold up
        // the start; Falhou comes just from the two explicit checks above.
        RegistrarLog(QStringLiteral("Erro ao verificar versão do Launcher: ") + e.mensagem());
        return ResultadoLauncher::Continuar;
    }
}

// Passes the release through a row of gates: version, cancellation, date, phase and daily limit.
// The first refusal returns false. The daily limit comes last because it takes a slot, which a
// machine held back by another gate must not use up.
bool Lancador::VerificarLiberacao()
{
    RegistrarLog(QStringLiteral("Verificando se a atualização está disponível..."));
    // The connection lives for the queries of this step only.
    const auto fechar = qScopeGuard([this] { m_web.reset(); });
    try {
        const int prog = codigoPrograma();
        if (!m_web)
            m_web = std::make_unique<BancoWeb>(m_config);
        m_web->garantirAberto();
        const ReleaseWeb r = m_web->ultimaRelease(prog);
        // The web's latest release must be exactly the staged one. With 1.3 staged, a published
        // 1.4 refuses it, and so does a 1.2.
        if (r.versao != versaoGeralUp) {
            RegistrarLog(QStringLiteral("Existe uma versão mais recente disponível, talvez uma versão de correção?"));
            RegistrarLog(QStringLiteral("Launcher irá aguardar que o Downloader faça o seu trabalho."));
            return false;
        }
        if (r.cancelado) {
            RegistrarLog(QStringLiteral("Atualização foi cancelada pelo servidor"));
            return false;
        }
        // A release without a valid date is not held back here, and the phases below are skipped
        // too, having no moment to count from.
        if (r.dataRelease.isValid() && r.dataRelease > comum::Relogio::agora()) {
            RegistrarLog(QStringLiteral("Essa atualização foi agendada para ")
                         + r.dataRelease.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
            return false;
        }
        // A rollout in phases (the signed manifest's): this machine's phase comes at its
        // hours after "data_release".
        QString pcId;
        const Manifesto *m = manifesto();
        if (m && !m->fases.isEmpty() && r.dataRelease.isValid()) {
            pcId = DOZurozorIRIZ().RETORNARGUID();
            const int fase = FaseDaPosicao(m->fases, PosicaoNaLiberacao(pcId));
            // With phases 10:0 and 100:24, a machine at position 2500 is past the first phase
            // (positions below 1000) and falls in the second, so a release dated 08:00 reaches it
            // at 08:00 the next day.
            const QDateTime aPartir = r.dataRelease.addSecs(qint64(m->fases.at(fase).horas) * 3600);
            if (aPartir > comum::Relogio::agora()) {
                RegistrarLog(QStringLiteral("Liberação em fases: esta máquina está na fase %1 de %2 (até %3% das máquinas), "
                                            "que recebe a atualização a partir de ")
                                 .arg(fase + 1)
                                 .arg(m->fases.size())
                                 .arg(m->fases.at(fase).percentual)
                             + aPartir.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
                return false;
            }
        }
        // Zero stands for no daily limit: the update goes ahead and no slot is taken.
        if (r.quantidadeDia == 0) {
            RegistrarLog(QStringLiteral("Atualização liberada."));
            return true;
        }
        RegistrarLog(QStringLiteral("Verificando limite de clientes."));
        // The id may already have been read for the phases; it is looked up here just when that
        // step was skipped.
        if (pcId.isEmpty())
            pcId = DOZurozorIRIZ().RETORNARGUID();
        m_web->garantirAberto();
        switch (m_web->ocuparVaga(pcId, prog, versaoGeralUp, r.quantidadeDia, comum::Relogio::agora(), [this] {
            RegistrarLog(QStringLiteral("Atualização disponível, me colocarei como tentativa."));
        })) {
        case BancoWeb::Vaga::Registrada:
            RegistrarLog(QStringLiteral("Registrado, agora irei continuar a atualização..."));
            return true;
        case BancoWeb::Vaga::JaRegistrada:
            // A machine that took the release today and did not get it applied tries again
            // in its own slot, not in another machine's.
            RegistrarLog(QStringLiteral("Máquina já registrada hoje para esta versão, continuando a atualização..."));
            return true;
        case BancoWeb::Vaga::Esgotada:
            break;
        }
        RegistrarLog(QStringLiteral("Quantidade de atualizações por dia atingida, aguardando minha vez."));
        return false;
    } catch (const comum::Erro &e) {
        // Here an error refuses the update, unlike in VerificarLauncher: without the web's answer
        // the installed release stays.
        RegistrarLog(QStringLiteral("Não foi possível verificar a versão: ") + e.mensagem());
        return false;
    }
}

void Lancador::ConfirmarAtualizacao()
{
    // The version written is the point where the release stands; the journal goes after it,
    // so a crash in between is finished (not reverted) at the next start. What runs from now
    // on is checked against this release's manifest, kept first.
    GuardarManifestoInstalado();
    GravarVersao(CaminhoIni(), QStringLiteral("versaoGeral"), versaoGeralUp);
    try {
        // Asks for the ini's folder to reach the disk before the journal is deleted. A failure is
        // logged and the confirmation goes on, since the version is already written.
        plataforma::SincronizarPasta(QFileInfo(CaminhoIni()).absolutePath());
    } catch (const comum::Erro &e) {
        RegistrarLog(e.mensagem(), true);
    }
    plataforma::PontoDeFalha("versao");
    versaoGeral = versaoGeralUp;
    AvancarVersaoManifesto(versaoGeral);
    // The file is looked for as well as the object, because a journal left by an earlier process
    // has no m_diario in this one.
    if (m_diario || QFileInfo::exists(CaminhoDiario())) {
        ApagarDiario();
        m_diario.reset();
        plataforma::PontoDeFalha("confirmado");
    }
    LimparPasta(PastaAtualizacao());
    QDir().mkpath(PastaAtualizacao());
}

void Lancador::DescartarAtualizacao()
{
    // The ini goes first: once both versions are equal there, the next start takes the up-to-date
    // path even if emptying the folder was cut short.
    GravarVersao(CaminhoIni(), QStringLiteral("versaoGeralUp"), versaoGeral);
    versaoGeralUp = versaoGeral;
    LimparPasta(PastaAtualizacao());
}

} // namespace launcher
