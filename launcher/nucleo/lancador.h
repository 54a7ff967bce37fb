#pragma once

#include "launcher/nucleo/configuracao.h"
#include "launcher/nucleo/confianca.h"
#include "launcher/nucleo/manifesto.h"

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
    // A release script could not run on an existing server database: the release stays
    // pending ("versaoGeral" unchanged) and is tried again at the next start.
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
    void ReverterArquivos(const QStringList &lista);
    void VerificarArquivosSistema(const QString &nomeLista);
    void ConferirBases();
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
    // The manifest in use, null before one was verified.
    const Manifesto *manifesto() const { return m_manifesto ? &*m_manifesto : nullptr; }
    ExpectativaManifesto ExpectativaManifestoDaMaquina(bool mirtana) const;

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
    // One statement, committed; the error text, empty on success.
    QString ExecutarInstrucao(const QString &texto, QSqlDatabase banco);

    Ambiente m_ambiente;
    Configuracao m_config;
    std::unique_ptr<BancoWeb> m_web;
    mutable QMutex m_mutexStatus;
    QString m_statusAtual;
    std::unique_ptr<Confianca> m_confianca;
    std::optional<Manifesto> m_manifesto;
    bool m_programasIniciados = false;
    bool m_alreadyMirtana = false;
    QString m_sArquivos;
    QString m_pastaAtualizacao; // resolved once per run
    QPointer<QThread> m_trabalho;
    // During an update walk the log stays open (one write per line, no open and close).
    std::unique_ptr<QFile> m_logAberto;
    int m_codificacaoLog = 0;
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
