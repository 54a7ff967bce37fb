#include "sync/programa.h"

#include "platform/erro.h"
#include "common/relogio.h"
#include "common/tls.h"
#include "platform/encerramento.h"
#include "platform/instancia.h"
#include "platform/raiz.h"
#include "sync/sincronizador.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace sincronizador {

namespace {

void ExigirConfigurado(const QString &valor, const QString &chave, const QString &arquivo)
{
    if (valor.trimmed().isEmpty())
        throw comum::Erro(QStringLiteral("Configuração ausente: chave \"%1\" da seção [%2] de %3")
                              .arg(chave, kSecaoConfiguracao, arquivo));
}

// The settings in effect, for the log; the password and the token are never written.
QString Partida(const Configuracao &c, const QString &arquivoIni)
{
    const auto ms = [](std::chrono::milliseconds v) { return QString::number(v.count()) + QStringLiteral(" ms"); };
    return QStringLiteral("Sincronizador iniciado (") + arquivoIni + QStringLiteral("): banco ") + c.banco
           + (c.bancoEmbutido ? QStringLiteral(" (embutido)") : QString()) + QStringLiteral(", usuário ") + c.usuario
           + QStringLiteral(", serviço ") + QUrl(c.urlBase).adjusted(QUrl::RemoveUserInfo).toString()
           + QStringLiteral(", intervalo ") + ms(c.intervalo) + QStringLiteral(", espera entre envios ") + ms(c.esperaEnvio)
           + QStringLiteral(", limite HTTP ") + ms(c.limiteHttp) + QStringLiteral(", limite do banco ") + ms(c.limiteBanco)
           + QStringLiteral(", intervalo sorteado ±%1%").arg(c.espalhamento)
           + QStringLiteral("; senha ") + (c.senha.isEmpty() ? QStringLiteral("ausente") : QStringLiteral("configurada"))
           + QStringLiteral(", token ") + (c.token.isEmpty() ? QStringLiteral("ausente") : QStringLiteral("configurado"))
           + QStringLiteral(" (não registrados).");
}

// The token travels in every request: never in clear to another machine, unless the settings
// say so by name.
void ExigirTransporteDoToken(const Configuracao &c, const QString &arquivo)
{
    if (!comum::TrafegaEmClaro(QUrl(c.urlBase)) || c.permitirTokenSemTls)
        return;
    throw comum::Erro(QStringLiteral("Configuração recusada: a chave \"url_base\" da seção [%1] de %2 (%3) é http:// "
                                     "para outra máquina, e o token iria sem criptografia. Use https://; para um "
                                     "serviço sem TLS, \"%4=1\" na mesma seção permite.")
                          .arg(kSecaoConfiguracao, arquivo, QUrl(c.urlBase).adjusted(QUrl::RemoveUserInfo).toString(),
                               kChavePermitirTokenSemTls));
}

QString AvisoTokenEmClaro(const Configuracao &c)
{
    return QStringLiteral("Aviso: o token vai sem criptografia para %1 (url_base http://, %2=1).")
        .arg(QUrl(c.urlBase).adjusted(QUrl::RemoveUserInfo).toString(), kChavePermitirTokenSemTls);
}

} // namespace

int ExecutarPrograma(const QStringList &argumentos, const QString &pastaPrograma)
{
    const QString arquivoIni = QDir(pastaPrograma).filePath(kArquivoConfiguracao);
    const Configuracao cfg = LerConfiguracao(arquivoIni);
    Sincronizador sinc(cfg, pastaPrograma);
    // The lock lives in the installation root: without that folder there is no installation
    // here, which is an error of its own and not a second copy.
    const QString raiz = plataforma::RaizInstalacao();
    if (!QFileInfo(raiz).isDir()) {
        const QString texto = QStringLiteral("Instalação não encontrada: a pasta %1 não existe: encerrando.")
                                  .arg(QDir::toNativeSeparators(raiz));
        sinc.registro().gravar(texto);
        std::fprintf(stderr, "%s\n", texto.toLocal8Bit().constData());
        return 1;
    }
    // Two synchronisers would upload the same invoices twice.
    const plataforma::TravaInstancia trava(raiz + QLatin1Char('/') + kArquivoTrava);
    if (!trava.obtida()) {
        if (trava.emUso()) {
            sinc.registro().gravar(QStringLiteral("Outro sincronizador já está em execução nesta instalação (%1): encerrando.")
                                       .arg(trava.erro()));
            return 0;
        }
        const QString texto = QStringLiteral("Não foi possível abrir a trava %1 (%2): encerrando.")
                                  .arg(QDir::toNativeSeparators(raiz + QLatin1Char('/') + kArquivoTrava), trava.erro());
        sinc.registro().gravar(texto);
        std::fprintf(stderr, "%s\n", texto.toLocal8Bit().constData());
        return 1;
    }
    const bool umaVez = argumentos.contains(kOpcaoUmaPassada);
    sinc.registro().gravar(Partida(cfg, arquivoIni));
    try {
        ExigirConfigurado(cfg.urlBase, QStringLiteral("url_base"), arquivoIni);
        ExigirConfigurado(cfg.token, QStringLiteral("token"), arquivoIni);
        ExigirTransporteDoToken(cfg, arquivoIni);
    } catch (const comum::Erro &e) {
        sinc.registro().gravar(e.mensagem());
        std::fprintf(stderr, "%s\n", e.mensagem().toLocal8Bit().constData());
        return 1;
    }
    try {
        sinc.conectar();
    } catch (const comum::Erro &e) {
        sinc.registro().gravar(e.mensagem());
        std::fprintf(stderr, "%s\n", e.mensagem().toLocal8Bit().constData());
        // A single pass has failed; a running synchroniser tries again at its next pass
        // (a server still starting, or one that did not answer in time).
        if (umaVez)
            return 1;
    }

    // One summary line for a pass that acted or failed; idle passes at most one an hour.
    ResumoDePassagens resumos;
    const bool tokenEmClaro = comum::TrafegaEmClaro(QUrl(cfg.urlBase));
    const auto passar = [&] {
        if (tokenEmClaro)
            sinc.registro().gravar(AvisoTokenEmClaro(cfg));
        const QString linha = resumos.linha(sinc.executarPasse(), comum::Relogio::agora());
        if (!linha.isEmpty())
            sinc.registro().gravar(linha);
    };
    // A single pass runs at once. A running synchroniser draws the moment of its first pass
    // (a chain's stores started together do not post together); a database that did not
    // answer at start was logged above, and the first pass tries again.
    if (umaVez) {
        if (sinc.conectado())
            passar();
        return 0;
    }
    if (plataforma::EncerramentoPedido())
        return 0;

    // Single-shot, restarted after each pass: the next pass starts an interval drawn around
    // the setting after this one ended (or when the service's pause is over), and passes
    // never overlap.
    QTimer tmrsync;
    tmrsync.setSingleShot(true);
    // Not rounded to a whole second: stores whose clocks agree would post together.
    tmrsync.setTimerType(Qt::PreciseTimer);
    const auto armar = [&tmrsync](qint64 ms) { tmrsync.start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max()))); };
    QObject::connect(&tmrsync, &QTimer::timeout, &tmrsync, [&] {
        passar();
        armar(sinc.proximaPassagemMs());
    });
    armar(sinc.primeiraPassagemMs());
    QCoreApplication::exec();
    // Ended from outside (a signal, the session): the connection closes with `sinc`.
    sinc.registro().gravar(QStringLiteral("Sincronizador encerrado."));
    return 0;
}

} // namespace sincronizador
