#pragma once

#include "launcher/nucleo/configuracao.h"
#include "launcher/nucleo/manifesto.h"

#include <QDateTime>
#include <functional>
#include <optional>

// The chain of trust of a release, shared by the launcher and the downloader: the root key
// of the settings ("chavePublicaRelease") signs the first root file, each root file names
// the root key of the next one and the release keys, and a release key signs the manifest.
namespace launcher {

struct ExpectativaManifesto
{
    int programa = 0;
    QString lista;  // "InstallPDV.txt" ... or "Mirtana.txt"
    QString pasta;  // "Estavel/", "Beta/", "Mirtana/"
    // The version the web release database names, when the manifest must be that one.
    std::optional<double> versaoExata;
    // Off only to finish an apply that a crash cut short: its manifest was in date when the
    // apply began, and the files already in place must end whole on one version.
    bool conferirValidade = true;
};

// The manifest this machine uses: its program code, list and remote folder.
ExpectativaManifesto ExpectativaDaMaquina(const Configuracao &config, bool possuiMirtana);

// The chain of root files the installation keeps, one file a version as the server names
// them: C:\Vivivozoza\Confianca\Raiz.1.txt, Raiz.2.txt ... Each is proven again from the
// configured key whenever it is loaded.
QString PastaConfianca();
QString CaminhoRaizLocal(int versao);
// The file of the older layout, which held only the newest root (read once, to migrate).
QString CaminhoRaizAntiga();
// Moves a root file the chain does not prove to Confianca\Recusados\ (under a name of its
// own, nothing replaced); says where. Raises comum::Erro.
QString PorDeLadoRaiz(const QString &arquivo);
// The staged manifest beside the files it describes: C:\Vivivozoza\Update\Manifesto<lista>.
QString CaminhoManifestoPreparado(const QString &lista);

// The signed manifests of the installed version, one for each list this machine installed
// from (C:\Vivivozoza\Confianca\Instalado\Manifesto<lista>): what the launcher checks a
// program, tool or script against at the moment it runs it.
QString PastaManifestosInstalados();
// The manifest's own bytes: its signed text and its signature line.
QByteArray TextoAssinadoDoManifesto(const Manifesto &m);
// Keeps `m` as the manifest of the installed version of its list (whole, flushed). Raises comum::Erro.
void GuardarManifestoInstalado(const Manifesto &m);

// "versaoManifesto", the newest release version that a manifest below which no older one
// is accepted, advances to `versao` (never back). Only a complete release moves it: the
// downloader once every file is staged and verified, the launcher once it is applied.
void AvancarVersaoManifesto(double versao);

class Confianca
{
public:
    using Log = std::function<void(const QString &)>;

    Confianca(Configuracao config, Log log);

    // The newest root the chain proves: the versions the installation keeps, each proven
    // from the configured key (version 1 signed by it, each later one by the root key of
    // the one before), then every newer one the server has, proven the same way and kept
    // as it is accepted; never an older one. A kept root file that fails is moved aside to
    // Confianca\Recusados\ and logged, and the chain ends below it (the server's copy of
    // that version is then fetched); a fetched one that fails is logged and the walk stops
    // there. Once the server has told the newest root, kept files above it are moved aside
    // too. Done once per object. Raises comum::Erro when there is no root key configured or
    // no root file proven at all.
    const RaizConfianca &raiz();

    // Checks manifest bytes against the root and the expectation (signature by a release
    // key of the root, expiry, version not lower than the installed "versaoGeral" nor the
    // newest complete release, program code, list and folder). Raises comum::Erro
    // "Manifesto recusado (<check>): <origem>". A manifest whose expiry is already past
    // names both times, and says the machine's clock may be wrong when the expiry is
    // close to it. Nothing is recorded here (AvancarVersaoManifesto).
    Manifesto conferir(const QByteArray &dados, const QString &origem, const ExpectativaManifesto &e);

    // A manifest kept for the installed version: the form, a signature by a release key that
    // the proven chain names now or named in an earlier version (the release was installed
    // under it), this machine's program code, list and folder. Neither its expiry nor its
    // version are looked at: it describes what is installed. Raises comum::Erro as conferir.
    Manifesto conferirInstalado(const QByteArray &dados, const QString &origem, const ExpectativaManifesto &e);

    // The manifest of the server, fetched and checked; its bytes in `dados`.
    Manifesto baixarManifesto(const ExpectativaManifesto &e, QByteArray *dados = nullptr);

private:
    Configuracao m_config;
    Log m_log;
    std::optional<RaizConfianca> m_raiz;
    QList<QByteArray> m_chavesDaCadeia; // release keys of every proven root version
};

} // namespace launcher
