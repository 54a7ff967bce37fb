#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace comum {

// The random source behind every timing that a whole chain shares: the interval between two
// polls, the first poll after a start, the wait before a retry. A store seeds it with its
// machine's identity, so one store keeps the same sequence from start to start while the
// stores of a chain, started together, draw apart; a test seeds it with a number.
//
// The sequence depends only on the seed (a xoshiro256** generator and our own mapping to a
// range, not the standard library's distributions), so a seed gives the same draws on every
// platform and compiler.
class Sorteio
{
public:
    // Seeded from the system's random generator.
    Sorteio();
    explicit Sorteio(quint64 semente);
    // Seeded from a text that identifies the machine (any length; digested, never stored).
    // An empty identity falls back to the system's random generator.
    static Sorteio DaIdentidade(const QByteArray &identidade);

    quint64 proximo();
    // Uniform in [minimo, maximo] (both included); maximo <= minimo gives minimo.
    qint64 uniforme(qint64 minimo, qint64 maximo);

    // An interval drawn around a setting: uniform in [base - base*espalhamento,
    // base + base*espalhamento], espalhamento a fraction in [0, 1] (0.2 = 20% either side;
    // values outside are clamped). Never negative.
    qint64 intervalo(qint64 baseMs, double espalhamento);

    // Full-jitter exponential backoff for the n-th consecutive failure (n = 0 the first):
    // uniform in [0, min(teto, base * 2^n)].
    qint64 recuo(int falhas, qint64 baseMs, qint64 tetoMs);

private:
    quint64 m_estado[4];
};

// A chain's polls on one grid of the wall clock, every interval from the epoch on, each poll
// at a place of it. The place of the n-th login a server numbered is frac(n * 0.618...)
// (the golden ratio's fractional part, in 64-bit fixed point): any run of consecutive
// numbers falls spread over the interval, its gaps of at most three lengths, the smallest
// over a third of the mean gap, however many there are. The stores of one cycle, numbered
// by the server one after another as they log in, take places for their next polls that
// never bunch; the logins of other programs in between only leave places empty. In [0, 1).
double LugarNaGrade(quint64 numero);

// The moment (ms since the epoch) of a poll at `lugar` (a fraction of the interval, as
// LugarNaGrade gives) of the grid: the moment k * intervalo + lugar * intervalo inside
// [inicio + intervalo * (1 - espalhamento), inicio + intervalo * (1 + espalhamento)], and
// never before `agora`. With a spread of a half or more there is always one; with less, the
// end of that window nearest to one; when `agora` is already past the window (a cycle longer
// than it), the first one after `agora`. Spread 0: exactly one interval after `inicio`
// (or `agora` when that has passed).
qint64 HorarioNaGrade(qint64 inicioMs, qint64 agoraMs, qint64 intervaloMs, double espalhamento, double lugar);

// What tells this machine from the chain's others, as a seed for its timings: the board's,
// the system's and the firmware's serial numbers and the root volume's identifier (the facts
// the launcher's machine identity is made of). Read once and kept for the process.
QByteArray IdentidadeDaMaquina();

// The upper bound of the backoff for the n-th consecutive failure: min(teto, base * 2^n),
// without overflow for any n.
qint64 LimiteRecuo(int falhas, qint64 baseMs, qint64 tetoMs);

// A peer's run of failures and the wait it calls for: each failure draws the next wait with
// full jitter and counts one more; a success starts the count over.
class Recuo
{
public:
    Recuo(Sorteio &sorteio, qint64 baseMs, qint64 tetoMs);

    // New bounds (settings read again); the count of failures stays.
    void definirLimites(qint64 baseMs, qint64 tetoMs)
    {
        m_base = baseMs;
        m_teto = tetoMs;
    }
    // Counts a failure and returns the wait before the next try.
    qint64 falhou();
    void sucesso() { m_falhas = 0; }
    int falhas() const { return m_falhas; }
    // The bound of the next failure's draw.
    qint64 limiteProximo() const { return LimiteRecuo(m_falhas, m_base, m_teto); }

private:
    Sorteio *m_sorteio;
    qint64 m_base;
    qint64 m_teto;
    int m_falhas = 0;
};

} // namespace comum
