#include "launcher/instalacao/nucleo/consultacnpj.h"

#include "platform/erro.h"
#include "common/tls.h"

#include "launcher/nucleo/transferencia.h"

#include <QJsonDocument>
#include <QJsonObject>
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
        // A missing key reads as undefined and fails here, as do null and numbers; an empty text
        // is accepted.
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

    // The suite's one HTTP client and answer reader: the reply bounded in bytes, the whole
    // exchange in time (the limit plus a second for the largest reply).
    OpcoesTransferencia opcoes;
    opcoes.tempoLimiteMs = tempoLimiteMs;
    opcoes.taxaMinima = kMaxRespostaCnpj;
    int status = 0;
    QByteArray corpo;
    try {
        corpo = BaixarConteudo(url, kMaxRespostaCnpj, opcoes, &status);
    } catch (const ArquivoAusente &) {
        throw comum::Erro(QStringLiteral("HTTP 404"));
    }
    // A redirection, or any 2xx but 200, is an answer other than 200 like any other.
    if (status != 200)
        throw comum::Erro(QStringLiteral("HTTP ") + QString::number(status));
    return LerRespostaCnpj(corpo);
}

} // namespace launcher::instalacao
