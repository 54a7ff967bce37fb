#include "launcher/nucleo/transferencia.h"

#include "platform/erro.h"
#include "common/texto.h"
#include "common/tls.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/manifesto.h"
#include "common/respostahttp.h"
#include "platform/arquivos.h"
#include "platform/disco.h"
#include "platform/encerramento.h"
#include "platform/soquete.h"

#include <QDeadlineTimer>

#include <QDir>
#include <QFileInfo>
#include <QSslSocket>
#include <QTcpSocket>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace launcher {

namespace {

// A write that failed: a full disk is named as such (the file's own error text may be
// nothing a support person can act on).
QString ErroDeGravacao(const QFile &arquivo, const QString &destino)
{
    const qint64 livre = plataforma::EspacoLivreNaPasta(QFileInfo(destino).absolutePath());
    const QString motivo = livre >= 0 && livre < 64 * 1024 ? plataforma::DescricaoErroSistema(ENOSPC)
                                                           : arquivo.errorString();
    return QStringLiteral("Não foi possível gravar ") + destino + QStringLiteral(": ") + motivo;
}


constexpr qint64 kBloco = 512 * 1024;

// A plain HTTP/1.1 GET over one connection, on the calling thread; the answer is read as it
// arrives by the one HTTP answer reader. Written here rather than taken from the toolkit's
// client because that one rewrites the path ("//" becomes "/"), and the release server's
// addresses keep the double slash.
class Get
{
public:
    using Receptor = comum::LeitorRespostaHttp::Receptor;

    // `limite`: the most body bytes taken; more is an error, and no byte past it is read.
    Get(const QUrl &url, const QString &arquivoCA, int tempoLimiteMs, qint64 prazoTotalMs, qint64 limite,
        QByteArray cabecalhosExtras = {})
        : m_url(url)
        , m_extras(std::move(cabecalhosExtras))
        , m_arquivoCA(arquivoCA)
        , m_tempo(tempoLimiteMs)
        , m_prazo(prazoTotalMs)
        , m_leitor([this](char *destino, qint64 max) { return lerAlgum(destino, max); }, limite)
    {
    }

    // Sends the request and reads the status line and the headers.
    void iniciar()
    {
        const bool seguro = m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        m_seguro = seguro;
        if (!seguro && m_url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
            throw comum::Erro(QStringLiteral("Endereço não suportado: ") + m_url.toString());
        const int porta = m_url.port(seguro ? 443 : 80);
        if (seguro) {
            auto ssl = std::make_unique<QSslSocket>();
            ssl->setSslConfiguration(comum::ConfiguracaoTls(m_arquivoCA));
            ssl->connectToHostEncrypted(m_url.host(), quint16(porta));
            if (!ssl->waitForEncrypted(espera()))
                throw comum::Erro(QStringLiteral("Falha ao conectar em ") + m_url.host() + QStringLiteral(": ")
                                  + ssl->errorString());
            m_socket = std::move(ssl);
        } else {
            m_socket = std::make_unique<QTcpSocket>();
            m_socket->connectToHost(m_url.host(), quint16(porta));
            if (!m_socket->waitForConnected(espera()))
                throw comum::Erro(QStringLiteral("Falha ao conectar em ") + m_url.host() + QStringLiteral(": ")
                                  + m_socket->errorString());
        }
        m_socket->setReadBufferSize(kBloco);
        if (!seguro) {
            // Larger reads per wake-up on a fast link.
            plataforma::AmpliarRecepcao(m_socket->socketDescriptor(), 4 * 1024 * 1024);
        }
        QByteArray alvo = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (alvo.isEmpty())
            alvo = "/";
        QByteArray host = m_url.host(QUrl::FullyEncoded).toUtf8();
        if (m_url.port() != -1)
            host += ':' + QByteArray::number(m_url.port());
        m_socket->write("GET " + alvo + " HTTP/1.1\r\nHost: " + host
                        + "\r\nPragma: no-cache\r\nCache-Control: no-cache\r\nAccept-Encoding: identity\r\n"
                          "Connection: close\r\nUser-Agent: Brelsys_launcher\r\n"
                        + m_extras + "\r\n");
        // Sent before the answer is awaited: a plain connection is then read from its
        // descriptor, past the socket's own buffering.
        while (m_socket->bytesToWrite() > 0) {
            if (!m_socket->waitForBytesWritten(espera()))
                throw comum::Erro(QStringLiteral("Falha ao enviar o pedido a ") + m_url.host() + QStringLiteral(": ")
                                  + m_socket->errorString());
        }
        m_leitor.lerCabecalho();
    }

    int status() const { return m_leitor.status(); }
    const comum::LeitorRespostaHttp &leitor() const { return m_leitor; }
    QString falhaDeStatus() const { return m_leitor.falhaDeStatus(); }
    qint64 tamanho() const { return m_leitor.tamanho(); }
    [[noreturn]] void excedeu() const { m_leitor.excedeu(); }

    // Hands the body over in pieces; raises comum::Erro when it stops early. A piece stays
    // valid until the receptor has been called once more after it, so the receptor may hand
    // it to another thread meanwhile.
    void lerCorpo(const Receptor &receptor, const std::function<void(qint64)> &progresso)
    {
        m_leitor.lerCorpo(receptor, progresso);
    }

private:
    // Up to `max` bytes; 0 when the connection closed; raises after the time limit.
    // A plain connection is read straight from its descriptor, without the socket's own
    // buffer in between (one copy less per byte on large files).
    qint64 lerAlgum(char *destino, qint64 max)
    {
        if (!m_socket)
            return 0;
        if (m_socket->bytesAvailable() > 0)
            return m_socket->read(destino, max);
        if (m_seguro) {
            if (!esperar())
                return 0;
            return m_socket->read(destino, max);
        }
        const qintptr fd = m_socket->socketDescriptor();
        for (;;) {
            if (aguardarLeitura(fd, espera()) == 0)
                esgotado();
            const qint64 n = plataforma::ReceberDoSoquete(fd, destino, max);
            if (n >= 0)
                return n;
        }
    }

    // Waits in slices, so that a request to end the program (the signal may reach another
    // thread) abandons the transfer at once rather than after the idle time-out.
    static void conferirEncerramento()
    {
        if (plataforma::EncerramentoPedido())
            throw comum::Erro(QStringLiteral("Transferência interrompida: encerramento pedido"));
    }

    // Waits for data on `fd` for at most `ms`: 0 when none came, non-zero otherwise (an
    // error too, which the read that follows reports).
    static int aguardarLeitura(qintptr fd, int ms)
    {
        const QDeadlineTimer limite(ms);
        for (;;) {
            conferirEncerramento();
            const int r = plataforma::AguardarLeitura(fd, int(qBound(qint64(0), limite.remainingTime(), qint64(100))));
            if (r != 0 || limite.hasExpired())
                return r;
        }
    }

    // False when the connection closed; raises when no byte came within the time limit.
    bool esperar()
    {
        const QDeadlineTimer limite(espera());
        for (;;) {
            conferirEncerramento();
            if (m_socket->waitForReadyRead(int(qBound(qint64(1), limite.remainingTime(), qint64(100)))))
                return true;
            if (limite.hasExpired() || m_socket->state() != QAbstractSocket::ConnectedState)
                break;
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState
            || m_socket->error() == QAbstractSocket::RemoteHostClosedError)
            return false;
        esgotado();
    }

    // The next wait: the idle time-out, cut short by the file's overall deadline.
    int espera() const
    {
        const qint64 resta = m_prazo.remainingTime();
        if (resta == 0)
            esgotado();
        return resta < 0 ? m_tempo : int(qMin<qint64>(m_tempo, resta));
    }

    [[noreturn]] void esgotado() const
    {
        if (m_prazo.hasExpired())
            throw comum::Erro(QStringLiteral("Prazo total da transferência esgotado"));
        throw comum::Erro(QStringLiteral("Tempo limite da transferência esgotado"));
    }

    QUrl m_url;
    QByteArray m_extras;
    QString m_arquivoCA;
    int m_tempo;
    QDeadlineTimer m_prazo;
    std::unique_ptr<QTcpSocket> m_socket;
    bool m_seguro = false;
    // Last: its source reads through the members above.
    comum::LeitorRespostaHttp m_leitor;
};

// Runs the check of each piece on a thread of its own while the next piece is received
// and written: the digest no longer adds its time to the transfer's. One piece at a time
// is in its hands; entregar() waits until the one before is done.
class VerificacaoParalela
{
public:
    explicit VerificacaoParalela(std::function<void(const char *, qint64)> verificar)
        : m_verificar(std::move(verificar))
        , m_thread([this] { executar(); })
    {
    }
    ~VerificacaoParalela()
    {
        {
            std::lock_guard trava(m_mutex);
            m_encerrar = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }
    VerificacaoParalela(const VerificacaoParalela &) = delete;
    VerificacaoParalela &operator=(const VerificacaoParalela &) = delete;

    void entregar(const char *dados, qint64 tamanho)
    {
        std::unique_lock trava(m_mutex);
        m_cond.wait(trava, [this] { return !m_pendente; });
        m_dados = dados;
        m_tamanho = tamanho;
        m_pendente = true;
        trava.unlock();
        m_cond.notify_all();
    }
    // Returns once every piece handed over has been checked.
    void concluir()
    {
        std::unique_lock trava(m_mutex);
        m_cond.wait(trava, [this] { return !m_pendente; });
    }

private:
    void executar()
    {
        std::unique_lock trava(m_mutex);
        for (;;) {
            m_cond.wait(trava, [this] { return m_pendente || m_encerrar; });
            if (!m_pendente)
                return;
            trava.unlock();
            m_verificar(m_dados, m_tamanho);
            trava.lock();
            m_pendente = false;
            m_cond.notify_all();
        }
    }

    std::function<void(const char *, qint64)> m_verificar;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    const char *m_dados = nullptr;
    qint64 m_tamanho = 0;
    bool m_pendente = false;
    bool m_encerrar = false;
    std::thread m_thread; // last: starts once the members above exist
};

// Below this size a thread costs more than the digest it would hide.
constexpr qint64 kMinimoParalelo = 4 * 1024 * 1024;

} // namespace

QUrl UrlDaRelease(const QString &base, const QString &pastaRemota, const QString &entrada)
{
    QString caminho = QLatin1Char('/') + pastaRemota + entrada;
    caminho.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl::fromEncoded(base.toUtf8() + QUrl::toPercentEncoding(caminho, "/"), QUrl::StrictMode);
}

qint64 PrazoTotalMs(qint64 tamanho, const OpcoesTransferencia &opcoes)
{
    const qint64 taxa = qMax<qint64>(1, opcoes.taxaMinima);
    return opcoes.tempoLimiteMs + tamanho / taxa * 1000 + (tamanho % taxa) * 1000 / taxa;
}

namespace {

// Beside a kept partial file: the SHA-256 of the file it is part of (the manifest's) and the
// validator of the answer it came from, so that a later try asks for the rest of that same
// file only ("If-Range"), and a partial of another release is never continued.
struct Retomada
{
    QByteArray sha256Hex;
    QByteArray validador; // "ETag: ..." or "Last-Modified: ..." as the server sent it
};

QString CaminhoRetomada(const QString &temporario)
{
    return temporario + QStringLiteral(".retomada");
}

std::optional<Retomada> LerRetomada(const QString &temporario)
{
    QFile f(CaminhoRetomada(temporario));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> linhas = f.read(2048).split('\n');
    if (linhas.size() < 2 || linhas[1].isEmpty())
        return std::nullopt;
    return Retomada{linhas[0], linhas[1]};
}

void DescartarParcial(const QString &temporario)
{
    QFile::remove(temporario);
    QFile::remove(CaminhoRetomada(temporario));
}

// How many bytes of a try that was cut are kept to be continued (its validator into
// `validador`); 0 when nothing is, the partial file and its sidecar removed then.
qint64 ParcialAproveitavel(const QString &temporario, const QByteArray &shaHex, qint64 total, bool retomar,
                           QByteArray &validador)
{
    if (retomar) {
        const std::optional<Retomada> r = LerRetomada(temporario);
        const qint64 tamanhoParcial = QFileInfo(temporario).isFile() ? QFileInfo(temporario).size() : 0;
        if (r && r->sha256Hex == shaHex && tamanhoParcial > 0 && tamanhoParcial < total) {
            validador = r->validador;
            return tamanhoParcial;
        }
    }
    DescartarParcial(temporario);
    return 0;
}

// The request's lines for the rest of the file; a server whose file is no longer the one
// these bytes came from answers with the whole file (200), which starts over.
QByteArray PedidoDoResto(qint64 jaTem, const QByteArray &validador)
{
    if (jaTem <= 0)
        return {};
    const qsizetype doisPontos = validador.indexOf(':');
    return "Range: bytes=" + QByteArray::number(jaTem) + "-\r\nIf-Range: " + validador.mid(doisPontos + 1).trimmed() + "\r\n";
}

// The bytes kept, into the digest first: the whole file is checked.
void ResumirParcial(const QString &temporario, qint64 jaTem, Resumo &resumo)
{
    QFile anterior(temporario);
    if (!anterior.open(QIODevice::ReadOnly))
        throw comum::Erro(QStringLiteral("Não foi possível ler ") + temporario);
    QByteArray bloco(int(kBloco), Qt::Uninitialized);
    qint64 lidos = 0;
    while (lidos < jaTem) {
        const qint64 n = anterior.read(bloco.data(), qMin<qint64>(kBloco, jaTem - lidos));
        if (n <= 0)
            throw comum::Erro(QStringLiteral("Não foi possível ler ") + temporario);
        resumo.atualizar(bloco.constData(), n);
        lidos += n;
    }
}

// The validator a later try asks for the rest with. A weak tag does not identify the bytes:
// it cannot ask for "the rest". A partial answer without validators keeps the one its first
// bytes came with.
QByteArray ValidadorDaResposta(const comum::LeitorRespostaHttp &leitor, qint64 jaTem, const QByteArray &anterior)
{
    const QByteArray &etag = leitor.etag();
    const QByteArray &data = leitor.ultimaModificacao();
    const QByteArray novo = !etag.isEmpty() && !etag.startsWith("W/") ? "ETag: " + etag
                            : !data.isEmpty()                         ? "Last-Modified: " + data
                                                                      : QByteArray();
    return !novo.isEmpty() || jaTem == 0 ? novo : anterior;
}

// After a failed try: what arrived is kept with its sidecar when it may be continued,
// otherwise removed.
void GuardarOuDescartarParcial(QFile &arquivo, const QString &temporario, bool manterParcial, const QByteArray &shaHex,
                               const QByteArray &validador)
{
    const bool gravado = arquivo.isOpen() ? arquivo.flush() : true;
    arquivo.close();
    if (manterParcial && gravado && !validador.isEmpty()) {
        try {
            comum::GravarArquivo(CaminhoRetomada(temporario), shaHex + '\n' + validador + '\n');
        } catch (const comum::Erro &) {
            DescartarParcial(temporario);
        }
    } else {
        DescartarParcial(temporario);
    }
}

} // namespace

void BaixarParaArquivo(const QUrl &url, const QString &destino, const EntradaManifesto &esperado,
                       const OpcoesTransferencia &opcoes)
{
    if (!url.isValid() || url.host().isEmpty())
        throw comum::Erro(QStringLiteral("Endereço inválido: ") + url.toString());
    if (QFileInfo(destino).isDir())
        throw comum::Erro(destino + QStringLiteral(" é uma pasta"));
    QDir().mkpath(QFileInfo(destino).absolutePath());
    // A temporary file beside the destination, renamed over it only when everything is
    // right. Not flushed to disk first (as the system's own downloaders do not): the
    // rename alone keeps readers from ever seeing half a file.
    const QString temporario = destino + QStringLiteral(".baixando~");
    const qint64 total = esperado.tamanho;
    const QByteArray shaHex = esperado.sha256.toHex();

    // What a try that was cut left of this same file, to be continued.
    QByteArray validador;
    qint64 jaTem = ParcialAproveitavel(temporario, shaHex, total, opcoes.retomar, validador);
    const QByteArray extras = PedidoDoResto(jaTem, validador);

    QFile arquivo(temporario);
    bool manterParcial = false;
    try {
        // At most the whole file (a 200 answer to a request for the rest starts over).
        Get get(url, opcoes.arquivoCA, opcoes.tempoLimiteMs, PrazoTotalMs(total - jaTem, opcoes), total, extras);
        try {
            get.iniciar();
        } catch (const comum::Erro &e) {
            // No answer at all (refused, cut, silent): what is kept stays for the next try.
            manterParcial = jaTem > 0;
            throw TransferenciaInterrompida(e.mensagem());
        }
        const int status = get.status();
        if (status == 206 && jaTem > 0) {
            if (get.leitor().inicioParcial() != jaTem || get.leitor().totalParcial() != total)
                throw comum::Erro(QStringLiteral("Resposta parcial fora do pedido (Content-Range)"));
        } else if (status == 429 || status >= 500) {
            manterParcial = jaTem > 0;
            throw TransferenciaInterrompida(get.falhaDeStatus());
        } else if (!get.falhaDeStatus().isEmpty() || status == 206) {
            throw comum::Erro(get.falhaDeStatus().isEmpty() ? QStringLiteral("Resposta parcial não pedida")
                                                            : get.falhaDeStatus());
        } else {
            jaTem = 0; // the whole file: starts over
        }
        if (get.tamanho() > total - jaTem)
            get.excedeu();
        if (!arquivo.open(jaTem > 0 ? (QIODevice::ReadWrite | QIODevice::Append) : (QIODevice::WriteOnly | QIODevice::Truncate)))
            throw comum::Erro(QStringLiteral("Não foi possível gravar ") + destino + QStringLiteral(": ")
                              + arquivo.errorString());
        Resumo resumo;
        if (jaTem > 0)
            ResumirParcial(temporario, jaTem, resumo);
        // From here on, a cut keeps what arrived (when resuming is asked for).
        if (opcoes.retomar) {
            validador = ValidadorDaResposta(get.leitor(), jaTem, validador);
            QFile::remove(CaminhoRetomada(temporario));
        }
        if (opcoes.progresso)
            opcoes.progresso(jaTem, total);
        // The space is taken before the bytes arrive, but never more than the manifest's size.
        if (jaTem == 0 && get.tamanho() == total && total > 0) {
            if (!plataforma::ReservarEspacoNoArquivo(arquivo.handle(), total))
                throw comum::Erro(QStringLiteral("Não foi possível gravar ") + destino + QStringLiteral(": ")
                                  + plataforma::DescricaoErroSistema(ENOSPC));
        }
        qint64 recebidos = jaTem;
        bool falhaDeGravacao = false;
        {
            // Declared after `get` and `resumo`, whose buffers and state it may still be
            // using: it ends first.
            std::optional<VerificacaoParalela> paralela;
            if (total - jaTem >= kMinimoParalelo)
                paralela.emplace([&resumo](const char *d, qint64 n) { resumo.atualizar(d, n); });
            try {
                get.lerCorpo(
                    [&](const char *d, qint64 n) {
                        if (arquivo.write(d, n) != n) {
                            falhaDeGravacao = true;
                            throw comum::Erro(ErroDeGravacao(arquivo, destino));
                        }
                        if (paralela)
                            paralela->entregar(d, n);
                        else
                            resumo.atualizar(d, n);
                        recebidos += n;
                    },
                    [&](qint64 feitos) {
                        if (opcoes.progresso)
                            opcoes.progresso(jaTem + feitos, total);
                    });
            } catch (const comum::Erro &e) {
                if (falhaDeGravacao || get.leitor().excedido())
                    throw;
                // Cut, stalled or out of time: what arrived is kept for the next try (only
                // when the server named the file's version, which that try asks for).
                // The space taken ahead goes: the file's size is what arrived.
                manterParcial = opcoes.retomar && recebidos > 0 && arquivo.flush() && arquivo.resize(recebidos);
                throw TransferenciaInterrompida(e.mensagem());
            }
            if (paralela)
                paralela->concluir();
        }
        if (recebidos != total)
            throw comum::Erro(QStringLiteral("Tamanho diferente do manifesto: ") + QString::number(recebidos)
                              + QStringLiteral(" de ") + QString::number(total) + QStringLiteral(" bytes"));
        if (resumo.final() != esperado.sha256)
            throw comum::Erro(QStringLiteral("SHA-256 diferente do manifesto"));
        if (!arquivo.flush())
            throw comum::Erro(ErroDeGravacao(arquivo, destino));
        arquivo.close();
        // Over the file already there: the C library's rename refuses that on Windows.
        try {
            plataforma::RenomearSobre(temporario, destino);
        } catch (const comum::Erro &e) {
            throw comum::Erro(QStringLiteral("Não foi possível substituir ") + destino + QStringLiteral(": ")
                              + e.mensagem());
        }
        QFile::remove(CaminhoRetomada(temporario));
    } catch (...) {
        GuardarOuDescartarParcial(arquivo, temporario, manterParcial, shaHex, validador);
        throw;
    }
}

QByteArray BaixarConteudo(const QUrl &url, qint64 limite, const OpcoesTransferencia &opcoes, int *status)
{
    if (!url.isValid() || url.host().isEmpty())
        throw comum::Erro(QStringLiteral("Endereço inválido: ") + url.toString());
    Get get(url, opcoes.arquivoCA, opcoes.tempoLimiteMs, PrazoTotalMs(limite, opcoes), limite);
    get.iniciar();
    if (status)
        *status = get.status();
    if (get.status() == 404)
        throw ArquivoAusente(get.falhaDeStatus());
    if (!get.falhaDeStatus().isEmpty())
        throw comum::Erro(get.falhaDeStatus());
    if (get.tamanho() > limite)
        get.excedeu();
    QByteArray corpo;
    get.lerCorpo([&](const char *d, qint64 n) { corpo.append(d, n); }, {});
    return corpo;
}

} // namespace launcher
