// An update applied as one transaction: the release's files are checked and copied beside
// the installed ones, the installed ones are renamed to their backups and the copies
// renamed into place under a journal, and any failure (or a crash, found at the next
// start) puts every file back by rename. Once the databases have been touched the release
// is finished instead.
#include "launcher/nucleo/lancador.h"

#include "common/erro.h"
#include "common/regional.h"
#include "launcher/nucleo/arquivos.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/diario.h"
#include "platform/disco.h"
#include "platform/raiz.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <stdexcept>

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

QString Relativo(const QString &absoluto)
{
    return absoluto.isEmpty() ? QString() : absoluto.mid(Raiz().size() + 1);
}

QString Absoluto(const QString &relativo)
{
    return relativo.isEmpty() ? QString() : Raiz() + QLatin1Char('/') + relativo;
}

void SincronizarRaiz()
{
    try {
        plataforma::SincronizarDisco(Raiz());
    } catch (const std::runtime_error &e) {
        throw comum::Erro(QString::fromUtf8(e.what()));
    }
}

bool Existe(const QString &caminho)
{
    return QFileInfo::exists(caminho) || QFileInfo(caminho).isSymLink();
}

} // namespace

bool Lancador::AplicarTransacao(const QStringList &lista, const QString &pastaRemota)
{
    struct Plano
    {
        QString entrada;
        ArquivoPreparado preparado;
        QString instalado; // absolute
        bool existia = false;
        bool extrair = false;
    };
    const LogAbertoNaListagem log(*this);
    if (m_pastaAtualizacao.isEmpty())
        m_pastaAtualizacao = PastaAtualizacao();
    // The release cannot be used: nothing was changed, it is discarded and fetched again.
    auto inutilizavel = [this](const QString &entrada, const QString &motivo) {
        RegistrarLog(QStringLiteral("Erro ao atualizar arquivo ") + entrada + QStringLiteral(". ") + motivo);
        atualizacaoOk = false;
        DescartarAtualizacao();
        return false;
    };
    // Something of this machine or the server stands in the way: the release stays staged.
    auto adiada = [this]() {
        atualizacaoOk = false;
        RegistrarLog(QStringLiteral("A versão ") + comum::FormatarGeral(versaoGeralUp)
                         + QStringLiteral(" continua guardada e será aplicada numa próxima inicialização."),
                     true);
        return false;
    };

    // 1. The plan, with nothing changed: every file found staged (or fetched into the update
    //    folder), files already as the release has them left out.
    QList<Plano> planos;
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
        const bool existia = QFileInfo(caminho).isFile();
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
                return inutilizavel(entrada, e.mensagem());
            }
            if (!BaixarArquivoPara(entrada, pastaRemota, destino).isEmpty())
                return adiada();
            p = LocalizarPreparado(entrada, caminho);
        }
        if (p.arquivo.isEmpty())
            return inutilizavel(entrada, QStringLiteral("Arquivo ") + p.entrada
                                             + QStringLiteral(" não encontrado na pasta de atualização"));
        if (!p.esperado)
            return inutilizavel(entrada, m_manifesto ? QStringLiteral("Arquivo recusado (não consta do manifesto): ") + p.remoto
                                                     : QStringLiteral("Nenhum manifesto verificado para conferir ") + entrada);
        const bool instaladoExiste = QFileInfo(p.instalado).isFile();
        if (instaladoExiste && QFileInfo(p.instalado).size() == p.esperado->tamanho
            && ResumoDoArquivo(p.instalado) == p.esperado->sha256) {
            RegistrarLog(entrada + QStringLiteral(" já está como a versão nova."), true);
            continue;
        }
        Plano pl;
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
        return adiada();
    }

    DiarioAplicacao diario;
    diario.versaoDe = versaoGeral;
    diario.versaoPara = versaoGeralUp;
    for (const Plano &pl : std::as_const(planos)) {
        ItemDiario item;
        item.entrada = pl.entrada;
        item.instalado = Relativo(pl.instalado);
        item.temporario = item.instalado + QStringLiteral(".novo~");
        // A backup of the version being left is written once: one already there stays.
        if (pl.existia && !modoTeste)
            item.backup = Relativo(CaminhoLivre(PastaBackup() + QLatin1Char('/') + item.instalado));
        diario.itens.append(item);
    }
    try {
        // Only the clean-up of the copies depends on this one: it need not reach the disk.
        GravarDiario(diario, false);
    } catch (const comum::Erro &e) {
        RegistrarLog(QStringLiteral("Erro ao atualizar: ") + e.mensagem());
        return adiada();
    }
    m_diario = diario;
    PontoDeFalha("diario");

    // 2. Checked copies beside the installed files; nothing installed is touched yet.
    for (const Plano &pl : std::as_const(planos)) {
        RegistrarLog(QStringLiteral("Atualizando arquivo ") + pl.entrada);
        try {
            CopiaConferida(pl.preparado);
        } catch (const ReleaseInutilizavel &e) {
            RegistrarLog(QStringLiteral("Erro ao atualizar arquivo ") + pl.entrada + QStringLiteral(". ") + e.mensagem());
            ReverterArquivos(lista);
            DescartarAtualizacao();
            return false;
        } catch (const std::exception &e) {
            RegistrarLog(QStringLiteral("Erro ao atualizar arquivo ") + pl.entrada + QStringLiteral(". ")
                         + QString::fromUtf8(e.what()));
            ReverterArquivos(lista);
            return adiada();
        }
        PontoDeFalha("copia");
    }

    // 3. The installed files to their backups and the copies into place, by rename only.
    try {
        // The copies need not be on disk yet: until the journal says "arquivos" a crash puts
        // the backups back, whatever the copies hold; the flush before that phase covers them.
        m_diario->fase = DiarioAplicacao::Fase::Aplicando;
        GravarDiario(*m_diario);
        PontoDeFalha("aplicando");
        for (int i = 0; i < planos.size(); ++i) {
            const ItemDiario &item = m_diario->itens[i];
            MatarSePrograma(planos[i].instalado);
            if (!item.backup.isEmpty()) {
                MoverSemCopia(Absoluto(item.instalado), Absoluto(item.backup));
                PontoDeFalha("backup");
            }
            TrocarPeloTemporario(Absoluto(item.temporario), Absoluto(item.instalado));
            PontoDeFalha("arquivo");
            RegistrarLog(item.entrada + QStringLiteral(" atualizado."));
        }
        for (const Plano &pl : std::as_const(planos)) {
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
        // Every file in place reaches the disk before any later step relies on it (the
        // databases, the confirmation); until then a crash still puts the backups back.
        SincronizarRaiz();
        PontoDeFalha("arquivos");
    } catch (const std::exception &e) {
        RegistrarLog(QStringLiteral("Erro ao atualizar: ") + QString::fromUtf8(e.what()));
        ReverterArquivos(lista);
        return adiada();
    }
    return true;
}

void Lancador::ReverterDiario(const DiarioAplicacao &diario)
{
    for (auto it = diario.itens.crbegin(); it != diario.itens.crend(); ++it) {
        const ItemDiario &item = *it;
        RegistrarLog(QStringLiteral("Revertendo arquivo ") + item.entrada + QStringLiteral("..."));
        const QString instalado = Absoluto(item.instalado);
        const QString temporario = Absoluto(item.temporario);
        const QString backup = Absoluto(item.backup);
        try {
            if (!backup.isEmpty()) {
                // Present only once the installed file was moved there: it goes back by rename.
                if (Existe(backup)) {
                    MatarSePrograma(instalado);
                    MoverSemCopia(backup, instalado);
                }
            } else if (!Existe(temporario) && Existe(instalado)) {
                // A file this update added (its copy already renamed into place) goes away.
                MatarSePrograma(instalado);
                if (!QFile::remove(instalado))
                    throw comum::Erro(QStringLiteral("Não foi possível apagar ") + instalado);
            }
            if (Existe(temporario))
                QFile::remove(temporario);
        } catch (const std::exception &e) {
            RegistrarLog(QStringLiteral("Não foi possível reverter ") + item.entrada + QStringLiteral(": ")
                         + QString::fromUtf8(e.what()));
        }
        PontoDeFalha("revertido");
    }
    try {
        SincronizarRaiz();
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
        PontoDeFalha("banco");
    }
    bool ok = ConferirBases();
    if (ok && !script.isEmpty())
        ok = AplicarScriptServidor(plataforma::CaminhoLocal(script));
    if (ok) {
        PontoDeFalha("script");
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
    QFile::remove(CaminhoDiario() + QStringLiteral(".novo~")); // a journal cut off while written
    std::optional<DiarioAplicacao> diario;
    try {
        diario = LerDiario();
    } catch (const comum::Erro &e) {
        RegistrarLog(e.mensagem(), true);
        return;
    }
    if (!diario)
        return;
    const Versoes v = LerVersoes(CaminhoIni());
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
