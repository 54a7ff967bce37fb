/*
 * Brings release files onto the machine, either by download or from the staged update folder, and
 * puts them in place of the installed ones after checking them against a manifest. The manifest in
 * m_manifesto is the shared state: UsarManifestoPreparado loads the staged one and must succeed
 * before staged files are applied, while downloads fetch one on first need. A staged file is
 * located, copied and digested in one pass, and then renamed into place with the old file kept as
 * a backup. Failures travel as exceptions inside and leave most public steps as a logged message
 * with a false result or an error text.
 */
#include "launcher/nucleo/lancador.h"

#include "platform/erro.h"
#include "common/regional.h"
#include "common/texto.h"
#include "launcher/nucleo/arquivos.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/confianca.h"
#include "launcher/nucleo/extracao.h"
#include "launcher/nucleo/transferencia.h"
#include "platform/disco.h"
#include "platform/processos.h"
#include "platform/raiz.h"
#include "platform/ponto_de_falha.h"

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
    // canonicalFilePath is empty for a path that does not exist, and two missing paths would then
    // look equal; the cleaned texts are compared instead.
    if (ca.isEmpty() || cb.isEmpty())
        return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
    return ca.compare(cb, Qt::CaseInsensitive) == 0;
}

// Path of an installed file relative to the root, as found on disk.
QString Relativo(const QString &instalado)
{
    // The extra 1 drops the separator after the root: with root "/r", "/r/Dir/a.exe" gives
    // "Dir/a.exe". The path must therefore lie under Raiz().
    return instalado.mid(Raiz().size() + 1);
}

} // namespace

QString Lancador::CaminhoDaEntrada(const QString &entrada) const
{
    return CaminhoSob(Raiz(), entrada);
}

QString Lancador::PastaBackup() const
{
    // Keyed by versaoGeral, the version being left, while the manifests are asked for
    // versaoGeralUp.
    return Raiz() + QStringLiteral("/Backups/") + comum::FormatarGeral(versaoGeral);
}

Confianca &Lancador::confianca()
{
    // Built on first use and kept. The callback holds this object's pointer, so the Confianca must
    // not outlive the launcher that owns it.
    if (!m_confianca) {
        m_confianca = std::make_unique<Confianca>(m_config, [this](const QString &m) { RegistrarLog(m, true); });
    }
    return *m_confianca;
}

ExpectativaManifesto Lancador::ExpectativaManifestoDaMaquina(bool mirtana) const
{
    // The installation type and release held by this object take the place of the configured ones
    // in a copy, so m_config itself stays as it was read.
    Configuracao c = m_config;
    c.tipoInstalacao = tipoInstalacao;
    c.release = release;
    return ExpectativaDaMaquina(c, mirtana);
}

bool Lancador::UsarManifestoPreparado(bool mirtana)
{
    // Dropped before anything can fail: after a refusal no earlier manifest is left behind to
    // vouch for the staged files.
    m_manifesto.reset();
    ExpectativaManifesto e = ExpectativaManifestoDaMaquina(mirtana);
    e.versaoExata = versaoGeralUp;
    const QString caminho = CaminhoManifestoPreparado(e.lista);
    try {
        QFile f(caminho);
        // The folder is walked only when the manifest cannot be opened. No files at all means
        // nothing was staged; files without a manifest fall through to the refusal below. Hidden
        // and system files count too.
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
        // Asking for one byte over the limit keeps an oversized manifest recognisable by its
        // length, without loading the whole of it.
        const QByteArray dados = f.read(kMaxManifesto + 1);
        m_manifesto = confianca().conferir(dados, QStringLiteral("Update/") + NomeManifesto(e.lista), e);
        return true;
    } catch (const comum::Erro &erro) {
        RegistrarLog(QStringLiteral("Atualização recusada: ") + erro.mensagem());
        return false;
    }
}

// True only when the server's manifest was fetched and verified and its bytes differ from the
// staged ones. A server that cannot be reached or verified gives false, so the staged release is
// kept.
bool Lancador::ManifestoDiferenteDoServidor(bool mirtana)
{
    ExpectativaManifesto e = ExpectativaManifestoDaMaquina(mirtana);
    e.versaoExata = versaoGeralUp;
    // If the staged manifest cannot be opened, guardado stays empty and a verified server manifest
    // counts as different.
    QByteArray guardado, doServidor;
    QFile f(CaminhoManifestoPreparado(e.lista));
    if (f.open(QIODevice::ReadOnly))
        guardado = f.read(kMaxManifesto + 1);
    try {
        confianca().baixarManifesto(e, &doServidor);
    } catch (const comum::Erro &erro) {
        RegistrarLog(QStringLiteral("Manifesto do servidor não conferido: ") + erro.mensagem(), true);
        return false;
    }
    if (doServidor == guardado)
        return false;
    RegistrarLog(QStringLiteral("A versão ") + comum::FormatarGeral(versaoGeralUp)
                 + QStringLiteral(" guardada difere da versão do servidor (assinada de novo); ela será baixada de novo."));
    return true;
}

const Manifesto &Lancador::ManifestoParaBaixar()
{
    // Fetched once and reused by the downloads that follow. Unlike the staged case, no exact
    // version is set here on top of what the machine's expectation gives.
    if (!m_manifesto)
        m_manifesto = confianca().baixarManifesto(ExpectativaManifestoDaMaquina(possuiMirtana));
    return *m_manifesto;
}

QString Lancador::BaixarArquivo(const QString &entrada, const QString &pastaRemota)
{
    // An empty text is this method's success result, so in test mode callers carry on as if the
    // file had arrived although nothing was written.
    if (modoTeste) {
        RegistrarLog(QStringLiteral("Modo Teste, Pulando arquivo ") + entrada);
        return QString();
    }
    QString local;
    try {
        local = CaminhoDaEntrada(entrada);
    } catch (const comum::Erro &e) {
        // BaixarArquivoPara normally writes this line; it is not reached when the path is refused,
        // so the log gets it here.
        RegistrarLog(QStringLiteral("Baixando arquivo ") + entrada);
        const QString msg = e.mensagem();
        RegistrarLog(QStringLiteral("Erro ao baixar arquivo: ") + entrada + QStringLiteral(". ") + msg);
        return msg;
    }
    return BaixarArquivoPara(entrada, pastaRemota, local);
}

QString Lancador::BaixarArquivoPara(const QString &entrada, const QString &pastaRemota, const QString &local)
{
    RegistrarLog(QStringLiteral("Baixando arquivo ") + entrada);
    try {
        const Manifesto &manifesto = ManifestoParaBaixar();
        const QString remoto = CaminhoRemoto(pastaRemota, entrada);
        // The manifest is looked up by remote path, folder included, and an entry it does not list
        // is refused before the file is requested.
        const EntradaManifesto *esperado = manifesto.entrada(remoto);
        if (!esperado)
            throw comum::Erro(QStringLiteral("Arquivo recusado (não consta do manifesto): ") + remoto);
        OpcoesTransferencia opcoes;
        opcoes.tempoLimiteMs = m_config.tempoLimiteHttpMs;
        opcoes.taxaMinima = m_config.taxaMinimaHttp;
        opcoes.arquivoCA = m_config.urlReleaseCA;
        opcoes.progresso = [this](qint64 feitos, qint64 total) { emit progressoTransferencia(feitos, total); };
        try {
            BaixarParaArquivo(UrlDaRelease(m_config.urlRelease, pastaRemota, entrada), local, *esperado, opcoes);
        } catch (const comum::Erro &e) {
            // The end of the transfer is signalled on all three ways out, here, in the handler
            // below and after success, so a listener showing progress is not left waiting.
            emit fimTransferencia();
            throw comum::Erro(QStringLiteral("Arquivo recusado (") + e.mensagem() + QStringLiteral("): ") + remoto);
        } catch (...) {
            emit fimTransferencia();
            throw;
        }
        emit fimTransferencia();
        // Done only once the download has been accepted, so a refused file does not get execute
        // permission from here.
        TornarExecutavelSePrograma(local);
        return QString();
    } catch (const comum::Erro &e) {
        const QString msg = e.mensagem();
        RegistrarLog(QStringLiteral("Erro ao baixar arquivo: ") + entrada + QStringLiteral(". ") + msg);
        return msg;
    }
}

bool Lancador::BaixarListagem(const QString &nomeLista)
{
    RegistrarLog(QStringLiteral("Baixando listagem de arquivos."));
    try {
        return BaixarArquivo(nomeLista, QString()).isEmpty();
    } catch (const comum::Erro &e) {
        RegistrarLog(QStringLiteral("Erro ao baixar arquivos: ") + e.mensagem());
        return false;
    }
}

QString Lancador::CopiarDaAtualizacao(const QString &entrada)
{
    try {
        return CopiarDaAtualizacao(entrada, CaminhoDaEntrada(entrada));
    } catch (const comum::Erro &e) {
        return e.mensagem();
    }
}

// Finds the staged file for an entry together with its target and manifest record. Not finding it
// is no error here: arquivo stays empty and the caller decides what that means.
Lancador::ArquivoPreparado Lancador::LocalizarPreparado(const QString &entrada, const QString &instalado)
{
    if (m_pastaAtualizacao.isEmpty())
        m_pastaAtualizacao = PastaAtualizacao();
    auto procurar = [this](const QString &e) {
        const QString c = m_pastaAtualizacao + QLatin1Char('/') + e;
        // The exact spelling is tried first; the search without regard to case runs only when that
        // misses.
        if (QFileInfo(c).isFile())
            return c;
        const QString semCaixa = plataforma::ResolverSemCaixa(m_pastaAtualizacao, e);
        return QFileInfo(semCaixa).isFile() ? semCaixa : QString();
    };
    ArquivoPreparado p;
    p.entrada = entrada;
    p.instalado = instalado;
    p.arquivo = procurar(entrada);
    if (p.arquivo.isEmpty() && Extensao(entrada) == QLatin1String("fsql")) {
        // A missing ".fsql" is taken from the ".sql" file of the same name, under its own name.
        p.entrada = entrada.chopped(4) + QStringLiteral("sql");
        // The target changes name along with the entry: "Script.fsql" loses its last four letters
        // and becomes "Script.sql". Callers must therefore use p.entrada and p.instalado from here
        // on, not the names they passed in.
        p.instalado = instalado.chopped(4) + QStringLiteral("sql");
        p.arquivo = procurar(p.entrada);
    }
    if (m_manifesto) {
        // Looked up after the ".sql" fallback, so size and digest belong to the file actually
        // found.
        p.remoto = CaminhoRemoto(m_manifesto->pasta, p.entrada);
        p.esperado = m_manifesto->entrada(p.remoto);
    }
    return p;
}

// Returns a checked temporary file beside the target. The caller owns it and must either rename it
// into place or delete it.
QString Lancador::CopiaConferida(const ArquivoPreparado &p)
{
    if (!m_manifesto)
        throw ReleaseInutilizavel(QStringLiteral("Nenhum manifesto verificado para conferir ") + p.entrada);
    if (!p.esperado)
        throw ReleaseInutilizavel(QStringLiteral("Arquivo recusado (não consta do manifesto): ") + p.remoto);
    // A file of the wrong size is turned away before any disk space or time goes into copying it.
    if (QFileInfo(p.arquivo).size() != p.esperado->tamanho)
        throw ReleaseInutilizavel(QStringLiteral("Arquivo recusado (Tamanho diferente do manifesto): ") + p.remoto);
    // The bytes checked are the bytes copied.
    Resumo resumo;
    qint64 copiados = 0;
    const QString temporario = CopiarParaTemporario(p.arquivo, p.instalado, [&](const char *d, qint64 n) {
        resumo.atualizar(d, n);
        copiados += n;
    });
    // The bytes are counted again because the file may have changed since its size was read. On a
    // mismatch the temporary is deleted, so no refused copy stays beside the target.
    if (copiados != p.esperado->tamanho || resumo.final() != p.esperado->sha256) {
        QFile::remove(temporario);
        throw ReleaseInutilizavel(QStringLiteral("Arquivo recusado (SHA-256 diferente do manifesto): ") + p.remoto);
    }
    return temporario;
}

// The same checks as CopiaConferida without making a copy. A release that does not match raises
// ReleaseInutilizavel; a file that cannot be read raises comum::Erro, which does not condemn the
// release.
void Lancador::ConferirPreparado(const ArquivoPreparado &p)
{
    if (!m_manifesto)
        throw ReleaseInutilizavel(QStringLiteral("Nenhum manifesto verificado para conferir ") + p.entrada);
    if (!p.esperado)
        throw ReleaseInutilizavel(QStringLiteral("Arquivo recusado (não consta do manifesto): ") + p.remoto);
    QFile f(p.arquivo);
    // Unbuffered, because the loop already reads large blocks into its own buffer and a second one
    // inside QFile would only add copying.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw comum::Erro(QStringLiteral("Não foi possível ler ") + p.arquivo + QStringLiteral(": ") + f.errorString());
    // Read to one byte past the size the manifest gives: a longer file is refused unread.
    // One buffer per call, not per thread: mingw's runtime frees a thread's own storage before
    // the destructors of its thread_local objects run, which then write into freed memory
    // (the heap of a program that copies on threads that end was found broken under wine).
    QByteArray bloco(256 * 1024, Qt::Uninitialized);
    Resumo resumo;
    qint64 lidos = 0;
    for (;;) {
        // For an expected 300000 bytes the first request is 262144 and the second 37857, one more
        // than the 37856 left. A matching file then ends on a read of 0, while a longer one shows
        // its extra byte.
        const qint64 n = f.read(bloco.data(), qMin<qint64>(bloco.size(), p.esperado->tamanho - lidos + 1));
        if (n < 0)
            throw comum::Erro(QStringLiteral("Não foi possível ler ") + p.arquivo + QStringLiteral(": ") + f.errorString());
        if (n == 0)
            break;
        lidos += n;
        // Leaves with lidos one too high, so the size test after the loop reports the error and
        // the digest is not consulted.
        if (lidos > p.esperado->tamanho)
            break;
        resumo.atualizar(bloco.constData(), n);
    }
    if (lidos != p.esperado->tamanho)
        throw ReleaseInutilizavel(QStringLiteral("Arquivo recusado (Tamanho diferente do manifesto): ") + p.remoto);
    if (resumo.final() != p.esperado->sha256)
        throw ReleaseInutilizavel(QStringLiteral("Arquivo recusado (SHA-256 diferente do manifesto): ") + p.remoto);
}

void Lancador::MatarSePrograma(const QString &arquivo)
{
    // The launcher is exempt because it is the program doing the update and would end itself
    // halfway. Other programs are stopped by file name, before their file is replaced.
    const QString nome = QFileInfo(arquivo).fileName();
    if (Extensao(arquivo) == QLatin1String("exe")
        && nome.compare(QLatin1String("Brelsys_launcher.exe"), Qt::CaseInsensitive) != 0) {
        RegistrarLog(QStringLiteral("Matando o processo ") + nome);
        plataforma::EncerrarProcessosPorNome(nome);
    }
}

void Lancador::ConferirEspaco(qint64 bytes)
{
    // The shortfall is rounded up to whole megabytes: with 100 MB free and 101.5 MB needed the
    // message says 2 MB, and a single missing byte says 1 MB. A negative free space skips the
    // check.
    const qint64 mb = 1024 * 1024;
    const qint64 necessario = bytes + qint64(m_config.margemDiscoMb) * mb;
    const qint64 livre = plataforma::EspacoLivreNaPasta(Raiz());
    if (livre >= 0 && livre < necessario) {
        throw comum::Erro(QStringLiteral("Espaço insuficiente para aplicar a versão ") + comum::FormatarGeral(versaoGeralUp)
                          + QStringLiteral(": faltam ") + QString::number((necessario - livre + mb - 1) / mb)
                          + QStringLiteral(" MB (sem espaço em disco)"));
    }
}

QString Lancador::CopiarDaAtualizacao(const QString &entrada, const QString &instalado)
{
    try {
        const ArquivoPreparado p = LocalizarPreparado(entrada, instalado);
        if (p.arquivo.isEmpty())
            return QStringLiteral("Arquivo ") + p.entrada + QStringLiteral(" não encontrado na pasta de atualização");
        // The copy is checked before the running program is stopped, so a refused file does not
        // interrupt it. This path replaces the installed file without keeping a backup.
        const QString temporario = CopiaConferida(p);
        MatarSePrograma(p.arquivo);
        TrocarPeloTemporario(temporario, p.instalado);
        return QString();
    } catch (const comum::Erro &e) {
        return e.mensagem();
    }
}

QString Lancador::Programa7Zip() const
{
    // The release's own tool comes first, then a 7-Zip from the system's search path.
    const QString ferramenta = plataforma::ResolverSemCaixa(PastaFerramentas(), QStringLiteral("7z.exe"));
    if (plataforma::ExecutavelAqui(ferramenta))
        return ferramenta;
    for (const char *nome : {"7z", "7zz"}) {
        const QString sistema = QStandardPaths::findExecutable(QString::fromLatin1(nome));
        if (!sistema.isEmpty())
            return sistema;
    }
    // With nothing usable found, the expected tool path is returned anyway, so the check in
    // Extrair deals with it and a refusal names that path.
    return ferramenta;
}

void Lancador::Extrair(const QString &arquivo, const QString &pastaDestino)
{
    const QString programa = Programa7Zip();
    // The slash added after the folder keeps a sibling whose name merely begins the same way from
    // passing as the tools folder. Cleaning both paths evens out separators first.
    const Execucao tipo = QDir::cleanPath(programa).startsWith(QDir::cleanPath(PastaFerramentas()) + QLatin1Char('/'))
                              ? Execucao::DaRelease
                              : Execucao::Externo; // the system's own 7-Zip
    if (!ConferirAntesDeExecutar(programa, tipo))
        throw comum::Erro(QStringLiteral("Execução recusada: ") + programa);
    const QString dll = plataforma::ResolverSemCaixa(PastaFerramentas(), QStringLiteral("7z.dll"));
    // 7z.exe loads this library, so it has to pass the same check before the program starts. A
    // missing library is not refused here, and the system's 7-Zip does not use this copy.
    if (tipo == Execucao::DaRelease && QFileInfo(dll).isFile() && !ConferirAntesDeExecutar(dll, Execucao::DaRelease))
        throw comum::Erro(QStringLiteral("Execução recusada: ") + dll);
    ExtrairConfinado(programa, arquivo, pastaDestino, m_config.tempoLimiteFerramentaMs);
}

bool Lancador::AtualizarArquivo(const QString &entrada)
{
    QString instalado;
    try {
        instalado = CaminhoDaEntrada(entrada);
    } catch (const comum::Erro &) {
        // reported below, with the entry's other failures
    }
    // An empty path makes the other overload resolve the entry again inside its own try, where the
    // same error is raised, logged and turned into false.
    return AtualizarArquivo(entrada, instalado);
}

bool Lancador::AtualizarArquivo(const QString &entrada, const QString &caminho)
{
    RegistrarLog(QStringLiteral("Atualizando arquivo ") + entrada);
    try {
        const ArquivoPreparado p = LocalizarPreparado(entrada, caminho.isEmpty() ? CaminhoDaEntrada(entrada) : caminho);
        if (p.arquivo.isEmpty())
            throw ReleaseInutilizavel(QStringLiteral("Arquivo ") + p.entrada
                                      + QStringLiteral(" não encontrado na pasta de atualização"));
        // Taken from p and not from the argument, since the ".sql" fallback may have changed the
        // target's name.
        const QString &instalado = p.instalado;
        // Already the release's file (the launcher replaced itself at the previous start):
        // nothing to do, and its backup of the version being left stays as it is.
        if (p.esperado && QFileInfo(instalado).isFile() && QFileInfo(instalado).size() == p.esperado->tamanho
            && ResumoDoArquivo(instalado) == p.esperado->sha256) {
            // The size was compared before the digest, so an installed file of another length is
            // not read through just to find it differs.
            RegistrarLog(entrada + QStringLiteral(" atualizado."));
            return true;
        }
        // Only the new copy needs room, as the old file is renamed into the backup folder and not
        // copied. Without a manifest record just the margin is asked for, and CopiaConferida
        // refuses the file next.
        ConferirEspaco(p.esperado ? p.esperado->tamanho : 0);
        // The new file is whole and checked beside the installed one before the installed
        // one moves: a full disk leaves the installed file where it is.
        const QString temporario = CopiaConferida(p);
        // Outside the update's journal (the launcher replacing itself): what takes the
        // installed file's place is on the disk before the rename, and the renames are once
        // they are made, or a power cut leaves the name with none of its bytes.
        try {
            plataforma::SincronizarArquivo(temporario);
        } catch (...) {
            QFile::remove(temporario);
            throw;
        }
        QString backup;
        // backup stays empty in test mode or when nothing was installed, and the steps below read
        // that as no file to put back and no backup folder to flush.
        if (!modoTeste && QFileInfo(instalado).isFile()) {
            // The backup keeps the file's place under the root: "Dir/a.exe" goes to
            // "Backups/<version>/Dir/a.exe", with a suffix if that name is taken.
            backup = CaminhoLivre(PastaBackup() + QLatin1Char('/') + Relativo(instalado));
            try {
                MoverSemCopia(instalado, backup);
            } catch (...) {
                // Without a backup the replacement does not go ahead, so the checked copy is
                // dropped.
                QFile::remove(temporario);
                throw;
            }
        }
        // Stopped only now, with the copy checked and the backup made, so the program is down for
        // little more than the rename.
        MatarSePrograma(p.arquivo);
        try {
            // The new file's data reach the disk before its name replaces the installed one,
            // and both folders after: a power cut leaves the old file or the new one whole (the
            // launcher replacing itself restarts from this file at once).
            plataforma::SincronizarArquivo(temporario);
            TrocarPeloTemporario(temporario, instalado);
            plataforma::SincronizarPasta(QFileInfo(instalado).absolutePath());
            if (!backup.isEmpty())
                plataforma::SincronizarPasta(QFileInfo(backup).absolutePath());
        } catch (...) {
            // From the backup rename until the swap the installed name does not exist; any failure
            // in between puts the old file back before the error goes on to the handlers below.
            if (!backup.isEmpty())
                MoverSemCopia(backup, instalado);
            throw;
        }
        // The flushes above cover only the two immediate folders. Backup folders created on the
        // way need their own names written in the folders above them.
        SincronizarPastasAteARaiz({instalado, backup}, Raiz());
        if (Extensao(instalado) == QLatin1String("zip")) {
            const QString pasta = QFileInfo(instalado).absolutePath();
            // BANCO.ZIP is unpacked into this subfolder and so does not overwrite the files beside
            // the archive; other archives are unpacked where they lie.
            QDir().mkpath(pasta + QStringLiteral("/Update"));
            if (QFileInfo(instalado).fileName() == QLatin1String("BANCO.ZIP"))
                Extrair(instalado, pasta + QStringLiteral("/Update/"));
            else
                Extrair(instalado, pasta + QLatin1Char('/'));
            RegistrarLog(QStringLiteral("Extraindo arquivo ") + entrada);
        }
        RegistrarLog(entrada + QStringLiteral(" atualizado."));
        return true;
    } catch (const ReleaseInutilizavel &e) {
        // The staged release cannot be used as it stands: the downloader fetches it again.
        RegistrarLog(QStringLiteral("Erro ao atualizar arquivo ") + entrada + QStringLiteral(". ") + e.mensagem());
        // Reached only for a release that failed its checks. The next handler, for errors such as
        // a full disk or a failed rename, keeps the staged files so they can be tried again.
        DescartarAtualizacao();
        return false;
    } catch (const comum::Erro &e) {
        RegistrarLog(QStringLiteral("Erro ao atualizar arquivo ") + entrada + QStringLiteral(". ")
                     + e.mensagem());
        return false;
    }
}

bool Lancador::AplicarListagem(const QStringList &lista, const QString &pastaRemota, bool instalar, bool baixarTudo)
{
    // An update is one transaction: everything checked and copied first, then replaced
    // with a journal, and put back whole when any step fails.
    if (!instalar && !baixarTudo)
        return AplicarTransacao(lista, pastaRemota);
    const LogAbertoNaListagem log(*this);
    // Becomes true once one entry has gone through, so an empty list, or one whose entries were
    // all skipped, returns false.
    bool resultado = false;
    for (const QString &entrada : lista) {
        QString caminho;
        try {
            caminho = CaminhoDaEntrada(entrada);
        } catch (const comum::Erro &e) {
            RegistrarLog(QStringLiteral("Erro ao baixar arquivo: ") + entrada + QStringLiteral(". ") + e.mensagem());
            return false;
        }
        // Outside an installation the machine's own settings files are kept; with instalar set
        // they are fetched like the rest.
        if (!instalar && Extensao(caminho) == QLatin1String("ini")) {
            RegistrarLog(caminho + QStringLiteral(" deve ser pulado para evitar problema."));
            continue;
        }
        // A non-empty text is an error. The first one ends the list, and files already placed by
        // earlier entries stay, since this path keeps no journal.
        if (!BaixarArquivo(entrada, pastaRemota).isEmpty())
            return false;
        if (Extensao(caminho) == QLatin1String("zip")) {
          try {
            const QString pasta = QFileInfo(caminho).absolutePath();
            Extrair(caminho, pasta);
            // The archive has just been unpacked beside itself. For the database archive the new
            // files are then copied on from there, and one that is absent is passed over.
            if (QFileInfo(caminho).fileName().toUpper() == QLatin1String("BANCO.ZIP")) {
                QDir().mkpath(pasta + QStringLiteral("/Update"));
                RegistrarLog(QStringLiteral("Renomeando banco..."));
                const QString pdvNovo = plataforma::ResolverSemCaixa(pasta, QStringLiteral("datpdvnovo.FDB"));
                if (QFileInfo(pdvNovo).isFile()) {
                    // An installation puts the new database straight under its working name, found
                    // in whatever case it has on disk. Otherwise it goes to the Update subfolder
                    // and the working database is left alone.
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
    // With a journal open, the journal alone decides what is put back and lista is not consulted.
    // Without one, only the log lines are written and no file is touched.
    if (m_diario) {
        ReverterDiario(*m_diario);
    } else {
        for (const QString &entrada : lista)
            RegistrarLog(QStringLiteral("Revertendo arquivo ") + entrada + QStringLiteral("..."));
    }
    // Cleared in both cases; VerificarArquivosSistema reads this flag to decide whether the
    // database step may run.
    atualizacaoOk = false;
}

void Lancador::VerificarArquivosSistema(const QString &nomeLista)
{
    // Set before the list is applied and tested after it: the outcome comes back through this
    // flag, not through the return value of AplicarListagem.
    atualizacaoOk = true;
    RegistrarLog(QStringLiteral("Verificando arquivos do Sistema..."));
    const QStringList lista = comum::DividirLinhas(
        comum::LerArquivoTexto(plataforma::ResolverSemCaixa(Raiz(), nomeLista)).texto);
    // Both flags false select the transactional path, so the files come from the staged release
    // and are not downloaded one by one.
    AplicarListagem(lista, release + QLatin1Char('/'), false, false);
    if (!atualizacaoOk)
        return;
    // Runs only after the files went in. The release's script is named only when a verified
    // manifest is loaded.
    AplicarNoBanco(m_manifesto ? QStringLiteral("Dependencias\\Script.fsql") : QString());
}

bool Lancador::ConferirBases()
{
    // Only after a release whose manifest was verified (or whose apply is being finished).
    if (!m_manifesto && !m_diario)
        return true;
    const QString ferramenta = plataforma::ResolverSemCaixa(PastaFerramentas(), QStringLiteral("basediff.exe"));
    // All three rounds run unless the tool is refused or exceeds its time limit, the two cases
    // that give false; any other end of the process leads on to the next round. The tool is
    // checked again before each start.
    for (int i = 1; i <= 3; ++i) {
        RegistrarLog(QStringLiteral("Comparando bancos...") + QString::number(i) + QLatin1Char('.'));
        if (!ConferirAntesDeExecutar(ferramenta, Execucao::DaRelease))
            return false;
        const plataforma::FimProcesso fim = plataforma::ExecutarProcessoAte(
            ferramenta, plataforma::Janela::Normal, m_config.tempoLimiteFerramentaMs, {QStringLiteral("-s")});
        if (fim == plataforma::FimProcesso::TempoEsgotado) {
            RegistrarLog(QStringLiteral("A comparação de bancos não terminou em ")
                         + QString::number(m_config.tempoLimiteFerramentaMs / 1000) + QStringLiteral(" s e foi encerrada."));
            return false;
        }
        plataforma::PontoDeFalha("comparacao");
    }
    return true;
}

void Lancador::VerificarTools()
{
    RegistrarLog(QStringLiteral("Verificando Tools..."));
    QDir().mkpath(PastaFerramentas());
    for (const char *nome : {"7z.exe", "7z.dll", "BaseDiff.exe"}) {
        // Only missing tools are fetched. A failed download is logged by BaixarArquivo and does
        // not stop the loop, as Extrair can still fall back on a 7-Zip from the system.
        if (!QFileInfo(plataforma::ResolverSemCaixa(PastaFerramentas(), QString::fromLatin1(nome))).isFile())
            BaixarArquivo(QStringLiteral("Ferramentas/") + QString::fromLatin1(nome), QString());
    }
}

bool Lancador::AtualizarLauncher()
{
    // False tells the caller to stop, so that the rest of a release is not applied by a launcher
    // that could not be brought up to it.
    if (AtualizarArquivo(QStringLiteral("Brelsys_launcher.exe")))
        return true;
    RegistrarLog(QStringLiteral("Falha ao atualizar Launcher! Não será possível prosseguir com o resto da atualização."));
    return false;
}

// True means this process should carry on as the launcher. False means it should end, either
// because the installed copy has been started in its place or because that start was refused.
bool Lancador::InstalarLauncher()
{
    const QString destino = plataforma::CaminhoLocal(QStringLiteral("\\Brelsys_launcher.exe"));
    const QFileInfo proprio(m_ambiente.caminhoPrograma);
    if (QFileInfo(destino).isFile()) {
        // The root may be reached through a link: only the resolved folders tell whether
        // this program already runs from there.
        if (MesmoCaminho(proprio.absolutePath(), Raiz()) || MesmoCaminho(proprio.absoluteFilePath(), destino))
            return true;
        // "-cup" marks a process started by the handover below. If its location still does not
        // match the root, carrying on here prevents an endless chain of moves and restarts.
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
    // The copy handed over to is this very program (an installer copy need not be any
    // release's build): the file started must be the file that was moved, byte for byte.
    QByteArray resumo;
    // Taken before the move, since afterwards the source path no longer holds the file. A failed
    // read leaves the digest empty and is settled by the comparison below.
    try {
        resumo = ResumoDoArquivo(proprio.absoluteFilePath());
    } catch (const comum::Erro &e) {
        RegistrarLog(e.mensagem(), true);
    }
    MoverSobre(proprio.absoluteFilePath(), destino);
    TornarExecutavelSePrograma(destino);
    QByteArray depois;
    try {
        depois = ResumoDoArquivo(destino);
    } catch (const comum::Erro &) {
    }
    // The empty case is tested on its own: if both reads failed, the two empty digests would
    // compare equal and an unchecked file would be started.
    if (conferirAoExecutar && (resumo.isEmpty() || depois != resumo)) {
        RegistrarLog(QStringLiteral("Execução recusada: Brelsys_launcher.exe (diferente do launcher que o instalou)"), true);
        return false;
    }
    // The installed copy takes over with "-cup", and the false that follows tells this process to
    // leave the work to it.
    ExecutarComoAdministrador(destino, {QStringLiteral("-cup")});
    return false;
}

} // namespace launcher
