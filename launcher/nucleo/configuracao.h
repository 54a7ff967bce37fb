#pragma once

#include "common/firebird.h"

#include <QString>

// "brelsys.ini", section "config": shared by the launcher and the downloader.
namespace launcher {

inline const QString kSecao = QStringLiteral("config");
// In the installation root: held while a downloader runs, and by the launcher's start
// procedure until it starts the programs (no release is staged while one is applied).
inline const QString kArquivoTravaDownloader = QStringLiteral("brelsys_downloader.lock");

struct Configuracao
{
    int tipoInstalacao = -1;
    QString release = QStringLiteral("Estavel");

    // Web release database (MySQL). No built-in values.
    QString webHost;
    int webPorta = 3306;
    QString webBanco;
    QString webUsuario;
    QString webSenha;
    // TLS with the server's certificate and name verified; off only on a trusted network.
    bool webTls = true;
    // CA certificates (PEM) that sign the server's certificate; empty: the system's.
    QString webArquivoCA;

    // Release file server; ends with "/".
    QString urlRelease;
    // CA certificates (PEM) trusted for an https:// "urlRelease" besides the system's.
    QString urlReleaseCA;
    // The maker's Ed25519 root key, 64 hexadecimal digits: it signs the first root file,
    // which names the release keys. Empty: nothing from the server is installed,
    // extracted or run.
    QString chavePublicaRelease;

    // Server database (Firebird, user SYSDBA), through the Firebird server on this host
    // ("servidor" or "servidor/porta"; "localhost" when empty), as the PDV reaches it. Only
    // `firebirdEmbutido` opens the files themselves with the embedded engine.
    QString hostFirebird;
    QString senhaFirebird;
    bool firebirdEmbutido = false;
    // The sign-in to that server: never the legacy method, and only encrypted connections.
    bool firebirdExigirSrp = false;
    bool firebirdExigirCriptografia = false;
    // The longest wait for a database: connecting, one statement (a row another program holds).
    int tempoLimiteBancoMs = 30000;

    // The two waits before the programs start, and the longest pause of an HTTP transfer.
    int esperaMs = 5000;
    // At start, how long the launcher keeps trying to log in to the web database (a refused
    // login, "Too many connections" or any other, is tried again after a short random pause)
    // before it starts offline. 0: one try.
    int esperaConexaoWebMs = 20000;
    int tempoLimiteHttpMs = 30000;
    // The slowest rate, in bytes per second, that a file may arrive at: with the pause
    // above it makes the overall deadline of each file, proportional to its size.
    qint64 taxaMinimaHttp = 32 * 1024;

    // The downloader's timing. Its cycles come about `intervaloDownloaderMs` apart, at most
    // `espalhamentoDownloader` percent earlier or later (50: from half to one and a half times
    // the setting), at the place of the chain's grid its last login gave (downloader::Ciclo),
    // so stores that started together do not poll together; the
    // first cycle after a start comes at a moment drawn between 0 and `primeiroCicloMaxMs`
    // (negative: one interval; 0: at once). A failed cycle is tried again after a wait drawn
    // between 0 and `recuoDownloaderMs` doubled at each further failure, never beyond the
    // longest interval.
    int intervaloDownloaderMs = 300000;
    int espalhamentoDownloader = 50;
    int primeiroCicloMaxMs = -1;
    int recuoDownloaderMs = 5000;

    // The longest run of one outside tool of an update (each run of the database comparison
    // tool, each 7-Zip call); past it the tool is ended and the update rolled back.
    int tempoLimiteFerramentaMs = 10 * 60 * 1000;
    // Free space kept beyond the release's files when one is applied, in MB.
    int margemDiscoMb = 16;
};

struct Versoes
{
    double geral = 0.0;
    double geralUp = 0.0;
};

// C:\Vivivozoza\brelsys.ini on this machine.
QString CaminhoIni();
// C:\Vivivozoza\Update on this machine.
QString PastaAtualizacao();

// The root key of the updates ("chavePublicaRelease"), beside the settings in a folder only
// administrators write: C:\Vivivozoza\Confianca\chavePublicaRelease.txt (64 hexadecimal digits).
QString CaminhoChaveRaiz(const QString &ini);
// Moves the key from its old place, the key "chavePublicaRelease" of "brelsys.ini", into that
// file, once: only while the file does not exist; the old key is then emptied. True when it
// moved. Raises comum::Erro.
bool MigrarChaveRaiz(const QString &ini);

// The trust anchor from CaminhoChaveRaiz, or, before it was moved there, from "brelsys.ini".
Configuracao LerConfiguracao(const QString &ini);
// Both 0.91 when the file does not exist; otherwise a missing "versaoGeral" is 0 and a
// missing "versaoGeralUp" takes the value of "versaoGeral".
Versoes LerVersoes(const QString &ini);
// Shortest decimal form with the regional separator ("0,91").
void GravarVersao(const QString &ini, const QString &chave, double versao);

// Where a store database (a path as the suite writes it) is reached with these settings.
comum::EnderecoFirebird EnderecoBanco(const Configuracao &config, const QString &caminho);

// "InstallServer.txt" ... "InstallTudo.txt" for install types 0 to 5; empty otherwise.
QString NomeListaDoTipo(int tipoInstalacao);
// Program code of the release tables: 2 with the chain terminal, 0 "Estavel", 1 "Beta", -1 other.
int CodigoPrograma(const QString &release, bool possuiMirtana);

} // namespace launcher
