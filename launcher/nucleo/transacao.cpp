// An update applied as one transaction: the release's files are checked against the
// manifest, the installed ones are renamed to their backups and the release's files renamed
// into place from the update folder under a journal (copied beside the installed ones first
// when the update folder is on another file system), and any failure (or a crash, found at
// the next start) puts every file back by rename, the release's files into the update folder
// again. Once the databases have been touched the release is finished instead.
#include "launcher/nucleo/lancador.h"

#include "platform/erro.h"
#include "common/regional.h"
#include "launcher/nucleo/arquivos.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/diario.h"
#include "platform/arquivos.h"
#include "platform/disco.h"
#include "platform/gravacao.h"
#include "platform/raiz.h"
#include "platform/ponto_de_falha.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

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

QString Relativo(const QString &raiz, const QString &absoluto)
{
    return absoluto.isEmpty() ? QString() : absoluto.mid(raiz.size() + 1);
}

QString Absoluto(const QString &raiz, const QString &relativo)
{
    return relativo.isEmpty() ? QString() : raiz + QLatin1Char('/') + relativo;
}

void SincronizarRaiz()
{
    plataforma::SincronizarDisco(Raiz());
}

bool Existe(const QString &caminho)
{
    return QFileInfo::exists(caminho) || QFileInfo(caminho).isSymLink();
}

void SincronizarPastas(const QStringList &arquivos)
{
    SincronizarPastasAteARaiz(arquivos, Raiz());
}

// Every file of the journal where it now stands reaches the disk with its folder (and the
// folders it left: the update folder, the backups). Then the whole file system once more,
// for what an archive extracted. The file system may not see the last call (a file system in
// user space does not), so the first part is what makes the apply durable by the rules:
// fsync of each file, fsync of each folder.
void SincronizarItens(const QString &raiz, const QList<ItemDiario> &itens)
{
    QStringList tocados;
    for (const ItemDiario &item : itens) {
        const QString instalado = Absoluto(raiz, item.instalado);
        if (QFileInfo(instalado).isFile())
            plataforma::SincronizarArquivo(instalado);
        tocados << instalado << Absoluto(raiz, item.backup) << Absoluto(raiz, item.temporario);
    }
    SincronizarPastas(tocados);
    SincronizarRaiz();
}

bool Igual(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The file on disk is the one the manifest entry gives (size, then SHA-256).
bool ConfereComEntrada(const QString &arquivo, const EntradaManifesto *e)
{
    const QFileInfo info(arquivo);
    if (!e || !info.isFile() || info.size() != e->tamanho)
        return false;
    try {
        return ResumoDoArquivo(arquivo) == e->sha256;
    } catch (const comum::Erro &) {
        return false;
    }
}

// The scripts an update runs on the server database.
const QStringList &ScriptsDaRelease()
{
    static const QStringList s{QStringLiteral("Dependencias\\Script.fsql"), QStringLiteral("PDV\\SQL MIRTANA.fsql")};
    return s;
}

} // namespace

const EntradaManifesto *Lancador::EntradaDoItem(const ItemDiario &item) const
{
    if (!m_manifesto)
        return nullptr;
    QString usado = item.entrada;
    if (Extensao(item.entrada) == QLatin1String("fsql") && Extensao(item.instalado) == QLatin1String("sql"))
        usado = item.entrada.chopped(4) + QStringLiteral("sql");
    return m_manifesto->entrada(CaminhoRemoto(m_manifesto->pasta, usado));
}

void Lancador::ConferirDiario(const DiarioAplicacao &diario, const Versoes &instaladas)
{
    const QString raiz = Raiz();
    if (comum::FormatarGeral(diario.versaoDe) != comum::FormatarGeral(instaladas.geral))
        throw comum::Erro(QStringLiteral("parte da versão ") + comum::FormatarGeral(diario.versaoDe)
                          + QStringLiteral(", instalada ") + comum::FormatarGeral(instaladas.geral));
    const QByteArray dados = LerManifestoDiario();
    if (dados.isEmpty())
        throw comum::Erro(QStringLiteral("sem o manifesto da release ao lado"));
    Manifesto m;
    try {
        m = LerManifesto(dados);
    } catch (const comum::Erro &e) {
        throw comum::Erro(QStringLiteral("Manifesto recusado (formato: ") + e.mensagem() + QStringLiteral("): Backups/")
                          + QFileInfo(CaminhoManifestoDiario()).fileName());
    }
    // The signature, the keys of the root the chain proves, this machine's list and folder,
    // and the journal's target version: as when the apply began.
    ExpectativaManifesto e = ExpectativaManifestoDaMaquina(m.lista == QLatin1String("Mirtana.txt"));
    e.versaoExata = diario.versaoPara;
    e.conferirValidade = false;
    m_manifesto = confianca().conferir(dados, QStringLiteral("Backups/") + QFileInfo(CaminhoManifestoDiario()).fileName(), e);

    if (!diario.script.isEmpty() && !ScriptsDaRelease().contains(diario.script))
        throw comum::Erro(QStringLiteral("script ") + diario.script + QStringLiteral(" não é o de uma release"));
    const QString backups = QStringLiteral("Backups/") + comum::FormatarGeral(diario.versaoDe) + QLatin1Char('/');
    const QString atualizacao = Relativo(raiz, QDir::cleanPath(PastaAtualizacao()));
    static const QRegularExpression outroNome(QStringLiteral("^\\.~[0-9]{1,9}$"));
    QSet<QString> vistos;
    for (const ItemDiario &item : diario.itens) {
        const QString qual = QStringLiteral(" (item ") + item.entrada + QLatin1Char(')');
        // Only where the entry itself goes, below the root.
        QString esperado;
        try {
            esperado = Relativo(raiz, CaminhoDaEntrada(item.entrada));
        } catch (const comum::Erro &erro) {
            throw comum::Erro(erro.mensagem() + qual);
        }
        const bool sql = Extensao(item.entrada) == QLatin1String("fsql") && Igual(item.instalado, esperado.chopped(4) + QStringLiteral("sql"));
        if (!Igual(item.instalado, esperado) && !sql)
            throw comum::Erro(QStringLiteral("arquivo instalado ") + item.instalado + QStringLiteral(" não é o da entrada") + qual);
        if (vistos.contains(item.instalado.toLower()))
            throw comum::Erro(QStringLiteral("arquivo repetido") + qual);
        vistos.insert(item.instalado.toLower());
        if (!EntradaDoItem(item))
            throw comum::Erro(QStringLiteral("não consta do manifesto") + qual);
        if (!item.backup.isEmpty()
            && !(item.backup.startsWith(backups + item.instalado, Qt::CaseInsensitive)
                 && (item.backup.size() == backups.size() + item.instalado.size()
                     || outroNome.match(item.backup.mid(backups.size() + item.instalado.size())).hasMatch())))
            throw comum::Erro(QStringLiteral("cópia de segurança ") + item.backup + QStringLiteral(" fora do lugar") + qual);
        const QString usado = sql ? item.entrada.chopped(4) + QStringLiteral("sql") : item.entrada;
        const QString temporario = item.movido ? atualizacao + QLatin1Char('/') + QString(usado).replace(QLatin1Char('\\'), QLatin1Char('/'))
                                               : item.instalado + QStringLiteral(".novo~");
        if (item.movido ? !Igual(item.temporario, temporario) : item.temporario != temporario)
            throw comum::Erro(QStringLiteral("arquivo da release ") + item.temporario + QStringLiteral(" fora do lugar") + qual);
        // Once the databases are reached every file is in place, as the manifest has it.
        if (diario.fase == DiarioAplicacao::Fase::Banco && !ConfereComEntrada(Absoluto(raiz, item.instalado), EntradaDoItem(item)))
            throw comum::Erro(QStringLiteral("arquivo ") + item.instalado + QStringLiteral(" diferente do manifesto"));
    }
    if (diario.fase == DiarioAplicacao::Fase::Banco && !diario.script.isEmpty()) {
        const QString script = plataforma::CaminhoLocal(diario.script);
        const QString remoto = CaminhoRemoto(m_manifesto->pasta, diario.script);
        if (QFileInfo(script).isFile() && !ConfereComEntrada(script, m_manifesto->entrada(remoto)))
            throw comum::Erro(QStringLiteral("script ") + diario.script + QStringLiteral(" diferente do manifesto"));
    }
}

bool Lancador::ReleaseInutilizavelNaAplicacao(const QString &entrada, const QString &motivo)
{
    RegistrarLog(QStringLiteral("Erro ao atualizar arquivo ") + entrada + QStringLiteral(". ") + motivo);
    atualizacaoOk = false;
    DescartarAtualizacao();
    return false;
}

bool Lancador::AplicacaoAdiada()
{
    atualizacaoOk = false;
    RegistrarLog(QStringLiteral("A versão ") + comum::FormatarGeral(versaoGeralUp)
                     + QStringLiteral(" continua guardada e será aplicada numa próxima inicialização."),
                 true);
    return false;
}

bool Lancador::PlanejarAplicacao(const QStringList &lista, const QString &pastaRemota, QList<PlanoArquivo> &planos)
{
    qint64 necessario = 0;
    for (const QString &entrada : lista) {
        QString caminho;
        try {
            caminho = CaminhoDaEntrada(entrada);
        } catch (const comum::Erro &e) {
            RegistrarLog(QStringLiteral("Erro ao baixar arquivo: ") + entrada + QStringLiteral(". ") + e.mensagem());
            atualizacaoOk = false;
            DescartarAtualizacao();
            return false;
        }
        const QFileInfo infoInstalado(caminho);
        const bool existia = infoInstalado.isFile();
        if (!existia && Extensao(caminho) == QLatin1String("ini")) {
            RegistrarLog(caminho + QStringLiteral(" deve ser pulado para evitar problema."));
            continue;
        }
        ArquivoPreparado p = LocalizarPreparado(entrada, caminho);
        if (p.arquivo.isEmpty() && !existia && modoTeste) {
            RegistrarLog(QStringLiteral("Modo Teste, Pulando arquivo ") + entrada);
            continue;
        }
        if (p.arquivo.isEmpty() && !existia) {
            // A file new to this machine that the update folder lacks comes from the server
            // into the update folder first, so the installation is still untouched if it fails.
            QString destino;
            try {
                destino = CaminhoSob(m_pastaAtualizacao, entrada);
            } catch (const comum::Erro &e) {
                return ReleaseInutilizavelNaAplicacao(entrada, e.mensagem());
            }
            if (!BaixarArquivoPara(entrada, pastaRemota, destino).isEmpty())
                return AplicacaoAdiada();
            p = LocalizarPreparado(entrada, caminho);
        }
        if (p.arquivo.isEmpty())
            return ReleaseInutilizavelNaAplicacao(entrada, QStringLiteral("Arquivo ") + p.entrada
                                                               + QStringLiteral(" não encontrado na pasta de atualização"));
        if (!p.esperado)
            return ReleaseInutilizavelNaAplicacao(
                entrada, m_manifesto ? QStringLiteral("Arquivo recusado (não consta do manifesto): ") + p.remoto
                                     : QStringLiteral("Nenhum manifesto verificado para conferir ") + entrada);
        const QFileInfo infoAlvo = p.instalado == caminho ? infoInstalado : QFileInfo(p.instalado);
        const bool instaladoExiste = infoAlvo.isFile();
        if (instaladoExiste && infoAlvo.size() == p.esperado->tamanho
            && ResumoDoArquivo(p.instalado) == p.esperado->sha256) {
            RegistrarLog(entrada + QStringLiteral(" já está como a versão nova."), true);
            continue;
        }
        PlanoArquivo pl;
        pl.entrada = entrada;
        pl.preparado = p;
        pl.instalado = p.instalado;
        pl.existia = instaladoExiste;
        pl.extrair = Extensao(p.instalado) == QLatin1String("zip");
        planos.append(pl);
        necessario += p.esperado->tamanho;
    }
    try {
        ConferirEspaco(necessario);
    } catch (const comum::Erro &e) {
        RegistrarLog(e.mensagem());
        return AplicacaoAdiada();
    }
    return true;
}

DiarioAplicacao Lancador::DiarioDoPlano(const QList<PlanoArquivo> &planos) const
{
    const QString raiz = Raiz();
    // Whether the update folder and an installed file's folder are on one file system, asked
    // once per pair of folders.
    QHash<QString, bool> mesmoSistema, pastaExiste;
    const QString pastaBackup = PastaBackup() + QLatin1Char('/');
    DiarioAplicacao diario;
    diario.versaoDe = versaoGeral;
    diario.versaoPara = versaoGeralUp;
    for (const PlanoArquivo &pl : planos) {
        ItemDiario item;
        item.entrada = pl.entrada;
        item.instalado = Relativo(raiz, pl.instalado);
        // A backup of the version being left is written once: one already there stays.
        if (pl.existia && !modoTeste) {
            // In a folder not made yet (the usual case) every name is free.
            const QString desejado = pastaBackup + item.instalado;
            const QString pasta = QFileInfo(desejado).path();
            auto existe = pastaExiste.constFind(pasta);
            if (existe == pastaExiste.cend())
                existe = pastaExiste.insert(pasta, QFileInfo(pasta).exists());
            item.backup = Relativo(raiz, *existe ? CaminhoLivre(desejado) : desejado);
        }
        // On the installation's file system the staged file itself goes into place: nothing
        // is copied, and a revert puts it back where the next try finds it. (Not over an
        // installed file kept without a backup, which a revert could not tell from it.)
        const QString preparado = QDir::cleanPath(pl.preparado.arquivo);
        const QString pastaPreparado = QFileInfo(preparado).path(), pastaInstalado = QFileInfo(pl.instalado).path();
        const QString par = pastaPreparado + QLatin1Char('\n') + pastaInstalado;
        auto mesmo = mesmoSistema.constFind(par);
        if (mesmo == mesmoSistema.cend())
            mesmo = mesmoSistema.insert(par, plataforma::MesmoSistemaDeArquivos(pastaPreparado, pastaInstalado));
        if (preparado.startsWith(raiz + QLatin1Char('/')) && *mesmo && (!pl.existia || !item.backup.isEmpty())) {
            item.movido = true;
            item.temporario = Relativo(raiz, preparado);
        } else {
            item.temporario = item.instalado + QStringLiteral(".novo~");
        }
        diario.itens.append(item);
    }
    return diario;
}

bool Lancador::ConferirPreparados(const QList<PlanoArquivo> &planos, const QStringList &lista)
{
    // The files that are moved are read on two threads, the reading being most of what an
    // update does before it replaces anything. The threads read the journal's items through a
    // const list: a non-const access would detach the list it shares with the journal written,
    // on both threads at once.
    const QList<ItemDiario> itens = m_diario->itens;
    std::vector<std::exception_ptr> falhas(size_t(planos.size()));
    auto conferir = [&](qsizetype inicio) {
        for (qsizetype i = inicio; i < planos.size(); i += 2) {
            if (!itens[i].movido)
                continue;
            try {
                ConferirPreparado(planos[i].preparado);
            } catch (...) {
                falhas[size_t(i)] = std::current_exception();
            }
        }
    };
    {
        std::thread segundo;
        try {
            segundo = std::thread(conferir, 1);
        } catch (const std::system_error &) {
            conferir(1); // no second thread: the same work on this one
        }
        conferir(0);
        if (segundo.joinable())
            segundo.join();
    }
    for (int i = 0; i < planos.size(); ++i) {
        const PlanoArquivo &pl = planos[i];
        RegistrarLog(QStringLiteral("Atualizando arquivo ") + pl.entrada);
        try {
            if (itens[i].movido && falhas[size_t(i)])
                std::rethrow_exception(falhas[size_t(i)]);
            else if (!itens[i].movido)
                CopiaConferida(pl.preparado);
        } catch (const ReleaseInutilizavel &e) {
            RegistrarLog(QStringLiteral("Erro ao atualizar arquivo ") + pl.entrada + QStringLiteral(". ") + e.mensagem());
            ReverterArquivos(lista);
            DescartarAtualizacao();
            return false;
        } catch (const comum::Erro &e) {
            RegistrarLog(QStringLiteral("Erro ao atualizar arquivo ") + pl.entrada + QStringLiteral(". ") + e.mensagem());
            ReverterArquivos(lista);
            return AplicacaoAdiada();
        }
        plataforma::PontoDeFalha("copia");
    }
    return true;
}

void Lancador::ColocarArquivos(const QList<PlanoArquivo> &planos)
{
    const QString raiz = Raiz();
    for (int i = 0; i < planos.size(); ++i) {
        const ItemDiario &item = m_diario->itens[i];
        MatarSePrograma(planos[i].instalado);
        if (!item.backup.isEmpty()) {
            plataforma::GuardarAntesDeSubstituir(Absoluto(raiz, item.instalado), Absoluto(raiz, item.backup));
            plataforma::PontoDeFalha("backup");
        }
        if (item.movido) {
            MoverSemCopia(Absoluto(raiz, item.temporario), Absoluto(raiz, item.instalado));
            TornarExecutavelSePrograma(Absoluto(raiz, item.instalado));
        } else {
            TrocarPeloTemporario(Absoluto(raiz, item.temporario), Absoluto(raiz, item.instalado));
        }
        plataforma::PontoDeFalha("arquivo");
        RegistrarLog(item.entrada + QStringLiteral(" atualizado."));
    }
}

void Lancador::ExtrairPacotes(const QList<PlanoArquivo> &planos)
{
    for (const PlanoArquivo &pl : planos) {
        if (!pl.extrair)
            continue;
        const QString pasta = QFileInfo(pl.instalado).absolutePath();
        if (pl.existia) {
            QDir().mkpath(pasta + QStringLiteral("/Update"));
            if (QFileInfo(pl.instalado).fileName() == QLatin1String("BANCO.ZIP"))
                Extrair(pl.instalado, pasta + QStringLiteral("/Update/"));
            else
                Extrair(pl.instalado, pasta + QLatin1Char('/'));
            RegistrarLog(QStringLiteral("Extraindo arquivo ") + pl.entrada);
            continue;
        }
        Extrair(pl.instalado, pasta);
        if (QFileInfo(pl.instalado).fileName().toUpper() == QLatin1String("BANCO.ZIP")) {
            QDir().mkpath(pasta + QStringLiteral("/Update"));
            RegistrarLog(QStringLiteral("Renomeando banco..."));
            const QString pdvNovo = plataforma::ResolverSemCaixa(pasta, QStringLiteral("datpdvnovo.FDB"));
            if (QFileInfo(pdvNovo).isFile())
                CopiarSobre(pdvNovo, pasta + QStringLiteral("/Update/datpdvnovo.FDB"));
            const QString baseNova = plataforma::ResolverSemCaixa(pasta, QStringLiteral("basenovo.FDB"));
            if (QFileInfo(baseNova).isFile())
                CopiarSobre(baseNova, pasta + QStringLiteral("/Update/basenovo.FDB"));
            RegistrarLog(QStringLiteral("Extraindo arquivo ") + pl.instalado);
        }
    }
}

bool Lancador::AplicarTransacao(const QStringList &lista, const QString &pastaRemota)
{
    const LogAbertoNaListagem log(*this);
    if (m_pastaAtualizacao.isEmpty())
        m_pastaAtualizacao = PastaAtualizacao();

    // 1. The plan, with nothing changed: every file found staged (or fetched into the update
    //    folder), files already as the release has them left out; then its journal.
    QList<PlanoArquivo> planos;
    if (!PlanejarAplicacao(lista, pastaRemota, planos))
        return false;
    const DiarioAplicacao diario = DiarioDoPlano(planos);
    try {
        // The manifest the journal's items come from, on disk before the journal names them.
        if (m_manifesto)
            GravarManifestoDiario(TextoAssinadoDoManifesto(*m_manifesto));
        // Only the clean-up of the copies depends on this one, but a power cut must leave it
        // whole or absent: a name without its text would hold the next start up.
        GravarDiario(diario);
    } catch (const comum::Erro &e) {
        RegistrarLog(QStringLiteral("Erro ao atualizar: ") + e.mensagem());
        return AplicacaoAdiada();
    }
    m_diario = diario;
    plataforma::PontoDeFalha("diario");

    // 2. Every staged file checked (copied beside the installed one when it cannot be moved);
    //    nothing installed is touched yet.
    if (!ConferirPreparados(planos, lista))
        return false;

    // 3. The installed files kept as their backups and the release's files renamed over them;
    //    nothing is copied.
    try {
        // The release's files need not be on disk yet: until every file is in place and flushed
        // a crash puts the backups back, whatever the new files hold; that flush covers them.
        m_diario->fase = DiarioAplicacao::Fase::Aplicando;
        GravarDiario(*m_diario);
        plataforma::PontoDeFalha("aplicando");
        ColocarArquivos(planos);
        ExtrairPacotes(planos);
        // Every file in place reaches the disk before any later step relies on it (the
        // databases, the confirmation); until then a crash still puts the backups back.
        SincronizarItens(Raiz(), m_diario->itens);
        plataforma::PontoDeFalha("arquivos");
    } catch (const comum::Erro &e) {
        RegistrarLog(QStringLiteral("Erro ao atualizar: ") + e.mensagem());
        ReverterArquivos(lista);
        return AplicacaoAdiada();
    }
    return true;
}

void Lancador::ReverterDiario(const DiarioAplicacao &diario)
{
    const QString raiz = Raiz();
    for (auto it = diario.itens.crbegin(); it != diario.itens.crend(); ++it) {
        const ItemDiario &item = *it;
        RegistrarLog(QStringLiteral("Revertendo arquivo ") + item.entrada + QStringLiteral("..."));
        const QString instalado = Absoluto(raiz, item.instalado);
        const QString temporario = Absoluto(raiz, item.temporario);
        const QString backup = Absoluto(raiz, item.backup);
        try {
            if (item.movido) {
                // The backup may be a second name of the installed file (kept, not yet
                // replaced): then only that name goes. Otherwise the release's file, once in
                // place, goes back to the update folder and the backup back into place. Each
                // step is done at most once, also when a revert cut short is run again.
                const bool guardado = !backup.isEmpty() && Existe(backup);
                if (guardado && plataforma::MesmoArquivo(backup, instalado)) {
                    if (!QFile::remove(backup))
                        throw comum::Erro(QStringLiteral("Não foi possível apagar ") + backup);
                } else if (guardado || backup.isEmpty()) {
                    // Only the release's own file leaves the installed place: whatever else
                    // stands there was never put there by this update.
                    const bool daRelease = Existe(instalado) && ConfereComEntrada(instalado, EntradaDoItem(item));
                    if (daRelease && !Existe(temporario)) {
                        MatarSePrograma(instalado);
                        MoverSemCopia(instalado, temporario);
                    } else if (backup.isEmpty() && daRelease) {
                        // Staged again meanwhile: the file this update added simply goes.
                        MatarSePrograma(instalado);
                        if (!QFile::remove(instalado))
                            throw comum::Erro(QStringLiteral("Não foi possível apagar ") + instalado);
                    }
                    if (guardado) {
                        MatarSePrograma(instalado);
                        MoverSemCopia(backup, instalado);
                    }
                }
            } else if (!backup.isEmpty()) {
                // Present only once the installed file was kept there: it goes back by rename,
                // or, still a second name of the installed file, simply goes.
                if (Existe(backup) && plataforma::MesmoArquivo(backup, instalado)) {
                    if (!QFile::remove(backup))
                        throw comum::Erro(QStringLiteral("Não foi possível apagar ") + backup);
                } else if (Existe(backup)) {
                    MatarSePrograma(instalado);
                    MoverSemCopia(backup, instalado);
                }
            } else if (!Existe(temporario) && Existe(instalado) && ConfereComEntrada(instalado, EntradaDoItem(item))) {
                // A file this update added (its copy already renamed into place) goes away.
                MatarSePrograma(instalado);
                if (!QFile::remove(instalado))
                    throw comum::Erro(QStringLiteral("Não foi possível apagar ") + instalado);
            }
            if (!item.movido && Existe(temporario))
                QFile::remove(temporario);
        } catch (const comum::Erro &e) {
            RegistrarLog(QStringLiteral("Não foi possível reverter ") + item.entrada + QStringLiteral(": ")
                         + e.mensagem());
        }
        plataforma::PontoDeFalha("revertido");
    }
    try {
        SincronizarItens(raiz, diario.itens);
        ApagarDiario();
    } catch (const comum::Erro &e) {
        RegistrarLog(QStringLiteral("Erro ao reverter: ") + e.mensagem());
    }
    m_diario.reset();
    atualizacaoOk = false;
}

bool Lancador::AplicarNoBanco(const QString &script)
{
    if (m_diario) {
        try {
            m_diario->script = script;
            m_diario->fase = DiarioAplicacao::Fase::Banco;
            GravarDiario(*m_diario);
        } catch (const comum::Erro &e) {
            RegistrarLog(QStringLiteral("Erro ao atualizar: ") + e.mensagem());
            ReverterArquivos({});
            return false;
        }
        plataforma::PontoDeFalha("banco");
    }
    bool ok = ConferirBases();
    if (ok && !script.isEmpty())
        ok = AplicarScriptServidor(plataforma::CaminhoLocal(script));
    if (ok) {
        plataforma::PontoDeFalha("script");
        return true;
    }
    // The programs stay as the database they run on: the files go back, the release waits.
    scriptPendente = true;
    RegistrarLog(QStringLiteral("A versão ") + comum::FormatarGeral(versaoGeralUp)
                 + QStringLiteral(" não pôde ser concluída; os arquivos voltam à versão ")
                 + comum::FormatarGeral(versaoGeral) + QStringLiteral("."));
    ReverterArquivos({});
    return false;
}

void Lancador::RecuperarAplicacao()
{
    // Journals cut off while written.
    QFile::remove(CaminhoDiario() + QStringLiteral(".novo~"));
    if (QFileInfo(CaminhoDiario()).absoluteDir().exists())
        plataforma::RemoverTemporariosAbandonados(QFileInfo(CaminhoDiario()).absolutePath());
    const Versoes v = LerVersoes(CaminhoIni());
    // A journal that cannot be trusted is set aside untouched: the installation stays on the
    // version its files and "versaoGeral" show.
    auto porDeLado = [this, &v](const QString &motivo) {
        QString onde;
        try {
            onde = QStringLiteral("posto de lado em ") + PorDeLadoDiario();
        } catch (const comum::Erro &e) {
            onde = QStringLiteral("não foi possível pô-lo de lado: ") + e.mensagem();
        }
        RegistrarLog(QStringLiteral("Diário de aplicação recusado (") + motivo + QStringLiteral("); ") + onde
                         + QStringLiteral("; a instalação continua na versão ") + comum::FormatarGeral(v.geral)
                         + QLatin1Char('.'),
                     true);
        m_manifesto.reset();
    };
    std::optional<DiarioAplicacao> diario;
    try {
        diario = LerDiario();
    } catch (const comum::Erro &e) {
        porDeLado(e.mensagem());
        return;
    }
    if (!diario) {
        // A manifest left without its journal (the journal went first).
        QFile::remove(CaminhoManifestoDiario());
        return;
    }
    versaoGeral = v.geral;
    versaoGeralUp = diario->versaoPara;
    if (comum::FormatarGeral(v.geral) == comum::FormatarGeral(diario->versaoPara)) {
        // Confirmed before the crash: only the tidying was left.
        try {
            ApagarDiario();
            LimparPasta(PastaAtualizacao());
            QDir().mkpath(PastaAtualizacao());
        } catch (const comum::Erro &e) {
            RegistrarLog(e.mensagem(), true);
        }
        return;
    }
    try {
        ConferirDiario(*diario, v);
    } catch (const comum::Erro &e) {
        porDeLado(e.mensagem());
        return;
    }
    m_diario = diario;
    if (diario->fase != DiarioAplicacao::Fase::Banco) {
        RegistrarLog(QStringLiteral("Aplicação da versão ") + comum::FormatarGeral(diario->versaoPara)
                     + QStringLiteral(" interrompida; os arquivos voltam à versão ") + comum::FormatarGeral(v.geral)
                     + QStringLiteral("."));
        ReverterArquivos({});
        return;
    }
    // The databases may already be on the new version: the release is finished.
    RegistrarLog(QStringLiteral("Aplicação da versão ") + comum::FormatarGeral(diario->versaoPara)
                 + QStringLiteral(" interrompida; concluindo a comparação de bancos e o script."));
    atualizacaoOk = true;
    if (AplicarNoBanco(diario->script))
        ConfirmarAtualizacao();
    else
        atualizacaoOk = false;
}

} // namespace launcher
