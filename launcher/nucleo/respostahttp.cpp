#include "launcher/nucleo/respostahttp.h"

#include "common/erro.h"

#include <QList>

namespace launcher {

namespace {

constexpr qint64 kBloco = 512 * 1024;
constexpr qint64 kLeituraCabecalho = 16 * 1024;
constexpr qint64 kMaxCabecalho = 64 * 1024;

comum::Erro RespostaInvalida()
{
    return comum::Erro(QStringLiteral("Resposta HTTP inválida"));
}

} // namespace

LeitorRespostaHttp::LeitorRespostaHttp(Fonte fonte)
    : m_fonte(std::move(fonte))
{
}

// Appends what the source has; false when the connection closed.
bool LeitorRespostaHttp::completarPendente()
{
    const qsizetype antes = m_pendente.size();
    m_pendente.resize(antes + kLeituraCabecalho);
    const qint64 n = m_fonte(m_pendente.data() + antes, kLeituraCabecalho);
    m_pendente.resize(antes + qMax<qint64>(n, 0));
    return n > 0;
}

QByteArray LeitorRespostaHttp::lerLinha()
{
    qsizetype procurarDesde = 0;
    for (;;) {
        const qsizetype fim = m_pendente.indexOf("\r\n", procurarDesde);
        if (fim >= 0) {
            const QByteArray linha = m_pendente.left(fim);
            m_pendente.remove(0, fim + 2);
            return linha;
        }
        if (m_pendente.size() > kMaxCabecalho)
            throw RespostaInvalida();
        procurarDesde = qMax<qsizetype>(0, m_pendente.size() - 1);
        if (!completarPendente())
            throw comum::Erro(QStringLiteral("Conexão encerrada pelo servidor"));
    }
}

void LeitorRespostaHttp::lerCabecalho()
{
    const QByteArray linhaStatus = lerLinha();
    const QList<QByteArray> partes = linhaStatus.split(' ');
    bool ok = false;
    if (partes.size() >= 2 && partes[0].startsWith("HTTP/"))
        m_status = partes[1].toInt(&ok);
    if (!ok || partes[1].size() != 3 || m_status < 100)
        throw RespostaInvalida();
    m_motivo = linhaStatus.mid(partes[0].size() + partes[1].size() + 2).trimmed();
    qint64 cabecalho = linhaStatus.size();
    for (;;) {
        const QByteArray linha = lerLinha();
        if (linha.isEmpty())
            break;
        cabecalho += linha.size();
        if (cabecalho > kMaxCabecalho)
            throw RespostaInvalida();
        const qsizetype doisPontos = linha.indexOf(':');
        if (doisPontos <= 0)
            continue;
        const QByteArray nome = linha.left(doisPontos).trimmed().toLower();
        const QByteArray valor = linha.mid(doisPontos + 1).trimmed();
        if (nome == "content-length") {
            const qint64 t = valor.toLongLong(&ok);
            m_tamanho = ok && t >= 0 ? t : -1;
        } else if (nome == "transfer-encoding" && valor.toLower().contains("chunked")) {
            m_chunked = true;
        }
    }
}

QString LeitorRespostaHttp::falhaDeStatus() const
{
    if (m_status >= 200 && m_status <= 299)
        return QString();
    return QStringLiteral("HTTP ") + QString::number(m_status) + QLatin1Char(' ') + QString::fromLatin1(m_motivo);
}

void LeitorRespostaHttp::lerCorpo(const Receptor &receptor, const std::function<void(qint64)> &progresso)
{
    qint64 recebidos = 0;
    auto entregar = [&](const char *d, qint64 n) {
        receptor(d, n);
        recebidos += n;
        if (progresso)
            progresso(recebidos);
    };
    if (m_chunked) {
        lerChunks(entregar);
        return;
    }
    const qint64 tamanho = this->tamanho();
    // Bytes that came with the headers first.
    if (!m_pendente.isEmpty()) {
        const QByteArray p = tamanho >= 0 ? m_pendente.left(tamanho) : m_pendente;
        m_pendente.clear();
        if (!p.isEmpty())
            entregar(p.constData(), p.size());
    }
    QByteArray bloco(kBloco, Qt::Uninitialized);
    while (tamanho < 0 || recebidos < tamanho) {
        qint64 max = kBloco;
        if (tamanho >= 0)
            max = qMin(max, tamanho - recebidos);
        const qint64 n = m_fonte(bloco.data(), max);
        if (n <= 0) {
            if (tamanho < 0)
                return; // the body ends with the connection
            throw comum::Erro(QStringLiteral("Transferência incompleta: ") + QString::number(recebidos)
                              + QStringLiteral(" de ") + QString::number(tamanho) + QStringLiteral(" bytes"));
        }
        entregar(bloco.constData(), n);
    }
}

void LeitorRespostaHttp::lerChunks(const std::function<void(const char *, qint64)> &entregar)
{
    for (;;) {
        bool ok = false;
        const QByteArray tamanho = lerLinha().split(';').first().trimmed();
        const qint64 n = tamanho.toLongLong(&ok, 16);
        if (!ok || n < 0 || tamanho.startsWith('+') || tamanho.startsWith('-'))
            throw RespostaInvalida();
        if (n == 0)
            return;
        qint64 falta = n;
        while (falta > 0) {
            if (m_pendente.isEmpty()) {
                m_pendente.resize(qMin(falta, kBloco));
                const qint64 lidos = m_fonte(m_pendente.data(), m_pendente.size());
                m_pendente.resize(qMax<qint64>(lidos, 0));
                if (lidos <= 0)
                    throw comum::Erro(QStringLiteral("Transferência incompleta"));
            }
            const qint64 k = qMin<qint64>(falta, m_pendente.size());
            entregar(m_pendente.constData(), k);
            m_pendente.remove(0, k);
            falta -= k;
        }
        if (!lerLinha().isEmpty()) // CR LF after the chunk
            throw RespostaInvalida();
    }
}

} // namespace launcher
