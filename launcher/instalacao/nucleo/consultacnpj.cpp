#include "launcher/instalacao/nucleo/consultacnpj.h"

#include "common/erro.h"
#include "common/tls.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace launcher::instalacao {

QStringList LerRespostaCnpj(const QByteArray &corpo)
{
    QJsonParseError erro;
    const QJsonDocument doc = QJsonDocument::fromJson(corpo, &erro);
    if (erro.error != QJsonParseError::NoError || !doc.isObject())
        throw comum::Erro(QStringLiteral("Resposta da consulta de CNPJ não é um objeto JSON"));
    const QJsonObject objeto = doc.object();
    QStringList valores;
    for (const CampoEmpresa &campo : kCamposEmpresa) {
        const QJsonValue v = objeto.value(QLatin1String(campo.chave));
        if (!v.isString())
            throw comum::Erro(QStringLiteral("Resposta da consulta de CNPJ sem o texto de \"")
                              + QLatin1String(campo.chave) + QLatin1Char('"'));
        valores << v.toString();
    }
    return valores;
}

QStringList ConsultarCnpj(const QString &urlBase, const QString &cnpj, int tempoLimiteMs, bool permitirSemTls)
{
    if (urlBase.trimmed().isEmpty())
        throw comum::Erro(QStringLiteral("Endereço da consulta de CNPJ não configurado (urlConsultaCnpj)"));
    QString base = urlBase.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The typed text is one path segment, whatever it holds.
    const QUrl url(base + QStringLiteral("/v1/cnpj/") + QString::fromLatin1(QUrl::toPercentEncoding(cnpj)));
    if (!url.isValid() || url.host().isEmpty())
        throw comum::Erro(QStringLiteral("Endereço da consulta de CNPJ inválido: ") + urlBase);
    if (comum::TrafegaEmClaro(url) && !permitirSemTls)
        throw comum::Erro(QStringLiteral("Consulta de CNPJ recusada: \"urlConsultaCnpj\" (%1) é http:// para outra "
                                         "máquina, sem criptografia. Use https://; para um serviço sem TLS, \"%2=1\" "
                                         "em brelsys.ini permite.")
                              .arg(url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath).toString(),
                                   kChavePermitirConsultaCnpjSemTls));

    QNetworkAccessManager rede;
    QNetworkRequest pedido(url);
    // A redirection is an answer other than 200 like any other.
    pedido.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    pedido.setTransferTimeout(tempoLimiteMs);
    pedido.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Brelsys_launcher"));
    QNetworkReply *resposta = rede.get(pedido);
    QEventLoop espera;
    QObject::connect(resposta, &QNetworkReply::finished, &espera, &QEventLoop::quit);
    if (!resposta->isFinished())
        espera.exec(QEventLoop::ExcludeUserInputEvents);
    resposta->deleteLater();

    const int status = resposta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        if (status == 0)
            throw comum::Erro(resposta->errorString());
        throw comum::Erro(QStringLiteral("HTTP ") + QString::number(status));
    }
    if (resposta->error() != QNetworkReply::NoError)
        throw comum::Erro(resposta->errorString());

    return LerRespostaCnpj(resposta->readAll());
}

} // namespace launcher::instalacao
