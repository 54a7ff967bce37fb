#pragma once

#include "platform/erro.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

// HTTP downloads from the release file server, shared by the launcher and the downloader.
namespace launcher {

struct EntradaManifesto;

// base URL + "/" + remote folder + entry, the part after the base percent-encoded as a
// path ("/" kept, a space as %20, other characters as their UTF-8 bytes). A base ending in
// "/" gives a path that begins with two slashes. Backslashes between folder names travel
// as "/".
QUrl UrlDaRelease(const QString &base, const QString &pastaRemota, const QString &entrada);

// The slowest rate a transfer may keep up: with the idle time-out it sets the overall
// deadline of a file, proportional to its size.
inline constexpr qint64 kTaxaMinimaPadrao = 32 * 1024;

struct OpcoesTransferencia
{
    // The longest time without any byte moving; the transfer fails after it.
    int tempoLimiteMs = 30000;
    // Bytes per second: the whole file must arrive within tempoLimiteMs + size / rate.
    qint64 taxaMinima = kTaxaMinimaPadrao;
    // CA certificates (PEM) trusted for https:// besides the system's; empty: the system's.
    QString arquivoCA;
    // A try that is cut, stalls or runs out of time keeps what arrived beside the
    // destination; the next try of the same manifest entry asks for the rest ("Range" with
    // "If-Range": a server whose file changed sends it whole, which starts over). The whole
    // file is still checked against the manifest before it takes its place.
    bool retomar = false;
    // Bytes received so far and the expected total.
    std::function<void(qint64, qint64)> progresso;
};

// The overall deadline of a transfer of `tamanho` bytes, in milliseconds.
qint64 PrazoTotalMs(qint64 tamanho, const OpcoesTransferencia &opcoes);

// Streams the body into a temporary file beside `destino` ("<destino>.baixando~") and puts it in place only when
// it is exactly the file the manifest entry describes: the transfer stops as soon as more
// bytes arrive than the entry's size (no space is reserved beyond it), and the SHA-256,
// computed as the bytes stream, must match. Otherwise `destino` stays as it was. The
// folders of `destino` are created. Raises comum::Erro with the reason (the check that
// failed).
void BaixarParaArquivo(const QUrl &url, const QString &destino, const EntradaManifesto &esperado,
                       const OpcoesTransferencia &opcoes);

// A small body (a manifest, a root file, a lookup's reply), at most `limite` bytes, the whole
// exchange within PrazoTotalMs(limite). Raises comum::Erro; a missing file (HTTP 404)
// raises ArquivoAusente. `status`, when given, receives the answer's status before a
// status other than 2xx raises.
QByteArray BaixarConteudo(const QUrl &url, qint64 limite, const OpcoesTransferencia &opcoes, int *status = nullptr);

class ArquivoAusente : public comum::Erro
{
public:
    using comum::Erro::Erro;
};

// A transfer that ended before its file was whole for a reason that another try may not
// meet (no connection, a cut, a stall, the server busy: 429 or 5xx); with
// OpcoesTransferencia::retomar what arrived is kept for that try.
class TransferenciaInterrompida : public comum::Erro
{
public:
    using comum::Erro::Erro;
};

} // namespace launcher
