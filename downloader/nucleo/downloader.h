#pragma once

#include "common/registro.h"
#include "launcher/nucleo/configuracao.h"
#include "launcher/nucleo/manifesto.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

namespace launcher {
class BancoWeb;
}

// The background downloader: every cycle it asks the web release database for the newest
// version of the machine's program code and, when the update folder does not hold it yet,
// stages the release's signed manifest, the machine's file list and every file of it into
// "Update\" for the launcher to apply at its next start, each file checked against the
// manifest as it streams. It never applies anything.
namespace downloader {

inline constexpr int kIntervaloPadraoMs = 300000;
// "versaoGeralUp" of the first cycle when the settings file has none.
inline constexpr double kVersaoInicial = 0.93;
// In the installation root: held while a downloader runs (and while the launcher applies).
inline const QString kArquivoTrava = launcher::kArquivoTravaDownloader;

class Downloader : public QObject
{
    Q_OBJECT

public:
    enum class Resultado {
        SemNovidade, // the update folder holds the newest version
        Baixada,     // a new version was staged completely and recorded
        Falhou,      // the version check failed, or a new version was not staged
    };
    Q_ENUM(Resultado)

    explicit Downloader(int intervaloMs = kIntervaloPadraoMs, QObject *parent = nullptr);
    ~Downloader() override;

    // Logs the start and runs the first cycle at once; the timer takes over afterwards.
    Resultado Iniciar();
    // One cycle. The timer is off while it runs and is started again at its end, so the
    // next cycle begins a full interval after this one ended.
    Resultado Ciclo();

    // Entry of a file list into the update folder, or into `pastaDestino` when given (file
    // lists into the installation root), checked against the manifest of the cycle. Returns
    // the error text, empty on success.
    QString BaixarArquivo(const QString &entrada, const QString &pastaRemota, const QString &pastaDestino = QString());

    // A fresh folder beside "Update" where a new release is staged before it takes its place.
    static QString NovaPastaPreparo();
    // The folder beside "Update" where release `versao` is staged, kept between cycles
    // until it is complete.
    static QString PastaPreparo(double versao);

    QTimer &tmrUpdate() { return m_tmrUpdate; }
    bool possuiMirtana() const { return m_possuiMirtana; }
    double versaoWeb() const { return m_versaoWeb; }
    double versaoGeralUp() const { return m_versaoGeralUp; }
    QString caminhoLog() const;

private:
    void tmrUpdateTimer();
    void Log(const QString &mensagem) const;
    Resultado ExecutarCiclo();
    enum class Verificacao { Nova, SemNovidade, Erro };
    Verificacao VerificarVersao();
    Resultado BaixarRelease();
    void ColocarNoLugar(const QString &preparo);
    // Every staging folder but `manter`.
    void ApagarPreparosAnteriores(const QString &manter);
    // The staged release's manifest differs from the server's of the same version.
    bool AssinadaDeNovo(const QString &ini);
    // The entry is in `preparo` as the manifest has it (kept from a failed cycle, or copied
    // from the release staged before).
    bool JaConferido(const QString &entrada, const QString &pastaRemota, const QString &preparo);

    QTimer m_tmrUpdate;
    comum::Registro m_registro;
    launcher::Configuracao m_config;
    std::unique_ptr<launcher::BancoWeb> m_webConn;
    std::optional<launcher::Manifesto> m_manifesto;
    bool m_possuiMirtana = false;
    double m_versaoWeb = 0.0;
    double m_versaoGeralUp = kVersaoInicial;
};

} // namespace downloader
