#pragma once

#include "common/registro.h"
#include "common/sorteio.h"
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
// After a failed cycle the next one comes within a pause drawn with full jitter: up to 5 s
// after the first failure (brelsys.ini "recuoDownloaderMs"), doubling with each failure in a
// row, never beyond the longest interval.
inline constexpr qint64 kRecuoFalhaMs = 5000;
// A cut, stalled or refused transfer is continued within the cycle ("Range") after a pause
// drawn with full jitter, up to 0.5 s after the first cut and doubling to up to 4 s, for as
// long as the tries bring bytes; after kTentativasTransferencia tries in a row that bring
// none the cycle fails (and its next one continues the same partial file).
inline constexpr qint64 kRecuoTransferenciaMs = 500;
inline constexpr qint64 kTetoRecuoTransferenciaMs = 4000;
inline constexpr int kTentativasTransferencia = 4;
// The downloader's total deadline of a try: the stall limit plus the rest of the file at
// this rate (bytes per second), a floor below any store's share of a busy server.
inline constexpr qint64 kTaxaMinimaDownloader = 1024;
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

    // `intervaloMs`: the interval when the settings do not give "intervaloDownloaderMs".
    explicit Downloader(int intervaloMs = kIntervaloPadraoMs, QObject *parent = nullptr);
    ~Downloader() override;

    // Logs the start and runs the first cycle at once; the timer takes over afterwards.
    Resultado Iniciar();
    // Logs the start and leaves the first cycle to the timer, at a moment drawn between 0
    // and "primeiroCicloMaxMs" (a chain's stores started together spread their first polls);
    // returns the wait drawn. A draw of 0 runs the cycle at once.
    qint64 IniciarEspalhado();
    // One cycle. The timer is off while it runs and is started again at its end: after a
    // cycle that did its work the next one comes about an interval after its login, at the
    // place of the chain's grid that the server's number of that login gives
    // (comum::HorarioNaGrade, within the spread either side of the interval); after a failed
    // one a backoff with full jitter later.
    Resultado Ciclo();
    // When the timer's next cycle is due, in ms since the epoch (0 before the first).
    qint64 proximaVerificacaoMs() const { return m_proximaMs; }

    // The random source of the timings: seeded by the machine's identity, so one store keeps
    // its rhythm and the stores of a chain spread; tests seed it with a number.
    comum::Sorteio &sorteio() { return m_sorteio; }
    const comum::Recuo &recuo() const { return m_recuo; }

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
    static void EsperarPausa(qint64 ms);
    // Starts the timer for the next cycle after one that ended with `r`.
    void AgendarProximo(Resultado r);
    // "intervaloDownloaderMs" of the settings, or the constructor's when they have none.
    qint64 IntervaloMs() const;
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
    int m_intervaloPadraoMs;
    comum::Sorteio m_sorteio;
    comum::Recuo m_recuo;
    launcher::Configuracao m_config;
    std::optional<launcher::Manifesto> m_manifesto;
    bool m_possuiMirtana = false;
    double m_versaoWeb = 0.0;
    double m_versaoGeralUp = kVersaoInicial;
    // The cycle's start and the server's number of its login (0: no login).
    qint64 m_inicioCicloMs = 0;
    quint64 m_idLogin = 0;
    qint64 m_proximaMs = 0;
};

} // namespace downloader
