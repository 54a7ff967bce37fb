#include "tools/loja/caos/caos.h"

#include <QSet>
#include <QTest>

using namespace ferramentas;

// The schedule of a run under faults, drawn from the table of fault kinds: the same seed gives
// the same faults at the same moments (a seed printed by a run repeats it), and every event
// keeps to its kind's row.
class TstPlanoCaos : public QObject
{
    Q_OBJECT

private slots:
    // The two-minute window of seed 2811 (the suite's caos_loja) as it has always been drawn.
    // A new kind with a weight draws every schedule anew: then this is the new one.
    void aMesmaSementeDaOMesmoPlano()
    {
        const QStringList esperado{
            QStringLiteral("4704 kill-sync duracao=1842 atraso=704 variante=1"),
            QStringLiteral("12705 release-lenta duracao=6736 atraso=2362 variante=1"),
            QStringLiteral("20553 firebird-congelado duracao=1526 atraso=2847 variante=1"),
            QStringLiteral("22887 logon duracao=0 atraso=0 variante=0"),
            QStringLiteral("28376 term-sync duracao=10019 atraso=3916 variante=0"),
            QStringLiteral("33747 release-fora duracao=7301 atraso=1731 variante=0"),
            QStringLiteral("37832 kill-terminal duracao=8322 atraso=2378 variante=1"),
            QStringLiteral("42742 kill-terminal duracao=4333 atraso=2238 variante=1"),
            QStringLiteral("50378 importacao-503 duracao=9483 atraso=3208 variante=1"),
            QStringLiteral("54561 logon duracao=0 atraso=0 variante=0"),
            QStringLiteral("58876 term-downloader duracao=1935 atraso=1334 variante=0"),
            QStringLiteral("66504 disco-cheio duracao=3883 atraso=2823 variante=1"),
            QStringLiteral("73441 corte-energia duracao=6421 atraso=1353 variante=1"),
            QStringLiteral("79333 importacao-fora duracao=8188 atraso=2906 variante=1"),
            QStringLiteral("81925 publicar duracao=0 atraso=0 variante=0"),
            QStringLiteral("83417 importacao-fora duracao=11749 atraso=2892 variante=1"),
            QStringLiteral("86110 logon duracao=0 atraso=0 variante=0"),
            QStringLiteral("89623 corte-energia duracao=0 atraso=0 variante=0"),
            QStringLiteral("91154 kill-terminal duracao=3056 atraso=4748 variante=0"),
            QStringLiteral("96240 importacao-500 duracao=7494 atraso=3721 variante=1"),
            QStringLiteral("104652 importacao-500 duracao=10867 atraso=228 variante=1"),
        };
        QStringList plano;
        for (const EventoPlano &ev : GerarPlano(2811, 120000))
            plano << LinhaDoPlano(ev);
        QCOMPARE(plano, esperado);
    }

    // Over many seeds and windows: a drawn event is of a kind with a weight and lasts within
    // its row's bounds; the kinds without one are only the schedule's own (log-ons, releases,
    // the one sure power cut); every weighted kind turns up.
    void cadaEventoSegueSuaLinha()
    {
        QSet<TipoFalha> sorteados;
        for (quint64 semente = 1; semente <= 200; ++semente) {
            const qint64 janela = 60000 * qint64(1 + semente % 15);
            const QList<EventoPlano> plano = GerarPlano(semente, janela);
            int cortesSemDuracao = 0;
            qint64 anterior = 0;
            for (const EventoPlano &ev : plano) {
                QVERIFY2(ev.emMs >= anterior && ev.emMs < janela, qPrintable(LinhaDoPlano(ev)));
                anterior = ev.emMs;
                const TipoDeFalha &d = DadosFalha(ev.tipo);
                if (ev.tipo == TipoFalha::Logon || ev.tipo == TipoFalha::Publicar
                    || (ev.tipo == TipoFalha::CorteEnergia && ev.duracaoMs == 0)) {
                    cortesSemDuracao += ev.tipo == TipoFalha::CorteEnergia;
                    QCOMPARE(ev.duracaoMs, 0);
                    continue;
                }
                QVERIFY2(d.peso > 0, qPrintable(LinhaDoPlano(ev)));
                QVERIFY2(ev.duracaoMs >= d.duracaoMinMs && ev.duracaoMs <= d.duracaoMaxMs, qPrintable(LinhaDoPlano(ev)));
                sorteados.insert(ev.tipo);
            }
            QCOMPARE(cortesSemDuracao, 1);
        }
        for (const TipoDeFalha &d : TiposDeFalha())
            QVERIFY2(d.peso == 0 || sorteados.contains(d.tipo), d.nome);
    }

    // The records name the kinds; the checker reads them back by name.
    void nomesUnicosEDeVolta()
    {
        QSet<QString> nomes;
        for (const TipoDeFalha &d : TiposDeFalha()) {
            const QString nome = QString::fromLatin1(d.nome);
            QVERIFY2(!nomes.contains(nome), d.nome);
            nomes.insert(nome);
            TipoFalha lido = TipoFalha::Quantidade;
            QVERIFY(FalhaPeloNome(nome, &lido));
            QCOMPARE(lido, d.tipo);
            QCOMPARE(NomeFalha(d.tipo), nome);
        }
        TipoFalha lido = TipoFalha::Quantidade;
        QVERIFY(!FalhaPeloNome(QStringLiteral("kill-nada"), &lido));
        QCOMPARE(lido, TipoFalha::Quantidade);
    }
};

QTEST_MAIN(TstPlanoCaos)
#include "tst_plano_caos.moc"
