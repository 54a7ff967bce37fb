#include "common/sorteio.h"

#include <QFile>
#include <QMap>
#include <QTest>
#include <algorithm>

namespace {

// The most of `lugares` (fractions of a circle of 1) inside any arc of length `arco`.
int MaisNumArco(QList<double> lugares, double arco)
{
    std::sort(lugares.begin(), lugares.end());
    const qsizetype n = lugares.size();
    int pico = 0;
    for (qsizetype i = 0, j = 0; i < n; ++i) {
        // j runs over the places from i on, wrapping once around the circle.
        j = std::max(j, i);
        while (j + 1 < i + n && lugares[(j + 1) % n] + ((j + 1) >= n ? 1.0 : 0.0) - lugares[i] < arco)
            ++j;
        pico = std::max(pico, int(j - i + 1));
    }
    return pico;
}

} // namespace

using comum::HorarioNaGrade;
using comum::LimiteRecuo;
using comum::LugarNaGrade;
using comum::Recuo;
using comum::Sorteio;

class TstSorteio : public QObject
{
    Q_OBJECT
private slots:
    // One seed, one sequence: a store restarted draws the same timings; another seed or another
    // machine's identity draws others.
    void sementeFixaASequencia()
    {
        auto sequencia = [](Sorteio s) {
            QList<quint64> v;
            for (int i = 0; i < 8; ++i)
                v << s.proximo();
            return v;
        };
        QCOMPARE(sequencia(Sorteio(42)), sequencia(Sorteio(42)));
        QVERIFY(sequencia(Sorteio(42)) != sequencia(Sorteio(43)));
        QCOMPARE(sequencia(Sorteio::DaIdentidade("A1B2C3")), sequencia(Sorteio::DaIdentidade("A1B2C3")));
        QVERIFY(sequencia(Sorteio::DaIdentidade("A1B2C3")) != sequencia(Sorteio::DaIdentidade("A1B2C4")));
        // Without an identity the system's generator seeds it: two sources differ.
        QVERIFY(sequencia(Sorteio::DaIdentidade({})) != sequencia(Sorteio::DaIdentidade({})));
        QVERIFY(sequencia(Sorteio()) != sequencia(Sorteio()));
    }

    // Every value of a small range comes out, none outside, about equally often.
    void uniformeCobreOIntervalo()
    {
        Sorteio s(7);
        QMap<qint64, int> contagem;
        const int n = 70000;
        for (int i = 0; i < n; ++i) {
            const qint64 v = s.uniforme(-3, 3);
            QVERIFY2(v >= -3 && v <= 3, qPrintable(QString::number(v)));
            ++contagem[v];
        }
        QCOMPARE(contagem.size(), 7);
        for (int c : std::as_const(contagem))
            QVERIFY2(c > n / 7 * 0.9 && c < n / 7 * 1.1, qPrintable(QString::number(c)));
        QCOMPARE(s.uniforme(5, 5), 5);
        QCOMPARE(s.uniforme(5, 2), 5);
        const qint64 grande = s.uniforme(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        Q_UNUSED(grande); // the whole range does not overflow
    }

    void intervaloEspalhado_data()
    {
        QTest::addColumn<qint64>("base");
        QTest::addColumn<double>("espalhamento");
        QTest::addColumn<qint64>("minimo");
        QTest::addColumn<qint64>("maximo");
        QTest::newRow("5 min, 20%") << qint64(300000) << 0.2 << qint64(240000) << qint64(360000);
        QTest::newRow("2 min, metade") << qint64(120000) << 0.5 << qint64(60000) << qint64(180000);
        QTest::newRow("sem espalhamento") << qint64(300000) << 0.0 << qint64(300000) << qint64(300000);
        QTest::newRow("negativo vale zero") << qint64(300000) << -0.3 << qint64(300000) << qint64(300000);
        QTest::newRow("acima de 1 vale 1") << qint64(1000) << 5.0 << qint64(0) << qint64(2000);
        QTest::newRow("base zero") << qint64(0) << 0.5 << qint64(0) << qint64(0);
    }
    // Drawn around the setting, within the spread and reaching both of its ends.
    void intervaloEspalhado()
    {
        QFETCH(qint64, base);
        QFETCH(double, espalhamento);
        QFETCH(qint64, minimo);
        QFETCH(qint64, maximo);
        Sorteio s(11);
        qint64 menor = std::numeric_limits<qint64>::max(), maior = std::numeric_limits<qint64>::min();
        for (int i = 0; i < 20000; ++i) {
            const qint64 v = s.intervalo(base, espalhamento);
            menor = std::min(menor, v);
            maior = std::max(maior, v);
        }
        QVERIFY2(menor >= minimo && maior <= maximo, qPrintable(QStringLiteral("%1..%2").arg(menor).arg(maior)));
        const qint64 folga = (maximo - minimo) / 100;
        QVERIFY2(menor <= minimo + folga && maior >= maximo - folga,
                 qPrintable(QStringLiteral("%1..%2").arg(menor).arg(maior)));
    }

    // Runs of logins the server numbered one after another take places that never bunch: at
    // most 2 of N in any N-th of the interval, whatever the run's start and length; with a
    // third of the numbers taken by other programs' logins in between, at most 3. The same
    // number of independent draws puts 3 or more there (the herd by chance that the grid
    // removes).
    void lugaresNaGradeEspalhados_data()
    {
        QTest::addColumn<quint64>("inicio");
        QTest::addColumn<int>("lojas");
        QTest::newRow("20 do 1") << quint64(1) << 20;
        QTest::newRow("30 do 1000") << quint64(1000) << 30;
        QTest::newRow("200 do 123457") << quint64(123457) << 200;
        QTest::newRow("233 do 2^32 - 100") << quint64(0xFFFFFF9Cull) << 233;
        QTest::newRow("5000 do 77") << quint64(77) << 5000;
    }
    void lugaresNaGradeEspalhados()
    {
        QFETCH(quint64, inicio);
        QFETCH(int, lojas);
        QList<double> seguidos, intercalados, sorteados;
        Sorteio outros(inicio);
        for (quint64 n = inicio; seguidos.size() < lojas; ++n) {
            const double l = LugarNaGrade(n);
            QVERIFY(l >= 0 && l < 1);
            seguidos << l;
        }
        for (quint64 n = inicio; intercalados.size() < lojas; ++n) {
            if (outros.uniforme(0, 2) != 0)
                intercalados << LugarNaGrade(n);
        }
        for (int i = 0; i < lojas; ++i)
            sorteados << double(outros.uniforme(0, 999999)) / 1e6;
        const double arco = 1.0 / lojas;
        QVERIFY2(MaisNumArco(seguidos, arco) <= 2, qPrintable(QString::number(MaisNumArco(seguidos, arco))));
        QVERIFY2(MaisNumArco(intercalados, arco) <= 3, qPrintable(QString::number(MaisNumArco(intercalados, arco))));
        QVERIFY2(MaisNumArco(sorteados, arco) >= 3, qPrintable(QString::number(MaisNumArco(sorteados, arco))));
    }

    // The next poll at its place of the grid, inside the spread around the interval.
    void horarioNaGrade_data()
    {
        QTest::addColumn<qint64>("inicio");
        QTest::addColumn<qint64>("agora");
        QTest::addColumn<double>("espalhamento");
        QTest::addColumn<double>("lugar");
        QTest::addColumn<qint64>("horario");
        // Interval 300 s; the cycle started at 1000 s (a multiple of nothing in particular).
        QTest::newRow("lugar dentro da janela") << qint64(1000000) << qint64(1002000) << 0.5 << 0.5 << qint64(1350000);
        QTest::newRow("lugar no início do intervalo") << qint64(1000000) << qint64(1002000) << 0.5 << 0.0 << qint64(1200000);
        QTest::newRow("janela de metade: o mais perto, no fim")
            << qint64(1000000) << qint64(1002000) << 0.25 << 0.75 << qint64(1375000);
        QTest::newRow("janela estreita: a ponta mais perto (início)")
            << qint64(1000000) << qint64(1002000) << 0.1 << 0.1 << qint64(1270000);
        QTest::newRow("janela estreita: a ponta mais perto (fim)")
            << qint64(1000000) << qint64(1002000) << 0.1 << 0.5 << qint64(1330000);
        QTest::newRow("sem espalhamento: um intervalo depois") << qint64(1000000) << qint64(1002000) << 0.0 << 0.4
                                                               << qint64(1300000);
        QTest::newRow("ciclo mais longo que a janela: o próximo lugar")
            << qint64(1000000) << qint64(1500000) << 0.5 << 0.5 << qint64(1650000);
        QTest::newRow("ciclo longo: o lugar ainda na janela") << qint64(1000000) << qint64(1260000) << 0.5 << 0.4
                                                              << qint64(1320000);
        QTest::newRow("ciclo longo: o lugar acabou de passar, agora")
            << qint64(1000000) << qint64(1260000) << 0.5 << 0.1 << qint64(1260000);
    }
    void horarioNaGrade()
    {
        QFETCH(qint64, inicio);
        QFETCH(qint64, agora);
        QFETCH(double, espalhamento);
        QFETCH(double, lugar);
        QFETCH(qint64, horario);
        QCOMPARE(HorarioNaGrade(inicio, agora, 300000, espalhamento, lugar), horario);
    }

    void limiteDoRecuo_data()
    {
        QTest::addColumn<int>("falhas");
        QTest::addColumn<qint64>("base");
        QTest::addColumn<qint64>("teto");
        QTest::addColumn<qint64>("limite");
        QTest::newRow("primeira") << 0 << qint64(1000) << qint64(60000) << qint64(1000);
        QTest::newRow("segunda") << 1 << qint64(1000) << qint64(60000) << qint64(2000);
        QTest::newRow("sexta") << 5 << qint64(1000) << qint64(60000) << qint64(32000);
        QTest::newRow("no teto") << 6 << qint64(1000) << qint64(60000) << qint64(60000);
        QTest::newRow("muitas, sem estouro") << 1000000 << qint64(1000) << qint64(3600000) << qint64(3600000);
        QTest::newRow("base acima do teto") << 0 << qint64(90000) << qint64(60000) << qint64(60000);
        QTest::newRow("base enorme") << 3 << (std::numeric_limits<qint64>::max() / 3) << std::numeric_limits<qint64>::max()
                                     << std::numeric_limits<qint64>::max();
        QTest::newRow("base zero") << 4 << qint64(0) << qint64(60000) << qint64(0);
    }
    void limiteDoRecuo()
    {
        QFETCH(int, falhas);
        QFETCH(qint64, base);
        QFETCH(qint64, teto);
        QFETCH(qint64, limite);
        QCOMPARE(LimiteRecuo(falhas, base, teto), limite);
    }

    // Full jitter: the wait is anywhere from zero up to the bound, not bunched near the bound
    // (stores that failed together must not retry together).
    void recuoComJitterCompleto()
    {
        Sorteio s(3);
        const qint64 limite = LimiteRecuo(4, 1000, 60000); // 16 s
        int abaixoDeUmDecimo = 0, acimaDeNoveDecimos = 0;
        const int n = 10000;
        for (int i = 0; i < n; ++i) {
            const qint64 v = s.recuo(4, 1000, 60000);
            QVERIFY(v >= 0 && v <= limite);
            abaixoDeUmDecimo += v < limite / 10;
            acimaDeNoveDecimos += v > limite * 9 / 10;
        }
        QVERIFY2(abaixoDeUmDecimo > n / 20 && acimaDeNoveDecimos > n / 20,
                 qPrintable(QStringLiteral("%1 %2").arg(abaixoDeUmDecimo).arg(acimaDeNoveDecimos)));
    }

    // A run of failures doubles the bound up to the cap; a success starts over.
    void recuoContaAsFalhas()
    {
        Sorteio s(5);
        Recuo r(s, 1000, 8000);
        const QList<qint64> limites{1000, 2000, 4000, 8000, 8000};
        for (qint64 limite : limites) {
            QCOMPARE(r.limiteProximo(), limite);
            const qint64 v = r.falhou();
            QVERIFY(v >= 0 && v <= limite);
        }
        QCOMPARE(r.falhas(), 5);
        r.sucesso();
        QCOMPARE(r.falhas(), 0);
        QCOMPARE(r.limiteProximo(), qint64(1000));
    }

    // The machine's identity carries what tells this machine from others (here the system's
    // serial number, /etc/machine-id) and is the same at every call.
    void identidadeDaMaquina()
    {
        const QByteArray id = comum::IdentidadeDaMaquina();
        QCOMPARE(comum::IdentidadeDaMaquina(), id);
#ifdef Q_OS_LINUX
        QFile f("/etc/machine-id");
        if (!f.open(QIODevice::ReadOnly))
            QSKIP("sem /etc/machine-id");
        QVERIFY2(id.contains(f.readAll().trimmed()), id.constData());
#else
        QVERIFY(!id.isEmpty());
#endif
    }

    // What the chain gains: 200 stores started in the same second, each seeded by its own
    // identity, draw their first poll over the spread; no second holds more than a few.
    void frotaSeEspalha()
    {
        QMap<qint64, int> porSegundo;
        for (int loja = 0; loja < 200; ++loja) {
            Sorteio s = Sorteio::DaIdentidade(QByteArray::number(0x5EED0000 + loja, 16).toUpper());
            ++porSegundo[s.uniforme(0, 300000) / 1000];
        }
        const int pico = *std::max_element(porSegundo.cbegin(), porSegundo.cend());
        QVERIFY2(pico <= 6, qPrintable(QString::number(pico)));
        QVERIFY(porSegundo.size() > 100);
    }
};

QTEST_GUILESS_MAIN(TstSorteio)
#include "tst_sorteio.moc"
