#include "downloader/nucleo/downloader.h"

#include "platform/erro.h"
#include "common/ini.h"
#include "common/regional.h"
#include "common/texto.h"
#include "launcher/nucleo/arquivos.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/bancoweb.h"
#include "launcher/nucleo/confianca.h"
#include "launcher/nucleo/transferencia.h"
#include "platform/disco.h"
#include "platform/encerramento.h"
#include "platform/raiz.h"
#include "platform/troca_pastas.h"

#include <QDateTime>
#include <QDirIterator>
#include <QDeadlineTimer>
#include <QThread>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace downloader {

namespace {

const QString kPrefixoLista = QStringLiteral("ListaArquivos");
const QString kPrefixoPreparo = QStringLiteral("Update_preparo_");

// Every file of the staged tree and every folder of it reach the disk: the release is
// recorded as staged only once a power cut can no longer take part of it away.
void SincronizarArvore(const QString &pasta)
{
    QDirIterator it(pasta, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        if (f.isDir())
            plataforma::SincronizarPasta(f.filePath());
        else
            plataforma::SincronizarArquivo(f.filePath());
    }
    plataforma::SincronizarPasta(pasta);
}

} // namespace

Downloader::Downloader(int intervaloMs, QObject *parent)
    : QObject(parent)
    , m_registro(plataforma::RaizInstalacao() + QStringLiteral("/log_launcher.txt"), comum::kTagDownloader)
    , m_intervaloPadraoMs(intervaloMs)
    , m_sorteio(comum::Sorteio::DaIdentidade(comum::IdentidadeDaMaquina() + "|brelsys_downloader"))
    , m_recuo(m_sorteio, 1, 1)
{
    m_tmrUpdate.setObjectName(QStringLiteral("tmrUpdate"));
    m_tmrUpdate.setSingleShot(true);
    // A coarse timer would round the drawn moment to a whole second, and stores whose clocks
    // agree would poll together at the second's start.
    m_tmrUpdate.setTimerType(Qt::PreciseTimer);
    m_tmrUpdate.setInterval(intervaloMs);
    connect(&m_tmrUpdate, &QTimer::timeout, this, &Downloader::tmrUpdateTimer);
}

Downloader::~Downloader() = default;

QString Downloader::caminhoLog() const
{
    return m_registro.caminho();
}

void Downloader::Log(const QString &mensagem) const
{
    m_registro.gravar(mensagem);
}

// Runs the first cycle before returning. The timer is running afterwards, so a caller that wants a
// single cycle has to stop it.
Downloader::Resultado Downloader::Iniciar()
{
    Log(QStringLiteral("Downloader thread inicializada."));
    return Ciclo();
}

qint64 Downloader::IniciarEspalhado()
{
    Log(QStringLiteral("Downloader thread inicializada."));
    m_config = launcher::LerConfiguracao(launcher::CaminhoIni());
    const qint64 intervalo = IntervaloMs();
    const qint64 maximo = m_config.primeiroCicloMaxMs < 0 ? intervalo : m_config.primeiroCicloMaxMs;
    const qint64 espera = m_sorteio.uniforme(0, maximo);
    if (espera == 0) {
        Ciclo();
        return 0;
    }
    Log(QStringLiteral("Primeira verificação em %1 s.").arg((espera + 999) / 1000));
    m_proximaMs = QDateTime::currentMSecsSinceEpoch() + espera;
    m_tmrUpdate.start(int(std::min<qint64>(espera, std::numeric_limits<int>::max())));
    return espera;
}

void Downloader::tmrUpdateTimer()
{
    Ciclo();
}

qint64 Downloader::IntervaloMs() const
{
    try {
        if (comum::ArquivoIni(launcher::CaminhoIni()).existeChave(launcher::kSecao, QStringLiteral("intervaloDownloaderMs")))
            return m_config.intervaloDownloaderMs;
    } catch (const comum::Erro &) {
    }
    return m_intervaloPadraoMs;
}

void Downloader::AgendarProximo(Resultado r)
{
    // The settings of the cycle just run.
    const qint64 intervalo = IntervaloMs();
    const double espalhamento = m_config.espalhamentoDownloader / 100.0;
    qint64 espera;
    if (r == Resultado::Falhou) {
        // Never later than the longest interval, and from a short first wait on.
        const qint64 teto = intervalo + qint64(std::llround(double(intervalo) * espalhamento));
        m_recuo.definirLimites(std::min<qint64>(m_config.recuoDownloaderMs, intervalo), teto);
        espera = m_recuo.falhou();
        Log(QStringLiteral("Nova tentativa em %1 s.").arg((espera + 999) / 1000));
    } else {
        m_recuo.sucesso();
        const qint64 agora = QDateTime::currentMSecsSinceEpoch();
        if (m_idLogin != 0 && espalhamento > 0) {
            // The chain's stores logged in one after another during the cycle, and the
            // server numbered their logins so: each takes the place of its number on the
            // grid, and the next cycle's polls are spread by design, not by chance.
            espera = comum::HorarioNaGrade(m_inicioCicloMs, agora, intervalo, espalhamento,
                                           comum::LugarNaGrade(m_idLogin))
                     - agora;
        } else {
            // The client library could not tell the login's number: an interval drawn around the setting.
            espera = m_sorteio.intervalo(intervalo, espalhamento);
        }
    }
    espera = std::clamp<qint64>(espera, 0, std::numeric_limits<int>::max());
    m_proximaMs = QDateTime::currentMSecsSinceEpoch() + espera;
    m_tmrUpdate.start(int(espera));
}

Downloader::Resultado Downloader::Ciclo()
{
    m_tmrUpdate.stop();
    m_inicioCicloMs = QDateTime::currentMSecsSinceEpoch();
    m_idLogin = 0;
    Resultado r = Resultado::Falhou;
    try {
        r = ExecutarCiclo();
    } catch (const comum::Erro &e) {
        // Whatever went wrong, the next cycle still comes.
        Log(QStringLiteral("Erro inesperado no ciclo de atualização: ") + e.mensagem());
    }
    AgendarProximo(r);
    return r;
}

Downloader::Resultado Downloader::ExecutarCiclo()
{
    m_config = launcher::LerConfiguracao(launcher::CaminhoIni());
    switch (VerificarVersao()) {
    case Verificacao::Nova:
        return BaixarRelease();
    case Verificacao::SemNovidade:
        return Resultado::SemNovidade;
    case Verificacao::Erro:
        break;
    }
    return Resultado::Falhou;
}

Downloader::Verificacao Downloader::VerificarVersao()
{
    const QString ini = launcher::CaminhoIni();
    Verificacao v = Verificacao::SemNovidade;
    try {
        m_versaoGeralUp = comum::ArquivoIni(ini).lerDecimal(launcher::kSecao, QStringLiteral("versaoGeralUp"),
                                                            m_versaoGeralUp);
        if (QFileInfo::exists(plataforma::CaminhoLocal(QStringLiteral("\\PDV\\mirtana_module.exe")))
            || QFileInfo(plataforma::CaminhoLocal(QStringLiteral("\\PDV\\mirtana_module"))).isDir())
            m_possuiMirtana = true;
        const int programa = launcher::CodigoPrograma(m_config.release, m_possuiMirtana);
        // One login per cycle, for its one query; the connection is closed before anything
        // else happens, so a store holds none of the server's connections between (nor
        // during) its transfers. A refused login fails the check: no second try in this
        // cycle, the next one comes after a short pause (Ciclo).
        {
            launcher::BancoWeb web(m_config);
            Log(QStringLiteral("Conectando ao servidor WEB..."));
            try {
                web.abrir();
            } catch (const comum::Erro &e) {
                Log(QStringLiteral("Erro ao conectar no servidor WEB: ") + e.mensagem());
                throw;
            }
            m_idLogin = web.idConexao();
            m_versaoWeb = web.versaoMaxima(programa);
        }
        // Compared in the form the settings file keeps, so a version that has no exact
        // binary value is not fetched again at every cycle.
        if (comum::FormatarGeral(m_versaoWeb) != comum::FormatarGeral(m_versaoGeralUp)) {
            Log(QStringLiteral("Versão nova encontrada, atualizando para v") + comum::FormatarGeral(m_versaoWeb)
                + QLatin1Char('.'));
            v = Verificacao::Nova;
        } else if (AssinadaDeNovo(ini)) {
            v = Verificacao::Nova;
        } else {
            Log(QStringLiteral("Está na última versão!"));
        }
    } catch (const comum::Erro &e) {
        Log(QStringLiteral("Erro ao verificar versão do Launcher: ") + e.mensagem());
        v = Verificacao::Erro;
    }
    double versaoGeral = m_versaoGeralUp;
    try {
        versaoGeral = comum::ArquivoIni(ini).lerDecimal(launcher::kSecao, QStringLiteral("versaoGeral"), m_versaoGeralUp);
    } catch (const comum::Erro &) {
    }
    Log(QStringLiteral("Verificação de versão realizada. Versão Baixada: v") + comum::FormatarGeral(m_versaoGeralUp)
        + QStringLiteral(", Versão Web: v") + comum::FormatarGeral(m_versaoWeb) + QStringLiteral(", Versão Atual: v")
        + comum::FormatarGeral(versaoGeral));
    return v;
}

bool Downloader::AssinadaDeNovo(const QString &ini)
{
    // Only a release staged and not yet applied can have been signed again under its version.
    const double geral = comum::ArquivoIni(ini).lerDecimal(launcher::kSecao, QStringLiteral("versaoGeral"), m_versaoGeralUp);
    if (comum::FormatarGeral(geral) == comum::FormatarGeral(m_versaoGeralUp))
        return false;
    launcher::ExpectativaManifesto esperado = launcher::ExpectativaDaMaquina(m_config, m_possuiMirtana);
    esperado.versaoExata = m_versaoWeb;
    QFile preparado(launcher::CaminhoManifestoPreparado(esperado.lista));
    // Nothing staged under a manifest: the launcher discards it and the version is fetched then.
    if (!preparado.open(QIODevice::ReadOnly))
        return false;
    const QByteArray guardado = preparado.read(launcher::kMaxManifesto + 1);
    QByteArray doServidor;
    try {
        launcher::Confianca confianca(m_config, [this](const QString &m) { Log(m); });
        confianca.baixarManifesto(esperado, &doServidor);
    } catch (const comum::Erro &e) {
        // The server's manifest is refused or out of reach: the staged release stays as it is.
        Log(QStringLiteral("Manifesto do servidor não conferido: ") + e.mensagem());
        return false;
    }
    if (doServidor == guardado)
        return false;
    Log(QStringLiteral("A versão ") + comum::FormatarGeral(m_versaoWeb)
        + QStringLiteral(" guardada difere da versão do servidor (assinada de novo); baixando de novo."));
    return true;
}

// Seventeen significant digits tell any two doubles apart, so each version has its own folder:
// 0.91 gives the suffix 0.91000000000000003. The same version gives the same name again, which is
// how a later cycle finds the files already fetched.
QString Downloader::PastaPreparo(double versao)
{
    return plataforma::RaizInstalacao() + QLatin1Char('/') + kPrefixoPreparo
           + QString::number(versao, 'g', 17);
}

QString Downloader::NovaPastaPreparo()
{
    return plataforma::RaizInstalacao() + QLatin1Char('/') + kPrefixoPreparo
           + QString::number(QDateTime::currentMSecsSinceEpoch());
}

// Deletes the preparation folders of other versions. A folder that cannot be removed is only
// logged, and the next call tries it again.
void Downloader::ApagarPreparosAnteriores(const QString &manter)
{
    const QDir raiz(plataforma::RaizInstalacao());
    for (const QString &nome : raiz.entryList({kPrefixoPreparo + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The paths are compared as text, so manter must be spelled as filePath spells it: the
        // root, a slash and the folder name, as PastaPreparo builds it.
        if (raiz.filePath(nome) == manter)
            continue;
        if (!QDir(raiz.filePath(nome)).removeRecursively())
            Log(QStringLiteral("Não foi possível apagar a pasta ") + raiz.filePath(nome));
    }
}

bool Downloader::JaConferido(const QString &entrada, const QString &pastaRemota, const QString &preparo)
{
    if (!m_manifesto)
        return false;
    const launcher::EntradaManifesto *esperado = m_manifesto->entrada(launcher::CaminhoRemoto(pastaRemota, entrada));
    if (!esperado)
        return false;
    auto confere = [esperado](const QString &c) {
        return QFileInfo(c).isFile() && QFileInfo(c).size() == esperado->tamanho
               && launcher::ResumoDoArquivo(c) == esperado->sha256;
    };
    try {
        const QString destino = launcher::CaminhoSob(preparo, entrada);
        if (confere(destino))
            return true;
        // The same file staged with the release before (a release signed again) is copied, not fetched.
        const QString staged = launcher::CaminhoSob(launcher::PastaAtualizacao(), entrada);
        if (confere(staged)) {
            launcher::CopiarSobre(staged, destino);
            return confere(destino);
        }
    } catch (const comum::Erro &) {
        // fetched as usual
    }
    return false;
}

Downloader::Resultado Downloader::BaixarRelease()
{
    // The new release is staged in a folder of its own version and takes the place of
    // "Update" only when complete: until then the release staged before (and
    // "versaoGeralUp") stays. A cycle that fails keeps the files it verified there, so
    // the next one fetches only what is missing.
    const QString preparo = PastaPreparo(m_versaoWeb);
    ApagarPreparosAnteriores(preparo);
    if (!QDir().mkpath(preparo)) {
        Log(QStringLiteral("Erro ao criar a pasta ") + preparo);
        return Resultado::Falhou;
    }

    // The manifest of the release first: every file is then checked against it.
    launcher::ExpectativaManifesto esperado = launcher::ExpectativaDaMaquina(m_config, m_possuiMirtana);
    esperado.versaoExata = m_versaoWeb;
    const QString nomeManifesto = esperado.pasta + launcher::NomeManifesto(esperado.lista);
    QByteArray manifestoBruto;
    m_manifesto.reset();
    Log(QStringLiteral("Baixando manifesto ") + nomeManifesto);
    try {
        launcher::Confianca confianca(m_config, [this](const QString &m) { Log(m); });
        m_manifesto = confianca.baixarManifesto(esperado, &manifestoBruto);
    } catch (const comum::Erro &e) {
        Log(QStringLiteral("Erro ao baixar arquivo: ") + nomeManifesto + QStringLiteral(". ") + e.mensagem());
        Log(QStringLiteral("Impossível baixar arquivo de listagem, tentarei novamente em seguida."));
        return Resultado::Falhou;
    }

    const QString nomeLista = kPrefixoLista + esperado.lista;
    Log(QStringLiteral("Baixando listagem de arquivos."));
    if (!BaixarArquivo(nomeLista, QString()).isEmpty()) {
        Log(QStringLiteral("Impossível baixar arquivo de listagem, tentarei novamente em seguida."));
        return Resultado::Falhou;
    }

    try {
        Log(QStringLiteral("Iniciando download de arquivos..."));
        if (m_possuiMirtana)
            QDir().mkpath(plataforma::CaminhoLocal(QStringLiteral("PDV\\mirtana_module")));
        const QStringList lista = comum::DividirLinhas(
            comum::LerArquivoTexto(plataforma::ResolverSemCaixa(plataforma::RaizInstalacao(), nomeLista)).texto);
        const QString pastaRemota = m_possuiMirtana ? QStringLiteral("Mirtana/") : m_config.release + QLatin1Char('/');
        for (const QString &entrada : lista) {
            if (plataforma::EncerramentoPedido()) {
                Log(QStringLiteral("Download interrompido: o programa está sendo encerrado."));
                return Resultado::Falhou;
            }
            if (JaConferido(entrada, pastaRemota, preparo)) {
                Log(QStringLiteral("Arquivo já conferido, não será baixado de novo: ") + entrada);
                continue;
            }
            if (!BaixarArquivo(entrada, pastaRemota, preparo).isEmpty()) {
                Log(QStringLiteral("Ocorreu um erro no download dos arquivos, abortando."));
                return Resultado::Falhou;
            }
        }
        // The manifest goes with the files it describes, last: the launcher checks every
        // staged file against it again before use.
        comum::GravarArquivo(preparo + QLatin1Char('/') + launcher::NomeManifesto(esperado.lista), manifestoBruto);
        SincronizarArvore(preparo);
        ColocarNoLugar(preparo);
        // The folder's new name too, before the version that names it.
        plataforma::SincronizarPasta(QFileInfo(preparo).absolutePath());
        launcher::GravarVersao(launcher::CaminhoIni(), QStringLiteral("versaoGeralUp"), m_versaoWeb);
        m_versaoGeralUp = m_versaoWeb;
        // The release is whole: no older manifest is accepted from now on.
        launcher::AvancarVersaoManifesto(m_versaoWeb);
    } catch (const comum::Erro &e) {
        Log(QStringLiteral("Erro ao baixar arquivos: ") + e.mensagem());
        return Resultado::Falhou;
    }
    Log(QStringLiteral("Downlaod concluído, a atualização será aplicada pelo Launcher."));
    return Resultado::Baixada;
}

void Downloader::ColocarNoLugar(const QString &preparo)
{
    QString atual = launcher::PastaAtualizacao();
    while (atual.endsWith(QLatin1Char('/')))
        atual.chop(1);
    plataforma::TrocarPastas(preparo, atual);
    // What was staged before is at the staging folder's name now; a file of it that cannot
    // be deleted goes at a later cycle.
    if (!QDir(preparo).removeRecursively())
        Log(QStringLiteral("Não foi possível apagar a release anterior em ") + preparo);
}

void Downloader::EsperarPausa(qint64 ms)
{
    // In slices, so a request to end is not kept waiting.
    const QDeadlineTimer prazo(ms);
    while (!prazo.hasExpired() && !plataforma::EncerramentoPedido())
        QThread::msleep(static_cast<unsigned long>(qBound(qint64(1), prazo.remainingTime(), qint64(50))));
}

QString Downloader::BaixarArquivo(const QString &entrada, const QString &pastaRemota, const QString &pastaDestino)
{
    Log(QStringLiteral("Baixando arquivo ") + entrada);
    try {
        const QString base = entrada.startsWith(kPrefixoLista) ? plataforma::RaizInstalacao()
                             : pastaDestino.isEmpty()          ? launcher::PastaAtualizacao()
                                                               : pastaDestino;
        const QString destino = launcher::CaminhoSob(base, entrada);
        if (!m_manifesto)
            throw comum::Erro(QStringLiteral("Nenhum manifesto verificado"));
        const QString remoto = launcher::CaminhoRemoto(pastaRemota, entrada);
        const launcher::EntradaManifesto *esperado = m_manifesto->entrada(remoto);
        if (!esperado)
            throw comum::Erro(QStringLiteral("Arquivo recusado (não consta do manifesto): ") + remoto);
        launcher::OpcoesTransferencia opcoes;
        opcoes.tempoLimiteMs = m_config.tempoLimiteHttpMs;
        // Nothing waits on the downloader: the stall limit above ends a dead transfer, and
        // the total only bounds one that trickles without end. A try that runs out keeps
        // its bytes, so a busy server slows the stores down and fails none of them.
        opcoes.taxaMinima = kTaxaMinimaDownloader;
        opcoes.arquivoCA = m_config.urlReleaseCA;
        opcoes.retomar = true;
        const QUrl url = launcher::UrlDaRelease(m_config.urlRelease, pastaRemota, entrada);
        // A cut transfer is continued after a short random pause, within the cycle, for as
        // long as the tries bring bytes; kTentativasTransferencia tries in a row that bring
        // none end the cycle.
        comum::Recuo recuo(m_sorteio, kRecuoTransferenciaMs, kTetoRecuoTransferenciaMs);
        qint64 tinha = -1;
        qint64 tem = 0;
        opcoes.progresso = [&tem](qint64 feitos, qint64) { tem = qMax(tem, feitos); };
        for (int semProgresso = 0;;) {
            try {
                launcher::BaixarParaArquivo(url, destino, *esperado, opcoes);
                break;
            } catch (const launcher::TransferenciaInterrompida &e) {
                if (tem > tinha) {
                    semProgresso = 0;
                    recuo.sucesso();
                }
                tinha = tem;
                tem = 0;
                if (++semProgresso >= kTentativasTransferencia || plataforma::EncerramentoPedido())
                    throw comum::Erro(QStringLiteral("Arquivo recusado (") + e.mensagem() + QStringLiteral("): ") + remoto);
                const qint64 espera = recuo.falhou();
                Log(QStringLiteral("Transferência interrompida (") + e.mensagem() + QStringLiteral("), continuando em ")
                    + QString::number(espera) + QStringLiteral(" ms: ") + entrada);
                EsperarPausa(espera);
            } catch (const comum::Erro &e) {
                throw comum::Erro(QStringLiteral("Arquivo recusado (") + e.mensagem() + QStringLiteral("): ") + remoto);
            }
        }
        return QString();
    } catch (const comum::Erro &e) {
        const QString msg = e.mensagem();
        Log(QStringLiteral("Erro ao baixar arquivo: ") + entrada + QStringLiteral(". ") + msg);
        return msg;
    }
}

} // namespace downloader
