#pragma once

#include "platform/erro.h"
#include "launcher/nucleo/configuracao.h"
#include "launcher/nucleo/confianca.h"
#include "launcher/nucleo/diario.h"
#include "launcher/nucleo/manifesto.h"
#include "platform/direitos.h"
#include "platform/instancia.h"

#include <QMutex>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace launcher {

class BancoWeb;

// The launcher's work without its screen: the start procedure, release gating and the
// application of updates. Runs on the worker thread; the screen learns of it through
// statusAtual() and the signals.
class LogAbertoNaListagem;

// A staged release that cannot be used as it stands (a file that is not the manifest's, a
// file missing, an entry outside the root): it is discarded so the downloader fetches it again.
class ReleaseInutilizavel : public comum::Erro
{
public:
    using comum::Erro::Erro;
};

// The pause before another login at start after a refused one: full jitter, from up to 1 s
// after the first refusal, doubling, to up to 5 s.
inline constexpr qint64 kRecuoConexaoWebMs = 1000;
inline constexpr qint64 kTetoRecuoConexaoWebMs = 5000;

class Lancador : public QObject
{
    Q_OBJECT

public:
    struct Ambiente
    {
        QString caminhoPrograma;  // the running program's file
        QStringList argumentos;   // command line without the program
    };

    enum class Desfecho { Assistente, Encerrar };
    Q_ENUM(Desfecho)
    enum class ResultadoLauncher { Continuar, Reiniciar, Falhou };

    explicit Lancador(Ambiente ambiente, QObject *parent = nullptr);
    ~Lancador() override;

    // Process-wide state.
    bool modoTeste = false;
    bool semConexao = false;
    int tipoInstalacao = -1;
    QString release = QStringLiteral("Estavel");
    bool possuiMirtana = false;
    bool launcherAtualizado = false;
    bool atualizacaoOk = false;
    // A release script could not run on an existing server database: the release's files
    // went back to the installed version, the release stays pending ("versaoGeral"
    // unchanged) and is tried again, whole, at the next start.
    bool scriptPendente = false;
    double versaoGeral = 0.0;
    double versaoGeralUp = 0.0;

    const Configuracao &configuracao() const { return m_config; }
    QString statusAtual() const;
    QString caminhoLog() const;

    // Chain-store steps; set by the chain adjustments, nothing without them.
    std::function<void(Lancador &)> verificarArquivosMirtana;
    std::function<void(Lancador &)> aplicarModificacoesMirtana;

    // ---- start-up and main procedure
    // Reads the settings on the calling thread and runs the start procedure on a new
    // thread; `concluido` is emitted when it ends.
    void IniciarProcedimentos(bool postInstall);
    // Waits at most `ms` for the start procedure's thread to end; true when none runs.
    bool AguardarProcedimento(int ms);
    // The start procedure itself, on the calling thread.
    Desfecho ProcedimentoInicial(bool postInstall);
    void LerConfiguracao();

    void RegistrarLog(const QString &mensagem, bool soLog = false);
    bool ExecutarComoAdministrador(const QString &programa, const QStringList &parametros = {});
    void LimparPasta(const QString &pasta);
    void ConectarWeb();
    void IniciarProgramas();

    // ---- release gating
    int codigoPrograma() const;
    ResultadoLauncher VerificarLauncher();
    bool VerificarLiberacao();
    void ConfirmarAtualizacao();
    void DescartarAtualizacao();

    // ---- download and apply
    QString BaixarArquivo(const QString &entrada, const QString &pastaRemota);
    bool BaixarListagem(const QString &nomeLista);
    QString CopiarDaAtualizacao(const QString &entrada);
    bool AtualizarArquivo(const QString &entrada);
    bool AplicarListagem(const QStringList &lista, const QString &pastaRemota, bool instalar, bool baixarTudo);
    // Puts back every file that the update being applied replaced (from the journal), and
    // removes the files it added. The release stays staged.
    void ReverterArquivos(const QStringList &lista);
    void VerificarArquivosSistema(const QString &nomeLista);
    // False when a run of the tool did not end within "tempoLimiteFerramentaMs" (it was ended).
    bool ConferirBases();
    // The steps of an update on the databases, once its files are in place: the comparison
    // tool and `script` (none when empty). When either cannot finish, the files go back to
    // the installed version and the release stays staged (`scriptPendente`). True when the
    // release stands.
    bool AplicarNoBanco(const QString &script);
    // At start: an update that a crash or a power cut interrupted is put back (files) or
    // finished (once the databases had been touched), so the installation is on one version.
    void RecuperarAplicacao();
    // False when a statement failed (logged; the script resumes there next time).
    bool ExecutarScript(const QString &caminho, QSqlDatabase banco);
    // The script on the server database "Server\BD\BASE.FDB" through the Firebird server.
    // True when it ran whole, or when this machine has no server database (nothing to do);
    // otherwise logs why and sets scriptPendente.
    bool AplicarScriptServidor(const QString &script);
    void VerificarTools();
    bool AtualizarLauncher();
    bool InstalarLauncher();

    // The manifest staged in "Update\" with the release (the web version "versaoGeralUp"),
    // checked against the root; every staged file and every file fetched in this run is
    // then checked against it. False, with the refusal logged, when it is refused.
    bool UsarManifestoPreparado(bool mirtana);
    // The server's manifest of the staged version differs from the staged one (the release
    // was signed again): logged, true. False also when the server's cannot be had.
    bool ManifestoDiferenteDoServidor(bool mirtana);
    // The manifest in use, null before one was verified.
    const Manifesto *manifesto() const { return m_manifesto ? &*m_manifesto : nullptr; }
    ExpectativaManifesto ExpectativaManifestoDaMaquina(bool mirtana) const;

    // What a file the launcher is about to run is to the installation.
    enum class Execucao {
        Programa,  // a program of the suite: must be listed, and as listed
        DaRelease, // a file of the release being applied (its script, tool, installer, the
                   // launcher handed over to): the same, the release's manifest counting too
        Externo,   // a program from outside the suite: as listed, when listed
    };
    // Checks the file, at this moment, against the signed manifest of the installed version
    // (size and SHA-256): true when it may run; otherwise logs "Execução recusada: <file>
    // (<why>)" and returns false. With no manifest of the installed version kept (an
    // installation from before they were), logs that once and lets it run.
    bool ConferirAntesDeExecutar(const QString &arquivo, Execucao tipo);
    // Off only to measure what the checks cost.
    bool conferirAoExecutar = true;
    // Keeps the manifest in use as the installed version's (after an installation or an update).
    void GuardarManifestoInstalado();

    // The trust anchor moved out of "brelsys.ini" (once) and the rights of the installation's
    // folders set or mended (PartesProtegidas), each change logged. At every start.
    void ProtegerInstalacao();
    struct ParteProtegida
    {
        QString relativo; // below the root; empty: the root itself
        plataforma::AcessoUsuarios acesso;
    };
    static const QList<ParteProtegida> &PartesProtegidas();

    // Path of an entry under the installation root; raises comum::Erro for an absolute
    // entry or one that climbs out of the root.
    QString CaminhoDaEntrada(const QString &entrada) const;
    QString PastaBackup() const;

signals:
    void progressoTransferencia(qint64 recebidos, qint64 total);
    // A transfer ended (also when it failed or its length was never told).
    void fimTransferencia();
    void mostrarInstalacao();
    void bloquearEntrada(bool bloquear);
    void concluido(launcher::Lancador::Desfecho desfecho);

private:
    struct ArquivoPreparado
    {
        QString entrada;   // the entry whose file is used (".sql" for a missing ".fsql")
        QString arquivo;   // in the update folder; empty when it is not there
        QString instalado; // where it goes
        QString remoto;    // its path in the manifest
        const EntradaManifesto *esperado = nullptr;
    };
    ArquivoPreparado LocalizarPreparado(const QString &entrada, const QString &instalado);
    // A copy of the staged file beside the installed one, checked against the manifest as
    // it is made; its path. Raises ReleaseInutilizavel (not the manifest's file) or
    // comum::Erro (the copy failed: no space, ...).
    QString CopiaConferida(const ArquivoPreparado &p);
    // The staged file read through and checked against the manifest; raises as CopiaConferida.
    void ConferirPreparado(const ArquivoPreparado &p);
    // Raises comum::Erro "Espaço insuficiente ..." when `bytes` and the margin do not fit.
    void ConferirEspaco(qint64 bytes);
    // The apply of a release as one transaction, by its jobs: the plan (each file found
    // staged, checked for room), its journal, the staged files checked, then put in place and
    // the archives extracted. False when the release was discarded or stays staged (logged).
    bool AplicarTransacao(const QStringList &lista, const QString &pastaRemota);
    struct PlanoArquivo
    {
        QString entrada;
        ArquivoPreparado preparado;
        QString instalado; // absolute
        bool existia = false;
        bool extrair = false;
    };
    bool PlanejarAplicacao(const QStringList &lista, const QString &pastaRemota, QList<PlanoArquivo> &planos);
    DiarioAplicacao DiarioDoPlano(const QList<PlanoArquivo> &planos) const;
    bool ConferirPreparados(const QList<PlanoArquivo> &planos, const QStringList &lista);
    void ColocarArquivos(const QList<PlanoArquivo> &planos);
    void ExtrairPacotes(const QList<PlanoArquivo> &planos);
    // The release cannot be used: nothing was changed, it is discarded and fetched again.
    bool ReleaseInutilizavelNaAplicacao(const QString &entrada, const QString &motivo);
    // Something of this machine or the server stands in the way: the release stays staged.
    bool AplicacaoAdiada();
    // A journal found at start is used only when the manifest kept beside it passes the
    // checks again and covers it: every item a file-list entry of that manifest placed
    // where the entry goes (backups and the release's files where the apply puts them, all
    // below the root), the script one of a release's, the target version the manifest's,
    // the starting one the installed one; once the databases were reached, every file and
    // the script as the manifest has them. Sets the manifest in use. Raises comum::Erro.
    void ConferirDiario(const DiarioAplicacao &diario, const Versoes &instaladas);
    // The manifest's entry for a journal item (its ".sql" stand-in included), or null.
    const EntradaManifesto *EntradaDoItem(const ItemDiario &item) const;
    void ReverterDiario(const DiarioAplicacao &diario);
    void MatarSePrograma(const QString &arquivo);
    QString BaixarArquivoPara(const QString &entrada, const QString &pastaRemota, const QString &local);
    void Esperar(int ms);
    void ExecutarProcedimento(bool postInstall);
    QString Programa7Zip() const;
    void Extrair(const QString &arquivo, const QString &pastaDestino);
    Confianca &confianca();
    // The manifest in use, or the server's for this machine when none is (installation,
    // tools). Raises comum::Erro when it is refused.
    const Manifesto &ManifestoParaBaixar();
    // The same, onto an installed path already resolved.
    QString CopiarDaAtualizacao(const QString &entrada, const QString &instalado);
    bool AtualizarArquivo(const QString &entrada, const QString &instalado);
    // One statement, committed with the count of the script's statements done (under
    // `chave`); the error text, empty on success.
    QString ExecutarInstrucao(const QString &texto, QSqlDatabase banco, const QString &chave, qsizetype feitas);

    Ambiente m_ambiente;
    Configuracao m_config;
    std::unique_ptr<BancoWeb> m_web;
    mutable QMutex m_mutexStatus;
    QString m_statusAtual;
    std::unique_ptr<Confianca> m_confianca;
    std::optional<Manifesto> m_manifesto;
    // The manifests of the installed version, read and checked once per run.
    const QList<Manifesto> &ManifestosInstalados();
    std::optional<QList<Manifesto>> m_manifestosInstalados;
    bool m_manifestoInstaladoRecusado = false;
    bool m_avisouSemManifesto = false;
    // The update being applied in this run, as its journal says.
    std::optional<DiarioAplicacao> m_diario;
    bool m_programasIniciados = false;
    bool m_alreadyMirtana = false;
    // The downloader's lock, from the start procedure's first step until the programs start:
    // no downloader stages into the update folder while a release is checked, applied or put
    // back. Null when a running downloader did not end: the release then waits.
    std::unique_ptr<plataforma::TravaInstancia> m_travaDownloader;
    void TomarTravaDownloader();
    QString m_sArquivos;
    QString m_pastaAtualizacao; // resolved once per run
    QPointer<QThread> m_trabalho;
    // During an update walk the log stays open (one write per line, no open and close).
    std::unique_ptr<QFile> m_logAberto;
    int m_codificacaoLog = 0;
    QString m_prefixoLog; // "[dd/MM/yyyy hh:mm:ss][Launcher] : " of the second below
    qint64 m_segundoLog = -1;
    friend class LogAbertoNaListagem;
};

// Keeps the launcher's log open while it lives (an update walk of thousands of files).
class LogAbertoNaListagem
{
public:
    explicit LogAbertoNaListagem(Lancador &lancador);
    ~LogAbertoNaListagem();
    LogAbertoNaListagem(const LogAbertoNaListagem &) = delete;
    LogAbertoNaListagem &operator=(const LogAbertoNaListagem &) = delete;

private:
    Lancador &m_lancador;
    bool m_dono = false;
};

} // namespace launcher
