#pragma once

#include "launcher/nucleo/configuracao.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <functional>
#include <memory>

// The maker's web release database (MySQL): tables "versoes" and "versoes_clientes".
namespace launcher {

// The longest wait for the quota's lock that another machine holds.
inline constexpr int kEsperaTravaCotaS = 10;

struct ReleaseWeb
{
    double versao = 0.0;
    bool cancelado = false;
    QDateTime dataRelease;
    int quantidadeDia = 0;
};

// Opens `db` (a QMYSQL connection) on the web release database of `config`. With "webTls"
// (the default) the connection must be TLS, the server's certificate signed by a CA of
// "webArquivoCA" (or of the system when empty) and issued for "webHost"; a server without
// TLS is refused before anything is sent. Whatever the setting, the password only goes out
// through sign-in methods that never send it in clear without TLS. `opcoes` keeps the client
// library's option file for as long as the connection lives (a reconnection reads it again).
// Raises comum::Erro with the reason (never the password). `idConexao`, when given, receives
// the server's number of the connection (0 when the client library cannot tell).
void AbrirConexaoWeb(QSqlDatabase &db, const Configuracao &config, std::unique_ptr<QTemporaryFile> &opcoes,
                     quint64 *idConexao = nullptr);

// One connection, private to the thread that opened it, opened for the few queries of a step
// and closed after them (a chain's stores must not hold the server's connections between
// their steps). Login time-out 30 s, reads and writes limited too, no reconnection behind
// the caller's back, never a prompt. Errors raise
// comum::Erro with the server's message (never the password).
class BancoWeb
{
public:
    explicit BancoWeb(const Configuracao &config);
    ~BancoWeb();
    BancoWeb(const BancoWeb &) = delete;
    BancoWeb &operator=(const BancoWeb &) = delete;

    void abrir();
    void fechar();
    bool aberto() const;
    // Opens the connection when it is not open.
    void garantirAberto();
    // The server's number of the last connection opened: MySQL numbers its logins one after
    // another, across all clients. 0 before a login, or when the client library cannot tell.
    quint64 idConexao() const { return m_idConexao; }

    // First row of the newest version of the program (every column 0/false/empty without rows).
    ReleaseWeb ultimaRelease(int programa);
    // "select max(versao) ...": 0 without rows.
    double versaoMaxima(int programa);
    // The machines registered today (the server's date) for the program and version, one
    // "pc_id" per row.
    QStringList clientesHoje(int programa, double versao);
    // One registration row, committed.
    void registrar(const QString &pcId, int programa, double versao, const QDateTime &quando);

    enum class Vaga {
        Registrada,   // a slot of today was free: the machine took it
        JaRegistrada, // the machine took a slot today already (and is taking the release again)
        Esgotada,     // every slot of today is taken by other machines
    };
    // The daily quota, exact however many machines gate at once: the count of today's
    // registrations and the insert run under one named lock of the server per program and
    // version (held for a few milliseconds; another machine's waits at most
    // kEsperaTravaCotaS, then this raises). A machine already registered today keeps its
    // slot and takes no second one. `antesDeRegistrar` is called just before the insert.
    Vaga ocuparVaga(const QString &pcId, int programa, double versao, int quantidadeDia, const QDateTime &quando,
                    const std::function<void()> &antesDeRegistrar = {});

private:
    QSqlDatabase banco() const;

    Configuracao m_config;
    QString m_nome;
    std::unique_ptr<QTemporaryFile> m_opcoes;
    quint64 m_idConexao = 0;
};

} // namespace launcher
