#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

// HTTP downloads from the release file server, shared by the launcher and the downloader.
namespace launcher {

class VerificadorAssinatura;

// base URL + "/" + remote folder + entry, the part after the base percent-encoded as a
// path ("/" kept, a space as %20, other characters as their UTF-8 bytes). A base ending in
// "/" gives a path that begins with two slashes. Backslashes between folder names travel
// as "/".
QUrl UrlDaRelease(const QString &base, const QString &pastaRemota, const QString &entrada);

struct OpcoesTransferencia
{
    // The longest time without any byte moving; the transfer fails after it.
    int tempoLimiteMs = 30000;
    // Bytes received so far and the expected total (-1 when the server does not tell).
    std::function<void(qint64, qint64)> progresso;
    // When set, every byte goes through it before the file is put in place.
    VerificadorAssinatura *verificador = nullptr;
    QByteArray assinatura;
};

// Streams the body into a temporary file beside `destino` and puts it in place only when
// the whole body arrived with a success status (and, with a verifier, the signature
// matches); otherwise `destino` stays as it was. The folders of `destino` are created.
// Raises comum::Erro with the reason.
void BaixarParaArquivo(const QUrl &url, const QString &destino, const OpcoesTransferencia &opcoes);

// A small body (a signature), at most `limite` bytes. Raises comum::Erro.
QByteArray BaixarConteudo(const QUrl &url, int tempoLimiteMs, qint64 limite);

} // namespace launcher
