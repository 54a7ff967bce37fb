#pragma once

#include "tests/suporte/servidor_firebird_teste.h"
#include "tools/loja/servico_importacao.h"
#include "tests/suporte/servidor_mariadb_teste.h"
#include "tests/suporte/servidor_http_teste.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <stdexcept>

// A whole store on this machine: one Firebird server holding the PDV database and the
// server database, the PDV stand-in connected through it (each sale recorded as a "cupom"
// row and an NFC-e file), a MariaDB with the web release database, the loopback release
// server with the store's root file and each release under signed manifests, the CNPJ
// lookup and the chain's import service on loopback. The suite is installed by the real
// launcher from the release, with the wizard's answers given ahead (the root key in its
// settings), and the launcher starts the downloader and the synchroniser.
namespace ferramentas {

// The same store with the Windows package's programs under wine: the launcher, the
// downloader, the synchroniser and the order terminal as the zip has them (with their
// libraries), installed and started as on Linux but each through wine, in a prefix of the
// store's own (its wine server ended with the store). The installation root is given to them
// as this machine names it (VIVIVOZOZA_RAIZ, wine reaching it on drive Z:), so the database
// names they send the Firebird server of this machine, "C:\Vivivozoza\..." among them, are
// files that server opens. The servers and the PDV stand-in stay Linux programs.
struct OpcoesWindows
{
    QString pacote;     // the zip's folders (build-windows/pacote); empty: the Linux programs
    QString prefixo;    // the store's wine prefix, prepared by the caller (WINEPREFIX of the programs)
    QString atendente;  // the attendant with its libraries (build-windows/atendente), for sales at the screen
    QString comparacao; // a Windows program that ends with 0: the database comparison tool of the releases
};

struct OpcoesLoja
{
    QString pasta;     // the store's own folder; emptied and filled by montar()
    QString programas; // the built programs (and the stand-ins)
    QString catalogo;  // the catalogue the PDV exports
    int intervaloSyncMs = 120000;
    int esperaEnvioMs = 1000;
    int esperaLauncherMs = 5000;
    int limiteHttpMs = 10000;
    int esperaPdvMs = 30000; // longest wait for the PDV's answer to a command
    OpcoesWindows windows;
};

class Loja
{
public:
    struct Falha : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    static inline const QString kCnpj = QStringLiteral("12345678000199");

    explicit Loja(OpcoesLoja opcoes);
    ~Loja(); // ends every program of the store, then the services
    Loja(const Loja &) = delete;
    Loja &operator=(const Loja &) = delete;

    // Services, databases, settings and release 1; the PDV stand-in connected. Raises Falha.
    void montar();
    // The launcher installer with the wizard's answers; returns once the launcher has ended
    // and the synchroniser runs. Raises Falha.
    void instalar();

    // ---- the PDV's side
    // One sale of `batidos` drinks through the commands folder, as the terminal asks for it;
    // the order number it was given. Raises Falha on "ERRO" or no answer.
    int venderPeloPdv(int batidos = 1);
    void fecharCaixaPeloPdv();
    void iniciarPdv();
    // SIGTERM, and SIGKILL after `carenciaMs`; true when it ended on SIGTERM.
    bool pararPdv(int carenciaMs = 5000);
    // SIGKILL of the PDV stand-in: how long it took to end (ms), -1 when it did not within 5 s.
    qint64 matarPdv();
    qint64 pidPdv() const { return m_pdv ? m_pdv->processId() : 0; }
    bool pdvAtivo() const { return m_pdv && m_pdv->state() == QProcess::Running; }
    // Times the PDV stand-in reopened its database connection (from its output).
    int reconexoesPdv() const;

    // ---- releases
    enum class ModoRelease { Normal, Fora, Lento };
    // The release server as it answers from now on: normally, not at all (connections closed
    // unanswered), or each answer after `atrasoMs`.
    void definirRelease(ModoRelease modo, int atrasoMs = 3000);
    double versao() const { return m_versao; }
    // Release versao()+1: the chain list with the programs and a script that records the
    // version in BASE.FDB, signed, listed in "versoes".
    void publicar();
    // One downloader cycle (the background one is stopped first, one instance only); its exit
    // code, -1 when it crashed or did not end within `limiteMs` (then it is killed).
    int cicloDownloader(int limiteMs = 300000);
    // A launcher start as at log-on; returns once every launcher process has ended.
    void iniciarLauncher(int limiteMs = 180000);

    // ---- the store's programs (started by the launcher; found by their files)
    QList<qint64> processos(const QString &arquivo) const; // "devedid_ezid.exe", ...; "": every program of the store's folder
    // SIGTERM to each, then waits up to `limiteMs` for them to end; true when they all did.
    bool encerrar(const QString &arquivo, int limiteMs = 10000);
    void matar(const QString &arquivo); // SIGKILL
    // Starts a program of the installation as the launcher does (detached).
    void iniciarPrograma(const QString &relativo, const QStringList &argumentos = {});
    // Sets `p` up to start that program (under wine for the Windows store), in its folder.
    void prepararProcesso(QProcess &p, const QString &relativo, const QStringList &argumentos = {}) const;
    // True when the store runs the Windows programs under wine.
    bool windows() const { return !m_op.windows.pacote.isEmpty(); }
    // The attendant (tools/loja/atendente.cpp) put in the installation's "PDV" folder, from
    // the file built for Linux or, for the Windows store, from OpcoesWindows::atendente;
    // returns its path relative to the root ("PDV/atendente" or "PDV/atendente.exe").
    QString instalarAtendente(const QString &programaLinux);

    // ---- where things are
    QString raiz() const;
    QString pastaDados() const; // the terminal's data folder
    QString bancoPdv() const;
    QString bancoServidor() const;
    QString logSync() const;
    QString logLauncher() const;
    QString brelsysIni() const;
    QString pastaRelease() const; // what the release server publishes
    ServidorFirebirdTeste &firebird() { return m_firebird; }
    ServicoImportacao &importacao() { return *m_importacao; }
    QString token() const { return m_token; } // the service's API token (a secret of this store)
    QList<QVariantList> consultarPdv(const QString &sql, const QVariantList &parametros = {});
    QList<QVariantList> consultarServidor(const QString &sql, const QVariantList &parametros = {});

    // Waits, keeping the event loop going, until the condition holds; false at the limit.
    static bool Esperar(const std::function<bool()> &condicao, int limiteMs);

private:
    // True once no launcher process has run for a while; false at the limit.
    bool semLauncher(int limiteMs);
    int boasVindas() const; // "Bem vindo!" lines in the launcher's log
    void criarBancos();
    void prepararWeb();
    void prepararServicos();
    void gravarConfiguracao();
    void montarRelease();
    void copiarPrograma(const QString &programa, const QString &destino);
    void publicarRaiz();
    void assinarRelease(double versao);
    QString comando(int tipo, const QString &texto, const QByteArray &venda = {});
    // The Windows package's files under `pasta` ("" or "PDV"), relative to the package.
    QStringList arquivosPacote(const QString &pasta) const;
    void encerrarWine();

    OpcoesLoja m_op;
    ServidorFirebirdTeste m_firebird;
    ServidorMariaDbTeste m_mariadb;
    ServidorHttpTeste m_release;
    ServidorHttpTeste m_cnpj;
    std::unique_ptr<ServicoImportacao> m_importacao;
    std::unique_ptr<QProcess> m_pdv;
    QByteArray m_chaveRelease; // secret; signs the manifests
    QString m_token;
    double m_versao = 1;
};

} // namespace ferramentas
