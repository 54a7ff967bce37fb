/*
 * Reads an HTTP response from a byte source: first the status line and headers, then the body,
 * handed to a receiver piece by piece under a size limit. lerCabecalho must run before lerCorpo,
 * since it sets how the body is framed: in chunks, by a declared length, or by the end of the
 * connection. Both share m_pendente, which holds bytes already taken from the source but not yet
 * used, so body bytes that arrive with the headers are not lost. Malformed framing, a broken
 * transfer and a body over the limit raise comum::Erro, unless the reader was told to cut the body
 * at the limit.
 */
#include "common/respostahttp.h"

#include "platform/erro.h"

#include <QList>

namespace comum {

namespace {

constexpr qint64 kBloco = 512 * 1024;
constexpr qint64 kLeituraCabecalho = 16 * 1024;
constexpr qint64 kMaxCabecalho = LeitorRespostaHttp::kMaxBytesCabecalho;
// Fifteen hexadecimal or eighteen decimal digits still fit a qint64.
constexpr qsizetype kMaxDigitosHex = 15;
constexpr qsizetype kMaxDigitosDecimais = 18;

comum::Erro RespostaInvalida(const QString &motivo = QString())
{
    if (motivo.isEmpty())
        return comum::Erro(QStringLiteral("Resposta HTTP inválida"));
    return comum::Erro(QStringLiteral("Resposta HTTP inválida: ") + motivo);
}

comum::Erro CabecalhoGrandeDemais()
{
    return RespostaInvalida(QStringLiteral("cabeçalho com mais de %1 bytes").arg(kMaxCabecalho));
}

// Signs, blanks and empty text fail here, and `maximo` keeps the number within range, so the
// conversions that follow need no error check of their own.
bool SoDigitos(const QByteArray &texto, int base, qsizetype maximo)
{
    if (texto.isEmpty() || texto.size() > maximo)
        return false;
    for (const char c : texto) {
        const bool decimal = c >= '0' && c <= '9';
        const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!decimal && !(base == 16 && hex))
            return false;
    }
    return true;
}

} // namespace

LeitorRespostaHttp::LeitorRespostaHttp(Fonte fonte, qint64 limite, AlemDoLimite alem)
    : m_fonte(std::move(fonte))
    , m_limite(qMax<qint64>(0, limite))
    , m_alem(alem)
{
}

QByteArray LeitorRespostaHttp::cabecalho(const QByteArray &nome) const
{
    // Names are stored in lower case, so the search ignores case. Of repeated headers the first is
    // returned, and a missing one looks the same as an empty one.
    const QByteArray procurado = nome.toLower();
    for (const auto &c : m_cabecalhos) {
        if (c.first == procurado)
            return c.second;
    }
    return QByteArray();
}

// Appends what the source has; false when the connection closed.
bool LeitorRespostaHttp::completarPendente()
{
    const qsizetype antes = m_pendente.size();
    // The buffer grows by a full read and then shrinks to what came; an error (negative count)
    // adds nothing and reads as a closed connection.
    m_pendente.resize(antes + kLeituraCabecalho);
    const qint64 n = m_fonte(m_pendente.data() + antes, kLeituraCabecalho);
    m_pendente.resize(antes + qMax<qint64>(n, 0));
    return n > 0;
}

// Up to `max` bytes, fewer only when the connection closed.
qint64 LeitorRespostaHttp::encher(char *destino, qint64 max)
{
    qint64 cheio = 0;
    while (cheio < max) {
        const qint64 n = m_fonte(destino + cheio, max - cheio);
        if (n <= 0)
            break;
        cheio += n;
    }
    return cheio;
}

// The most to ask of the source for a body: a block, `falta` when the framing says how much
// is left (-1 when it does not), and one byte past the limit, which is enough to know the
// body is longer.
qint64 LeitorRespostaHttp::maximoPermitido(qint64 recebidos, qint64 falta) const
{
    qint64 max = kBloco;
    const qint64 resta = m_limite - recebidos;
    // With a limit of 100 and 40 received, 60 remain and 61 are asked for; if the framing says 30
    // are left, the answer is 30.
    if (resta < max)
        max = resta + 1;
    if (falta >= 0)
        max = qMin(max, falta);
    return max;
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
        // Checked only when no line end was found, this bounds the memory that a line without an
        // end can take.
        if (m_pendente.size() > kMaxCabecalho)
            throw CabecalhoGrandeDemais();
        // The last byte may be the CR of a pair whose LF is still to come, so the next search
        // starts on it instead of after it.
        procurarDesde = qMax<qsizetype>(0, m_pendente.size() - 1);
        if (!completarPendente())
            throw comum::Erro(QStringLiteral("Conexão encerrada pelo servidor"));
    }
}

void LeitorRespostaHttp::lerCabecalho()
{
    // Interim answers come before the final one; 101 would switch protocols and is final.
    for (int interinas = 0;; ++interinas) {
        lerUmCabecalho();
        if (m_status >= 200 || m_status == 101)
            return;
        if (interinas >= kMaxRespostasInterinas)
            throw RespostaInvalida(QStringLiteral("mais de %1 respostas intermediárias (1xx)").arg(kMaxRespostasInterinas));
    }
}

// Everything is reset first, because this runs once per interim answer and the headers of a 1xx
// must not show up in the final one.
void LeitorRespostaHttp::lerUmCabecalho()
{
    m_tamanho = -1;
    m_chunked = false;
    m_cabecalhos.clear();
    m_etag.clear();
    m_ultimaModificacao.clear();
    m_inicioParcial = -1;
    m_totalParcial = -1;
    const QByteArray linhaStatus = lerLinha();
    const QList<QByteArray> partes = linhaStatus.split(' ');
    // Splitting at single spaces turns "HTTP/1.1 200 OK" into "HTTP/1.1", "200" and "OK"; two
    // spaces before the code leave an empty second part, which is refused.
    if (partes.size() < 2 || !partes[0].startsWith("HTTP/") || !SoDigitos(partes[1], 10, 3) || partes[1].size() != 3)
        throw RespostaInvalida();
    m_status = partes[1].toInt();
    if (m_status < 100)
        throw RespostaInvalida();
    m_linhaStatus = linhaStatus.trimmed();
    // The 2 stands for the two spaces: in "HTTP/1.1 200 OK" the reason starts at 8 + 3 + 2 = 13.
    // Without a reason the result is empty.
    m_motivo = linhaStatus.mid(partes[0].size() + partes[1].size() + 2).trimmed();
    qint64 cabecalho = linhaStatus.size();
    for (int linhas = 0;; ++linhas) {
        const QByteArray linha = lerLinha();
        if (linha.isEmpty())
            break;
        cabecalho += linha.size() + 2;
        if (cabecalho > kMaxCabecalho)
            throw CabecalhoGrandeDemais();
        if (linhas >= kMaxLinhasCabecalho)
            throw RespostaInvalida(QStringLiteral("mais de %1 linhas de cabeçalho").arg(kMaxLinhasCabecalho));
        const qsizetype doisPontos = linha.indexOf(':');
        // A line with no name before a colon is skipped, but it has already counted towards both
        // header limits.
        if (doisPontos <= 0)
            continue;
        const QByteArray nome = linha.left(doisPontos).trimmed().toLower();
        const QByteArray valor = linha.mid(doisPontos + 1).trimmed();
        m_cabecalhos.append({nome, valor});
        if (nome == "content-length") {
            // A length that is not a plain number frames no body that can be trusted.
            if (!SoDigitos(valor, 10, kMaxDigitosDecimais))
                throw RespostaInvalida();
            m_tamanho = valor.toLongLong();
        } else if (nome == "transfer-encoding" && valor.toLower().contains("chunked")) {
            m_chunked = true;
        } else if (nome == "etag") {
            m_etag = valor.left(512);
        } else if (nome == "last-modified") {
            m_ultimaModificacao = valor.left(512);
        } else if (nome == "content-range") {
            // "bytes first-last/total"; anything else leaves the range unknown.
            const QByteArray v = valor.trimmed();
            const qsizetype barra = v.indexOf('/');
            const qsizetype traco = v.indexOf('-');
            if (v.startsWith("bytes ") && traco > 6 && barra > traco) {
                const QByteArray primeiro = v.mid(6, traco - 6).trimmed();
                const QByteArray ultimo = v.mid(traco + 1, barra - traco - 1).trimmed();
                const QByteArray total = v.mid(barra + 1).trimmed();
                if (SoDigitos(primeiro, 10, kMaxDigitosDecimais) && SoDigitos(ultimo, 10, kMaxDigitosDecimais)) {
                    m_inicioParcial = primeiro.toLongLong();
                    // A total that is not a number, such as "*", stays at -1 while the start is
                    // still kept.
                    m_totalParcial = SoDigitos(total, 10, kMaxDigitosDecimais) ? total.toLongLong() : -1;
                }
            }
        }
    }
}

QString LeitorRespostaHttp::falhaDeStatus() const
{
    // Empty text means success; other codes, 3xx included, give a message.
    if (m_status >= 200 && m_status <= 299)
        return QString();
    return QStringLiteral("HTTP ") + QString::number(m_status) + QLatin1Char(' ') + QString::fromLatin1(m_motivo);
}

void LeitorRespostaHttp::excedeu() const
{
    // Set before the throw, so the object still tells an oversized body from other failures
    // afterwards.
    m_excedido = true;
    throw comum::Erro(QStringLiteral("Tamanho maior que o esperado (") + QString::number(m_limite)
                      + QStringLiteral(" bytes): transferência interrompida"));
}

// The two blocks take turns, so the receiver may go on using a piece while the next one is read;
// the piece after that overwrites it.
void LeitorRespostaHttp::lerCorpo(const Receptor &receptor, const std::function<void(qint64)> &progresso)
{
    qint64 recebidos = 0;
    m_cortado = false;
    const bool cortar = m_alem == AlemDoLimite::Cortar;
    // Every piece goes out of the buffer whose turn it is; the other one may still be in use.
    // False once the body was cut at the limit: nothing more is read.
    auto entregar = [&](qint64 n) {
        // With a limit of 100 and 60 received, a piece of 50 is cut to 40 in cut mode and
        // otherwise raises before any of it is delivered. A piece of exactly 40 passes uncut.
        if (n > m_limite - recebidos) {
            if (!cortar)
                excedeu();
            n = m_limite - recebidos;
            m_cortado = true;
        }
        if (n > 0) {
            receptor(m_blocos[m_vez].constData(), n);
            m_vez ^= 1;
            recebidos += n;
            if (progresso)
                progresso(recebidos);
        }
        return !m_cortado;
    };
    if (m_chunked) {
        for (;;) {
            // Anything after ";" is a chunk extension and is dropped: "1A;x=y" announces 26 bytes.
            const QByteArray linha = lerLinha().split(';').first().trimmed();
            if (!SoDigitos(linha, 16, kMaxDigitosHex))
                throw RespostaInvalida();
            const qint64 n = linha.toLongLong(nullptr, 16);
            if (n == 0)
                return; // trailers, if any, are not needed: the connection closes
            // The announced size alone is enough to refuse, before any of this chunk is read.
            if (n > m_limite - recebidos && !cortar)
                excedeu();
            for (qint64 falta = n; falta > 0;) {
                QByteArray &bloco = m_blocos[m_vez];
                qint64 k = 0;
                if (!m_pendente.isEmpty()) {
                    // Taking no more than `falta` leaves the chunk's closing CR LF and the next
                    // size line in m_pendente for lerLinha.
                    k = qMin<qint64>(falta, m_pendente.size());
                    bloco = m_pendente.left(k);
                    m_pendente.remove(0, k);
                } else {
                    bloco.resize(qMin(falta, kBloco));
                    // A short piece means the connection closed; it is still delivered, and the
                    // next pass gets 0 and raises.
                    k = encher(bloco.data(), bloco.size());
                    if (k == 0)
                        throw comum::Erro(QStringLiteral("Transferência incompleta"));
                }
                if (!entregar(k))
                    return;
                falta -= k;
            }
            if (!lerLinha().isEmpty()) // CR LF after the chunk
                throw RespostaInvalida();
        }
    }
    const qint64 tamanho = this->tamanho();
    if (tamanho > m_limite && !cortar)
        excedeu();
    // Bytes that came with the headers first.
    if (!m_pendente.isEmpty()) {
        // Bytes past the declared length are dropped with the clear below. With a length of 0
        // nothing is delivered and the loop is skipped.
        m_blocos[m_vez] = tamanho >= 0 ? m_pendente.left(tamanho) : m_pendente;
        m_pendente.clear();
        if (!m_blocos[m_vez].isEmpty() && !entregar(m_blocos[m_vez].size()))
            return;
    }
    while (tamanho < 0 || recebidos < tamanho) {
        // When a body of unknown length has filled the limit exactly, one more byte is asked for:
        // if none comes the body just fitted, and if one does, entregar cuts or raises.
        const qint64 max = maximoPermitido(recebidos, tamanho < 0 ? -1 : tamanho - recebidos);
        QByteArray &bloco = m_blocos[m_vez];
        bloco.resize(max);
        const qint64 n = encher(bloco.data(), max);
        if (n > 0 && !entregar(n))
            return;
        // encher comes back short only when the source has ended, so this needs no separate check
        // for a closed connection.
        if (n < max) {
            if (tamanho < 0)
                return; // the body ends with the connection
            throw comum::Erro(QStringLiteral("Transferência incompleta: ") + QString::number(recebidos)
                              + QStringLiteral(" de ") + QString::number(tamanho) + QStringLiteral(" bytes"));
        }
    }
}

} // namespace comum
