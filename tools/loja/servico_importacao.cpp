/*
 * Plays the import service over a small HTTP server and records the uploads it judges. Each
 * request goes through responder, which applies the simulated outages first, then route, token and
 * body checks, then the forced error statuses, and finally stores the result and notifies the
 * callback. The setters and queries are called from other threads, so they share state with
 * responder under m_mutex; only the hold flag is an atomic outside it.
 */
#include "tools/loja/servico_importacao.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrl>

namespace ferramentas {

ServicoImportacao::ServicoImportacao(QString token, QString pasta)
    : m_token(std::move(token))
    , m_pasta(std::move(pasta))
{
    m_http.definirTratador([this](const RequisicaoHttp &req) { return responder(req); });
}

bool ServicoImportacao::iniciar()
{
    if (!m_pasta.isEmpty())
        QDir().mkpath(m_pasta);
    return m_http.iniciar();
}

void ServicoImportacao::parar()
{
    m_http.parar();
}

void ServicoImportacao::definirFora(bool fora)
{
    QMutexLocker trava(&m_mutex);
    m_fora = fora;
}

void ServicoImportacao::falharProximas(int n, int status)
{
    // Count and status change under one lock, so no request meets the new count with the old
    // status.
    QMutexLocker trava(&m_mutex);
    m_falhas = n;
    m_statusFalha = status;
}

void ServicoImportacao::definirStatusFixo(int status)
{
    QMutexLocker trava(&m_mutex);
    m_statusFixo = status;
}

void ServicoImportacao::definirPendurado(bool pendurado)
{
    // No lock here: responder polls this flag without holding the mutex.
    m_pendurado = pendurado;
}

void ServicoImportacao::aoReceber(std::function<void(const Recebido &)> aviso)
{
    QMutexLocker trava(&m_mutex);
    // responder calls the callback under this same mutex, so once this returns the previous
    // callback is no longer running and what it captured may be destroyed.
    m_aviso = std::move(aviso);
}

RespostaHttp ServicoImportacao::responder(const RequisicaoHttp &req)
{
    RespostaHttp r;
    r.cabecalhos.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    // The wait comes before the lock; holding m_mutex here would block the queries and the other
    // setters for as long as uploads are held.
    if (req.metodo == "POST" && m_pendurado) {
        // The server's one thread is held: later connections wait unanswered as well.
        while (m_pendurado)
            QThread::msleep(20);
        r.recusar = true;
        return r;
    }
    QMutexLocker trava(&m_mutex);
    // Tested before the route and the token, so a listing request is closed and counted as well.
    if (m_fora) {
        ++m_recusadas;
        r.recusar = true;
        return r;
    }
    if (req.metodo == "GET" && req.alvo == "/api/recebidos/") {
        r.cabecalhos.first().second = "text/plain; charset=utf-8";
        r.corpo = listagem();
        return r;
    }
    const bool nota = req.alvo == "/api/import_nf/";
    if (req.metodo != "POST" || (!nota && req.alvo != "/api/import_fechamento/")) {
        r.status = 404;
        return r;
    }
    // A wrong token is answered here, before a record exists, so it never shows in recebidos() or
    // the listing.
    if (req.cabecalho("Authorization") != "Token " + m_token.toUtf8()) {
        r.status = 401;
        r.corpo = "{\"detail\":\"token inválido\"}";
        return r;
    }
    Recebido rec;
    rec.tipo = nota ? QStringLiteral("nf") : QStringLiteral("fechamento");
    rec.quandoMs = QDateTime::currentMSecsSinceEpoch();
    // A body that is not a JSON object gives an empty one, which both branches below answer with
    // 400.
    const QJsonObject corpo = QJsonDocument::fromJson(req.corpo).object();
    if (nota) {
        rec.numero = corpo.value(QStringLiteral("nd_id")).toString();
        if (rec.numero.isEmpty() || corpo.value(QStringLiteral("xml")).toString().isEmpty()) {
            r.status = 400;
            r.corpo = "<html><body>nota sem nd_id ou xml</body></html>";
        }
    } else {
        // Counts every record so far, invoices and refusals included: after four records a closing
        // gets "5".
        rec.numero = QString::number(m_recebidos.size() + 1);
        if (corpo.isEmpty()) {
            r.status = 400;
            r.corpo = "<html><body>fechamento ilegível</body></html>";
        }
    }
    // Only valid uploads reach the forced errors. A fixed status takes precedence and leaves
    // m_falhas untouched; otherwise, after falharProximas(1, 500), the next valid upload gets 500
    // and the one after it 200.
    if (r.status == 200 && m_statusFixo != 0) {
        r.status = m_statusFixo;
        r.corpo = "<html><body>erro simulado</body></html>";
        if (m_statusFixo == 429 || m_statusFixo == 503)
            r.cabecalhos.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
    } else if (r.status == 200 && m_falhas > 0) {
        --m_falhas;
        r.status = m_statusFalha;
        r.corpo = "<html><body>erro interno simulado</body></html>";
    }
    rec.status = r.status;
    // Refused uploads are recorded too, with their status, which is why the accepted counts filter
    // on 200.
    m_recebidos.append(rec);
    if (r.status == 200 && !m_pasta.isEmpty()) {
        // An accepted invoice 00000041 is written as nf-00000041.json; accepting it again
        // overwrites that file.
        QFile f(QDir(m_pasta).filePath(rec.tipo + QLatin1Char('-') + rec.numero + QStringLiteral(".json")));
        if (f.open(QIODevice::WriteOnly))
            f.write(req.corpo);
    }
    if (r.status == 200)
        r.corpo = "{\"ok\":true}";
    // Runs with m_mutex still held and QMutex is not recursive, so the callback must not call this
    // object's locking methods, such as recebidos().
    if (m_aviso)
        m_aviso(rec);
    return r;
}

// Takes no lock itself: responder already holds m_mutex when it calls this.
QByteArray ServicoImportacao::listagem() const
{
    QByteArray texto;
    for (const Recebido &r : m_recebidos) {
        texto += QDateTime::fromMSecsSinceEpoch(r.quandoMs).toString(Qt::ISODate).toUtf8() + ' ' + r.tipo.toUtf8() + ' '
                 + r.numero.toUtf8() + ' ' + QByteArray::number(r.status) + '\n';
    }
    return texto;
}

QList<ServicoImportacao::Recebido> ServicoImportacao::recebidos() const
{
    QMutexLocker trava(&m_mutex);
    return m_recebidos;
}

int ServicoImportacao::recusadas() const
{
    QMutexLocker trava(&m_mutex);
    return m_recusadas;
}

QHash<QString, int> ServicoImportacao::notasAceitas() const
{
    QMutexLocker trava(&m_mutex);
    QHash<QString, int> r;
    for (const Recebido &rec : m_recebidos) {
        if (rec.tipo == QLatin1String("nf") && rec.status == 200)
            ++r[rec.numero];
    }
    return r;
}

int ServicoImportacao::fechamentosAceitos() const
{
    QMutexLocker trava(&m_mutex);
    int n = 0;
    for (const Recebido &rec : m_recebidos)
        n += rec.tipo == QLatin1String("fechamento") && rec.status == 200;
    return n;
}

qint64 ServicoImportacao::aceitaEm(const QString &ndId) const
{
    QMutexLocker trava(&m_mutex);
    // Records stay in arrival order, so the first match is the earliest acceptance even when the
    // invoice was sent again.
    for (const Recebido &rec : m_recebidos) {
        if (rec.tipo == QLatin1String("nf") && rec.status == 200 && rec.numero == ndId)
            return rec.quandoMs;
    }
    return 0;
}

} // namespace ferramentas
