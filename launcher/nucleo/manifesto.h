#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// The two signed files of a release: the root file, which names the maker's current keys,
// and the manifest of one release and file list, which gives the size and SHA-256 of every
// file. Both are plain text, one field a line, read here by plain functions over bytes
// (the format is in launcher/LEIAME-assinaturas.md).
namespace launcher {

inline constexpr qint64 kMaxRaiz = 64 * 1024;
inline constexpr qint64 kMaxManifesto = 8 * 1024 * 1024;

struct EntradaManifesto
{
    QString caminho;  // path below the base URL, "/" between folders ("Estavel/PDV/brelsys.exe")
    qint64 tamanho = 0;
    QByteArray sha256; // 32 bytes
};

// One phase of a release's rollout: the machines whose position (0 to 9999, from their
// machine id) is below `percentual` * 100, and not in an earlier phase, take the release from
// `horas` hours after its "data_release" on.
struct FaseManifesto
{
    int percentual = 100; // cumulative share of the machines, 1 to 100
    int horas = 0;        // after "data_release"
};

struct Manifesto
{
    QString versaoTexto; // as written, "1.2"
    double versao = 0.0;
    int programa = 0;
    QString lista;  // list name: "InstallPDV.txt" ... or "Mirtana.txt"
    QString pasta;  // remote folder of the release files: "Estavel/", "Beta/", "Mirtana/"
    QDateTime expira; // UTC
    // Empty: every machine takes the release at "data_release". Otherwise increasing shares,
    // the last 100, with hours that never go back.
    QList<FaseManifesto> fases;
    QList<EntradaManifesto> entradas;
    QByteArray chave;      // the signer's public key
    QByteArray assinatura; // over `assinado`
    QByteArray assinado;   // every byte before the signature line

    // The entry of that exact path, or null.
    const EntradaManifesto *entrada(const QString &caminho) const;

    QHash<QString, int> indice; // path -> position in `entradas`
};

struct RaizConfianca
{
    int versao = 0;
    QByteArray chaveRaiz;            // signs the root file of the next version
    QList<QByteArray> chavesRelease; // sign manifests
    QByteArray chave;                // the signer's public key
    QByteArray assinatura;
    QByteArray assinado;
};

// Raise comum::Erro naming the line and what is wrong with it. Nothing is verified here
// beyond the form: the signature is checked by the callers against the key they trust.
Manifesto LerManifesto(const QByteArray &dados);
RaizConfianca LerRaiz(const QByteArray &dados);

// The unsigned text of each file, for the signing command; the signature line follows it.
QByteArray TextoManifesto(const Manifesto &m);
QByteArray TextoRaiz(const RaizConfianca &r);
QByteArray LinhaAssinatura(const QByteArray &chavePublica, const QByteArray &assinatura);

// A machine's position in every rollout, 0 to 9999, from its id: fixed for the machine, spread
// evenly over the machines of a chain.
int PosicaoNaLiberacao(const QString &idMaquina);
// The phase (index into `fases`) of the machine at `posicao`; -1 when there are no phases.
int FaseDaPosicao(const QList<FaseManifesto> &fases, int posicao);
// "1:0,10:24,100:72" (share:hours, as the signing command takes them) to phases; raises
// comum::Erro for phases that are not increasing shares ending at 100 with hours that never go back.
QList<FaseManifesto> LerFases(const QString &texto);

// Remote path of a list entry below a remote folder: backslashes become "/".
QString CaminhoRemoto(const QString &pastaRemota, const QString &entrada);

// Name of the manifest of a list below its remote folder: "Estavel/" + "ManifestoInstallPDV.txt".
QString NomeManifesto(const QString &lista);
// Root file of a version below the base URL, and the one kept by the installation.
QString CaminhoRaizRemota(int versao);

} // namespace launcher
