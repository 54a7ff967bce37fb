/*
 * Decides whether a release manifest may be used by this machine. Confianca::raiz builds the
 * newest verified root, from the local copy and then from the server one version at a time, and
 * caches it in the object. conferir takes the release keys from that root and checks the
 * manifest's signature, expiry, target and version; baixarManifesto fetches the bytes and passes
 * them through conferir. The ini file holds the version floors that conferir reads, and
 * AvancarVersaoManifesto raises one of them separately, so checking a manifest changes no floor.
 */
#include "launcher/nucleo/confianca.h"

#include "common/erro.h"
#include "common/ini.h"
#include "common/regional.h"
#include "common/relogio.h"
#include "common/texto.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/transferencia.h"
#include "platform/raiz.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace launcher {

namespace {

// Bounds the walk so a server that keeps offering another root cannot hold it forever. From local
// version 3, one walk asks for versions 4 to 103 at most.
constexpr int kMaxRotacoesPorVez = 100;
// Written by AvancarVersaoManifesto and read by conferir, so both must use the same key.
const QString kChaveAceita = QStringLiteral("versaoManifesto");

QByteArray LerSeExiste(const QString &caminho)
{
    // A file that cannot be opened counts as absent. Reading one byte past kMaxRaiz bounds memory
    // while leaving an oversized file longer than the limit, not cut to fit it.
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

// Being noreturn, it lets conferir go straight on after each check, knowing the earlier ones
// passed.
[[noreturn]] void Recusar(const QString &verificacao, const QString &origem)
{
    throw comum::Erro(QStringLiteral("Manifesto recusado (") + verificacao + QStringLiteral("): ") + origem);
}

} // namespace

// possuiMirtana overrides both the release and the installation type. With type 2 and "Beta" the
// result is program 1, "InstallPDV.txt" and "Beta/"; with possuiMirtana it is 2, "Mirtana.txt" and
// "Mirtana/". versaoExata stays unset for the caller to fill.
ExpectativaManifesto ExpectativaDaMaquina(const Configuracao &config, bool possuiMirtana)
{
    ExpectativaManifesto e;
    e.programa = CodigoPrograma(config.release, possuiMirtana);
    e.lista = possuiMirtana ? QStringLiteral("Mirtana.txt") : NomeListaDoTipo(config.tipoInstalacao);
    e.pasta = possuiMirtana ? QStringLiteral("Mirtana/") : config.release + QLatin1Char('/');
    return e;
}

QString CaminhoRaizLocal()
{
    return plataforma::RaizInstalacao() + QStringLiteral("/Confianca/Raiz.txt");
}

QString CaminhoManifestoPreparado(const QString &lista)
{
    return PastaAtualizacao() + QLatin1Char('/') + NomeManifesto(lista);
}

void AvancarVersaoManifesto(double versao)
{
    comum::ArquivoIni ini(CaminhoIni());
    // With 3.2 stored, 3.1 or 3.2 writes nothing and 3.25 replaces it.
    if (versao > ini.lerDecimal(kSecao, kChaveAceita, 0.0))
        ini.gravarTexto(kSecao, kChaveAceita, comum::FormatarGeral(versao));
}

Confianca::Confianca(Configuracao config, Log log)
    : m_config(std::move(config))
    , m_log(std::move(log))
{
}

const RaizConfianca &Confianca::raiz()
{
    // Set only at the end of a successful walk, so a call that threw starts again next time.
    if (m_raiz)
        return *m_raiz;
    const auto chaveConfigurada = ChavePublicaDoTexto(m_config.chavePublicaRelease);
    if (!chaveConfigurada)
        throw comum::Erro(QStringLiteral("Chave raiz das atualizações (chavePublicaRelease) ausente ou inválida"));

    // Stays empty when the local file is absent or rejected; the walk then starts over at version
    // 1 with the configured key.
    std::optional<RaizConfianca> atual;
    const QByteArray local = LerSeExiste(CaminhoRaizLocal());
    if (!local.isEmpty()) {
        try {
            RaizConfianca r = LerRaiz(local);
            // The first root can still be checked against the configured key.
            if (r.versao == 1 && (r.chave != *chaveConfigurada || !AssinaturaConfere(r.assinado, r.assinatura, r.chave)))
                throw comum::Erro(QStringLiteral("não assinado pela chave raiz configurada"));
            atual = std::move(r);
        } catch (const comum::Erro &e) {
            m_log(QStringLiteral("Arquivo raiz local ignorado: ") + e.mensagem());
        }
    }

    // With no urlRelease the loop does not run and the local root alone must serve.
    for (int i = 0; i < kMaxRotacoesPorVez && !m_config.urlRelease.isEmpty(); ++i) {
        // Holding version 3, this asks for version 4 and expects it signed by the chaveRaiz that
        // version 3 names.
        const int versao = atual ? atual->versao + 1 : 1;
        const QByteArray chave = atual ? atual->chaveRaiz : *chaveConfigurada;
        const QString nome = CaminhoRaizRemota(versao);
        QByteArray dados;
        try {
            dados = BaixarConteudo(UrlDaRelease(m_config.urlRelease, QString(), nome), kMaxRaiz, Opcoes(m_config));
        } catch (const ArquivoAusente &) {
            break; // no newer root: the one held is the newest
        } catch (const comum::Erro &e) {
            // A failed download is not fatal: the root already held, if there is one, still
            // serves.
            m_log(QStringLiteral("Não foi possível buscar o arquivo raiz ") + nome + QStringLiteral(": ") + e.mensagem());
            break;
        }
        try {
            RaizConfianca r = LerRaiz(dados);
            // The number inside the signed file must match the one requested, so an older root
            // cannot be served under a newer name.
            if (r.versao != versao)
                throw comum::Erro(QStringLiteral("versão ") + QString::number(r.versao) + QStringLiteral(" no lugar da ")
                                  + QString::number(versao));
            // The signature is checked with the expected key, not merely with the key the file
            // declares for itself.
            if (r.chave != chave || !AssinaturaConfere(r.assinado, r.assinatura, chave))
                throw comum::Erro(versao == 1 ? QStringLiteral("não assinado pela chave raiz configurada")
                                              : QStringLiteral("não assinado pela chave raiz anterior"));
            // Another program may have kept a newer one meanwhile: never go back.
            const QByteArray agora = LerSeExiste(CaminhoRaizLocal());
            // Stays true when the kept file cannot be parsed, so a damaged copy is replaced.
            bool maisNovo = true;
            try {
                maisNovo = agora.isEmpty() || LerRaiz(agora).versao < r.versao;
            } catch (const comum::Erro &) {
            }
            if (maisNovo) {
                QDir().mkpath(QFileInfo(CaminhoRaizLocal()).absolutePath());
                // Stores the bytes as received, because the signature has to be checked on them
                // again when they are next read.
                comum::GravarArquivo(CaminhoRaizLocal(), dados);
            }
            m_log(QStringLiteral("Arquivo raiz versão ") + QString::number(r.versao) + QStringLiteral(" aceito."));
            // This walk continues from its own root even when the disk already had a newer one.
            atual = std::move(r);
        } catch (const comum::Erro &e) {
            // Stops here because the next version could only be checked with a key taken from this
            // one.
            m_log(QStringLiteral("Arquivo raiz recusado: ") + nome + QStringLiteral(": ") + e.mensagem());
            break;
        }
    }
    if (!atual)
        throw comum::Erro(QStringLiteral("Nenhum arquivo raiz verificado: nenhuma chave de release é aceita"));
    m_raiz = std::move(atual);
    return *m_raiz;
}

Manifesto Confianca::conferir(const QByteArray &dados, const QString &origem, const ExpectativaManifesto &e)
{
    // Obtained outside the try, so a missing root surfaces as its own error and not as a refused
    // manifest.
    const RaizConfianca &r = raiz();
    Manifesto m;
    try {
        m = LerManifesto(dados);
    } catch (const comum::Erro &erro) {
        Recusar(QStringLiteral("formato: ") + erro.mensagem(), origem);
    }
    // Comes before the signature check: a signature that matches the manifest's own key proves
    // nothing unless the root names that key.
    if (!r.chavesRelease.contains(m.chave))
        Recusar(QStringLiteral("assinado por chave que a raiz não nomeia"), origem);
    if (!AssinaturaConfere(m.assinado, m.assinatura, m.chave))
        Recusar(QStringLiteral("assinatura inválida"), origem);
    const QDateTime agora = comum::Relogio::agora().toUTC();
    // The comparison is in UTC and the exact moment of expiry already counts as expired; local
    // time is used only in the message.
    if (m.expira <= agora) {
        // Both times, as this machine reads them: a clock set ahead makes a valid manifest look expired.
        Recusar(QStringLiteral("vencido em ") + m.expira.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                    + QStringLiteral("; relógio desta máquina: ")
                    + agora.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                    + QStringLiteral("; o relógio desta máquina pode estar errado"),
                origem);
    }
    if (m.programa != e.programa)
        Recusar(QStringLiteral("programa ") + QString::number(m.programa) + QStringLiteral(", esperado ")
                    + QString::number(e.programa),
                origem);
    if (m.lista != e.lista || m.pasta != e.pasta)
        Recusar(QStringLiteral("listagem ") + m.pasta + m.lista + QStringLiteral(", esperada ") + e.pasta + e.lista, origem);
    const comum::ArquivoIni ini(CaminhoIni());
    const Versoes v = LerVersoes(CaminhoIni());
    // Equal versions pass, so the installed release can be fetched again. Without an ini file the
    // floor is the 0.91 that LerVersoes returns.
    if (m.versao < v.geral)
        Recusar(QStringLiteral("versão ") + m.versaoTexto + QStringLiteral(" menor que a instalada ")
                    + comum::FormatarGeral(v.geral),
                origem);
    const double aceita = ini.lerDecimal(kSecao, kChaveAceita, 0.0);
    // A second floor, since a release can be complete before it is installed: with 3.1 installed
    // and 3.2 accepted, 3.15 passes the check above and fails here.
    if (m.versao < aceita)
        Recusar(QStringLiteral("versão ") + m.versaoTexto + QStringLiteral(" menor que a última aceita ")
                    + comum::FormatarGeral(aceita),
                origem);
    // Compared as formatted text, so two doubles that FormatarGeral writes alike count as the same
    // version.
    if (e.versaoExata && comum::FormatarGeral(m.versao) != comum::FormatarGeral(*e.versaoExata))
        Recusar(QStringLiteral("versão ") + m.versaoTexto + QStringLiteral(", esperada ")
                    + comum::FormatarGeral(*e.versaoExata),
                origem);
    return m;
}

Manifesto Confianca::baixarManifesto(const ExpectativaManifesto &e, QByteArray *dados)
{
    const QString nome = e.pasta + NomeManifesto(e.lista);
    const QByteArray corpo
        = BaixarConteudo(UrlDaRelease(m_config.urlRelease, e.pasta, NomeManifesto(e.lista)), kMaxManifesto, Opcoes(m_config));
    // Throws on refusal before `dados` is written, so the caller receives only bytes that passed.
    Manifesto m = conferir(corpo, nome, e);
    if (dados)
        *dados = corpo;
    return m;
}

} // namespace launcher
