#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "launcher/nucleo/manifesto.h"

// The maker's side of release integrity: key pairs, root files and signed manifests.
namespace ferramentas {

struct ParDeChaves
{
    QByteArray publica; // 32 bytes
    QByteArray secreta; // 64 bytes
};

ParDeChaves GerarChaves();
// Secret-key file: 128 hexadecimal digits and a line break. Raises comum::Erro.
void GravarChaveSecreta(const QString &arquivo, const QByteArray &secreta);
QByteArray LerChaveSecreta(const QString &arquivo);
// A public key given as 64 hexadecimal digits or as the secret-key file it belongs to.
QByteArray ChavePublica(const QString &textoOuArquivo);

// Root file of `versao`, naming the root key of the next version and the release keys,
// signed by `secretaAssinante`: the configured root key for version 1, the root key named
// by the version before otherwise.
QByteArray CriarRaiz(int versao, const QByteArray &chaveRaizSeguinte, const QList<QByteArray> &chavesRelease,
                     const QByteArray &secretaAssinante);

struct DadosManifesto
{
    QString versao;   // "1.2"
    int programa = 0; // 0 "Estavel", 1 "Beta", 2 chain terminal
    QString lista;    // "InstallPDV.txt" ... "Mirtana.txt"
    QString pasta;    // "Estavel/", "Beta/", "Mirtana/"
    QDateTime expira;
    // The rollout's phases (none: every machine at "data_release").
    QList<launcher::FaseManifesto> fases;
};

// The manifest of one list of the release tree `pastaRelease` (as the server publishes it):
// the list file itself, every entry of the list below the remote folder and every file of
// "Ferramentas/". Raises comum::Erro naming a listed file that the tree does not hold.
QByteArray CriarManifesto(const QString &pastaRelease, const DadosManifesto &dados, const QByteArray &secretaRelease);
// The same, written beside the files: pastaRelease/<pasta>Manifesto<lista>. Returns its path.
QString GravarManifesto(const QString &pastaRelease, const DadosManifesto &dados, const QByteArray &secretaRelease);

// Every manifest of a release tree: each list "ListaArquivos*.txt" at its top with each
// channel folder present ("Estavel/" program 0, "Beta/" 1; "Mirtana/" 2 with the list
// "ListaArquivosMirtana.txt" only). Returns the paths written. Raises comum::Erro.
QStringList AssinarRelease(const QString &pastaRelease, const QString &versao, int diasValidade,
                           const QByteArray &secretaRelease, const QList<launcher::FaseManifesto> &fases = {});

} // namespace ferramentas
