#include "sync/programa.h"

#include "common/erro.h"
#include "common/relogio.h"
#include "common/tls.h"
#include "platform/encerramento.h"
#include "platform/instancia.h"
#include "platform/raiz.h"
#include "sync/sincronizador.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QUrl>
#include <cstdio>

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
    // Two synchronisers would upload the same invoices twice.
    const plataforma::TravaInstancia trava(plataforma::RaizInstalacao() + QLatin1Char('/') + kArquivoTrava);
    if (!trava.obtida()) {
        sinc.registro().gravar(QStringLiteral("Outro sincronizador já está em execução nesta instalação (%1): encerrando.")
                                   .arg(trava.erro()));
        return 0;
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
    // A database that did not answer at start was logged above; the next pass tries again.
    if (sinc.conectado())
        passar();
    if (umaVez || plataforma::EncerramentoPedido())
        return 0;

    // Single-shot, restarted after each pass: the next pass starts one interval after this
    // one ended, and passes never overlap.
    QTimer tmrsync;
    tmrsync.setSingleShot(true);
    tmrsync.setInterval(cfg.intervalo);
    QObject::connect(&tmrsync, &QTimer::timeout, &tmrsync, [&] {
        passar();
        tmrsync.start();
    });
    tmrsync.start();
    QCoreApplication::exec();
    // Ended from outside (a signal, the session): the connection closes with `sinc`.
    sinc.registro().gravar(QStringLiteral("Sincronizador encerrado."));
    return 0;
}

} // namespace sincronizador
