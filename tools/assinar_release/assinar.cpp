/*
 * Produces the signed files of a release: the trust root and one manifest for each pair of file
 * list and channel folder. AssinarRelease finds the pairs and hands each to GravarManifesto, which
 * has CriarManifesto measure and hash the files before it writes the result. A signed file is its
 * text followed by a signature line computed over exactly that text, and is parsed with the
 * launcher's own reader before it is returned. Release files must be in their final state before
 * signing, since later changes no longer match the recorded size and hash.
 */
#include "tools/assinar_release/assinar.h"

#include "platform/erro.h"
#include "common/texto.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/manifesto.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace ferramentas {

ParDeChaves GerarChaves()
{
    ParDeChaves p;
    launcher::GerarParDeChaves(&p.publica, &p.secreta);
    return p;
}

// Stores the key as one line of hexadecimal digits; LerChaveSecreta trims the line break before
// decoding.
void GravarChaveSecreta(const QString &arquivo, const QByteArray &secreta)
{
    comum::GravarArquivo(arquivo, secreta.toHex() + '\n');
    QFile::setPermissions(arquivo, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QByteArray LerChaveSecreta(const QString &arquivo)
{
    const QByteArray texto = comum::LerArquivo(arquivo).trimmed();
    const QByteArray chave = QByteArray::fromHex(texto);
    // Both lengths are checked because fromHex skips characters that are not hexadecimal digits:
    // 128 digits with a space among them decode to the right size, but the text has 129 characters
    // and is refused.
    if (texto.size() != 2 * launcher::kTamanhoChaveSecreta || chave.size() != launcher::kTamanhoChaveSecreta)
        throw comum::Erro(arquivo + QStringLiteral(": chave secreta inválida (esperados 128 dígitos hexadecimais)"));
    return chave;
}

QByteArray ChavePublica(const QString &textoOuArquivo)
{
    // The argument is tried as a public key first. Only when that yields nothing is it taken as
    // the path of a secret key file, from which the public key is derived.
    if (const auto chave = launcher::ChavePublicaDoTexto(textoOuArquivo))
        return *chave;
    return launcher::ChavePublicaDaSecreta(LerChaveSecreta(textoOuArquivo));
}

// The root carries chaveRaizSeguinte but is signed with secretaAssinante. The two are not
// compared, so a root signed by one key can name a different one.
QByteArray CriarRaiz(int versao, const QByteArray &chaveRaizSeguinte, const QList<QByteArray> &chavesRelease,
                     const QByteArray &secretaAssinante)
{
    launcher::RaizConfianca r;
    r.versao = versao;
    r.chaveRaiz = chaveRaizSeguinte;
    r.chavesRelease = chavesRelease;
    const QByteArray texto = launcher::TextoRaiz(r);
    const QByteArray arquivo = texto + launcher::LinhaAssinatura(launcher::ChavePublicaDaSecreta(secretaAssinante),
                                                                 launcher::Assinar(texto, secretaAssinante));
    launcher::LerRaiz(arquivo); // what the stores will read
    return arquivo;
}

namespace {

// The relative path serves both to find the file under the release folder and as the path written
// in the manifest. A missing file raises an error, so no manifest is made for an incomplete
// release.
launcher::EntradaManifesto Entrada(const QString &pastaRelease, const QString &remoto)
{
    const QString arquivo = pastaRelease + QLatin1Char('/') + remoto;
    if (!QFileInfo(arquivo).isFile())
        throw comum::Erro(QStringLiteral("Arquivo da listagem ausente na release: ") + remoto);
    launcher::EntradaManifesto e;
    e.caminho = remoto;
    e.tamanho = QFileInfo(arquivo).size();
    e.sha256 = launcher::ResumoDoArquivo(arquivo);
    return e;
}

} // namespace

QByteArray CriarManifesto(const QString &pastaDada, const DadosManifesto &dados, const QByteArray &secretaRelease)
{
    const QString pastaRelease = QDir(pastaDada).absolutePath();
    launcher::Manifesto m;
    m.versaoTexto = dados.versao;
    m.programa = dados.programa;
    m.lista = dados.lista;
    m.pasta = dados.pasta;
    m.expira = dados.expira.toUTC();
    m.fases = dados.fases;
    // For the list "Mirtana.txt" this gives "ListaArquivosMirtana.txt". The list is itself the
    // first entry, taken from the root of the release and not from the channel folder.
    const QString nomeLista = QStringLiteral("ListaArquivos") + dados.lista;
    m.entradas.append(Entrada(pastaRelease, nomeLista));
    const QStringList linhas = comum::DividirLinhas(comum::LerArquivoTexto(pastaRelease + QLatin1Char('/') + nomeLista).texto);
    QSet<QString> vistos;
    for (const QString &entrada : linhas) {
        const QString remoto = launcher::CaminhoRemoto(dados.pasta, entrada);
        // Lines that lead to the same remote path give a single entry, at the position of the
        // first.
        if (!vistos.contains(remoto)) {
            vistos.insert(remoto);
            m.entradas.append(Entrada(pastaRelease, remoto));
        }
    }
    // Files under Ferramentas enter the manifest even when the list does not name them; the ones
    // it does name are skipped below.
    QDirIterator it(pastaRelease + QStringLiteral("/Ferramentas"), QDir::Files, QDirIterator::Subdirectories);
    QStringList ferramentas;
    while (it.hasNext())
        ferramentas << QDir(pastaRelease).relativeFilePath(it.next());
    // Directory iteration has no guaranteed order, so sorting keeps the entries in the same
    // sequence for the same files.
    ferramentas.sort();
    for (const QString &f : std::as_const(ferramentas)) {
        if (!vistos.contains(f))
            m.entradas.append(Entrada(pastaRelease, f));
    }
    const QByteArray texto = launcher::TextoManifesto(m);
    const QByteArray arquivo = texto + launcher::LinhaAssinatura(launcher::ChavePublicaDaSecreta(secretaRelease),
                                                                 launcher::Assinar(texto, secretaRelease));
    launcher::LerManifesto(arquivo); // what the stores will read
    return arquivo;
}

QString GravarManifesto(const QString &pastaRelease, const DadosManifesto &dados, const QByteArray &secretaRelease)
{
    // dados.pasta must bring its own trailing slash, as in "Beta/", because the manifest's name is
    // joined directly to it.
    const QString caminho = pastaRelease + QLatin1Char('/') + dados.pasta + launcher::NomeManifesto(dados.lista);
    // Built before the folder or file is touched, so an error here leaves a manifest already on
    // disk as it was.
    const QByteArray conteudo = CriarManifesto(pastaRelease, dados, secretaRelease);
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    comum::GravarArquivo(caminho, conteudo);
    return caminho;
}

QStringList AssinarRelease(const QString &pastaRelease, const QString &versao, int diasValidade,
                           const QByteArray &secretaRelease, const QList<launcher::FaseManifesto> &fases)
{
    QStringList gravados;
    const QStringList listas = QDir(pastaRelease).entryList({QStringLiteral("ListaArquivos*.txt")}, QDir::Files, QDir::Name);
    // Taken once, so that all manifests of one run expire at the same moment.
    const QDateTime expira = QDateTime::currentDateTimeUtc().addDays(diasValidade);
    for (const QString &arquivoLista : listas) {
        DadosManifesto d;
        d.versao = versao;
        // Drops the 13 characters of the prefix: "ListaArquivosMirtana.txt" becomes "Mirtana.txt".
        d.lista = arquivoLista.mid(int(qstrlen("ListaArquivos")));
        d.expira = expira;
        d.fases = fases;
        const bool mirtana = d.lista == QLatin1String("Mirtana.txt");
        // The Mirtana list goes only to its own folder, as program 2; other lists go to Estavel as
        // 0 and Beta as 1.
        const QList<QPair<QString, int>> canais = mirtana ? QList<QPair<QString, int>>{{QStringLiteral("Mirtana"), 2}}
                                                          : QList<QPair<QString, int>>{{QStringLiteral("Estavel"), 0},
                                                                                       {QStringLiteral("Beta"), 1}};
        for (const auto &[canal, programa] : canais) {
            // A channel without a folder is skipped without error, so a release holding only Beta
            // gets manifests for Beta alone.
            if (!QFileInfo(pastaRelease + QLatin1Char('/') + canal).isDir())
                continue;
            d.pasta = canal + QLatin1Char('/');
            d.programa = programa;
            gravados << GravarManifesto(pastaRelease, d, secretaRelease);
        }
    }
    return gravados;
}

} // namespace ferramentas
