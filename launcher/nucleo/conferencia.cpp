// What the launcher runs is checked at the moment it runs it: a program of the suite it starts
// or hands over to, a tool of "Ferramentas", a release script or installer, against the
// signed manifest of the installed version (and, during an update, the release being applied).
#include "launcher/nucleo/lancador.h"

#include "platform/erro.h"
#include "launcher/nucleo/assinatura.h"
#include "platform/raiz.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace launcher {

namespace {

// Where a file below the root is in a manifest: "Ferramentas/..." and the lists stand on
// their own, everything else below the manifest's remote folder.
QString RemotoDe(const Manifesto &m, const QString &relativo)
{
    if (relativo.startsWith(QLatin1String("Ferramentas/"), Qt::CaseInsensitive)
        || relativo.startsWith(QLatin1String("ListaArquivos"), Qt::CaseInsensitive))
        return relativo;
    return m.pasta + relativo;
}

const EntradaManifesto *EntradaSemCaixa(const Manifesto &m, const QString &remoto)
{
    if (const EntradaManifesto *e = m.entrada(remoto))
        return e;
    for (const EntradaManifesto &e : m.entradas) {
        if (e.caminho.compare(remoto, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

} // namespace

const QList<Manifesto> &Lancador::ManifestosInstalados()
{
    if (m_manifestosInstalados)
        return *m_manifestosInstalados;
    QList<Manifesto> lidos;
    const QFileInfoList arquivos = QDir(PastaManifestosInstalados())
                                       .entryInfoList({QStringLiteral("Manifesto*.txt")}, QDir::Files, QDir::Name);
    for (const QFileInfo &f : arquivos) {
        const QString origem = QStringLiteral("Confianca/Instalado/") + f.fileName();
        try {
            QFile arquivo(f.absoluteFilePath());
            if (!arquivo.open(QIODevice::ReadOnly))
                throw comum::Erro(QStringLiteral("Não foi possível ler ") + origem + QStringLiteral(": ")
                                  + arquivo.errorString());
            const QByteArray dados = arquivo.read(kMaxManifesto + 1);
            const QString lista = f.fileName().mid(int(qstrlen("Manifesto")));
            lidos.append(confianca().conferirInstalado(
                dados, origem, ExpectativaManifestoDaMaquina(lista == QLatin1String("Mirtana.txt"))));
        } catch (const comum::Erro &e) {
            // Left out: what it lists is then checked against nothing but a good manifest.
            RegistrarLog(QStringLiteral("Manifesto da versão instalada recusado: ") + e.mensagem(), true);
            m_manifestoInstaladoRecusado = true;
        }
    }
    m_manifestosInstalados = lidos;
    return *m_manifestosInstalados;
}

void Lancador::GuardarManifestoInstalado()
{
    if (!m_manifesto)
        return;
    try {
        launcher::GuardarManifestoInstalado(*m_manifesto);
    } catch (const comum::Erro &e) {
        RegistrarLog(e.mensagem(), true);
    }
    m_manifestosInstalados.reset();
}

bool Lancador::ConferirAntesDeExecutar(const QString &arquivo, Execucao tipo)
{
    if (!conferirAoExecutar)
        return true;
    // Both named alike: a root given relative to the working folder (on Windows, or without
    // its drive, as "\\Vivivozoza") holds the same files as its absolute name.
    const QString raiz = QDir::cleanPath(QFileInfo(plataforma::RaizInstalacao()).absoluteFilePath());
    const QString caminho = QDir::cleanPath(QFileInfo(arquivo).absoluteFilePath());
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity caixa = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity caixa = Qt::CaseSensitive;
#endif
    const QString nome = caminho.startsWith(raiz + QLatin1Char('/'), caixa) ? caminho.mid(raiz.size() + 1) : caminho;
    auto recusar = [&](const QString &motivo) {
        RegistrarLog(QStringLiteral("Execução recusada: ") + nome + QStringLiteral(" (") + motivo + QStringLiteral(")"),
                     true);
        return false;
    };
    if (nome == caminho)
        return tipo == Execucao::Externo || recusar(QStringLiteral("fora da instalação"));
    // A file that is not there runs nothing: its start fails as it always did.
    if (!QFileInfo(caminho).isFile())
        return true;

    QList<const Manifesto *> manifestos;
    for (const Manifesto &m : ManifestosInstalados())
        manifestos.append(&m);
    // The release being applied in this run, for the files it placed (its script, its
    // tools, the launcher it hands over to).
    if (m_manifesto && (tipo == Execucao::DaRelease || m_diario))
        manifestos.append(&*m_manifesto);
    if (manifestos.isEmpty()) {
        if (m_manifestoInstaladoRecusado)
            return tipo == Execucao::Externo || recusar(QStringLiteral("o manifesto da versão instalada foi recusado"));
        // An installation from before the manifests were kept: the first update keeps one.
        if (!m_avisouSemManifesto)
            RegistrarLog(QStringLiteral("Nenhum manifesto da versão instalada guardado: os programas iniciam sem conferência."),
                         true);
        m_avisouSemManifesto = true;
        return true;
    }
    QList<const EntradaManifesto *> entradas;
    for (const Manifesto *m : std::as_const(manifestos)) {
        if (const EntradaManifesto *e = EntradaSemCaixa(*m, RemotoDe(*m, nome)))
            entradas.append(e);
    }
    if (entradas.isEmpty())
        return tipo == Execucao::Externo || recusar(QStringLiteral("não consta do manifesto da versão instalada"));
    const QFileInfo info(caminho);
    QByteArray resumo;
    for (const EntradaManifesto *e : std::as_const(entradas)) {
        if (info.size() != e->tamanho)
            continue;
        try {
            if (resumo.isEmpty())
                resumo = ResumoDoArquivo(caminho);
        } catch (const comum::Erro &erro) {
            return recusar(erro.mensagem());
        }
        if (resumo == e->sha256)
            return true;
    }
    return recusar(resumo.isEmpty() ? QStringLiteral("tamanho diferente do manifesto")
                                    : QStringLiteral("SHA-256 diferente do manifesto"));
}

} // namespace launcher
