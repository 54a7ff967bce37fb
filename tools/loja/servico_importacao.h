#pragma once

#include "tests/suporte/servidor_http_teste.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>

// The chain's web service as the store meets it, on loopback: "/api/import_nf/" and
// "/api/import_fechamento/" take what the synchroniser uploads when the token is right,
// keep it (in memory and, when a folder is given, as files) and "GET /api/recebidos/"
// lists it. Faults on demand: down for a while (connections closed unanswered) or the
// next answers with an error status.
namespace ferramentas {

class ServicoImportacao
{
public:
    struct Recebido
    {
        QString tipo;   // "nf" or "fechamento"
        QString numero; // "nd_id" of an invoice (eight digits), the closing's order of arrival
        int status = 0; // what was answered
        qint64 quandoMs = 0;
    };

    ServicoImportacao(QString token, QString pasta = QString());
    bool iniciar();
    void parar();
    QString base() const { return m_http.base(); }

    void definirFora(bool fora);
    // The next n uploads are answered with that status (and an HTML error page).
    void falharProximas(int n, int status = 500);
    // Every upload answered with that status (and an HTML error page) until set back to 0.
    void definirStatusFixo(int status);
    // Uploads are accepted and read but never answered while set; when it is cleared the
    // held connections are closed unanswered (nothing of them is kept).
    void definirPendurado(bool pendurado);
    // Called on the service's thread after each answered upload (for the store's screen).
    void aoReceber(std::function<void(const Recebido &)> aviso);

    QList<Recebido> recebidos() const;
    // Uploads refused while the service was down.
    int recusadas() const;
    // Invoice numbers ("nd_id") answered 200, with how many times.
    QHash<QString, int> notasAceitas() const;
    int fechamentosAceitos() const;
    // First moment (ms since the epoch) that invoice was answered 200; 0 when never.
    qint64 aceitaEm(const QString &ndId) const;

private:
    RespostaHttp responder(const RequisicaoHttp &req);
    QByteArray listagem() const;

    ServidorHttpTeste m_http;
    QString m_token;
    QString m_pasta;
    mutable QMutex m_mutex;
    bool m_fora = false;
    int m_recusadas = 0;
    int m_falhas = 0;
    int m_statusFalha = 500;
    int m_statusFixo = 0;
    std::atomic_bool m_pendurado{false};
    QList<Recebido> m_recebidos;
    std::function<void(const Recebido &)> m_aviso;
};

} // namespace ferramentas
