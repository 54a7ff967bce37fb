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
};

// The manifest this machine uses: its program code, list and remote folder.
ExpectativaManifesto ExpectativaDaMaquina(const Configuracao &config, bool possuiMirtana);

// Newest root file verified, kept by the installation: C:\Vivivozoza\Confianca\Raiz.txt.
QString CaminhoRaizLocal();
// The staged manifest beside the files it describes: C:\Vivivozoza\Update\Manifesto<lista>.
QString CaminhoManifestoPreparado(const QString &lista);

// "versaoManifesto", the newest release version that a manifest below which no older one
// is accepted, advances to `versao` (never back). Only a complete release moves it: the
// downloader once every file is staged and verified, the launcher once it is applied.
void AvancarVersaoManifesto(double versao);

class Confianca
{
public:
    using Log = std::function<void(const QString &)>;

    Confianca(Configuracao config, Log log);

    // The newest root verified: the one the installation keeps, then every newer one the
    // server has (version by version, each signed by the root key of the one before),
    // each kept as it is accepted; never an older one. A root file that fails is logged
    // and the walk stops there. Fetched once per object. Raises comum::Erro when there is
    // no root key configured or no root file at all.
    const RaizConfianca &raiz();

    // Checks manifest bytes against the root and the expectation (signature by a release
    // key of the root, expiry, version not lower than the installed "versaoGeral" nor the
    // newest complete release, program code, list and folder). Raises comum::Erro
    // "Manifesto recusado (<check>): <origem>". A manifest whose expiry is already past
    // names both times, and says the machine's clock may be wrong when the expiry is
    // close to it. Nothing is recorded here (AvancarVersaoManifesto).
    Manifesto conferir(const QByteArray &dados, const QString &origem, const ExpectativaManifesto &e);

    // The manifest of the server, fetched and checked; its bytes in `dados`.
    Manifesto baixarManifesto(const ExpectativaManifesto &e, QByteArray *dados = nullptr);

private:
    Configuracao m_config;
    Log m_log;
    std::optional<RaizConfianca> m_raiz;
};

} // namespace launcher
