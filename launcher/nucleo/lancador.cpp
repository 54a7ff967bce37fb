#include "launcher/nucleo/lancador.h"

#include "launcher/nucleo/arquivos.h"

#include "platform/erro.h"
#include "common/registro.h"
#include "common/relogio.h"
#include "common/sorteio.h"
#include "common/texto.h"
#include "launcher/nucleo/bancoweb.h"
#include "platform/encerramento.h"
#include "platform/processos.h"
#include "platform/raiz.h"
#include "platform/sessao.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace launcher {

namespace {

QString Raiz()
{
    return plataforma::RaizInstalacao();
}

} // namespace

Lancador::Lancador(Ambiente ambiente, QObject *parent)
    : QObject(parent)
    , m_ambiente(std::move(ambiente))
{
    modoTeste = QFileInfo::exists(QFileInfo(m_ambiente.caminhoPrograma).absolutePath() + QStringLiteral("/ModoTeste.txt"));
    LerConfiguracao();
}

Lancador::~Lancador() = default;

LogAbertoNaListagem::LogAbertoNaListagem(Lancador &lancador)
    : m_lancador(lancador)
{
    if (m_lancador.m_logAberto)
        return;
    auto f = std::make_unique<QFile>(m_lancador.caminhoLog());
    if (!f->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return;
    f->seek(0);
    m_lancador.m_codificacaoLog = int(comum::DecodificarTexto(f->read(3)).codificacao);
    m_lancador.m_logAberto = std::move(f);
    m_dono = true;
}

LogAbertoNaListagem::~LogAbertoNaListagem()
{
    if (m_dono)
        m_lancador.m_logAberto.reset();
}

void Lancador::LerConfiguracao()
{
    m_config = launcher::LerConfiguracao(CaminhoIni());
    m_confianca.reset();
    m_manifesto.reset();
    m_manifestosInstalados.reset();
    m_manifestoInstaladoRecusado = false;
    tipoInstalacao = m_config.tipoInstalacao;
    release = m_config.release;
}

QString Lancador::statusAtual() const
{
    QMutexLocker trava(&m_mutexStatus);
    return m_statusAtual;
}

QString Lancador::caminhoLog() const
{
    const QString pasta = QFileInfo(Raiz()).isDir() ? Raiz() : QFileInfo(m_ambiente.caminhoPrograma).absolutePath();
    return pasta + QStringLiteral("/log_launcher.txt");
}

void Lancador::RegistrarLog(const QString &mensagem, bool soLog)
{
    if (m_logAberto) {
        // As comum::Registro writes it: one line, one write, in the file's own encoding.
        const auto cod = comum::Codificacao(m_codificacaoLog);
        // The stamp is formatted once a second: a walk over thousands of files logs two lines each.
        const qint64 segundo = comum::Relogio::msDesdeEpoca() / 1000;
        if (segundo != m_segundoLog || m_prefixoLog.isEmpty()) {
            m_prefixoLog = comum::LinhaLog(comum::Relogio::agora(), comum::kTagLauncher, QString());
            m_segundoLog = segundo;
        }
        QByteArray bytes = comum::CodificarTexto(m_prefixoLog + mensagem + QLatin1String("\r\n"), cod);
        if (cod == comum::Codificacao::Utf8ComBom)
            bytes.remove(0, 3);
        else if (cod == comum::Codificacao::Utf16LE || cod == comum::Codificacao::Utf16BE)
            bytes.remove(0, 2);
        // Windows has no append mode for a file opened to write: Qt only seeks to the end when
        // it opens, and the read of the encoding mark above moved the position to the start. So
        // every line goes to the end as it is now (other programs append to the same log).
        m_logAberto->seek(m_logAberto->size());
        m_logAberto->write(bytes);
    } else {
        comum::Registro(caminhoLog(), comum::kTagLauncher).gravar(mensagem);
    }
    if (!soLog) {
        QMutexLocker trava(&m_mutexStatus);
        m_statusAtual = mensagem;
    }
}

bool Lancador::ExecutarComoAdministrador(const QString &programa, const QStringList &parametros)
{
    try {
        return plataforma::ExecutarComoAdministrador(programa, parametros);
    } catch (const comum::Erro &e) {
        RegistrarLog(QStringLiteral("Erro ao executar o arquivo ") + programa + QStringLiteral(". ")
                     + e.mensagem());
        return false;
    }
}

void Lancador::LimparPasta(const QString &pasta)
{
    launcher::LimparPasta(pasta);
}

void Lancador::ConectarWeb()
{
    RegistrarLog(QStringLiteral("Conectando ao servidor WEB..."));
    // A refused login (a server full of the chain's other stores, a restart) is tried again
    // after a short random pause, within a bounded wait: a store that goes offline at log-on
    // leaves its staged release unapplied until the next day.
    const QDeadlineTimer prazo(m_config.esperaConexaoWebMs);
    const bool configurada
        = !m_config.webHost.isEmpty() && !m_config.webBanco.isEmpty() && !m_config.webUsuario.isEmpty();
    comum::Sorteio sorteio;
    comum::Recuo recuo(sorteio, kRecuoConexaoWebMs, kTetoRecuoConexaoWebMs);
    for (;;) {
        try {
            m_web = std::make_unique<BancoWeb>(m_config);
            m_web->abrir();
            return;
        } catch (const comum::Erro &e) {
            m_web.reset();
            RegistrarLog(QStringLiteral("Erro ao conectar no servidor WEB: ") + e.mensagem());
        }
        if (!configurada || prazo.hasExpired() || plataforma::EncerramentoPedido())
            break;
        const qint64 espera = qMin(recuo.falhou(), qMax<qint64>(0, prazo.remainingTime()));
        RegistrarLog(QStringLiteral("Nova tentativa de conexão em %1 s.")
                         .arg(QString::number(double(espera) / 1000.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','))),
                     true);
        Esperar(int(espera));
        if (plataforma::EncerramentoPedido())
            break;
    }
    semConexao = true;
}

void Lancador::TomarTravaDownloader()
{
    const QString arquivo = plataforma::RaizInstalacao() + QLatin1Char('/') + kArquivoTravaDownloader;
    auto trava = std::make_unique<plataforma::TravaInstancia>(arquivo);
    if (!trava->obtida()) {
        // A downloader of an earlier start still runs; it is started again with the programs.
        RegistrarLog(QStringLiteral("Encerrando o downloader em execução antes de verificar a atualização."), true);
        plataforma::EncerrarProcessosPorNome(QStringLiteral("brelsys_downloader.exe"));
        const QDeadlineTimer prazo(5000);
        while (!trava->obtida() && !prazo.hasExpired() && !plataforma::EncerramentoPedido()) {
            QThread::msleep(50);
            trava = std::make_unique<plataforma::TravaInstancia>(arquivo);
        }
    }
    if (trava->obtida())
        m_travaDownloader = std::move(trava);
    else
        RegistrarLog(QStringLiteral("O downloader não encerrou (") + trava->erro()
                         + QStringLiteral("): a atualização fica para a próxima inicialização."),
                     true);
}

void Lancador::IniciarProgramas()
{
    m_travaDownloader.reset();
    m_programasIniciados = true;
    const int t = tipoInstalacao;
    // Each checked at the moment it is started; the suite's own programs must be the release's.
    auto iniciar = [this](const char *programa, Execucao tipo) {
        const QString caminho = plataforma::CaminhoLocal(QString::fromLatin1(programa));
        if (ConferirAntesDeExecutar(caminho, tipo))
            ExecutarComoAdministrador(caminho);
    };
    iniciar("\\brelsys_downloader.exe", Execucao::Programa);
    if (t == 2 || t == 3 || t == 4 || t == 5)
        iniciar("\\SERVER\\rerezivivar.exe", Execucao::Externo);
    if (t == 0 || t == 1 || t == 3 || t == 4 || t == 5)
        iniciar("\\PDV\\brelsys.exe", Execucao::Externo);
    if (t == 0 || t == 4 || t == 5) {
        iniciar("\\SERVER\\rerezivivar.exe", Execucao::Externo);
        iniciar("\\SERVER\\Cambrix.exe", Execucao::Externo);
    }
    if (possuiMirtana)
        iniciar("\\PDV\\devedid_ezid.exe", Execucao::Programa);
}

void Lancador::Esperar(int ms)
{
    // In slices, so a request to end is not kept waiting.
    const QDeadlineTimer prazo(ms);
    while (!prazo.hasExpired() && !plataforma::EncerramentoPedido())
        QThread::msleep(static_cast<unsigned long>(qBound(qint64(1), prazo.remainingTime(), qint64(50))));
}

bool Lancador::AguardarProcedimento(int ms)
{
    return !m_trabalho || m_trabalho->wait(QDeadlineTimer(ms));
}

void Lancador::IniciarProcedimentos(bool postInstall)
{
    plataforma::AjustarUAC(0);
    LerConfiguracao();
    m_alreadyMirtana = false;
    QThread *trabalho = QThread::create([this, postInstall]() {
        const Desfecho d = ProcedimentoInicial(postInstall);
        emit concluido(d);
    });
    connect(trabalho, &QThread::finished, trabalho, &QObject::deleteLater);
    m_trabalho = trabalho;
    trabalho->start();
}

Lancador::Desfecho Lancador::ProcedimentoInicial(bool postInstall)
{
    const QString nome = QFileInfo(m_ambiente.caminhoPrograma).fileName().toUpper();
    if (!postInstall && !(QFileInfo(Raiz()).isDir() && nome == QLatin1String("BRELSYS_LAUNCHER.EXE"))) {
        RegistrarLog(QStringLiteral("Primeira inicialização detectada"));
        emit mostrarInstalacao();
        return Desfecho::Assistente;
    }
    emit bloquearEntrada(true);
    m_programasIniciados = false;
    scriptPendente = false;
    try {
        ExecutarProcedimento(postInstall);
    } catch (const comum::Erro &e) {
        // A store machine always comes up, even after an error no step expected.
        RegistrarLog(QStringLiteral("Erro inesperado na inicialização: ") + e.mensagem());
        if (!m_programasIniciados)
            IniciarProgramas();
    } catch (const std::exception &e) {
        // What the standard library raises (memory, threads) would end this worker thread's
        // process: the programs are started all the same.
        RegistrarLog(QStringLiteral("Erro inesperado na inicialização: ") + QString::fromUtf8(e.what()));
        if (!m_programasIniciados)
            IniciarProgramas();
    }
    m_web.reset(); // the connection belongs to this thread
    m_travaDownloader.reset();
    emit bloquearEntrada(false);
    return Desfecho::Encerrar;
}

void Lancador::ExecutarProcedimento(bool postInstall)
{
    Q_UNUSED(postInstall)
    // The folders' rights (at installation, which ends here, and mended at every start).
    ProtegerInstalacao();
    TomarTravaDownloader();
    // Then, before anything else: an update that a crash cut short is put back or finished.
    RecuperarAplicacao();
    if (plataforma::EncerramentoPedido())
        return;
    RegistrarLog(QStringLiteral("Verificando arquivos do sistema..."));
    ConectarWeb();
    plataforma::GravarInicializacao(plataforma::CaminhoLocal(QStringLiteral("Brelsys_launcher.exe")),
                                    QStringLiteral("Brelsys Launcher"), true);

    if (semConexao) {
        possuiMirtana = QFileInfo(plataforma::CaminhoLocal(QStringLiteral("\\PDV\\mirtana_module.exe"))).isFile()
                        || QFileInfo(plataforma::CaminhoLocal(QStringLiteral("\\PDV\\mirtana_module"))).isDir();
        RegistrarLog(QStringLiteral("Sem conexão. Bem vindo!"));
        Esperar(m_config.esperaMs);
        if (plataforma::EncerramentoPedido())
            return;
        IniciarProgramas();
        return;
    }

    if (!InstalarLauncher() || plataforma::EncerramentoPedido())
        return;
    switch (VerificarLauncher()) {
    case ResultadoLauncher::Continuar:
        break;
    case ResultadoLauncher::Reiniciar:
        return;
    case ResultadoLauncher::Falhou:
        // The current launcher still brings the store up, the downloader first, so that a
        // release that mends the failure can arrive.
        possuiMirtana = QFileInfo(plataforma::CaminhoLocal(QStringLiteral("\\PDV\\mirtana_module.exe"))).isFile();
        IniciarProgramas();
        return;
    }
    if (plataforma::EncerramentoPedido())
        return;
    VerificarTools();

    if (QFileInfo(plataforma::CaminhoLocal(QStringLiteral("\\PDV"))).isDir()
        || QFileInfo(plataforma::CaminhoLocal(QStringLiteral("\\Server"))).isDir()) {
        possuiMirtana = QFileInfo(plataforma::CaminhoLocal(QStringLiteral("\\PDV\\mirtana_module.exe"))).isFile();
        const QString primeiro = m_ambiente.argumentos.value(0);
        const bool verificar = launcherAtualizado || primeiro == QLatin1String("-cup")
                               || primeiro == QLatin1String("-cap");
        // The gating is the only step that asks the web database; without it the
        // connection goes now (VerificarLiberacao closes it when it is done).
        if (!verificar)
            m_web.reset();
        if (verificar && m_travaDownloader && VerificarLiberacao()) {
            if (!UsarManifestoPreparado(possuiMirtana) || ManifestoDiferenteDoServidor(possuiMirtana)) {
                // A release whose manifest is refused, or that the maker signed again under
                // the same version, is discarded: the downloader fetches it again.
                DescartarAtualizacao();
            } else {
                bool baixou;
                if (possuiMirtana) {
                    baixou = BaixarListagem(QStringLiteral("ListaArquivosMirtana.txt"));
                    if (baixou) {
                        if (verificarArquivosMirtana)
                            verificarArquivosMirtana(*this);
                        m_alreadyMirtana = true;
                    }
                } else {
                    m_sArquivos = QStringLiteral("ListaArquivos") + NomeListaDoTipo(tipoInstalacao);
                    baixou = BaixarListagem(m_sArquivos);
                    if (baixou)
                        VerificarArquivosSistema(m_sArquivos);
                }
                if (!baixou)
                    RegistrarLog(QStringLiteral("Impossível baixar listagem de arquivos, abortando..."));
            }
        }
    }

    m_web.reset();
    if (atualizacaoOk)
        ConfirmarAtualizacao();
    else if (scriptPendente)
        RegistrarLog(QStringLiteral("Atualização pendente: será aplicada novamente na próxima inicialização."), true);
    RegistrarLog(QStringLiteral("Bem vindo!"));
    Esperar(m_config.esperaMs);
    if (plataforma::EncerramentoPedido())
        return;
    if (possuiMirtana && !m_alreadyMirtana && aplicarModificacoesMirtana)
        aplicarModificacoesMirtana(*this);
    IniciarProgramas();
}

} // namespace launcher
