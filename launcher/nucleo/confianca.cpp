/*
 * Decides which release manifests this machine accepts. Confianca::raiz proves a chain of root
 * files, starting from the configured public key, first from those kept in the Confianca folder
 * and then from the server, and remembers the newest. conferir accepts a manifest signed by a key
 * of that newest root and then tests expiry, target machine and version, while conferirInstalado
 * accepts keys of the whole chain and tests the target alone. baixarManifesto fetches and passes
 * its bytes through conferir. The free functions hold the paths, the stored copy of the installed
 * manifest and the highest accepted version in the ini.
 */
#include "launcher/nucleo/confianca.h"

#include "platform/erro.h"
#include "common/ini.h"
#include "common/regional.h"
#include "common/relogio.h"
#include "common/texto.h"
#include "launcher/nucleo/arquivos.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/transferencia.h"
#include "platform/raiz.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace launcher {

namespace {

// Bounds one run of the fetch loop, so a server that keeps answering with further roots cannot
// hold the launcher there.
constexpr int kMaxRotacoesPorVez = 100;
// More root versions than a maker publishes in the life of a store.
constexpr int kMaxVersoesLocais = 10000;
// Written by AvancarVersaoManifesto and read by conferir, which refuses anything lower.
const QString kChaveAceita = QStringLiteral("versaoManifesto");

// Missing, unreadable and empty files look alike to the caller: no bytes. Reading one byte past
// kMaxRaiz bounds the memory yet leaves an oversized file longer than the limit instead of cutting
// it to a size that fits.
QByteArray LerSeExiste(const QString &caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(kMaxRaiz + 1);
}

OpcoesTransferencia Opcoes(const Configuracao &c)
{
    OpcoesTransferencia o;
    o.tempoLimiteMs = c.tempoLimiteHttpMs;
    o.taxaMinima = c.taxaMinimaHttp;
    o.arquivoCA = c.urlReleaseCA;
    return o;
}

// Being noreturn, it lets the checks below stand as plain statements: whatever follows a call has
// passed that check.
[[noreturn]] void Recusar(const QString &verificacao, const QString &origem)
{
    throw comum::Erro(QStringLiteral("Manifesto recusado (") + verificacao + QStringLiteral("): ") + origem);
}

} // namespace

// Program, list and folder must come from the same choice, since ConferirMaquina compares all
// three. With Mirtana the list is Mirtana.txt under Mirtana/; otherwise the list follows the
// installation type and the folder is the release name plus '/'. The remaining fields keep their
// defaults.
ExpectativaManifesto ExpectativaDaMaquina(const Configuracao &config, bool possuiMirtana)
{
    ExpectativaManifesto e;
    e.programa = CodigoPrograma(config.release, possuiMirtana);
    e.lista = possuiMirtana ? QStringLiteral("Mirtana.txt") : NomeListaDoTipo(config.tipoInstalacao);
    e.pasta = possuiMirtana ? QStringLiteral("Mirtana/") : config.release + QLatin1Char('/');
    return e;
}

QString PastaConfianca()
{
    return plataforma::RaizInstalacao() + QStringLiteral("/Confianca");
}

// Version 3 gives Confianca/Raiz.3.txt; the clean-up in raiz() reads the number back from between
// the dots, so both must change together.
QString CaminhoRaizLocal(int versao)
{
    return PastaConfianca() + QStringLiteral("/Raiz.") + QString::number(versao) + QStringLiteral(".txt");
}

QString CaminhoRaizAntiga()
{
    return PastaConfianca() + QStringLiteral("/Raiz.txt");
}

// Moves the file instead of deleting it, under its own name plus a time stamp. The text returned
// is for the log and takes the name from the final path, which CaminhoLivre had the last word on.
QString PorDeLadoRaiz(const QString &arquivo)
{
    const QString pasta = PastaConfianca() + QStringLiteral("/Recusados");
    const QString destino = CaminhoLivre(pasta + QLatin1Char('/') + QFileInfo(arquivo).fileName() + QLatin1Char('.')
                                         + comum::Relogio::agora().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    MoverSemCopia(arquivo, destino);
    return QStringLiteral("posto de lado em Confianca/Recusados/") + QFileInfo(destino).fileName();
}

QString CaminhoManifestoPreparado(const QString &lista)
{
    return PastaAtualizacao() + QLatin1Char('/') + NomeManifesto(lista);
}

QString PastaManifestosInstalados()
{
    return PastaConfianca() + QStringLiteral("/Instalado");
}

// Puts the signed bytes and their signature line together again, so the stored copy can go through
// the full signature check when it is read back.
QByteArray TextoAssinadoDoManifesto(const Manifesto &m)
{
    return m.assinado + LinhaAssinatura(m.chave, m.assinatura);
}

// One file per list: a later manifest of the same list takes the place of the earlier one, while
// those of other lists stay.
void GuardarManifestoInstalado(const Manifesto &m)
{
    QDir().mkpath(PastaManifestosInstalados());
    comum::GravarArquivo(PastaManifestosInstalados() + QLatin1Char('/') + NomeManifesto(m.lista),
                         TextoAssinadoDoManifesto(m));
}

// The stored number moves upwards only. With 2.5 stored, 2.4 and 2.5 change nothing and 2.6 is
// written; a missing key counts as 0.
void AvancarVersaoManifesto(double versao)
{
    comum::ArquivoIni ini(CaminhoIni());
    if (versao > ini.lerDecimal(kSecao, kChaveAceita, 0.0))
        ini.gravarTexto(kSecao, kChaveAceita, comum::FormatarGeral(versao));
}

Confianca::Confianca(Configuracao config, Log log)
    : m_config(std::move(config))
    , m_log(std::move(log))
{
}

// Builds the chain in three steps: local files, newer versions from the server, then the clean-up
// of what stayed unproven. The reference returned lives as long as this object, which does the
// work once and then answers from m_raiz.
const RaizConfianca &Confianca::raiz()
{
    if (m_raiz)
        return *m_raiz;
    const auto chaveConfigurada = ChavePublicaDoTexto(m_config.chavePublicaRelease);
    if (!chaveConfigurada)
        throw comum::Erro(QStringLiteral("Chave raiz das atualizações (chavePublicaRelease) ausente ou inválida"));

    // Every version is proven from the configured key up: version 1 signed by it, each
    // later one by the root key of the one before, whether it was fetched now or kept here
    // (anyone who could write the folder could have put a file there).
    auto provar = [&](const QByteArray &dados, int versao, const QByteArray &chave) {
        RaizConfianca r = LerRaiz(dados);
        // The number inside the file must match the place it was found in, or an older root could
        // stand in for a newer one.
        if (r.versao != versao)
            throw comum::Erro(QStringLiteral("versão ") + QString::number(r.versao) + QStringLiteral(" no lugar da ")
                              + QString::number(versao));
        // The key the file names is compared with the expected one first; a good signature by a
        // key of the file's own choosing proves nothing.
        if (r.chave != chave || !AssinaturaConfere(r.assinado, r.assinatura, chave))
            throw comum::Erro(versao == 1 ? QStringLiteral("não assinado pela chave raiz configurada")
                                          : QStringLiteral("não assinado pela chave raiz anterior"));
        return r;
    };
    // A failed move becomes part of the log line instead of ending raiz(), as the refused file is
    // not used either way.
    auto porDeLado = [this](const QString &arquivo, const QString &nome, const QString &motivo) {
        QString onde;
        try {
            onde = PorDeLadoRaiz(arquivo);
        } catch (const comum::Erro &e) {
            onde = QStringLiteral("não foi possível pô-lo de lado: ") + e.mensagem();
        }
        m_log(QStringLiteral("Arquivo raiz local recusado: ") + nome + QStringLiteral(": ") + motivo
              + QStringLiteral(" (") + onde + QStringLiteral(")"));
    };

    // The file of the old layout, which held only the newest root: a candidate for its own
    // version while that version's file is missing, and taken into the chain when proven.
    const QString antigo = CaminhoRaizAntiga();
    const QByteArray dadosAntigo = LerSeExiste(antigo);
    // 0 means no such file and -1 one that does not parse; neither equals a version of the loop
    // below, which starts at 1.
    int versaoAntigo = 0;
    if (!dadosAntigo.isEmpty()) {
        try {
            versaoAntigo = LerRaiz(dadosAntigo).versao;
        } catch (const comum::Erro &) {
            versaoAntigo = -1;
        }
    }

    std::optional<RaizConfianca> atual;
    QList<QByteArray> provados; // the bytes of versions 1 .. N
    for (int versao = 1; versao <= kMaxVersoesLocais; ++versao) {
        const QString caminho = CaminhoRaizLocal(versao);
        QByteArray dados = LerSeExiste(caminho);
        QString arquivo = caminho;
        // The numbered file wins; the old one fills in just for its own version.
        if (dados.isEmpty() && versaoAntigo == versao) {
            dados = dadosAntigo;
            arquivo = antigo;
        }
        if (dados.isEmpty())
            break;
        const QString nome = QStringLiteral("Confianca/") + QFileInfo(arquivo).fileName();
        try {
            // Version 1 is checked with the configured key, version 2 with the root key named by
            // version 1, and so on.
            RaizConfianca r = provar(dados, versao, atual ? atual->chaveRaiz : *chaveConfigurada);
            if (arquivo != caminho)
                comum::GravarArquivo(caminho, dados);
            // Release keys of past roots are collected too, for conferirInstalado: an installed
            // manifest may have been signed before a key was replaced.
            m_chavesDaCadeia += r.chavesRelease;
            atual = std::move(r);
            provados.append(dados);
        } catch (const comum::Erro &e) {
            // Versions after a refused one have nothing to be proven with, so the local chain ends
            // here. The server is then asked for this same version.
            porDeLado(arquivo, nome, e.mensagem());
            break;
        }
    }

    bool servidorRespondeu = false; // the server said which root is the newest
    // Asks for one version after the newest held: with 3 proven it requests 4, then 5, until one
    // is absent, refused or fails to arrive. Without urlRelease it is skipped and the local chain
    // stands alone.
    for (int i = 0; i < kMaxRotacoesPorVez && !m_config.urlRelease.isEmpty(); ++i) {
        const int versao = atual ? atual->versao + 1 : 1;
        const QByteArray chave = atual ? atual->chaveRaiz : *chaveConfigurada;
        const QString nome = CaminhoRaizRemota(versao);
        QByteArray dados;
        try {
            dados = BaixarConteudo(UrlDaRelease(m_config.urlRelease, QString(), nome), kMaxRaiz, Opcoes(m_config));
        } catch (const ArquivoAusente &) {
            servidorRespondeu = true;
            break; // no newer root: the one held is the newest
        } catch (const comum::Erro &e) {
            // A failed transfer says nothing about which root is newest, so servidorRespondeu
            // stays false and the local files above the chain are left for a later run.
            m_log(QStringLiteral("Não foi possível buscar o arquivo raiz ") + nome + QStringLiteral(": ") + e.mensagem());
            break;
        }
        try {
            RaizConfianca r = provar(dados, versao, chave);
            QDir().mkpath(PastaConfianca());
            // Stored under its number so that the next run finds it in the local loop, where it is
            // proven again.
            comum::GravarArquivo(CaminhoRaizLocal(versao), dados);
            m_log(QStringLiteral("Arquivo raiz versão ") + QString::number(r.versao) + QStringLiteral(" aceito."));
            m_chavesDaCadeia += r.chavesRelease;
            atual = std::move(r);
            provados.append(dados);
        } catch (const comum::Erro &e) {
            m_log(QStringLiteral("Arquivo raiz recusado: ") + nome + QStringLiteral(": ") + e.mensagem());
            // The server did answer and what it gave was refused, so the proven chain ends here
            // and the clean-up below may run.
            servidorRespondeu = true;
            break;
        }
    }

    // What the chain does not prove is not kept beside it: the old layout's file once it
    // is in the chain, and, once the server has told the newest root, any root file above it.
    if (!dadosAntigo.isEmpty() && QFileInfo::exists(antigo)) {
        const int proxima = (atual ? atual->versao : 0) + 1;
        // Compared byte by byte with the proven versions: an exact copy adds nothing and can be
        // deleted.
        if (provados.contains(dadosAntigo)) {
            QFile::remove(antigo);
        } else if (versaoAntigo == proxima) {
            // The version after the chain, kept by the old layout: proven like any other.
            try {
                // Example: versions 1 to 3 are local, the old file is 5, the server delivers 4 and
                // then the transfer of 5 fails. The old file is now next in line and can extend
                // the chain.
                RaizConfianca r = provar(dadosAntigo, proxima, atual ? atual->chaveRaiz : *chaveConfigurada);
                comum::GravarArquivo(CaminhoRaizLocal(proxima), dadosAntigo);
                QFile::remove(antigo);
                m_chavesDaCadeia += r.chavesRelease;
                atual = std::move(r);
            } catch (const comum::Erro &e) {
                porDeLado(antigo, QStringLiteral("Confianca/") + QFileInfo(antigo).fileName(), e.mensagem());
            }
        } else if (versaoAntigo < proxima || servidorRespondeu) {
            porDeLado(antigo, QStringLiteral("Confianca/") + QFileInfo(antigo).fileName(),
                      QStringLiteral("não comprovado pela cadeia de arquivos raiz"));
        }
    }
    if (servidorRespondeu) {
        // Hidden and system files are listed too, so those attributes do not keep a leftover out
        // of sight. The pattern needs two dots and so passes over Raiz.txt, dealt with above.
        const QFileInfoList sobras = QDir(PastaConfianca()).entryInfoList(
            {QStringLiteral("Raiz.*.txt")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &f : sobras) {
            bool ok = false;
            // Raiz.7.txt gives 7; a middle part that is not a number leaves ok false and the file
            // where it is.
            const int versao = f.fileName().section(QLatin1Char('.'), 1, 1).toInt(&ok);
            if (ok && versao > (atual ? atual->versao : 0))
                porDeLado(f.absoluteFilePath(), QStringLiteral("Confianca/") + f.fileName(),
                          QStringLiteral("não comprovado pela cadeia de arquivos raiz"));
        }
    }
    // m_raiz is still empty here, so a later call tries the whole chain again.
    if (!atual)
        throw comum::Erro(QStringLiteral("Nenhum arquivo raiz verificado: nenhuma chave de release é aceita"));
    m_raiz = std::move(atual);
    return *m_raiz;
}

namespace {

// Reads the manifest and proves who signed it, against the keys the caller allows. What the
// manifest claims about version or target is left to the callers.
Manifesto Assinado(const QByteArray &dados, const QString &origem, const QList<QByteArray> &chaves)
{
    Manifesto m;
    try {
        m = LerManifesto(dados);
    } catch (const comum::Erro &erro) {
        Recusar(QStringLiteral("formato: ") + erro.mensagem(), origem);
    }
    // The signature test uses the key named in the manifest itself, so that key must first be one
    // of those the root names.
    if (!chaves.contains(m.chave))
        Recusar(QStringLiteral("assinado por chave que a raiz não nomeia"), origem);
    if (!AssinaturaConfere(m.assinado, m.assinatura, m.chave))
        Recusar(QStringLiteral("assinatura inválida"), origem);
    return m;
}

// A genuine signature is not enough: a manifest made for another program, list or folder is signed
// by the same keys and is refused here.
void ConferirMaquina(const Manifesto &m, const QString &origem, const ExpectativaManifesto &e)
{
    if (m.programa != e.programa)
        Recusar(QStringLiteral("programa ") + QString::number(m.programa) + QStringLiteral(", esperado ")
                    + QString::number(e.programa),
                origem);
    if (m.lista != e.lista || m.pasta != e.pasta)
        Recusar(QStringLiteral("listagem ") + m.pasta + m.lista + QStringLiteral(", esperada ") + e.pasta + e.lista, origem);
}

} // namespace

// Checks neither expiry nor version, because the manifest of an installed version may rightly be
// old.
Manifesto Confianca::conferirInstalado(const QByteArray &dados, const QString &origem, const ExpectativaManifesto &e)
{
    // Called for its effect: it fills m_chavesDaCadeia, which would otherwise still be empty on
    // the next line.
    raiz();
    Manifesto m = Assinado(dados, origem, m_chavesDaCadeia);
    ConferirMaquina(m, origem, e);
    return m;
}

Manifesto Confianca::conferir(const QByteArray &dados, const QString &origem, const ExpectativaManifesto &e)
{
    const RaizConfianca &r = raiz();
    Manifesto m = Assinado(dados, origem, r.chavesRelease);
    const QDateTime agora = comum::Relogio::agora().toUTC();
    // The expiry moment itself already counts as expired. Both times are compared in UTC and
    // turned to local time for the message alone.
    if (e.conferirValidade && m.expira <= agora) {
        // Both times, as this machine reads them: a clock set ahead makes a valid manifest look expired.
        Recusar(QStringLiteral("vencido em ") + m.expira.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                    + QStringLiteral("; relógio desta máquina: ")
                    + agora.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                    + QStringLiteral("; o relógio desta máquina pode estar errado"),
                origem);
    }
    ConferirMaquina(m, origem, e);
    const comum::ArquivoIni ini(CaminhoIni());
    const Versoes v = LerVersoes(CaminhoIni());
    // An equal version passes, so the installed release can be applied again; with 2.5 installed,
    // 2.4 is refused.
    if (m.versao < v.geral)
        Recusar(QStringLiteral("versão ") + m.versaoTexto + QStringLiteral(" menor que a instalada ")
                    + comum::FormatarGeral(v.geral),
                origem);
    // This mark can stand above the installed version, for example when a manifest was accepted
    // but its update was not completed.
    const double aceita = ini.lerDecimal(kSecao, kChaveAceita, 0.0);
    if (m.versao < aceita)
        Recusar(QStringLiteral("versão ") + m.versaoTexto + QStringLiteral(" menor que a última aceita ")
                    + comum::FormatarGeral(aceita),
                origem);
    // Compared as formatted text, so two doubles that print alike count as the same version
    // despite a difference in their last bits.
    if (e.versaoExata && comum::FormatarGeral(m.versao) != comum::FormatarGeral(*e.versaoExata))
        Recusar(QStringLiteral("versão ") + m.versaoTexto + QStringLiteral(", esperada ")
                    + comum::FormatarGeral(*e.versaoExata),
                origem);
    return m;
}

// Hands the raw bytes to dados, when given, after conferir has accepted them; on a refusal the
// caller's buffer is untouched.
Manifesto Confianca::baixarManifesto(const ExpectativaManifesto &e, QByteArray *dados)
{
    const QString nome = e.pasta + NomeManifesto(e.lista);
    const QByteArray corpo
        = BaixarConteudo(UrlDaRelease(m_config.urlRelease, e.pasta, NomeManifesto(e.lista)), kMaxManifesto, Opcoes(m_config));
    Manifesto m = conferir(corpo, nome, e);
    if (dados)
        *dados = corpo;
    return m;
}

} // namespace launcher
