/*
 * Turns the text settings of the ini file into typed values and derives from them what the
 * launcher and the downloader need: folders, a database address, the name of a file list, a
 * program code. Nothing is cached, so each read opens the file again and a later change shows only
 * in a new read. The root key of the updates stands apart: it has a file of its own beside the
 * ini, and one function moves it there while the reader accepts both places, so the two may run in
 * either order.
 */
#include "launcher/nucleo/configuracao.h"

#include "common/ini.h"
#include "common/regional.h"
#include "common/texto.h"
#include "platform/raiz.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace launcher {

QString CaminhoIni()
{
    return plataforma::CaminhoLocal(QStringLiteral("C:\\Vivivozoza\\brelsys.ini"));
}

QString PastaAtualizacao()
{
    return plataforma::CaminhoLocal(QStringLiteral("C:\\Vivivozoza\\Update\\"));
}

// The folder comes from `ini` itself, so settings read from another folder bring their own key
// file with them.
QString CaminhoChaveRaiz(const QString &ini)
{
    return QFileInfo(ini).absolutePath() + QStringLiteral("/Confianca/chavePublicaRelease.txt");
}

bool MigrarChaveRaiz(const QString &ini)
{
    const QString ancora = CaminhoChaveRaiz(ini);
    // An existing file wins even when the ini still holds a key: a value put there later cannot
    // replace the anchor.
    if (QFileInfo::exists(ancora))
        return false;
    comum::ArquivoIni arq(ini);
    const QString chave = arq.lerTexto(kSecao, QStringLiteral("chavePublicaRelease")).trimmed();
    if (chave.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(ancora).absolutePath());
    // Written before the ini entry is emptied: if this raises, the old key is still in place and
    // the next call tries again. The other order could lose the only copy.
    comum::GravarArquivo(ancora, chave.toLatin1() + '\n');
    // The old place is read no more: emptied, so that nobody takes it for the setting in use.
    arq.gravarTexto(kSecao, QStringLiteral("chavePublicaRelease"), QString());
    return true;
}

Configuracao LerConfiguracao(const QString &ini)
{
    const comum::ArquivoIni arq(ini);
    Configuracao c;
    c.tipoInstalacao = arq.lerInteiro(kSecao, QStringLiteral("installType"), -1);
    c.release = arq.lerTexto(kSecao, QStringLiteral("release"), QStringLiteral("Estavel"));
    c.webHost = arq.lerTexto(kSecao, QStringLiteral("webHost"));
    c.webPorta = arq.lerInteiro(kSecao, QStringLiteral("webPorta"), 3306);
    c.webBanco = arq.lerTexto(kSecao, QStringLiteral("webBanco"));
    c.webUsuario = arq.lerTexto(kSecao, QStringLiteral("webUsuario"));
    c.webSenha = arq.lerTexto(kSecao, QStringLiteral("webSenha"));
    // Any number but 0 keeps TLS on, while the Firebird switches below turn on only with exactly
    // 1.
    c.webTls = arq.lerInteiro(kSecao, QStringLiteral("webTls"), 1) != 0;
    c.webArquivoCA = arq.lerTexto(kSecao, QStringLiteral("webArquivoCA"));
    c.urlRelease = arq.lerTexto(kSecao, QStringLiteral("urlRelease"));
    c.urlReleaseCA = arq.lerTexto(kSecao, QStringLiteral("urlReleaseCA"));
    // The trust anchor lives where only administrators write; "brelsys.ini" held it before
    // and is read only until the launcher has moved it (MigrarChaveRaiz).
    QFile ancora(CaminhoChaveRaiz(ini));
    // Once this file opens it decides alone: an empty one gives an empty key, not the one in the
    // ini. Only the first line counts, within the first 1024 bytes.
    if (ancora.open(QIODevice::ReadOnly))
        c.chavePublicaRelease = QString::fromLatin1(ancora.read(1024)).section(QLatin1Char('\n'), 0, 0).trimmed();
    else
        c.chavePublicaRelease = arq.lerTexto(kSecao, QStringLiteral("chavePublicaRelease"));
    c.hostFirebird = arq.lerTexto(kSecao, QStringLiteral("hostFirebird"));
    c.senhaFirebird = arq.lerTexto(kSecao, QStringLiteral("senhaFirebird"));
    c.firebirdEmbutido = arq.lerInteiro(kSecao, QStringLiteral("firebirdEmbutido"), 0) == 1;
    c.firebirdExigirSrp = arq.lerInteiro(kSecao, QStringLiteral("firebirdExigirSrp"), 0) == 1;
    c.firebirdExigirCriptografia = arq.lerInteiro(kSecao, QStringLiteral("firebirdExigirCriptografia"), 0) == 1;
    // From here on, lower bounds keep a zero or negative setting from becoming a useless limit: 0
    // here gives 1000 ms. Waits that may be skipped are bounded at 0 instead.
    c.tempoLimiteBancoMs = qMax(1000, arq.lerInteiro(kSecao, QStringLiteral("tempoLimiteBancoMs"), 30000));
    c.esperaMs = qMax(0, arq.lerInteiro(kSecao, QStringLiteral("esperaMs"), 5000));
    c.esperaConexaoWebMs = qMax(0, arq.lerInteiro(kSecao, QStringLiteral("esperaConexaoWebMs"), 20000));
    c.tempoLimiteHttpMs = qMax(1000, arq.lerInteiro(kSecao, QStringLiteral("tempoLimiteHttpMs"), 30000));
    c.taxaMinimaHttp = qMax(1024, arq.lerInteiro(kSecao, QStringLiteral("taxaMinimaHttp"), 32 * 1024));
    c.tempoLimiteFerramentaMs
        = qMax(1000, arq.lerInteiro(kSecao, QStringLiteral("tempoLimiteFerramentaMs"), 10 * 60 * 1000));
    c.margemDiscoMb = qMax(0, arq.lerInteiro(kSecao, QStringLiteral("margemDiscoMb"), 16));
    // The defaults of the downloader's timing come from the initial values in Configuracao, so
    // they are changed there.
    c.intervaloDownloaderMs = qMax(1, arq.lerInteiro(kSecao, QStringLiteral("intervaloDownloaderMs"), c.intervaloDownloaderMs));
    // Bounded on both sides, since past 100 percent a cycle could come due before the one it
    // follows: 150 becomes 100.
    c.espalhamentoDownloader = qBound(0, arq.lerInteiro(kSecao, QStringLiteral("espalhamentoDownloader"), c.espalhamentoDownloader), 100);
    // Left without a bound because a negative value has a meaning of its own.
    c.primeiroCicloMaxMs = arq.lerInteiro(kSecao, QStringLiteral("primeiroCicloMaxMs"), c.primeiroCicloMaxMs);
    c.recuoDownloaderMs = qMax(1, arq.lerInteiro(kSecao, QStringLiteral("recuoDownloaderMs"), c.recuoDownloaderMs));
    return c;
}

Versoes LerVersoes(const QString &ini)
{
    Versoes v;
    if (!QFileInfo::exists(ini)) {
        v.geral = v.geralUp = 0.91;
        return v;
    }
    const comum::ArquivoIni arq(ini);
    v.geral = arq.lerDecimal(kSecao, QStringLiteral("versaoGeral"), 0.0);
    v.geralUp = arq.lerDecimal(kSecao, QStringLiteral("versaoGeralUp"), v.geral);
    return v;
}

void GravarVersao(const QString &ini, const QString &chave, double versao)
{
    comum::ArquivoIni arq(ini);
    arq.gravarTexto(kSecao, chave, comum::FormatarGeral(versao));
}

comum::EnderecoFirebird EnderecoBanco(const Configuracao &config, const QString &caminho)
{
    comum::EnderecoFirebird e = comum::EnderecoNoServidor(config.hostFirebird, caminho);
    e.embutido = config.firebirdEmbutido;
    e.exigirSrp = config.firebirdExigirSrp;
    e.exigirCriptografia = config.firebirdExigirCriptografia;
    return e;
}

QString NomeListaDoTipo(int tipoInstalacao)
{
    static const char *const nomes[] = {"InstallServer.txt", "InstallRetaguarda.txt", "InstallPDV.txt",
                                        "InstallPDVRet.txt", "InstallPDVServ.txt", "InstallTudo.txt"};
    // Guards the array index; the -1 that LerConfiguracao gives for a missing "installType" ends
    // here as an empty name.
    if (tipoInstalacao < 0 || tipoInstalacao > 5)
        return QString();
    return QString::fromLatin1(nomes[tipoInstalacao]);
}

int CodigoPrograma(const QString &release, bool possuiMirtana)
{
    // Tested first, so the chain terminal gives 2 whatever the release is. The names below must
    // match in case as well: "beta" gives -1.
    if (possuiMirtana)
        return 2;
    if (release == QLatin1String("Estavel"))
        return 0;
    if (release == QLatin1String("Beta"))
        return 1;
    return -1;
}

} // namespace launcher
