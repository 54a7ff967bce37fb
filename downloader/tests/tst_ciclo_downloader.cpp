#include "tests/suporte/ambiente_launcher.h"

#include "downloader/nucleo/downloader.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/bancoweb.h"
#include "launcher/nucleo/configuracao.h"
#include "tests/suporte/certificados_teste.h"
#include "tests/suporte/disco_esquecido.h"
#include "tests/suporte/servidor_mariadb_teste.h"
#include "tests/suporte/servidor_http_teste.h"

#include <QMutex>
#include <QProcess>
#include <QSet>
#include <algorithm>
#include <functional>
#include <QScopeGuard>
#include <QTest>
#include <unistd.h>

using downloader::Downloader;
using Resultado = downloader::Downloader::Resultado;

// The downloader's cycle against a real MariaDB server and a real HTTP server on loopback.
class TstCiclo : public QObject
{
    Q_OBJECT

    ferramentas::ServidorMariaDbTeste m_mariadb;
    // Like the database server, started once in initTestCase() and reused; a test needing another
    // kind of server, such as HTTPS, creates its own.
    ferramentas::ServidorHttpTeste m_http;

    void Online(teste::Instalacao &inst, int tipo = 2)
    {
        inst.configBasica();
        inst.configWeb(m_mariadb);
        inst.config("urlRelease", m_http.base() + "/");
        inst.config("installType", QString::number(tipo));
    }

    QHash<int, QString> m_versoes; // the newest version listed, by program code

    // Adds a row and leaves the earlier ones in place. The last call for a program is the version
    // Publicar() writes into the manifest, so calls go in ascending order and before Publicar();
    // without one the manifest would say "0".
    void Versao(int programa, const QString &versao, bool cancelado = false)
    {
        m_versoes[programa] = versao;
        m_mariadb.executar("INSERT INTO versoes (programa, versao, cancelado) VALUES (?, ?, ?)",
                           {programa, versao, cancelado ? 1 : 0});
    }

    static QString Srv(teste::Instalacao &inst) { return inst.fora() + "/srv"; }

    // A signed release on the server: the list at the top, its entries below `pasta`.
    void Publicar(teste::Instalacao &inst, const QString &lista, const QString &pasta, const QStringList &entradas)
    {
        const QString srv = Srv(inst);
        // The list keeps the entries as written, backslashes included, one per CRLF line.
        inst.assinado(srv + "/" + lista, entradas.join("\r\n").toLatin1() + "\r\n");
        for (const QString &e : entradas) {
            // On the server an entry has forward slashes: "PDV\brelsys.exe" is stored as
            // Estavel/PDV/brelsys.exe. Its content quotes the entry as written, so each staged
            // file can be told from the others.
            QString rel = e;
            rel.replace('\\', '/');
            inst.assinado(srv + "/" + pasta + rel, "conteudo de " + e.toUtf8());
        }
        // The program code follows from the remote folder: 2 for Mirtana/, 1 for Beta/, 0 for
        // anything else. It has to be the code the test passed to Versao().
        const int programa = pasta == "Mirtana/" ? 2 : pasta == "Beta/" ? 1 : 0;
        // mid(13) cuts "ListaArquivos" off the name: "ListaArquivosInstallPDV.txt" gives
        // "InstallPDV.txt", the ending that ManifestoInstallPDV.txt has too.
        inst.publicar(srv, lista.mid(13), pasta, m_versoes.value(programa, "0"));
        // Replaces any handler set before, so a test that wants its own sets it after this call.
        // Requests arrive with two leading slashes, as in "//ListaArquivosInstallPDV.txt", hence
        // the prefix.
        m_http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(srv, "//"));
    }

    QStringList Alvos() const
    {
        // Targets stay as they were sent, percent-encoding included: a space appears as "%20".
        QStringList alvos;
        for (const auto &r : m_http.requisicoes())
            alvos << QString::fromUtf8(r.alvo);
        return alvos;
    }

    static QString Ini(teste::Instalacao &inst, const QString &chave)
    {
        // Opens the settings file anew at each call, so the value is what the cycle left there and
        // not what Downloader holds in memory.
        return comum::ArquivoIni(inst.ini()).lerTexto(launcher::kSecao, chave);
    }

    static int Vezes(const QString &texto, const QString &trecho) { return int(texto.count(trecho)); }

private slots:
    void initTestCase()
    {
        m_mariadb.iniciar();
        QVERIFY(m_http.iniciar());
    }

    // Qt Test calls this before each test and each data row. Rows left in the table would change
    // the newest version, and old requests would spoil the checks on Alvos().
    void init()
    {
        m_mariadb.executar("DELETE FROM versoes");
        m_versoes.clear();
        m_http.definirTratador({});
        m_http.limparRequisicoes();
    }

    // Versions the update folder already holds are not fetched again.
    void versaoJaPreparada_data()
    {
        QTest::addColumn<QString>("geral");
        QTest::addColumn<QString>("geralUp");
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("resumo");
        QTest::newRow("sem versaoGeralUp, web 0,93")
            << "" << "" << "0.93" << "Versão Baixada: v0,93, Versão Web: v0,93, Versão Atual: v0,93";
        QTest::newRow("pendente ainda não aplicada")
            << "1" << "1,1" << "1.1" << "Versão Baixada: v1,1, Versão Web: v1,1, Versão Atual: v1";
    }
    void versaoJaPreparada()
    {
        QFETCH(QString, geral);
        QFETCH(QString, geralUp);
        QFETCH(QString, web);
        QFETCH(QString, resumo);
        teste::Instalacao inst;
        Online(inst);
        if (!geral.isEmpty())
            inst.config("versaoGeral", geral);
        if (!geralUp.isEmpty())
            inst.config("versaoGeralUp", geralUp);
        Versao(0, web);
        Versao(1, "7"); // another channel
        Publicar(inst, "ListaArquivosInstallPDV.txt", "Estavel/", {"PDV/brelsys.exe"});

        Downloader d;
        QCOMPARE(d.Iniciar(), Resultado::SemNovidade);
        QVERIFY(Alvos().isEmpty());
        QVERIFY(!QFileInfo::exists(inst.em("Update")));
        QCOMPARE(Ini(inst, "versaoGeralUp"), geralUp);
        const QString log = inst.log();
        QVERIFY(log.contains("][Downloader] : Downloader thread inicializada.\r\n"));
        QVERIFY(log.contains("][Downloader] : Conectando ao servidor WEB...\r\n"));
        QVERIFY(log.contains("][Downloader] : Está na última versão!\r\n"));
        QVERIFY(log.contains("][Downloader] : Verificação de versão realizada. " + resumo + "\r\n"));
        QVERIFY(d.tmrUpdate().isActive());
        QVERIFY(d.tmrUpdate().isSingleShot());
        QCOMPARE(d.tmrUpdate().timerType(), Qt::PreciseTimer);
        QVERIFY(d.tmrUpdate().interval() >= downloader::kIntervaloPadraoMs / 2);
        QVERIFY(d.tmrUpdate().interval() <= downloader::kIntervaloPadraoMs * 3 / 2);
    }

    // The intervals between cycles are drawn around the setting, within the spread; a
    // failed cycle is tried again after a full-jitter backoff whose bound doubles at each
    // failure up to the longest interval; a cycle that works goes back to the intervals.
    void intervalosEspalhadosERecuo()
    {
        teste::Instalacao inst;
        Online(inst);
        inst.config("intervaloDownloaderMs", "200000");
        inst.config("espalhamentoDownloader", "25");
        inst.config("recuoDownloaderMs", "1000");
        Versao(0, "0.93");
        Downloader d;
        d.sorteio() = comum::Sorteio(20);
        QList<int> intervalos;
        for (int i = 0; i < 12; ++i) {
            // Counted from the cycle's start.
            const qint64 antes = QDateTime::currentMSecsSinceEpoch();
            QCOMPARE(d.Ciclo(), Resultado::SemNovidade);
            const qint64 duracao = QDateTime::currentMSecsSinceEpoch() - antes;
            const qint64 v = d.proximaVerificacaoMs() - antes;
            QVERIFY2(v >= 150000 && v <= 250000 + duracao, qPrintable(QString::number(v)));
            intervalos << d.tmrUpdate().interval();
        }
        QVERIFY(std::adjacent_find(intervalos.cbegin(), intervalos.cend(), std::not_equal_to<int>()) != intervalos.cend());
        QVERIFY(!inst.log().contains("Nova tentativa em"));

        inst.config("webPorta", "1"); // nobody listens there
        const QList<int> limites{1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 250000, 250000};
        QList<int> recuos;
        for (int limite : limites) {
            QCOMPARE(d.Ciclo(), Resultado::Falhou);
            QVERIFY2(d.tmrUpdate().interval() <= limite, qPrintable(QString::number(d.tmrUpdate().interval())));
            QVERIFY(d.tmrUpdate().isActive());
            recuos << d.tmrUpdate().interval();
        }
        QCOMPARE(d.recuo().falhas(), limites.size());
        // Full jitter: not bunched at the bound (at least one draw under half of its bound).
        bool abaixoDaMetade = false;
        for (int i = 0; i < limites.size(); ++i)
            abaixoDaMetade = abaixoDaMetade || recuos[i] < limites[i] / 2;
        QVERIFY(abaixoDaMetade);
        QCOMPARE(Vezes(inst.log(), "][Downloader] : Nova tentativa em "), limites.size());

        Online(inst);
        inst.config("espalhamentoDownloader", "0");
        QCOMPARE(d.Ciclo(), Resultado::SemNovidade);
        QCOMPARE(d.recuo().falhas(), 0);
        QCOMPARE(d.tmrUpdate().interval(), 200000);
    }

    // A chain's stores that poll in the same cycle take places for their next polls that
    // never bunch: each takes the place the server's number of its login gives, and the
    // server numbers logins one after another. 30 stores (each its own seed, as its own
    // machine) in one cycle, then again with the logins of other programs in between: at
    // most 2, then 3, of the next polls in any 30th of the interval (independent draws put
    // 3 or more there), each within the spread of its interval.
    void proximasVerificacoesDaFrotaNaGrade()
    {
        teste::Instalacao inst;
        Online(inst);
        Versao(0, "0.93");
        constexpr int kLojas = 30;
        const qint64 intervalo = downloader::kIntervaloPadraoMs;
        std::vector<std::unique_ptr<Downloader>> lojas;
        for (int i = 0; i < kLojas; ++i) {
            lojas.push_back(std::make_unique<Downloader>());
            lojas.back()->sorteio() = comum::Sorteio(quint64(1000 + i));
        }
        const launcher::Configuracao config = launcher::LerConfiguracao(inst.ini());
        for (const bool comOutros : {false, true}) {
            QList<qint64> lugares;
            for (int i = 0; i < kLojas; ++i) {
                if (comOutros && i % 2) {
                    // Another program's login between two stores' polls.
                    launcher::BancoWeb outro(config);
                    outro.abrir();
                }
                Downloader &d = *lojas[size_t(i)];
                const qint64 antes = QDateTime::currentMSecsSinceEpoch();
                QCOMPARE(d.Ciclo(), Resultado::SemNovidade);
                const qint64 depois = QDateTime::currentMSecsSinceEpoch();
                const qint64 proxima = d.proximaVerificacaoMs();
                QVERIFY2(proxima >= antes + intervalo / 2 && proxima <= depois + intervalo * 3 / 2,
                         qPrintable(QString::number(proxima - antes)));
                QVERIFY(d.tmrUpdate().isActive());
                QVERIFY(qAbs(qint64(d.tmrUpdate().remainingTime()) - (proxima - QDateTime::currentMSecsSinceEpoch())) < 1000);
                lugares << proxima % intervalo;
            }
            std::sort(lugares.begin(), lugares.end());
            int pico = 0;
            for (int i = 0; i < kLojas; ++i) {
                int n = 0;
                for (int j = 0; j < kLojas; ++j) {
                    const qint64 adiante = (lugares[j] - lugares[i] + intervalo) % intervalo;
                    n += adiante < intervalo / kLojas;
                }
                pico = std::max(pico, n);
            }
            QVERIFY2(pico <= (comOutros ? 3 : 2), qPrintable(QStringLiteral("%1 verificações num trigésimo do intervalo").arg(pico)));
        }
    }

    // The first cycle after a start comes at a moment drawn for this machine: the same at
    // every start of the same store (its seed is the machine's identity), spread across a
    // chain's stores, nothing polled before it.
    void primeiroCicloEspalhado()
    {
        teste::Instalacao inst;
        Online(inst);
        inst.config("primeiroCicloMaxMs", "60000");
        Versao(0, "0.93");
        qint64 primeira = -1;
        for (int partida = 0; partida < 2; ++partida) {
            Downloader d;
            const qint64 espera = d.IniciarEspalhado();
            QVERIFY(espera > 0 && espera <= 60000);
            QVERIFY(d.tmrUpdate().isActive());
            QCOMPARE(qint64(d.tmrUpdate().interval()), espera);
            QVERIFY(primeira < 0 || primeira == espera);
            primeira = espera;
        }
        QVERIFY(!inst.log().contains("Conectando ao servidor WEB..."));
        QCOMPARE(Vezes(inst.log(), QStringLiteral("][Downloader] : Primeira verificação em %1 s.\r\n").arg((primeira + 999) / 1000)), 2);

        // Other machines draw other moments, over the whole window.
        QSet<qint64> esperas;
        for (quint64 semente = 1; semente <= 20; ++semente) {
            Downloader d;
            d.sorteio() = comum::Sorteio(semente);
            esperas << d.IniciarEspalhado() / 3000;
        }
        QVERIFY2(esperas.size() >= 10, qPrintable(QString::number(esperas.size())));

        // The timer runs the cycle; with no window the cycle runs at once.
        inst.config("primeiroCicloMaxMs", "50");
        Downloader d;
        d.IniciarEspalhado();
        QTRY_VERIFY(inst.log().contains("Está na última versão!"));
        inst.config("primeiroCicloMaxMs", "0");
        Downloader imediato;
        QCOMPARE(imediato.IniciarEspalhado(), qint64(0));
        QCOMPARE(Vezes(inst.log(), "Está na última versão!"), 2);
    }

    void novaVersaoBaixadaERegistrada()
    {
        teste::Instalacao inst;
        Online(inst);
        inst.config("versaoGeral", "1,1");
        // Two rows for the same program: 1.2 has to win over 1.1, and the 9 of program 1 must not
        // count.
        Versao(0, "1.1");
        Versao(0, "1.2");
        Versao(1, "9");
        // The entries cover both separators, a space in the name, a file without a subfolder and
        // an upper-case name.
        const QStringList entradas{"PDV\\brelsys.exe", "Dependencias/Script.fsql", "PDV/mirtana config.ini",
                                   "BANCO.ZIP"};
        Publicar(inst, "ListaArquivosInstallPDV.txt", "Estavel/", entradas);
        // The release staged before is replaced whole, subfolders included.
        teste::Gravar(inst.em("Update/velho.exe"), "velho");
        teste::Gravar(inst.em("Update/Sub/velho.txt"), "velho");

        Downloader d;
        QCOMPARE(d.Ciclo(), Resultado::Baixada);
        QVERIFY(d.tmrUpdate().isActive());
        // Recorded with a decimal comma although the database and the manifest say "1.2".
        QCOMPARE(Ini(inst, "versaoGeralUp"), QString("1,2"));
        QVERIFY(!QFileInfo::exists(inst.em("Update/velho.exe")));
        QVERIFY(!QFileInfo::exists(inst.em("Update/Sub")));
        // No staging folder remains, neither the one used for 1.2 nor one holding the old release.
        QCOMPARE(QDir(inst.raiz()).entryList({"Update_preparo*"}, QDir::AllEntries), QStringList());
        // The list goes to the installation root and not into the release folder, so it is not
        // staged as one of the program's files.
        QVERIFY(QFileInfo::exists(inst.em("ListaArquivosInstallPDV.txt")));
        QVERIFY(!QFileInfo::exists(inst.em("Update/ListaArquivosInstallPDV.txt")));
        for (const QString &e : entradas) {
            const QString rel = QString(e).replace('\\', '/');
            const QString staged = inst.em("Update/" + rel);
            QCOMPARE(teste::Ler(staged), "conteudo de " + e.toUtf8());
            QVERIFY(!QFileInfo::exists(inst.em(rel))); // nothing is applied
        }
        QVERIFY(Alvos().contains("//ListaArquivosInstallPDV.txt"));
        QVERIFY(Alvos().contains("//Estavel/PDV/mirtana%20config.ini"));
        QVERIFY(Alvos().contains("//Estavel/ManifestoInstallPDV.txt"));
        // What the launcher checks the staged files against before it uses them.
        const launcher::Manifesto m = launcher::LerManifesto(teste::Ler(inst.em("Update/ManifestoInstallPDV.txt")));
        QCOMPARE(m.versaoTexto, QString("1.2"));
        // Manifest entries are keyed by the path on the server, remote folder first, with forward
        // slashes and a plain space.
        QVERIFY(m.entrada("Estavel/PDV/mirtana config.ini"));
        // The header tells caches on the way not to answer with a stored copy, which could be an
        // older list or manifest. It is checked on the list, the manifest and the files alike.
        for (const auto &r : m_http.requisicoes())
            QCOMPARE(r.cabecalho("Pragma"), QByteArray("no-cache"));

        const QString log = inst.log();
        const QStringList ordem{"Versão nova encontrada, atualizando para v1,2.",
                                "Verificação de versão realizada. Versão Baixada: v0,93, Versão Web: v1,2, Versão Atual: v1,1",
                                "Baixando listagem de arquivos.",
                                "Baixando arquivo ListaArquivosInstallPDV.txt",
                                "Iniciando download de arquivos...",
                                "Baixando arquivo PDV\\brelsys.exe",
                                "Baixando arquivo BANCO.ZIP",
                                "Downlaod concluído, a atualização será aplicada pelo Launcher."};
        // Each search starts at the previous match, so the lines must appear in this order while
        // others may stand between them. A missing or misplaced line gives -1 and is named in the
        // failure message.
        qsizetype pos = 0;
        for (const QString &linha : ordem) {
            pos = log.indexOf("][Downloader] : " + linha + "\r\n", pos);
            QVERIFY2(pos >= 0, qPrintable(linha));
        }
        // The log records the connection to the database but must not show its password.
        QVERIFY(!log.contains(m_mariadb.senha()));

        // Recorded: the next cycle only compares the staged manifest with the server's one
        // (the release is still pending) and fetches no file.
        m_http.limparRequisicoes();
        QCOMPARE(d.Ciclo(), Resultado::SemNovidade);
        QCOMPARE(Alvos().filter("//Estavel/"), QStringList{"//Estavel/ManifestoInstallPDV.txt"});
        QVERIFY(Alvos().filter("Lista").isEmpty());
    }

    // A power cut once a cycle has staged a release and recorded it, under each rule of
    // forgetting: the release the settings say is staged is in the update folder whole (the
    // launcher would otherwise refuse it and the store wait a day for the next one), or the
    // settings say none is and the next cycle stages it whole.
    void corteDeEnergiaDepoisDoPreparo_data()
    {
        QTest::addColumn<QString>("regra");
        for (const char *regra : {"tudo", "prefixo", "nomes"})
            QTest::newRow(regra) << QString::fromLatin1(regra);
    }
    void corteDeEnergiaDepoisDoPreparo()
    {
        QFETCH(QString, regra);
        for (quint64 semente = 1; semente <= 4; ++semente) {
            m_mariadb.executar("DELETE FROM versoes");
            m_versoes.clear();
            teste::Instalacao inst;
            teste::DiscoEsquecido disco;
            QString motivo;
            if (!disco.montar(inst.fora() + "/disco", inst.raiz(), &motivo))
                QSKIP(qPrintable(motivo));
            Online(inst);
            inst.config("versaoGeral", "1,1");
            QCOMPARE(disco.comando("sincronizar"), QStringLiteral("ok"));
            Versao(0, "1.2");
            const QStringList entradas{"PDV\\brelsys.exe", "Dependencias/Script.fsql", "PDV/mirtana config.ini"};
            Publicar(inst, "ListaArquivosInstallPDV.txt", "Estavel/", entradas);
            {
                Downloader d;
                QCOMPARE(d.Ciclo(), Resultado::Baixada);
                d.tmrUpdate().stop();
            }
            const QString corte = disco.cortar(regra, semente);
            QVERIFY2(corte.startsWith("ok"), qPrintable(corte));
            auto inteira = [&] {
                for (const QString &e : entradas) {
                    if (teste::Ler(inst.em("Update/" + QString(e).replace('\\', '/'))) != "conteudo de " + e.toUtf8())
                        return false;
                }
                return true;
            };
            const QString up = Ini(inst, "versaoGeralUp");
            if (up == "1,2") {
                QVERIFY2(inteira(), qPrintable(corte + ": versaoGeralUp 1,2 sem a versão inteira em Update"));
            } else {
                Downloader d;
                QCOMPARE(d.Ciclo(), Resultado::Baixada);
                d.tmrUpdate().stop();
                QVERIFY2(inteira(), qPrintable(corte));
            }
        }
    }

    // A failure at the third of ten files: the release staged before stays complete in
    // "Update" with its version; the two files verified are kept beside it, so the next
    // cycle fetches only the eight it lacks.
    void falhaNoTerceiroArquivo_data()
    {
        QTest::addColumn<QString>("terceiro");
        QTest::addColumn<QString>("modo");
        QTest::newRow("transferência cortada") << "arq03.bin" << "cortar";
        QTest::newRow("conteúdo que não é o do manifesto") << "arq03.bin" << "assinatura";
        QTest::newRow("ausente no servidor") << "arq03.bin" << "ausente";
        QTest::newRow("entrada fora da pasta") << "../fora.bin" << "";
    }
    void falhaNoTerceiroArquivo()
    {
        QFETCH(QString, terceiro);
        QFETCH(QString, modo);
        teste::Instalacao inst;
        Online(inst);
        inst.config("versaoGeralUp", "2");
        inst.assinado(inst.em("Update/PDV/anterior.exe"), "release 2");
        Versao(0, "2.5");
        QStringList entradas;
        for (int i = 1; i <= 10; ++i)
            entradas << (i == 3 ? terceiro : QString("arq%1.bin").arg(i, 2, 10, QChar('0')));
        Publicar(inst, "ListaArquivosInstallPDV.txt", "Estavel/", entradas);
        const QString srv = Srv(inst);
        if (modo == "assinatura")
            teste::Gravar(srv + "/Estavel/arq03.bin", "adulterado");
        if (modo == "ausente")
            QFile::remove(srv + "/Estavel/arq03.bin");
        m_http.definirTratador([srv, modo](const ferramentas::RequisicaoHttp &req) {
            ferramentas::RespostaHttp r = ferramentas::ServidorHttpTeste::ServirPasta(srv, "//")(req);
            // Cut before any byte of the body, every time: no try gets anywhere.
            if (modo == "cortar" && req.alvo.endsWith("arq03.bin"))
                r.cortarApos = 0;
            return r;
        });

        Downloader d;
        QCOMPARE(d.Ciclo(), Resultado::Falhou);
        QVERIFY(d.tmrUpdate().isActive());
        QCOMPARE(Ini(inst, "versaoGeralUp"), QString("2"));
        QCOMPARE(QDir(inst.em("Update")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"PDV"});
        QCOMPARE(teste::Ler(inst.em("Update/PDV/anterior.exe")), QByteArray("release 2"));
        QCOMPARE(QDir(inst.raiz()).entryList({"Update_preparo*"}, QDir::AllEntries), QStringList{"Update_preparo_2.5"});
        QVERIFY(!QFileInfo::exists(inst.em("fora.bin")));
        QVERIFY(!Alvos().contains("//Estavel/arq04.bin"));
        QVERIFY(!Alvos().contains("//Estavel/../fora.bin"));
        const QString log = inst.log();
        QVERIFY(log.contains("][Downloader] : Erro ao baixar arquivo: " + terceiro + ". "));
        QVERIFY(log.contains("][Downloader] : Ocorreu um erro no download dos arquivos, abortando.\r\n"));
        QVERIFY(!log.contains("Downlaod concluído"));

        // The server is mended; the next cycle finds the same version and fetches what it lacks.
        Publicar(inst, "ListaArquivosInstallPDV.txt", "Estavel/",
                 QStringList(entradas).replaceInStrings(terceiro, "arq03.bin"));
        m_http.limparRequisicoes();
        QCOMPARE(d.Ciclo(), Resultado::Baixada);
        for (int i = 1; i <= 10; ++i)
            QCOMPARE(Alvos().count(QString("//Estavel/arq%1.bin").arg(i, 2, 10, QChar('0'))), i <= 2 ? 0 : 1);
        QCOMPARE(QDir(inst.raiz()).entryList({"Update_preparo*"}, QDir::AllEntries), QStringList());
        QCOMPARE(QDir(inst.em("Update")).entryList(QDir::Files).size(), 11); // and the manifest
        QVERIFY(!QFileInfo::exists(inst.em("Update/PDV")));
        QCOMPARE(Ini(inst, "versaoGeralUp"), QString("2,5"));
    }

    void releaseCanceladaAindaBaixada()
    {
        teste::Instalacao inst;
        Online(inst, 5);
        inst.config("release", "Beta");
        inst.config("versaoGeralUp", "3");
        // Marked as cancelled in the database, yet it is the newest row of its program and the
        // cycle still takes it.
        Versao(1, "3.1", true);
        Publicar(inst, "ListaArquivosInstallTudo.txt", "Beta/", {"SERVER/rerezivivar.exe"});

        Downloader d;
        QCOMPARE(d.Ciclo(), Resultado::Baixada);
        // The setting "release" with the value Beta led to program 1 and the folder Beta/, where
        // this version was listed and published.
        QCOMPARE(Ini(inst, "versaoGeralUp"), QString("3,1"));
        QVERIFY(QFileInfo::exists(inst.em("Update/SERVER/rerezivivar.exe")));
        QVERIFY(QFileInfo::exists(inst.em("Update/ManifestoInstallTudo.txt")));
    }

    // A release server on HTTPS with a CA of its own: the cycle stages the release through
    // "urlReleaseCA" (beside the system's CAs), and stages nothing without it.
    void releasePorHttps_data()
    {
        QTest::addColumn<bool>("comCa");
        QTest::newRow("com urlReleaseCA") << true;
        QTest::newRow("sem urlReleaseCA") << false;
    }
    void releasePorHttps()
    {
        QFETCH(bool, comCa);
        teste::Instalacao inst;
        Online(inst, 5);
        inst.config("release", "Beta");
        inst.config("versaoGeralUp", "3");
        Versao(1, "3.1");
        Publicar(inst, "ListaArquivosInstallTudo.txt", "Beta/", {"SERVER/rerezivivar.exe"});
        // The certificate is issued for the loopback address, since the URL names the server by
        // its IP.
        const auto cert = ferramentas::CertificadosTeste::Criar(inst.fora() + "/tls", "release", "IP:127.0.0.1");
        ferramentas::ServidorHttpTeste https;
        https.usarTls(cert.certificado, cert.chave);
        QVERIFY(https.iniciar());
        https.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(Srv(inst), "//"));
        // Takes the place of the plain HTTP address that Online() wrote; the database stays the
        // same for both rows.
        inst.config("urlRelease", https.base() + "/");
        if (comCa)
            inst.config("urlReleaseCA", cert.ca);

        Downloader d;
        QCOMPARE(d.Ciclo(), comCa ? Resultado::Baixada : Resultado::Falhou);
        QCOMPARE(QFileInfo::exists(inst.em("Update/SERVER/rerezivivar.exe")), comCa);
        QCOMPARE(Ini(inst, "versaoGeralUp"), QString(comCa ? "3,1" : "3"));
        // Without the CA the TLS handshake fails before an HTTP request can be sent, so the server
        // has recorded none.
        QCOMPARE(https.requisicoes().isEmpty(), !comCa);
    }

    // The chain terminal's folder switches to its own list, remote folder and program code,
    // and the switch stays on for the life of the process.
    void terminalDaRede()
    {
        teste::Instalacao inst;
        Online(inst, 2);
        inst.config("release", "Beta");
        // The folder has to exist before the cycle, which decides by it; with it there, neither
        // the type 2 nor the setting Beta counts.
        QDir().mkpath(inst.em("PDV/mirtana_module"));
        Versao(1, "8");
        Versao(2, "4");
        Publicar(inst, "ListaArquivosMirtana.txt", "Mirtana/", {"PDV/mirtana_module.exe", "PDV/mirtana_module/Formas.txt"});

        Downloader d;
        QCOMPARE(d.Ciclo(), Resultado::Baixada);
        QVERIFY(d.possuiMirtana());
        // Version 4 of program 2 is recorded although program 1 lists 8, so the version check uses
        // the switched code as well.
        QCOMPARE(Ini(inst, "versaoGeralUp"), QString("4"));
        QVERIFY(Alvos().contains("//ListaArquivosMirtana.txt"));
        QVERIFY(Alvos().contains("//Mirtana/PDV/mirtana_module/Formas.txt"));
        QVERIFY(QFileInfo::exists(inst.em("Update/PDV/mirtana_module/Formas.txt")));

        // With the folder gone, only what the Downloader remembers can lead to the same list
        // again; a fresh look at the disk would go back to Beta and its version 8.
        QVERIFY(QDir(inst.em("PDV/mirtana_module")).removeRecursively());
        Versao(2, "4.1");
        Publicar(inst, "ListaArquivosMirtana.txt", "Mirtana/", {"PDV/mirtana_module.exe", "PDV/mirtana_module/Formas.txt"});
        m_http.limparRequisicoes();
        QCOMPARE(d.Ciclo(), Resultado::Baixada);
        QCOMPARE(Ini(inst, "versaoGeralUp"), QString("4,1"));
        QVERIFY(Alvos().contains("//ListaArquivosMirtana.txt"));
        // The cycle has created the folder again in the installation itself, although the
        // release's files went only to "Update".
        QVERIFY(QFileInfo(inst.em("PDV/mirtana_module")).isDir());
    }

    // A list that cannot be taken ends the cycle before any file is fetched.
    void listaRecusada_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("falha");
        QTest::addColumn<QString>("alvo");
        // Type -1 matches no list, so the manifest's name has no ending and the request stops at
        // "Manifesto".
        QTest::newRow("sem tipo de instalação") << -1 << "" << "//Estavel/Manifesto";
        QTest::newRow("listagem que não é a do manifesto") << 2 << "adulterada" << "//ListaArquivosInstallPDV.txt";
        QTest::newRow("sem chave configurada") << 2 << "semchave" << "//Estavel/ManifestoInstallPDV.txt";
    }
    void listaRecusada()
    {
        QFETCH(int, tipo);
        QFETCH(QString, falha);
        QFETCH(QString, alvo);
        teste::Instalacao inst;
        Online(inst, tipo);
        inst.config("versaoGeralUp", "1");
        teste::Gravar(inst.em("Update/anterior.txt"), "release 1");
        Versao(0, "1.5");
        Publicar(inst, "ListaArquivosInstallPDV.txt", "Estavel/", {"PDV/brelsys.exe"});
        // Changed after Publicar(), so the list no longer matches the manifest. The whole list is
        // refused, and the cycle does not even fetch its first entry, which is unchanged.
        if (falha == "adulterada")
            teste::Gravar(Srv(inst) + "/ListaArquivosInstallPDV.txt", "PDV/brelsys.exe\r\n../../etc/x\r\n");
        if (falha == "semchave")
            inst.config("chavePublicaRelease", "");

        Downloader d;
        QCOMPARE(d.Ciclo(), Resultado::Falhou);
        QVERIFY(d.tmrUpdate().isActive());
        QCOMPARE(Ini(inst, "versaoGeralUp"), QString("1"));
        // A refused list leaves no copy in the installation root, where a good one would be.
        QVERIFY(!QFileInfo::exists(inst.em("ListaArquivosInstallPDV.txt")));
        QVERIFY(!Alvos().contains("//Estavel/PDV/brelsys.exe"));
        QCOMPARE(teste::Ler(inst.em("Update/anterior.txt")), QByteArray("release 1"));
        const QString log = inst.log();
        // mid(2) drops the two leading slashes, as the log names the path without them.
        QVERIFY(log.contains("][Downloader] : Erro ao baixar arquivo: " + alvo.mid(2) + ". "));
        QVERIFY(log.contains("][Downloader] : Impossível baixar arquivo de listagem, tentarei novamente em seguida.\r\n"));
        QVERIFY(!log.contains("Iniciando download de arquivos..."));
    }

    // No web database: the check fails, the summary is still logged, and the timer brings
    // the next cycle.
    void semBancoWeb()
    {
        teste::Instalacao inst;
        Online(inst);
        inst.config("webPorta", "1"); // nobody listens there
        // A 50 ms interval lets the second cycle come within the wait below; with the default of
        // 300000 ms it would take five minutes.
        Downloader d(50);
        QCOMPARE(d.Iniciar(), Resultado::Falhou);
        // The waiting macro runs the event loop, without which the timer could not fire. The
        // second connection line proves that a failed cycle started the timer again.
        QTRY_VERIFY(Vezes(inst.log(), "Conectando ao servidor WEB...") >= 2);
        const QString log = inst.log();
        QVERIFY(log.contains("][Downloader] : Erro ao conectar no servidor WEB: "));
        QVERIFY(log.contains("][Downloader] : Erro ao verificar versão do Launcher: "));
        // The web version is still its initial 0, as no row was read.
        QVERIFY(log.contains("Versão Baixada: v0,93, Versão Web: v0, Versão Atual: v0,93\r\n"));
        QVERIFY(!log.contains(m_mariadb.senha()));
        QVERIFY(Alvos().isEmpty());
    }

    // One login per cycle and no connection held once its query is done, during the
    // transfers nor between cycles. A refused login ("Too many connections": the server full
    // of the chain's other stores) fails the cycle without a second login, and the next
    // cycle comes within a short pause, not a whole interval later.
    void umaConexaoPorCicloEDepoisNenhuma()
    {
        teste::Instalacao inst;
        Online(inst);
        inst.config("versaoGeralUp", "1");
        Versao(0, "1.2");
        Publicar(inst, "ListaArquivosInstallPDV.txt", "Estavel/", {"PDV/brelsys.exe"});
        int conexoesNaTransferencia = -1;
        const QString srv = Srv(inst);
        m_http.definirTratador([&, srv](const ferramentas::RequisicaoHttp &req) {
            if (req.alvo.endsWith("brelsys.exe"))
                conexoesNaTransferencia = m_mariadb.conexoesVistasPeloUsuario();
            return ferramentas::ServidorHttpTeste::ServirPasta(srv, "//")(req);
        });

        const qint64 antes = m_mariadb.logins();
        Downloader d;
        QCOMPARE(d.Ciclo(), Resultado::Baixada);
        QCOMPARE(m_mariadb.logins() - antes, qint64(2)); // the cycle's and the count's
        QCOMPARE(conexoesNaTransferencia, 0);
        QCOMPARE(m_mariadb.conexoesDoUsuario(), 0);
        QVERIFY(d.tmrUpdate().interval() > downloader::kRecuoFalhaMs);

        Versao(0, "1.3");
        Publicar(inst, "ListaArquivosInstallPDV.txt", "Estavel/", {"PDV/brelsys.exe"});
        QVERIFY(m_mariadb.ocuparConexoes() > 0);
        const auto fim = qScopeGuard([this] { m_mariadb.liberarConexoes(); });
        const qint64 antesRecusa = m_mariadb.logins();
        const qsizetype inicio = inst.log().size();
        QCOMPARE(d.Ciclo(), Resultado::Falhou);
        QCOMPARE(m_mariadb.logins() - antesRecusa, qint64(1));
        const QString log = inst.log().mid(inicio);
        QVERIFY2(log.contains("][Downloader] : Erro ao conectar no servidor WEB: ") && log.contains("Too many connections"),
                 qPrintable(log));
        QVERIFY(log.contains("][Downloader] : Erro ao verificar versão do Launcher: "));
        QVERIFY(d.tmrUpdate().isActive());
        QVERIFY2(d.tmrUpdate().interval() <= downloader::kRecuoFalhaMs, qPrintable(QString::number(d.tmrUpdate().interval())));

        // The server has room again: the retry comes by the timer within the pause.
        m_mariadb.liberarConexoes();
        QTRY_VERIFY_WITH_TIMEOUT(Ini(inst, "versaoGeralUp") == "1,3", int(downloader::kRecuoFalhaMs) + 5000);
        QCOMPARE(m_mariadb.conexoesDoUsuario(), 0);
        QVERIFY(d.tmrUpdate().interval() > downloader::kRecuoFalhaMs);
    }

    // A cut transfer keeps what arrived and is continued within the cycle with "Range" and
    // "If-Range"; a server that sends the whole file again (it ignores ranges, or its file
    // is another version now) starts it over; the file is checked whole against the manifest
    // either way, and a continuation that does not fit the rest is thrown away.
    void transferenciaCortadaContinua_data()
    {
        QTest::addColumn<QString>("servidor");
        QTest::addColumn<bool>("baixada");
        QTest::addColumn<int>("pedidosComRange"); // asked by the downloader
        QTest::addColumn<double>("maxBytesPorTamanho"); // bytes served for the file / its size
        QTest::newRow("servidor com Range") << "range" << true << 2 << 1.01;
        QTest::newRow("servidor sem Range") << "semrange" << true << 2 << 3.0;
        QTest::newRow("arquivo trocado no servidor") << "trocado" << true << 2 << 3.0;
        QTest::newRow("continuação adulterada") << "adulterada" << false << 1 << 2.0;
    }
    void transferenciaCortadaContinua()
    {
        QFETCH(QString, servidor);
        QFETCH(bool, baixada);
        QFETCH(int, pedidosComRange);
        QFETCH(double, maxBytesPorTamanho);
        teste::Instalacao inst;
        Online(inst);
        inst.config("versaoGeralUp", "1");
        Versao(0, "2");
        Publicar(inst, "ListaArquivosInstallPDV.txt", "Estavel/", {"PDV/grande.bin"});
        const QString srv = Srv(inst);
        QByteArray conteudo(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < conteudo.size(); ++i)
            conteudo[i] = char((i * 7919) >> 5);
        teste::Gravar(srv + "/Estavel/PDV/grande.bin", conteudo);
        inst.publicar(srv, "InstallPDV.txt", "Estavel/", "2");
        const qint64 tamanho = conteudo.size();

        QMutex mutex;
        int pedidos = 0;
        qint64 servidos = 0;
        QList<QByteArray> ranges, ifRanges;
        m_http.definirTratador([&, srv](const ferramentas::RequisicaoHttp &pedido) {
            ferramentas::RequisicaoHttp req = pedido;
            const bool doArquivo = req.alvo.endsWith("grande.bin");
            if (doArquivo && servidor == "semrange")
                req.cabecalhos.removeIf([](const auto &c) { return c.first.compare("Range", Qt::CaseInsensitive) == 0; });
            QMutexLocker trava(&mutex);
            if (doArquivo && servidor == "trocado" && pedidos == 1) // a new copy of the same file
                QFile(srv + "/Estavel/PDV/grande.bin")
                    .setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
            ferramentas::RespostaHttp r = ferramentas::ServidorHttpTeste::ServirPasta(srv, "//")(req);
            if (!doArquivo)
                return r;
            if (!pedido.cabecalho("Range").isEmpty()) {
                ranges << pedido.cabecalho("Range");
                ifRanges << pedido.cabecalho("If-Range");
            }
            // The first two transfers of the file are cut, at 30% and at 70% of it.
            if (pedidos == 0)
                r.cortarApos = tamanho * 3 / 10;
            else if (pedidos == 1)
                r.cortarApos = tamanho * 7 / 10 - (r.status == 206 ? r.deslocamento : 0);
            if (servidor == "adulterada" && r.status == 206) {
                r.arquivo.clear();
                r.corpo = QByteArray(int(r.comprimento), 'x');
                r.cortarApos = -1;
            }
            const qint64 corpo = r.arquivo.isEmpty() ? r.corpo.size()
                                 : r.comprimento >= 0 ? r.comprimento
                                                      : tamanho;
            servidos += r.cortarApos >= 0 ? qMin(r.cortarApos, corpo) : corpo;
            ++pedidos;
            return r;
        });

        Downloader d;
        QCOMPARE(d.Ciclo(), baixada ? Resultado::Baixada : Resultado::Falhou);
        QCOMPARE(ranges.size(), pedidosComRange);
        const QString parcial = inst.em("Update_preparo_2/PDV/grande.bin.baixando~");
        if (servidor == "range") {
            // Each continuation asks for the rest of the version its bytes came from.
            QCOMPARE(ranges, (QList<QByteArray>{"bytes=" + QByteArray::number(tamanho * 3 / 10) + "-",
                                                "bytes=" + QByteArray::number(tamanho * 7 / 10) + "-"}));
            const QByteArray etag = ferramentas::ServidorHttpTeste::EtagDoArquivo(srv + "/Estavel/PDV/grande.bin");
            QCOMPARE(ifRanges, (QList<QByteArray>{etag, etag}));
        }
        QVERIFY2(double(servidos) / double(tamanho) <= maxBytesPorTamanho, qPrintable(QString::number(servidos)));
        const QString log = inst.log();
        QVERIFY(log.contains("][Downloader] : Transferência interrompida ("));
        if (baixada) {
            QCOMPARE(teste::Ler(inst.em("Update/PDV/grande.bin")), conteudo);
            QCOMPARE(Ini(inst, "versaoGeralUp"), QString("2"));
            QVERIFY(QDir(inst.raiz()).entryList({"Update_preparo*"}, QDir::Dirs).isEmpty());
            return;
        }
        // The bytes that do not make the manifest's file go; the next cycle starts over.
        QVERIFY(log.contains("SHA-256 diferente do manifesto"));
        QVERIFY(!QFileInfo::exists(parcial));
        QVERIFY(!QFileInfo::exists(parcial + ".retomada"));
        m_http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(srv, "//"));
        m_http.limparRequisicoes();
        QCOMPARE(d.Ciclo(), Resultado::Baixada);
        for (const auto &r : m_http.requisicoes())
            QVERIFY(r.cabecalho("Range").isEmpty());
        QCOMPARE(teste::Ler(inst.em("Update/PDV/grande.bin")), conteudo);
    }

    // A busy server that keeps sending, however slowly, fails no store: the deadline is on
    // stalls, and the total grows with the file far beyond any share of a busy link.
    void servidorLentoMasConstante()
    {
        teste::Instalacao inst;
        Online(inst);
        inst.config("tempoLimiteHttpMs", "1000");
        inst.config("versaoGeralUp", "1");
        Versao(0, "2");
        Publicar(inst, "ListaArquivosInstallPDV.txt", "Estavel/", {"PDV/lento.bin"});
        const QString srv = Srv(inst);
        const QByteArray conteudo(40 * 1024, 'l');
        teste::Gravar(srv + "/Estavel/PDV/lento.bin", conteudo);
        inst.publicar(srv, "InstallPDV.txt", "Estavel/", "2");
        m_http.definirTratador([srv](const ferramentas::RequisicaoHttp &req) {
            ferramentas::RespostaHttp r = ferramentas::ServidorHttpTeste::ServirPasta(srv, "//")(req);
            if (req.alvo.endsWith("lento.bin"))
                r.bytesPorSegundo = 12 * 1024; // about 3.3 s for the file, well below 32 KB/s
            return r;
        });
        Downloader d;
        QCOMPARE(d.Ciclo(), Resultado::Baixada);
        QCOMPARE(teste::Ler(inst.em("Update/PDV/lento.bin")), conteudo);
        QVERIFY(!inst.log().contains("Transferência interrompida"));
    }

    // A file of the release staged before that cannot be deleted does not keep the new
    // release out: it takes the place of "Update", and the leftover goes at a later cycle.
    void arquivoPresoNaPastaDeAtualizacao()
    {
        teste::Instalacao inst;
        Online(inst);
        inst.config("versaoGeralUp", "1");
        Versao(0, "2");
        Publicar(inst, "ListaArquivosInstallPDV.txt", "Estavel/", {"PDV/brelsys.exe"});
        const QString preso = inst.em("Update/preso.exe");
        teste::Gravar(preso, "em uso");
        // The immutable attribute stops even root from deleting the file. Setting it takes root
        // rights and a file system that supports it, so elsewhere the test is skipped.
        if (geteuid() != 0 || QProcess::execute("chattr", {"+i", preso}) != 0)
            QSKIP("este sistema não permite proteger um arquivo contra exclusão");

        Downloader d;
        const Resultado r = d.Ciclo();
        // The attribute is removed before the first check, since a failing QCOMPARE returns at
        // once and would leave a file that nobody can delete. The result of the cycle was kept for
        // the same reason.
        const QStringList sobras = QDir(inst.raiz()).entryList({"Update_preparo*"}, QDir::Dirs);
        for (const QString &sobra : sobras)
            QProcess::execute("chattr", {"-i", inst.em(sobra + "/preso.exe")});
        QCOMPARE(r, Resultado::Baixada);
        QCOMPARE(Ini(inst, "versaoGeralUp"), QString("2"));
        QVERIFY(QFileInfo::exists(inst.em("Update/PDV/brelsys.exe")));
        // The locked file has left "Update" together with the old folder, which now stands beside
        // it under a staging name.
        QVERIFY(!QFileInfo::exists(inst.em("Update/preso.exe")));
        QCOMPARE(sobras.size(), 1);
        QVERIFY(inst.log().contains("][Downloader] : Não foi possível apagar a release anterior em "
                                    + inst.em(sobras[0]) + "\r\n"));

        // A further release makes the next cycle stage again; the leftover can be deleted by now,
        // so no staging folder may remain afterwards.
        Versao(0, "3");
        Publicar(inst, "ListaArquivosInstallPDV.txt", "Estavel/", {"PDV/brelsys.exe"});
        QCOMPARE(d.Ciclo(), Resultado::Baixada);
        QCOMPARE(QDir(inst.raiz()).entryList({"Update_preparo*"}, QDir::Dirs), QStringList());
    }
};

// Nothing here needs a window: a QCoreApplication provides the event loop for the timer and the
// network.
QTEST_GUILESS_MAIN(TstCiclo)
#include "tst_ciclo_downloader.moc"
