#pragma once

#include <QList>
#include <QString>
#include <optional>

// The journal of one update being applied: which installed files the release replaces,
// where each one's backup goes and the file that takes its place, and how far the
// apply got. It is written whole (temporary file, flush to disk, rename) before each
// phase, so after a crash or a power cut the next start knows what to put back or finish.
namespace launcher {

struct ItemDiario
{
    QString entrada;    // as the file list names it
    QString instalado;  // relative to the installation root, as on disk
    QString backup;     // relative to the root; empty when there was no installed file
    QString temporario; // relative to the root: the checked copy of the release's file, or,
                        // when `movido`, the release's file in the update folder itself
    bool movido = false; // the release's file goes into place by rename and back on a revert
};

struct DiarioAplicacao
{
    // Preparando: checked copies being made beside the installed files; nothing replaced.
    // Aplicando: installed files being moved to their backups and replaced (up to every
    //            file in place, flushed to disk): a crash puts the backups back.
    // Banco: the comparison tool and the release script have begun; from here on the
    //        release is finished, never taken back.
    enum class Fase { Preparando, Aplicando, Banco };

    Fase fase = Fase::Preparando;
    double versaoDe = 0.0;
    double versaoPara = 0.0;
    QString script; // the release script run in the Banco phase, relative to the root; empty: none
    QList<ItemDiario> itens;
};

// C:\Vivivozoza\Backups\aplicacao.diario
QString CaminhoDiario();
// The signed manifest of the release the journal applies, kept beside it from before the
// journal's first write until after its removal: C:\Vivivozoza\Backups\aplicacao.manifesto.
// The journal is taken at recovery only as far as this manifest, checked again, covers it.
QString CaminhoManifestoDiario();
// Raises comum::Erro; flushed to disk with its rename.
void GravarManifestoDiario(const QByteArray &manifesto);
// Empty when there is none.
QByteArray LerManifestoDiario();
// A journal that cannot be trusted goes, with its manifest, to Backups\Recusados\ under
// names of their own; says where. Raises comum::Erro.
QString PorDeLadoDiario();

// Null when there is no journal. Raises comum::Erro when the file cannot be read or is not
// a whole journal.
std::optional<DiarioAplicacao> LerDiario();
// Raises comum::Erro; the previous journal stays whole when it fails. The text and its
// rename reach the disk before it returns.
void GravarDiario(const DiarioAplicacao &diario);
// The journal, then its manifest. Raises comum::Erro.
void ApagarDiario();

} // namespace launcher
