#include "launcher/nucleo/transferencia.h"

#include "common/erro.h"
#include "launcher/nucleo/assinatura.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>

namespace launcher {

namespace {

constexpr qint64 kBufferLeitura = 512 * 1024;

QNetworkRequest Requisicao(const QUrl &url, int tempoLimiteMs)
{
    QNetworkRequest req(url);
    req.setTransferTimeout(tempoLimiteMs);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setRawHeader("Pragma", "no-cache");
    return req;
}

// The reason a finished reply is not a complete success, or an empty text.
QString Falha(QNetworkReply *reply, qint64 recebidos)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && (status < 200 || status > 299)) {
        return QStringLiteral("HTTP ") + QString::number(status) + QLatin1Char(' ')
               + reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    }
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return QStringLiteral("Tempo limite da transferência esgotado");
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    if (status == 0)
        return QStringLiteral("Resposta sem status HTTP");
    const QVariant tamanho = reply->header(QNetworkRequest::ContentLengthHeader);
    if (tamanho.isValid() && tamanho.toLongLong() != recebidos) {
        return QStringLiteral("Transferência incompleta: ") + QString::number(recebidos) + QStringLiteral(" de ")
               + QString::number(tamanho.toLongLong()) + QStringLiteral(" bytes");
    }
    return QString();
}

} // namespace

QUrl UrlDaRelease(const QString &base, const QString &pastaRemota, const QString &entrada)
{
    QString caminho = QLatin1Char('/') + pastaRemota + entrada;
    caminho.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl::fromEncoded(base.toUtf8() + QUrl::toPercentEncoding(caminho, "/"), QUrl::StrictMode);
}

void BaixarParaArquivo(const QUrl &url, const QString &destino, const OpcoesTransferencia &opcoes)
{
    if (!url.isValid() || url.scheme().isEmpty())
        throw comum::Erro(QStringLiteral("Endereço inválido: ") + url.toString());
    QDir().mkpath(QFileInfo(destino).absolutePath());
    QSaveFile arquivo(destino);
    arquivo.setDirectWriteFallback(false);
    if (!arquivo.open(QIODevice::WriteOnly))
        throw comum::Erro(QStringLiteral("Não foi possível gravar ") + destino + QStringLiteral(": ")
                          + arquivo.errorString());

    QNetworkAccessManager rede;
    QNetworkReply *reply = rede.get(Requisicao(url, opcoes.tempoLimiteMs));
    reply->setReadBufferSize(kBufferLeitura); // the body never piles up in memory
    qint64 recebidos = 0;
    QString erroGravacao;
    QByteArray bloco(kBufferLeitura, Qt::Uninitialized);

    auto ler = [&]() {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299) {
            reply->skip(reply->bytesAvailable()); // an error page is not the file
            return;
        }
        while (reply->bytesAvailable() > 0) {
            const qint64 n = reply->read(bloco.data(), bloco.size());
            if (n <= 0)
                break;
            if (erroGravacao.isEmpty() && arquivo.write(bloco.constData(), n) != n) {
                erroGravacao = QStringLiteral("Não foi possível gravar ") + destino + QStringLiteral(": ")
                               + arquivo.errorString();
                reply->abort();
                return;
            }
            if (opcoes.verificador)
                opcoes.verificador->atualizar(bloco.constData(), n);
            recebidos += n;
        }
    };
    QEventLoop laco;
    QObject::connect(reply, &QNetworkReply::readyRead, &laco, ler);
    if (opcoes.progresso) {
        QObject::connect(reply, &QNetworkReply::downloadProgress, &laco,
                         [&opcoes](qint64 feitos, qint64 total) { opcoes.progresso(feitos, total); });
    }
    QObject::connect(reply, &QNetworkReply::finished, &laco, &QEventLoop::quit);
    if (!reply->isFinished())
        laco.exec();
    ler();

    QString falha = erroGravacao.isEmpty() ? Falha(reply, recebidos) : erroGravacao;
    reply->deleteLater();
    if (falha.isEmpty() && opcoes.verificador && !opcoes.verificador->conferir(opcoes.assinatura))
        falha = QStringLiteral("Assinatura inválida: o arquivo não foi publicado pelo fabricante");
    if (!falha.isEmpty()) {
        arquivo.cancelWriting();
        throw comum::Erro(falha);
    }
    if (!arquivo.commit())
        throw comum::Erro(QStringLiteral("Não foi possível gravar ") + destino + QStringLiteral(": ")
                          + arquivo.errorString());
}

QByteArray BaixarConteudo(const QUrl &url, int tempoLimiteMs, qint64 limite)
{
    QNetworkAccessManager rede;
    QNetworkReply *reply = rede.get(Requisicao(url, tempoLimiteMs));
    QByteArray corpo;
    bool grandeDemais = false;
    QEventLoop laco;
    QObject::connect(reply, &QNetworkReply::readyRead, &laco, [&]() {
        corpo += reply->readAll();
        if (corpo.size() > limite) {
            grandeDemais = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &laco, &QEventLoop::quit);
    if (!reply->isFinished())
        laco.exec();
    if (!grandeDemais)
        corpo += reply->readAll();
    QString falha = grandeDemais || corpo.size() > limite ? QStringLiteral("Resposta maior que o esperado")
                                                          : Falha(reply, corpo.size());
    reply->deleteLater();
    if (!falha.isEmpty())
        throw comum::Erro(falha);
    return corpo;
}

} // namespace launcher
