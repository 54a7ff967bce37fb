#include "launcher/nucleo/lancador.h"

#include "common/erro.h"
#include "common/regional.h"
#include "common/texto.h"
#include "launcher/nucleo/arquivos.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/confianca.h"
#include "launcher/nucleo/extracao.h"
#include "launcher/nucleo/transferencia.h"
#include "platform/processos.h"
#include "platform/raiz.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QStandardPaths>

namespace launcher {

namespace {

QString Raiz()
{
    return plataforma::RaizInstalacao();
}

QString Extensao(const QString &caminho)
{
    return QFileInfo(caminho).suffix().toLower();
}

QString PastaFerramentas()
{
    return plataforma::CaminhoLocal(QStringLiteral("C:\\Vivivozoza\\Ferramentas\\"));
}

// Two paths name the same file or folder once links are resolved (compared without regard
// to case, as the store machines' file system does).
bool MesmoCaminho(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (ca.isEmpty() || cb.isEmpty())
        return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
    return ca.compare(cb, Qt::CaseInsensitive) == 0;
}

// Path of an installed file relative to the root, as found on disk.
QString Relativo(const QString &instalado)
{
    return instalado.mid(Raiz().size() + 1);
}

} // namespace

QString Lancador::CaminhoDaEntrada(const QString &entrada) const
{
    return CaminhoSob(Raiz(), entrada);
}

QString Lancador::PastaBackup() const
{
    return Raiz() + QStringLiteral("/Backups/") + comum::FormatarGeral(versaoGeral);
}

Confianca &Lancador::confianca()
{
    if (!m_confianca) {
        m_confianca = std::make_unique<Confianca>(m_config, [this](const QString &m) { RegistrarLog(m, true); });
    }
    return *m_confianca;
}

ExpectativaManifesto Lancador::ExpectativaManifestoDaMaquina(bool mirtana) const
{
    Configuracao c = m_config;
    c.tipoInstalacao = tipoInstalacao;
    c.release = release;
    return ExpectativaDaMaquina(c, mirtana);
}

bool Lancador::UsarManifestoPreparado(bool mirtana)
{
    m_manifesto.reset();
    ExpectativaManifesto e = ExpectativaManifestoDaMaquina(mirtana);
    e.versaoExata = versaoGeralUp;
    const QString caminho = CaminhoManifestoPreparado(e.lista);
    try {
        QFile f(caminho);
        if (!f.open(QIODevice::ReadOnly) && !QDirIterator(PastaAtualizacao(), QDir::Files | QDir::Hidden | QDir::System,
                                                          QDirIterator::Subdirectories)
                                                 .hasNext()) {
            // Nothing staged at all (a fresh installation, a release not yet fetched): nothing
            // to apply, which is no refusal.
            RegistrarLog(QStringLiteral("Nenhuma atualização preparada na pasta de atualização."));
            return false;
        }
        if (!f.isOpen())
            throw comum::Erro(QStringLiteral("Manifesto recusado (ausente na pasta de atualização): Update/")
                              + NomeManifesto(e.lista));
        const QByteArray dados = f.read(kMaxManifesto + 1);
        m_manifesto = confianca().conferir(dados, QStringLiteral("Update/") + NomeManifesto(e.lista), e);
        return true;
    } catch (const std::exception &erro) {
        RegistrarLog(QStringLiteral("Atualização recusada: ") + QString::fromUtf8(erro.what()));
        return false;
    }
}

const Manifesto &Lancador::ManifestoParaBaixar()
{
    if (!m_manifesto)
        m_manifesto = confianca().baixarManifesto(ExpectativaManifestoDaMaquina(possuiMirtana));
    return *m_manifesto;
}

QString Lancador::BaixarArquivo(const QString &entrada, const QString &pastaRemota)
{
    if (modoTeste) {
        RegistrarLog(QStringLiteral("Modo Teste, Pulando arquivo ") + entrada);
        return QString();
    }
    RegistrarLog(QStringLiteral("Baixando arquivo ") + entrada);
    try {
        const QString local = CaminhoDaEntrada(entrada);
        const Manifesto &manifesto = ManifestoParaBaixar();
        const QString remoto = CaminhoRemoto(pastaRemota, entrada);
        const EntradaManifesto *esperado = manifesto.entrada(remoto);
        if (!esperado)
            throw comum::Erro(QStringLiteral("Arquivo recusado (não consta do manifesto): ") + remoto);
        OpcoesTransferencia opcoes;
        opcoes.tempoLimiteMs = m_config.tempoLimiteHttpMs;
        opcoes.taxaMinima = m_config.taxaMinimaHttp;
        opcoes.progresso = [this](qint64 feitos, qint64 total) { emit progressoTransferencia(feitos, total); };
        try {
            BaixarParaArquivo(UrlDaRelease(m_config.urlRelease, pastaRemota, entrada), local, *esperado, opcoes);
        } catch (const comum::Erro &e) {
            emit fimTransferencia();
            throw comum::Erro(QStringLiteral("Arquivo recusado (") + e.mensagem() + QStringLiteral("): ") + remoto);
        } catch (...) {
            emit fimTransferencia();
            throw;
        }
        emit fimTransferencia();
        TornarExecutavelSePrograma(local);
        return QString();
    } catch (const std::exception &e) {
        const QString msg = QString::fromUtf8(e.what());
        RegistrarLog(QStringLiteral("Erro ao baixar arquivo: ") + entrada + QStringLiteral(". ") + msg);
        return msg;
    }
}

bool Lancador::BaixarListagem(const QString &nomeLista)
{
    RegistrarLog(QStringLiteral("Baixando listagem de arquivos."));
    try {
        return BaixarArquivo(nomeLista, QString()).isEmpty();
    } catch (const std::exception &e) {
        RegistrarLog(QStringLiteral("Erro ao baixar arquivos: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

QString Lancador::CopiarDaAtualizacao(const QString &entrada)
{
    try {
        return CopiarDaAtualizacao(entrada, CaminhoDaEntrada(entrada));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

QString Lancador::CopiarDaAtualizacao(const QString &entrada, const QString &instalado)
{
    try {
        if (m_pastaAtualizacao.isEmpty())
            m_pastaAtualizacao = PastaAtualizacao();
        QString preparado = m_pastaAtualizacao + QLatin1Char('/') + entrada;
        if (!QFileInfo(preparado).isFile())
            preparado = plataforma::ResolverSemCaixa(m_pastaAtualizacao, entrada);
        if (QFileInfo(preparado).isFile()) {
            const QString nome = QFileInfo(preparado).fileName();
            if (!m_manifesto)
                return QStringLiteral("Nenhum manifesto verificado para conferir ") + entrada;
            const QString remoto = CaminhoRemoto(m_manifesto->pasta, entrada);
            const EntradaManifesto *esperado = m_manifesto->entrada(remoto);
            if (!esperado)
                return QStringLiteral("Arquivo recusado (não consta do manifesto): ") + remoto;
            if (QFileInfo(preparado).size() != esperado->tamanho)
                return QStringLiteral("Arquivo recusado (Tamanho diferente do manifesto): ") + remoto;
            // The bytes checked are the bytes copied.
            Resumo resumo;
            qint64 copiados = 0;
            const QString temporario = CopiarParaTemporario(preparado, instalado, [&](const char *d, qint64 n) {
                resumo.atualizar(d, n);
                copiados += n;
            });
            if (copiados != esperado->tamanho || resumo.final() != esperado->sha256) {
                QFile::remove(temporario);
                return QStringLiteral("Arquivo recusado (SHA-256 diferente do manifesto): ") + remoto;
            }
            if (Extensao(preparado) == QLatin1String("exe")
                && nome.compare(QLatin1String("Brelsys_launcher.exe"), Qt::CaseInsensitive) != 0) {
                RegistrarLog(QStringLiteral("Matando o processo ") + nome);
                plataforma::EncerrarProcessosPorNome(nome);
            }
            TrocarPeloTemporario(temporario, instalado);
            return QString();
        }
        if (Extensao(entrada) == QLatin1String("fsql"))
            return CopiarDaAtualizacao(entrada.chopped(4) + QStringLiteral("sql"), instalado.chopped(4) + QStringLiteral("sql"));
        return QStringLiteral("Arquivo ") + entrada + QStringLiteral(" não encontrado na pasta de atualização");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

QString Lancador::Programa7Zip() const
{
    const QString ferramenta = plataforma::ResolverSemCaixa(PastaFerramentas(), QStringLiteral("7z.exe"));
    if (plataforma::ExecutavelAqui(ferramenta))
        return ferramenta;
    for (const char *nome : {"7z", "7zz"}) {
        const QString sistema = QStandardPaths::findExecutable(QString::fromLatin1(nome));
        if (!sistema.isEmpty())
            return sistema;
    }
    return ferramenta;
}

void Lancador::Extrair(const QString &arquivo, const QString &pastaDestino)
{
    ExtrairConfinado(Programa7Zip(), arquivo, pastaDestino);
}

bool Lancador::AtualizarArquivo(const QString &entrada)
{
    QString instalado;
    try {
        instalado = CaminhoDaEntrada(entrada);
    } catch (const comum::Erro &) {
        // reported below, with the entry's other failures
    }
    return AtualizarArquivo(entrada, instalado);
}

bool Lancador::AtualizarArquivo(const QString &entrada, const QString &caminho)
{
    RegistrarLog(QStringLiteral("Atualizando arquivo ") + entrada);
    try {
        const QString instalado = caminho.isEmpty() ? CaminhoDaEntrada(entrada) : caminho;
        const QString backup = PastaBackup() + QLatin1Char('/') + Relativo(instalado);
        bool guardado = false;
        if (!modoTeste && QFileInfo(instalado).isFile()) {
            // The move replaces an older backup of the same file in one step.
            MoverSobre(instalado, backup);
            guardado = true;
        }
        const QString erro = CopiarDaAtualizacao(entrada, instalado);
        if (!erro.isEmpty()) {
            // The installed file is not left missing: it goes back from the backup at once.
            if (guardado && !QFileInfo::exists(instalado)) {
                try {
                    CopiarSobre(backup, instalado);
                } catch (const comum::Erro &) {
                }
            }
            throw comum::Erro(erro);
        }
        if (Extensao(instalado) == QLatin1String("zip")) {
            const QString pasta = QFileInfo(instalado).absolutePath();
            QDir().mkpath(pasta + QStringLiteral("/Update"));
            if (QFileInfo(instalado).fileName() == QLatin1String("BANCO.ZIP"))
                Extrair(instalado, pasta + QStringLiteral("/Update/"));
            else
                Extrair(instalado, pasta + QLatin1Char('/'));
            RegistrarLog(QStringLiteral("Extraindo arquivo ") + entrada);
        }
        RegistrarLog(entrada + QStringLiteral(" atualizado."));
        return true;
    } catch (const std::exception &e) {
        RegistrarLog(QStringLiteral("Erro ao atualizar arquivo ") + entrada + QStringLiteral(". ")
                     + QString::fromUtf8(e.what()));
        return false;
    }
}

bool Lancador::AplicarListagem(const QStringList &lista, const QString &pastaRemota, bool instalar, bool baixarTudo)
{
    const LogAbertoNaListagem log(*this);
    bool resultado = false;
    for (const QString &entrada : lista) {
        QString caminho;
        try {
            caminho = CaminhoDaEntrada(entrada);
        } catch (const comum::Erro &e) {
            RegistrarLog(QStringLiteral("Erro ao baixar arquivo: ") + entrada + QStringLiteral(". ") + e.mensagem());
            return false;
        }
        if (!baixarTudo && QFileInfo(caminho).isFile()) {
            if (AtualizarArquivo(entrada, caminho))
                continue;
            ReverterArquivos(lista);
            DescartarAtualizacao();
            return resultado;
        }
        if (!instalar && Extensao(caminho) == QLatin1String("ini")) {
            RegistrarLog(caminho + QStringLiteral(" deve ser pulado para evitar problema."));
            continue;
        }
        if (!BaixarArquivo(entrada, pastaRemota).isEmpty())
            return false;
        if (Extensao(caminho) == QLatin1String("zip")) {
          try {
            const QString pasta = QFileInfo(caminho).absolutePath();
            Extrair(caminho, pasta);
            if (QFileInfo(caminho).fileName().toUpper() == QLatin1String("BANCO.ZIP")) {
                QDir().mkpath(pasta + QStringLiteral("/Update"));
                RegistrarLog(QStringLiteral("Renomeando banco..."));
                const QString pdvNovo = plataforma::ResolverSemCaixa(pasta, QStringLiteral("datpdvnovo.FDB"));
                if (QFileInfo(pdvNovo).isFile()) {
                    CopiarSobre(pdvNovo, instalar ? plataforma::ResolverSemCaixa(pasta, QStringLiteral("datpdv.FDB"))
                                                  : pasta + QStringLiteral("/Update/datpdvnovo.FDB"));
                }
                const QString baseNova = plataforma::ResolverSemCaixa(pasta, QStringLiteral("basenovo.FDB"));
                if (QFileInfo(baseNova).isFile()) {
                    CopiarSobre(baseNova, instalar ? plataforma::ResolverSemCaixa(pasta, QStringLiteral("base.FDB"))
                                                   : pasta + QStringLiteral("/Update/basenovo.FDB"));
                }
                RegistrarLog(QStringLiteral("Extraindo arquivo ") + caminho);
            }
          } catch (const comum::Erro &e) {
            // A refused archive is a failed download.
            RegistrarLog(QStringLiteral("Erro ao baixar arquivo: ") + entrada + QStringLiteral(". ") + e.mensagem());
            return false;
          }
        }
        resultado = true;
    }
    return resultado;
}

void Lancador::ReverterArquivos(const QStringList &lista)
{
    for (const QString &entrada : lista) {
        RegistrarLog(QStringLiteral("Revertendo arquivo ") + entrada + QStringLiteral("..."));
        if (entrada == QLatin1String("Brelsys_launcher.exe"))
            continue;
        try {
            const QString instalado = CaminhoDaEntrada(entrada);
            const QString backup = PastaBackup() + QLatin1Char('/') + Relativo(instalado);
            if (QFileInfo(backup).isFile())
                CopiarSobre(backup, instalado);
        } catch (const comum::Erro &) {
            // Each entry is put back as far as it can be; the others go on.
        }
    }
    atualizacaoOk = false;
}

void Lancador::VerificarArquivosSistema(const QString &nomeLista)
{
    atualizacaoOk = true;
    RegistrarLog(QStringLiteral("Verificando arquivos do Sistema..."));
    const QStringList lista = comum::DividirLinhas(
        comum::LerArquivoTexto(plataforma::ResolverSemCaixa(Raiz(), nomeLista)).texto);
    AplicarListagem(lista, release + QLatin1Char('/'), false, false);
    if (!atualizacaoOk)
        return;
    ConferirBases();
    if (!m_manifesto)
        return;
    AplicarScriptServidor(plataforma::CaminhoLocal(QStringLiteral("Dependencias\\Script.fsql")));
}

void Lancador::ConferirBases()
{
    // Only after a release whose manifest was verified.
    if (!m_manifesto)
        return;
    const QString ferramenta = plataforma::ResolverSemCaixa(PastaFerramentas(), QStringLiteral("basediff.exe"));
    for (int i = 1; i <= 3; ++i) {
        RegistrarLog(QStringLiteral("Comparando bancos...") + QString::number(i) + QLatin1Char('.'));
        plataforma::ExecutarProcesso(ferramenta, plataforma::Janela::Normal, true, {QStringLiteral("-s")});
    }
}

void Lancador::VerificarTools()
{
    RegistrarLog(QStringLiteral("Verificando Tools..."));
    QDir().mkpath(PastaFerramentas());
    for (const char *nome : {"7z.exe", "7z.dll", "BaseDiff.exe"}) {
        if (!QFileInfo(plataforma::ResolverSemCaixa(PastaFerramentas(), QString::fromLatin1(nome))).isFile())
            BaixarArquivo(QStringLiteral("Ferramentas/") + QString::fromLatin1(nome), QString());
    }
}

bool Lancador::AtualizarLauncher()
{
    if (AtualizarArquivo(QStringLiteral("Brelsys_launcher.exe")))
        return true;
    RegistrarLog(QStringLiteral("Falha ao atualizar Launcher! Não será possível prosseguir com o resto da atualização."));
    return false;
}

bool Lancador::InstalarLauncher()
{
    const QString destino = plataforma::CaminhoLocal(QStringLiteral("\\Brelsys_launcher.exe"));
    const QFileInfo proprio(m_ambiente.caminhoPrograma);
    if (QFileInfo(destino).isFile()) {
        // The root may be reached through a link: only the resolved folders tell whether
        // this program already runs from there.
        if (MesmoCaminho(proprio.absolutePath(), Raiz()) || MesmoCaminho(proprio.absoluteFilePath(), destino))
            return true;
        if (m_ambiente.argumentos.value(0) == QLatin1String("-cup")) {
            RegistrarLog(QStringLiteral("Launcher já reiniciado com -cup fora de ") + Raiz()
                             + QStringLiteral(" (") + proprio.absolutePath()
                             + QStringLiteral("); prosseguindo sem nova troca."),
                         true);
            return true;
        }
        RegistrarLog(QStringLiteral("Launcher já instalado em ") + proprio.absolutePath() + QStringLiteral(", Trocando para ")
                     + Raiz() + QStringLiteral("..."));
    } else {
        RegistrarLog(QStringLiteral("Realizando instalação de launcher..."));
    }
    MoverSobre(proprio.absoluteFilePath(), destino);
    TornarExecutavelSePrograma(destino);
    ExecutarComoAdministrador(destino, {QStringLiteral("-cup")});
    return false;
}

} // namespace launcher
