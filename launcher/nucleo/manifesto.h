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

struct Manifesto
{
    QString versaoTexto; // as written, "1.2"
    double versao = 0.0;
    int programa = 0;
    QString lista;  // list name: "InstallPDV.txt" ... or "Mirtana.txt"
    QString pasta;  // remote folder of the release files: "Estavel/", "Beta/", "Mirtana/"
    QDateTime expira; // UTC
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

// Remote path of a list entry below a remote folder: backslashes become "/".
QString CaminhoRemoto(const QString &pastaRemota, const QString &entrada);

// Name of the manifest of a list below its remote folder: "Estavel/" + "ManifestoInstallPDV.txt".
QString NomeManifesto(const QString &lista);
// Root file of a version below the base URL, and the one kept by the installation.
QString CaminhoRaizRemota(int versao);

} // namespace launcher
