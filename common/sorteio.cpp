/*
 * Turns a seed into repeatable timings: jittered intervals, retry waits and places on a shared
 * clock grid. A seed, given directly or digested from the machine's identity, fills four words of
 * state; uniforme maps the raw draws to a range, and intervalo and recuo build on it. Each draw
 * advances that state, so the order of calls decides who gets which value. The grid functions and
 * LimiteRecuo keep no state.
 */
#include "common/sorteio.h"

#include "platform/gestao.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace comum {

namespace {

// k must stay within 1 to 63: a shift by 64 is undefined.
quint64 Girar(quint64 x, int k)
{
    return (x << k) | (x >> (64 - k));
}

// SplitMix64: spreads one 64-bit seed over the generator's four words.
quint64 SplitMix(quint64 &x)
{
    quint64 z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

} // namespace

Sorteio::Sorteio()
    : Sorteio(QRandomGenerator::system()->generate64())
{
}

Sorteio::Sorteio(quint64 semente)
{
    quint64 x = semente;
    // An all-zero state would yield zeros for good. The four inputs differ and the mixing is
    // one-to-one, so at most one word can be zero.
    for (quint64 &palavra : m_estado)
        palavra = SplitMix(x);
}

Sorteio Sorteio::DaIdentidade(const QByteArray &identidade)
{
    if (identidade.isEmpty())
        return Sorteio();
    const QByteArray resumo = QCryptographicHash::hash(identidade, QCryptographicHash::Sha256);
    quint64 semente = 0;
    // The first eight digest bytes, high byte first, whatever the platform's byte order; quint8
    // stops a negative char from setting the upper bits.
    for (int i = 0; i < 8; ++i)
        semente = (semente << 8) | quint8(resumo[i]);
    return Sorteio(semente);
}

quint64 Sorteio::proximo()
{
    // xoshiro256**
    const quint64 resultado = Girar(m_estado[1] * 5, 7) * 9;
    const quint64 t = m_estado[1] << 17;
    m_estado[2] ^= m_estado[0];
    m_estado[3] ^= m_estado[1];
    m_estado[1] ^= m_estado[2];
    m_estado[0] ^= m_estado[3];
    m_estado[2] ^= t;
    m_estado[3] = Girar(m_estado[3], 45);
    return resultado;
}

qint64 Sorteio::uniforme(qint64 minimo, qint64 maximo)
{
    if (maximo <= minimo)
        return minimo;
    const quint64 largura = quint64(maximo) - quint64(minimo); // values in the range - 1
    // With the full 64-bit range, largura + 1 would wrap to 0 and the modulo below would divide by
    // zero.
    if (largura == ~quint64(0))
        return qint64(quint64(minimo) + proximo());
    const quint64 n = largura + 1;
    // Rejection keeps every value equally likely: draws at or above the largest multiple of n
    // are thrown away.
    const quint64 limite = ~quint64(0) - (~quint64(0) % n);
    quint64 x;
    do
        x = proximo();
    while (x >= limite);
    // Unsigned addition wraps correctly across zero: for -5 to 5, n is 11, and x % n = 7 gives 2.
    return qint64(quint64(minimo) + x % n);
}

qint64 Sorteio::intervalo(qint64 baseMs, double espalhamento)
{
    if (baseMs <= 0)
        return 0;
    if (!(espalhamento > 0)) // also NaN
        return baseMs;
    espalhamento = std::min(espalhamento, 1.0);
    const qint64 desvio = qint64(std::llround(double(baseMs) * espalhamento));
    return std::max<qint64>(0, uniforme(baseMs - desvio, baseMs + desvio));
}

double LugarNaGrade(quint64 numero)
{
    // 2^64 / golden ratio, odd: n -> n * it mod 2^64 is frac(n * 0.618...) in fixed point.
    const quint64 x = numero * 0x9E3779B97F4A7C15ull;
    // A double holds 53 bits exactly; converting all 64 could round up to 1.0.
    return double(x >> 11) / double(quint64(1) << 53);
}

qint64 HorarioNaGrade(qint64 inicioMs, qint64 agoraMs, qint64 intervaloMs, double espalhamento, double lugar)
{
    if (intervaloMs <= 0)
        return agoraMs;
    if (!(espalhamento > 0))
        return std::max(agoraMs, inicioMs + intervaloMs);
    espalhamento = std::min(espalhamento, 1.0);
    const qint64 desvio = qint64(std::llround(double(intervaloMs) * espalhamento));
    qint64 de = std::max(agoraMs, inicioMs + intervaloMs - desvio);
    qint64 ate = inicioMs + intervaloMs + desvio;
    // The window has passed. A full interval from now holds a moment of the grid for every phase.
    if (ate < de) {
        de = agoraMs;
        ate = agoraMs + intervaloMs;
    }
    // A lugar of 1.0 would otherwise land on the next cycle's start.
    const qint64 fase = std::clamp<qint64>(qint64(std::floor(std::clamp(lugar, 0.0, 1.0) * double(intervaloMs))), 0,
                                           intervaloMs - 1);
    // The first moment of the grid at or after `de` (floor division, for moments before the epoch too).
    const qint64 d = de - fase;
    // Rounds up. With inicio 5000, agora 5100, interval 1000, spread 0.2 and fase 300, the window
    // is 5800 to 6200 and k is 6, so t = 6300 falls outside; 6200 is 100 from it, 5800 is 500 from
    // 5300, so 6200 is returned.
    const qint64 k = d >= 0 ? (d + intervaloMs - 1) / intervaloMs : -((-d) / intervaloMs);
    const qint64 t = k * intervaloMs + fase;
    if (t <= ate)
        return t;
    // The window is narrower than the interval and holds none: its end nearer to one.
    return (t - ate) < (de - (t - intervaloMs)) ? ate : de;
}

QByteArray IdentidadeDaMaquina()
{
    static const QByteArray identidade = [] {
        QByteArray r;
        bool algum = false;
        const std::pair<const char *, const char *> fatos[] = {
            {"Win32_BaseBoard", "SerialNumber"},
            {"Win32_OperatingSystem", "SerialNumber"},
            {"Win32_BIOS", "SerialNumber"},
        };
        for (const auto &[classe, propriedade] : fatos) {
            for (const QVariantMap &objeto : plataforma::ConsultarGestao(QString::fromLatin1(classe))) {
                const QByteArray valor = objeto.value(QString::fromLatin1(propriedade)).toString().trimmed().toUtf8();
                // The separators alone make r non-empty, so real values are tracked apart.
                algum = algum || !valor.isEmpty();
                r += valor + '|';
            }
        }
        if (const std::optional<quint64> volume = plataforma::IdentificadorVolumeRaiz()) {
            r += QByteArray::number(*volume);
            algum = true;
        }
        // A machine that tells nothing of itself draws from the system's generator.
        return algum ? r : QByteArray();
    }();
    return identidade;
}

qint64 LimiteRecuo(int falhas, qint64 baseMs, qint64 tetoMs)
{
    if (baseMs <= 0 || tetoMs <= 0)
        return 0;
    qint64 limite = std::min(baseMs, tetoMs);
    // Comparing with half the ceiling avoids overflow: base 1000 and ceiling 10000 give 1000,
    // 2000, 4000, 8000, 10000.
    for (int i = 0; i < falhas && limite < tetoMs; ++i)
        limite = limite > tetoMs / 2 ? tetoMs : limite * 2;
    return std::min(limite, tetoMs);
}

qint64 Sorteio::recuo(int falhas, qint64 baseMs, qint64 tetoMs)
{
    return uniforme(0, LimiteRecuo(std::max(0, falhas), baseMs, tetoMs));
}

// Keeps a pointer, so the generator must outlive this object.
Recuo::Recuo(Sorteio &sorteio, qint64 baseMs, qint64 tetoMs)
    : m_sorteio(&sorteio)
    , m_base(baseMs)
    , m_teto(tetoMs)
{
}

qint64 Recuo::falhou()
{
    const qint64 espera = m_sorteio->recuo(m_falhas, m_base, m_teto);
    // The draw above used the count before this failure. By 64 doublings any positive base has
    // reached the ceiling, so counting further changes nothing.
    if (m_falhas < 64)
        ++m_falhas;
    return espera;
}

} // namespace comum
