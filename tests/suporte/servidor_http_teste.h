#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>

class QThread;

namespace ferramentas {

struct RequisicaoHttp
{
    QByteArray metodo;
    QByteArray alvo; // as sent, percent-encoding kept
    QList<QPair<QByteArray, QByteArray>> cabecalhos; // in the order received
    QByteArray corpo;

    // First header of that name, compared without regard to case.
    QByteArray cabecalho(const QByteArray &nome) const;
};

struct RespostaHttp
{
    int status = 200;
    QByteArray motivo; // empty: the usual phrase
    QList<QPair<QByteArray, QByteArray>> cabecalhos;
    QByteArray corpo;
    QString arquivo;          // when set, the body is this file, streamed
    qint64 deslocamento = 0;  // ... from this byte
    qint64 comprimento = -1;  // ... this many bytes (-1: to its end)
    qint64 bytesPorSegundo = 0; // > 0: the body is sent at about this rate
    qint64 cortarApos = -1;   // close the connection after this many body bytes
    bool recusar = false;     // close the connection without answering
    bool semTamanho = false;  // no Content-Length: the body ends when the connection closes
};

// Runs on a thread of its own, so code under test may block its own thread while waiting.
class ServidorHttpTeste
{
public:
    using Tratador = std::function<RespostaHttp(const RequisicaoHttp &)>;

    ServidorHttpTeste();
    ~ServidorHttpTeste();
    ServidorHttpTeste(const ServidorHttpTeste &) = delete;
    ServidorHttpTeste &operator=(const ServidorHttpTeste &) = delete;

    // Before iniciar(): speak HTTPS with this certificate and key (PEM files).
    void usarTls(const QString &certificado, const QString &chave);
    // Listens on 127.0.0.1 at a free port. False when it cannot.
    bool iniciar();
    void parar();
    quint16 porta() const { return m_porta; }
    // "http://127.0.0.1:<porta>" ("https://" with TLS)
    QString base() const;

    // Called on the server's thread for every request; the default answers 404.
    void definirTratador(Tratador tratador);
    // GET <prefixo>/<caminho relativo> answers the file of that folder, 404 when missing,
    // with "ETag" (size and modification time) and "Last-Modified", as a file server does.
    // "Range: bytes=N-" or "bytes=N-M" is answered 206 with "Content-Range", unless an
    // "If-Range" names another version of the file (then the whole file, 200); a range
    // beyond the file 416.
    static Tratador ServirPasta(const QString &pasta, const QByteArray &prefixo = "/");
    // The ETag ServirPasta gives the file.
    static QByteArray EtagDoArquivo(const QString &arquivo);

    QList<RequisicaoHttp> requisicoes() const;
    void limparRequisicoes();

private:
    friend class ConexaoHttpTeste;
    RespostaHttp responder(const RequisicaoHttp &req);

    QThread *m_thread = nullptr;
    QObject *m_contexto = nullptr; // lives on m_thread
    QObject *m_escuta = nullptr;
    quint16 m_porta = 0;
    QString m_certificado;
    QString m_chave;
    mutable QMutex m_mutex;
    Tratador m_tratador;
    QList<RequisicaoHttp> m_requisicoes;
};

} // namespace ferramentas
