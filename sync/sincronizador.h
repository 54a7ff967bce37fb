#pragma once

#include "common/registro.h"
#include "common/sorteio.h"
#include "sync/configuracao.h"
#include "sync/nfce.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <memory>

namespace sincronizador {

class ClienteWeb;

// What one pass did, for its summary line in the log.
struct ResumoPasse
{
    int notasPendentes = 0;  // invoice rows waiting for an upload
    int notasEnviadas = 0;   // accepted by the service
    int notasRecusadas = 0;  // refused by the service, or a file that cannot be read
    int notasSemArquivo = 0; // no file found for the row
    int notasPuladas = 0;    // refused earlier in this run: not tried again until a restart
    int fechamentosPendentes = 0;
    int fechamentosEnviados = 0;
    int fechamentosRecusados = 0;
    QString falha; // what ended the pass early; empty when it ran to its end
    qint64 duracaoMs = 0;

    // Something was sent, refused or failed (a pass that only skips or searches is idle).
    bool agiu() const;
};

// The summary line of a pass: every pass that acted gets one; an idle pass only when no
// line was written for an hour, so a quiet store adds a line an hour at most.
class ResumoDePassagens
{
public:
    // The line to log for this pass, or empty.
    QString linha(const ResumoPasse &r, const QDateTime &agora);
    static QString texto(const ResumoPasse &r);

private:
    QDateTime m_ultima;
};

// Uploads the store's pending NFC-e invoices and cash closings from the PDV database to
// the chain's web service and marks what the service accepted. One pass at a time, on the
// caller's thread.
class Sincronizador
{
public:
    // pastaPrograma holds the log "log_mirtanasync.txt" and the folder "mt_errors".
    Sincronizador(Configuracao configuracao, QString pastaPrograma);
    ~Sincronizador();
    Sincronizador(const Sincronizador &) = delete;
    Sincronizador &operator=(const Sincronizador &) = delete;

    // Opens the PDV database. Raises comum::Erro when it cannot be reached.
    void conectar();
    bool conectado() const { return m_conectado; }

    // One pass: invoices, then closings. Errors are logged, never raised. A pass after a
    // failure of the database first opens the connection again (and is skipped, logged,
    // while the database cannot be reached). A request to end stops it between uploads.
    // Returns what the pass did.
    ResumoPasse executarPasse();

    // The invoice search alone, as a pass runs it for a file not at its place: the four
    // NFC-e folders in order, the last find winning. Empty when found nowhere. Within a
    // pass a folder is listed again only when one of its folders changed; every pass
    // starts with a fresh walk that compares every file's size and time with the last
    // listing, so files changed in place are seen too.
    QString procurarNasPastas(const QString &emitente, const QString &numero);

    // Invoice numbers the web service refused in this run; skipped until restart.
    const QList<qint64> &notasComErro() const { return m_notasComErro; }
    // The import service's pause: after an answer that asks for one (429, 503, also 502 and
    // 504) or no answer at all, the pass ends and nothing more, invoice or closing, goes to
    // the service before `pausaAte` (the later of its "Retry-After" and a full-jitter backoff
    // that doubles with each such pass in a row). An upload accepted ends the run of failures.
    const comum::Recuo &recuoServico() const { return m_recuoServico; }
    const QDeadlineTimer &pausaAte() const { return m_pausaAte; }

    // The wait before the next pass: the service's pause while one runs, otherwise an
    // interval drawn around the setting.
    qint64 proximaPassagemMs();
    // The wait before the first pass after a start: drawn between 0 and the setting.
    qint64 primeiraPassagemMs();
    // The random source of the timings, seeded by the machine's identity (tests seed it).
    comum::Sorteio &sorteio() { return m_sorteio; }
    CacheIdentidades &cache() { return m_cache; }
    BuscaNfce &busca() { return m_busca; }
    const comum::Registro &registro() const { return m_log; }

private:
    void enviarNotas(ResumoPasse &resumo);
    void enviarNota(const QSqlRecord &linha, const QString &emitente, ResumoPasse &resumo);
    void enviarFechamentos(ResumoPasse &resumo);
    void esperarEntreEnvios() const;
    bool garantirConexao();
    // Pauses the service after a failure worth another try; the wait in milliseconds.
    qint64 pausarServico(const QByteArray &tentarDepois);
    QString caminhoEsperado(const QSqlRecord &linha) const;

    Configuracao m_cfg;
    QString m_pastaPrograma;
    comum::Registro m_log;
    QString m_conexao;
    bool m_conectado = false;
    std::unique_ptr<ClienteWeb> m_web;
    QList<qint64> m_notasComErro;
    comum::Sorteio m_sorteio;
    comum::Recuo m_recuoServico;
    QDeadlineTimer m_pausaAte;
    CacheIdentidades m_cache;
    BuscaNfce m_busca{m_cache};
};

} // namespace sincronizador
