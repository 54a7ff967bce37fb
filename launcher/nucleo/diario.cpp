/*
 * Keeps the journal of an update as tab-separated text: a header line, the phase, the two
 * versions, the script, one line for each item and an end mark. The writer builds the whole text
 * in memory and replaces the file in one go; the reader accepts only a text with header, phase and
 * end mark, and raises on any line it does not know. Both sides share the phase names and the
 * field order, so a change to one needs the same change in the other. The release's manifest lies
 * beside the journal and is set aside or deleted after it.
 */
#include "launcher/nucleo/diario.h"

#include "platform/erro.h"
#include "common/relogio.h"
#include "common/texto.h"
#include "launcher/nucleo/arquivos.h"
#include "launcher/nucleo/manifesto.h"
#include "platform/disco.h"
#include "platform/raiz.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace launcher {

namespace {

// Indexed by DiarioAplicacao::Fase in both directions, so the order must stay that of the enum.
const char *const kFases[] = {"preparando", "aplicando", "banco"};

QByteArray Versao(double v)
{
    // 17 significant digits bring back exactly the same double: 0.91 is written as
    // 0.91000000000000003 and read as 0.91 again. A shorter form could make equal versions compare
    // as different.
    return QByteArray::number(v, 'g', 17);
}

[[noreturn]] void Invalido(const QString &motivo)
{
    throw comum::Erro(QStringLiteral("Diário de aplicação inválido (") + motivo + QStringLiteral("): ") + CaminhoDiario());
}

} // namespace

QString CaminhoDiario()
{
    return plataforma::RaizInstalacao() + QStringLiteral("/Backups/aplicacao.diario");
}

QString CaminhoManifestoDiario()
{
    return plataforma::RaizInstalacao() + QStringLiteral("/Backups/aplicacao.manifesto");
}

namespace {

// The journal's folder, created when missing with its name flushed in the root: what is
// written in it survives a power cut only when the folder itself does.
void CriarPastaDoDiario()
{
    const QString pasta = QFileInfo(CaminhoDiario()).absolutePath();
    if (QFileInfo(pasta).isDir())
        return;
    QDir().mkpath(pasta);
    try {
        plataforma::SincronizarPasta(QFileInfo(pasta).absolutePath());
    } catch (const comum::Erro &e) {
        throw comum::Erro(QStringLiteral("Não foi possível gravar ") + CaminhoDiario() + QStringLiteral(": ")
                          + e.mensagem());
    }
}

} // namespace

void GravarManifestoDiario(const QByteArray &manifesto)
{
    // The manifest is written before the journal, so it may be the first file to need this folder.
    CriarPastaDoDiario();
    comum::GravarArquivo(CaminhoManifestoDiario(), manifesto);
}

QByteArray LerManifestoDiario()
{
    QFile f(CaminhoManifestoDiario());
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // One byte past the limit, so that a file that is too long comes back longer than
    // kMaxManifesto instead of cut to a size that looks acceptable.
    return f.read(kMaxManifesto + 1);
}

QString PorDeLadoDiario()
{
    const QString pasta = QFileInfo(CaminhoDiario()).absolutePath() + QStringLiteral("/Recusados/");
    // Taken once, so that the journal and its manifest carry the same time in their new names and
    // can be matched later.
    const QString sufixo = QLatin1Char('.') + comum::Relogio::agora().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString destino = CaminhoLivre(pasta + QFileInfo(CaminhoDiario()).fileName() + sufixo);
    MoverSemCopia(CaminhoDiario(), destino);
    if (QFileInfo::exists(CaminhoManifestoDiario()))
        MoverSemCopia(CaminhoManifestoDiario(), CaminhoLivre(pasta + QFileInfo(CaminhoManifestoDiario()).fileName() + sufixo));
    return QStringLiteral("Backups/Recusados/") + QFileInfo(destino).fileName();
}

std::optional<DiarioAplicacao> LerDiario()
{
    QFile f(CaminhoDiario());
    // Only a missing file means that there is no journal. One that exists but does not open
    // raises, so an interrupted apply is not mistaken for none.
    if (!f.exists())
        return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        throw comum::Erro(QStringLiteral("Não foi possível ler ") + CaminhoDiario() + QStringLiteral(": ") + f.errorString());
    const QList<QByteArray> linhas = f.readAll().split('\n');
    DiarioAplicacao d;
    bool cabecalho = false, fim = false, fase = false;
    for (const QByteArray &bruta : linhas) {
        // The line break after the end mark leaves an empty last piece in the split.
        if (bruta.isEmpty())
            continue;
        if (fim)
            Invalido(QStringLiteral("texto depois do fim"));
        const QList<QByteArray> campos = bruta.split('\t');
        const QByteArray &chave = campos[0];
        // Another format number fails here and falls into the next branch: "diario", tab, "2" is
        // refused as having no header.
        if (chave == "diario" && campos.value(1) == "1") {
            cabecalho = true;
        } else if (!cabecalho) {
            Invalido(QStringLiteral("sem cabeçalho"));
        } else if (chave == "fase" && campos.size() == 2) {
            // The position found is the value of the enum; an unknown name gives 3, the end of the
            // array, and is refused below.
            const int i = int(std::find_if(std::begin(kFases), std::end(kFases),
                                           [&](const char *n) { return campos[1] == n; })
                              - std::begin(kFases));
            if (i >= 3)
                Invalido(QStringLiteral("fase ") + QString::fromUtf8(campos[1]));
            d.fase = DiarioAplicacao::Fase(i);
            fase = true;
        } else if ((chave == "de" || chave == "para") && campos.size() == 2) {
            bool ok = false;
            const double v = campos[1].toDouble(&ok);
            if (!ok)
                Invalido(QStringLiteral("versão"));
            (chave == "de" ? d.versaoDe : d.versaoPara) = v;
        } else if (chave == "script" && campos.size() == 2) {
            d.script = QString::fromUtf8(campos[1]);
        } else if (chave == "item" && (campos.size() == 5 || (campos.size() == 6 && campos[5] == "movido"))) {
            d.itens.append({QString::fromUtf8(campos[1]), QString::fromUtf8(campos[2]), QString::fromUtf8(campos[3]),
                            QString::fromUtf8(campos[4]), campos.size() == 6});
        } else if (chave == "fim" && campos.size() == 1) {
            fim = true;
        } else {
            Invalido(QStringLiteral("linha ") + QString::fromUtf8(bruta.left(40)));
        }
    }
    // The end mark shows that the text was not cut short. The versions and the script are not
    // required and keep their initial values when their lines are missing.
    if (!cabecalho || !fim || !fase)
        Invalido(QStringLiteral("incompleto"));
    return d;
}

void GravarDiario(const DiarioAplicacao &d)
{
    QByteArray texto = "diario\t1\n";
    texto += "fase\t" + QByteArray(kFases[int(d.fase)]) + '\n';
    texto += "de\t" + Versao(d.versaoDe) + '\n';
    texto += "para\t" + Versao(d.versaoPara) + '\n';
    texto += "script\t" + d.script.toUtf8() + '\n';
    for (const ItemDiario &i : d.itens) {
        // A tab or line break inside a field would shift the fields or split the line when read
        // back. The check raises before anything is written, so the journal on disk stays as it
        // was.
        for (const QString &campo : {i.entrada, i.instalado, i.backup, i.temporario}) {
            if (campo.contains(QLatin1Char('\t')) || campo.contains(QLatin1Char('\n')))
                throw comum::Erro(QStringLiteral("Entrada da listagem com tabulação ou quebra de linha: ") + i.entrada);
        }
        texto += "item\t" + i.entrada.toUtf8() + '\t' + i.instalado.toUtf8() + '\t' + i.backup.toUtf8() + '\t'
                 + i.temporario.toUtf8() + (i.movido ? "\tmovido\n" : "\n");
    }
    texto += "fim\n";
    CriarPastaDoDiario();
    // Flushed to disk before its rename, the folder then flushed: after a power cut the journal
    // is the old one or this one, whole (a rename of unflushed data may leave the name with
    // none of them).
    comum::GravarArquivo(CaminhoDiario(), texto);
}

void ApagarDiario()
{
    // The journal goes first: a stop between the two removals leaves a lone manifest, which
    // LerDiario takes as no journal. The reverse could leave a journal without the manifest that
    // covers it.
    if (QFile::exists(CaminhoDiario()) && !QFile::remove(CaminhoDiario()))
        throw comum::Erro(QStringLiteral("Não foi possível apagar ") + CaminhoDiario());
    if (QFile::exists(CaminhoManifestoDiario()) && !QFile::remove(CaminhoManifestoDiario()))
        throw comum::Erro(QStringLiteral("Não foi possível apagar ") + CaminhoManifestoDiario());
    try {
        // Flushes the removals, so that a power cut does not bring back the journal of a finished
        // apply.
        plataforma::SincronizarPasta(QFileInfo(CaminhoDiario()).absolutePath());
    } catch (const comum::Erro &) {
        // No folder: nothing was there to remove.
    }
}

} // namespace launcher
