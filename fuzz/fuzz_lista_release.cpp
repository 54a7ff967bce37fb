// A release's file list ("InstallServer.txt" ...), each line a path under the installation
// root. Contract: every entry either is refused or names the root or a path inside it, and its
// download address stays on the release server.

#include "fuzz/apoio.h"

#include "platform/erro.h"
#include "common/texto.h"
#include "launcher/nucleo/arquivos.h"
#include "launcher/nucleo/transferencia.h"

#include <QDir>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    static QTemporaryDir pasta;
    static const QString raiz = [] {
        QDir(pasta.path()).mkpath(QStringLiteral("Vivivozoza/PDV"));
        return pasta.filePath(QStringLiteral("Vivivozoza"));
    }();
    const QStringList entradas = comum::DividirLinhas(comum::DecodificarTexto(fuzz::Bytes(dados, tamanho)).texto);
    for (const QString &entrada : entradas) {
        try {
            const QString caminho = launcher::CaminhoSob(raiz, entrada);
            const QString limpo = QDir::cleanPath(caminho);
            // An empty line names the root itself (lines are used as they stand).
            const QString relativo = QDir(raiz).relativeFilePath(limpo);
            const bool sobe = relativo == QLatin1String("..") || relativo.startsWith(QLatin1String("../"));
            fuzz::Exigir(limpo == raiz || (limpo.startsWith(raiz + QLatin1Char('/')) && !sobe),
                         QStringLiteral("\"%1\" sai da raiz: %2").arg(entrada, caminho));
        } catch (const comum::Erro &) {
            // Refused: the launcher logs it and stops the list.
        }
        const QUrl url = launcher::UrlDaRelease(QStringLiteral("http://127.0.0.1:8080/releases/"), QStringLiteral("Estavel/"), entrada);
        fuzz::Exigir(url.isValid() && url.host() == QLatin1String("127.0.0.1") && url.port() == 8080,
                     QStringLiteral("\"%1\" leva a outro servidor: %2").arg(entrada, url.toString()));
    }
    return 0;
}
