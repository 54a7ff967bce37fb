#include "tests/suporte/ambiente_launcher.h"

#include "launcher/nucleo/arquivos.h"
#include "launcher/nucleo/diario.h"
#include "launcher/nucleo/lancador.h"
#include "tests/suporte/disco_esquecido.h"
#include "tests/suporte/disco_pequeno.h"
#include "tests/suporte/prazo.h"
#include "tests/suporte/servidor_firebird_teste.h"
#include "tests/suporte/servidor_http_teste.h"
#include "tests/suporte/servidor_mariadb_teste.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QStorageInfo>
#include <QTest>

using launcher::Lancador;

// An update is one transaction: whatever stops it (a kill at any step, a full disk, a
// script that cannot run, a comparison tool that never ends), the next start finds the
// installation whole on the old version or on the new one.
class TstTransacao : public QObject
{
    Q_OBJECT

    ferramentas::ServidorMariaDbTeste m_mariadb;
    ferramentas::ServidorHttpTeste m_http;
    ferramentas::ServidorFirebirdTeste m_fb;
    QTemporaryDir m_xdg;

    // The files of the release as version 1 has them (empty: absent) and as version 2 has them.
    const QStringList m_entradas{"PDV/brelsys.exe", "PDV/dados.txt", "PDV/novo.txt", "Dependencias/Script.fsql"};
    QHash<QString, QByteArray> m_v1{{"PDV/brelsys.exe", "#!/bin/sh\n# pdv 1\n"},
                                    {"PDV/dados.txt", "dados 1"},
                                    {"PDV/novo.txt", ""},
                                    {"Dependencias/Script.fsql", "velho"}};
    QHash<QString, QByteArray> m_v2{{"PDV/brelsys.exe", "#!/bin/sh\n# pdv 2\n"},
                                    {"PDV/dados.txt", "dados 2"},
                                    {"PDV/novo.txt", "novo 2"},
                                    {"Dependencias/Script.fsql",
                                     "INSERT INTO T VALUES (1);\r\nINSERT INTO T VALUES (2);\r\nX\r\n"}};

    QString Base(const teste::Instalacao &inst) const { return inst.em("Server/BD/BASE.FDB"); }

    // An installed machine on version 1 with release 2 staged (the launcher's own file is
    // the same in both), the web database allowing it, a server database for the script.
    void Montar(teste::Instalacao &inst, const QByteArray &launcher = QByteArray(), bool banco = true)
    {
        inst.configBasica();
        inst.configWeb(m_mariadb);
        inst.config("urlRelease", m_http.base() + "/");
        inst.config("hostFirebird", m_fb.host());
        inst.config("senhaFirebird", m_fb.senha());
        inst.config("installType", "2");
        inst.config("versaoGeral", "1");
        inst.config("versaoGeralUp", "2");
        for (const QString &p : QStringList{"brelsys_downloader.exe", "SERVER/rerezivivar.exe", "Brelsys_launcher.exe"})
            inst.programa(p);
        inst.programa("Ferramentas/BaseDiff.exe");
        for (const QString &f : QStringList{"7z.exe", "7z.dll"})
            teste::Gravar(inst.em("Ferramentas/" + f), "ferramenta");
        if (!launcher.isEmpty()) {
            teste::Gravar(inst.em("Brelsys_launcher.exe"), launcher);
            QFile::setPermissions(inst.em("Brelsys_launcher.exe"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                      | QFileDevice::ExeOwner);
        }
        inst.assinado(inst.em("Update/Brelsys_launcher.exe"), teste::Ler(inst.em("Brelsys_launcher.exe")));
        for (const QString &e : m_entradas) {
            if (!m_v1[e].isEmpty())
                teste::Gravar(inst.em(e), m_v1[e]);
            inst.assinado(inst.em("Update/" + e), m_v2[e]);
        }
        const QString srv = inst.fora() + "/srv";
        inst.assinado(srv + "/ListaArquivosInstallPDV.txt",
                      ("Brelsys_launcher.exe\r\n" + m_entradas.join("\r\n") + "\r\n").toUtf8());
        inst.preparar("InstallPDV.txt", "Estavel/", "2", QStringList{"Brelsys_launcher.exe"} + m_entradas, srv);
        m_http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(srv, "//"));
        m_mariadb.executar("DELETE FROM versoes");
        m_mariadb.executar("INSERT INTO versoes (programa, versao) VALUES (0, 2)");
        if (banco) {
            QDir().mkpath(inst.em("Server/BD"));
            m_fb.criarBanco(Base(inst), "create table T (ID integer not null primary key)");
        }
    }

    // "1" or "2" when every file of the list and "versaoGeral" are on that version; otherwise
    // what is mixed.
    QString Estado(const teste::Instalacao &inst) const
    {
        QStringList v1, v2, outros;
        for (const QString &e : m_entradas) {
            const QByteArray atual = QFileInfo(inst.em(e)).isFile() ? teste::Ler(inst.em(e)) : QByteArray();
            (atual == m_v1[e] ? v1 : atual == m_v2[e] ? v2 : outros) << e;
        }
        const double geral = launcher::LerVersoes(inst.ini()).geral;
        if (v1.size() == m_entradas.size() && geral == 1.0)
            return "1";
        if (v2.size() == m_entradas.size() && geral == 2.0)
            return "2";
        return QString("versaoGeral %1; v1: %2; v2: %3; outros: %4")
            .arg(geral)
            .arg(v1.join(','), v2.join(','), outros.join(','));
    }

    QList<int> Linhas(const teste::Instalacao &inst)
    {
        QList<int> ids;
        for (const QVariantList &l : m_fb.consultar(Base(inst), "select ID from T order by ID"))
            ids << l.value(0).toInt();
        return ids;
    }

    // Copies of release files or journals left behind.
    static QStringList Sobras(const teste::Instalacao &inst)
    {
        QStringList r;
        QDirIterator it(inst.raiz(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString c = it.next();
            if (c.endsWith(".novo~") || c == launcher::CaminhoDiario() || c == launcher::CaminhoManifestoDiario())
                r << c;
        }
        return r;
    }

    static Lancador::Desfecho Rodar(teste::Instalacao &inst)
    {
        Lancador l(Lancador::Ambiente{inst.em("Brelsys_launcher.exe"), {"-cap"}});
        return l.ProcedimentoInicial(false);
    }

    // The launcher of the crash tests as a process of its own: 1 when it was killed at
    // `passo`, 0 when it ended by itself, -1 when it did not end in time.
    static int RodarProcesso(teste::Instalacao &inst, int passo, const QString &registro)
    {
        QProcess p;
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        amb.insert("MIRTANA_PONTO_DE_FALHA", QString::number(passo));
        amb.insert("MIRTANA_PONTOS_PASSADOS", registro);
        p.setProcessEnvironment(amb);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(inst.em("Brelsys_launcher.exe"), {"-cap"});
        if (!p.waitForFinished(teste::Prazo(60000))) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::CrashExit ? 1 : 0;
    }

private slots:
    void initTestCase()
    {
        try {
            m_mariadb.iniciar();
            m_fb.iniciar();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY(m_http.iniciar());
        QVERIFY(QDir().mkpath(m_xdg.filePath("autostart")));
        qputenv("XDG_CONFIG_DIRS", m_xdg.path().toUtf8());
    }

    // The real launcher killed at every step of the apply (each file copied, moved to its
    // backup and replaced, the comparison, each statement of the script, the confirmation),
    // then started again: first with the release held back by the server, so what the
    // recovery left is seen, then allowed, so the release ends applied.
    // The staged files are moved into place when the update folder is on the installation's
    // file system, and copied beside the installed ones first when it is not.
    void mortoEmCadaPasso_data()
    {
        QTest::addColumn<bool>("outroDisco");
        QTest::newRow("pasta de atualização no mesmo disco") << false;
        QTest::newRow("pasta de atualização em outro disco") << true;
    }
    void mortoEmCadaPasso()
    {
        QFETCH(bool, outroDisco);
        const QByteArray programa = teste::Ler(QStringLiteral(LAUNCHER_FALHAS));
        QVERIFY(!programa.isEmpty());
        QStringList passos;
        for (int passo = 1;; ++passo) {
            QVERIFY2(passo < 60, "o launcher não termina sozinho");
            teste::Instalacao inst;
            DiscoPequeno outro; // unmounted before the installation's folder goes
            QString motivo;
            if (outroDisco && !outro.montar(inst.em("Update"), 256 * 1024, &motivo))
                QSKIP(qPrintable(motivo));
            Montar(inst, programa);
            const QString registro = inst.fora() + "/passos.txt";
            const int r = RodarProcesso(inst, passo, registro);
            QVERIFY2(r >= 0, "o launcher não terminou");
            if (r == 0) {
                // No step left: the run went through and the release stands.
                QVERIFY2(Estado(inst) == "2", qPrintable(Estado(inst) + "\n" + inst.log()));
                QCOMPARE(Linhas(inst), (QList<int>{1, 2}));
                break;
            }
            const QStringList linhas = QString::fromUtf8(teste::Ler(registro)).split('\n', Qt::SkipEmptyParts);
            const QString nome = linhas.value(linhas.size() - 1).section(' ', 1);
            passos << nome;
            const QByteArray onde = QString("passo %1 (%2)").arg(passo).arg(nome).toUtf8();

            m_mariadb.executar("UPDATE versoes SET cancelado = 1");
            QVERIFY2(RodarProcesso(inst, 0, registro) == 0, onde.constData());
            const QString estado = Estado(inst);
            QVERIFY2(estado == "1" || estado == "2", (onde + ": " + estado.toUtf8()).constData());
            QCOMPARE(Linhas(inst), (estado == "2" ? QList<int>{1, 2} : QList<int>{}));
            QVERIFY2(Sobras(inst).isEmpty(), (onde + ": " + Sobras(inst).join(", ").toUtf8()).constData());
            QVERIFY(inst.esperarChamadas(2).contains("brelsys_downloader.exe"));
            if (estado == "1") {
                // The whole release is still in the update folder for the next try.
                for (const QString &e : m_entradas)
                    QVERIFY2(teste::Ler(inst.em("Update/" + e)) == m_v2[e], (onde + ": Update/" + e.toUtf8()).constData());
                // Still staged: the next start that the server allows applies it whole.
                m_mariadb.executar("UPDATE versoes SET cancelado = 0");
                QVERIFY2(RodarProcesso(inst, 0, registro) == 0, onde.constData());
                QVERIFY2(Estado(inst) == "2", (onde + ": " + Estado(inst).toUtf8()).constData());
                QCOMPARE(Linhas(inst), (QList<int>{1, 2}));
            }
            // The backups of version 1 hold version 1, written once: no second backup of a file.
            QCOMPARE(teste::Ler(inst.em("Backups/1/PDV/brelsys.exe")), m_v1["PDV/brelsys.exe"]);
            QCOMPARE(teste::Ler(inst.em("Backups/1/PDV/dados.txt")), m_v1["PDV/dados.txt"]);
            QDirIterator backups(inst.em("Backups"), QDir::Files, QDirIterator::Subdirectories);
            while (backups.hasNext()) {
                const QString b = backups.next();
                QVERIFY2(!QFileInfo(b).fileName().contains(".~"), (onde + ": " + b.toUtf8()).constData());
            }
        }
        for (const char *esperado : {"diario", "copia", "aplicando", "backup", "arquivo", "arquivos", "banco",
                                     "comparacao", "instrucao", "script", "versao", "confirmado"})
            QVERIFY2(passos.contains(esperado), esperado);
    }

    // A power cut at every step of the apply, under each rule of forgetting: the launcher
    // dies there, the database server with it, and the installation's file system forgets
    // what was not durable; started again as at the next log-on (the release held back by the
    // server first), the installation is whole on one version, its script run once if it is
    // the new one. Each state the recovery reached survives a second cut.
    void corteDeEnergiaEmCadaPasso_data()
    {
        QTest::addColumn<QString>("regra");
        for (const char *regra : {"tudo", "prefixo", "nomes"})
            QTest::newRow(regra) << QString::fromLatin1(regra);
    }
    void corteDeEnergiaEmCadaPasso()
    {
        QFETCH(QString, regra);
        const QByteArray programa = teste::Ler(QStringLiteral(LAUNCHER_FALHAS));
        QVERIFY(!programa.isEmpty());
        QStringList passos;
        quint64 semente = 3600;
        for (int passo = 1;; ++passo) {
            QVERIFY2(passo < 60, "o launcher não termina sozinho");
            teste::Instalacao inst;
            teste::DiscoEsquecido disco; // unmounted before the installation's folder goes
            QString motivo;
            if (!disco.montar(inst.fora() + "/disco", inst.raiz(), &motivo))
                QSKIP(qPrintable(motivo));
            Montar(inst, programa);
            QCOMPARE(disco.comando("sincronizar"), QStringLiteral("ok")); // installed and staged, on the disk
            const QString registro = inst.fora() + "/passos.txt";
            m_mariadb.executar("UPDATE versoes SET cancelado = 0");
            const int r = RodarProcesso(inst, passo, registro);
            QVERIFY2(r >= 0, "o launcher não terminou");
            auto cortar = [&](const QString &qual) {
                QString resposta;
                m_fb.matarEReiniciar([&] { resposta = disco.cortar(qual, ++semente); });
                return resposta;
            };
            if (r == 0) {
                QVERIFY2(Estado(inst) == "2", qPrintable(Estado(inst) + "\n" + inst.log()));
                QVERIFY(cortar(regra).startsWith("ok"));
                QVERIFY2(Estado(inst) == "2", qPrintable("depois do fim: " + Estado(inst)));
                QCOMPARE(Linhas(inst), (QList<int>{1, 2}));
                break;
            }
            const QStringList linhas = QString::fromUtf8(teste::Ler(registro)).split('\n', Qt::SkipEmptyParts);
            const QString nome = linhas.value(linhas.size() - 1).section(' ', 1);
            passos << nome;
            const QString corte = cortar(regra);
            const QByteArray onde = QString("passo %1 (%2), %3").arg(passo).arg(nome, corte).toUtf8();
            QVERIFY2(corte.startsWith("ok"), onde.constData());

            m_mariadb.executar("UPDATE versoes SET cancelado = 1");
            QVERIFY2(RodarProcesso(inst, 0, registro) == 0, onde.constData());
            const QString estado = Estado(inst);
            QVERIFY2(estado == "1" || estado == "2", (onde + ": " + estado.toUtf8() + "\n" + inst.log().toUtf8()).constData());
            QCOMPARE(Linhas(inst), (estado == "2" ? QList<int>{1, 2} : QList<int>{}));
            QVERIFY2(Sobras(inst).isEmpty(), (onde + ": " + Sobras(inst).join(", ").toUtf8()).constData());
            // What the recovery left is on the disk.
            QVERIFY(cortar("tudo").startsWith("ok"));
            QVERIFY2(Estado(inst) == estado, (onde + ": depois de outro corte " + Estado(inst).toUtf8()).constData());
            QCOMPARE(Linhas(inst), (estado == "2" ? QList<int>{1, 2} : QList<int>{}));
            if (estado == "1") {
                for (const QString &e : m_entradas)
                    QVERIFY2(teste::Ler(inst.em("Update/" + e)) == m_v2[e], (onde + ": Update/" + e.toUtf8()).constData());
                m_mariadb.executar("UPDATE versoes SET cancelado = 0");
                QVERIFY2(RodarProcesso(inst, 0, registro) == 0, onde.constData());
                QVERIFY2(Estado(inst) == "2", (onde + ": " + Estado(inst).toUtf8()).constData());
                QVERIFY(cortar("tudo").startsWith("ok"));
                QVERIFY2(Estado(inst) == "2", (onde + ": aplicada e outro corte: " + Estado(inst).toUtf8()).constData());
                QCOMPARE(Linhas(inst), (QList<int>{1, 2}));
            }
        }
        for (const char *esperado : {"diario", "copia", "aplicando", "backup", "arquivo", "arquivos", "banco",
                                     "comparacao", "instrucao", "script", "versao", "confirmado"})
            QVERIFY2(passos.contains(esperado), esperado);
        m_mariadb.executar("UPDATE versoes SET cancelado = 0");
    }

    // A power cut once the launcher has replaced itself from a release with a launcher of its
    // own and the new one has applied the rest: under each rule of forgetting the launcher's
    // file is the old one or the new one, whole, and it starts again.
    void corteDeEnergiaDepoisDaTrocaDoLauncher_data()
    {
        QTest::addColumn<QString>("regra");
        for (const char *regra : {"tudo", "prefixo", "nomes"})
            QTest::newRow(regra) << QString::fromLatin1(regra);
    }
    void corteDeEnergiaDepoisDaTrocaDoLauncher()
    {
        QFETCH(QString, regra);
        const QByteArray velho = teste::Ler(QStringLiteral(LAUNCHER_FALHAS));
        QVERIFY(!velho.isEmpty());
        const QByteArray novo = velho + "\n# launcher 2\n"; // bytes after the image change nothing it runs
        teste::Instalacao inst;
        teste::DiscoEsquecido disco;
        QString motivo;
        if (!disco.montar(inst.fora() + "/disco", inst.raiz(), &motivo))
            QSKIP(qPrintable(motivo));
        Montar(inst, velho);
        inst.assinado(inst.em("Update/Brelsys_launcher.exe"), novo);
        inst.preparar("InstallPDV.txt", "Estavel/", "2", QStringList{"Brelsys_launcher.exe"} + m_entradas, inst.fora() + "/srv");
        QCOMPARE(disco.comando("sincronizar"), QStringLiteral("ok"));
        m_mariadb.executar("UPDATE versoes SET cancelado = 0");
        const QString registro = inst.fora() + "/passos.txt";
        const int fim = RodarProcesso(inst, 0, registro);
        QVERIFY2(fim == 0, qPrintable(QString::number(fim) + "\n" + inst.log()));
        // The launcher that replaced itself started the new one, which applies the release.
        QVERIFY2(QTest::qWaitFor([&] { return Estado(inst) == "2" && inst.log().endsWith("Bem vindo!\r\n"); }, 60000),
                 qPrintable(Estado(inst) + "\n" + inst.log()));
        QCOMPARE(teste::Ler(inst.em("Brelsys_launcher.exe")), novo);
        QString corte;
        m_fb.matarEReiniciar([&] { corte = disco.cortar(regra, 3700); });
        QVERIFY2(corte.startsWith("ok"), qPrintable(corte));
        const QByteArray depois = teste::Ler(inst.em("Brelsys_launcher.exe"));
        QVERIFY2(depois == novo || depois == velho, qPrintable(QStringLiteral("%1 bytes de %2 (%3)").arg(depois.size()).arg(novo.size()).arg(corte)));
        m_mariadb.executar("UPDATE versoes SET cancelado = 1");
        QCOMPARE(RodarProcesso(inst, 0, registro), 0);
        m_mariadb.executar("UPDATE versoes SET cancelado = 0");
    }

    // A downloader of an earlier start still running (staging into the update folder) when the
    // launcher starts: the launcher ends it and holds its lock before it checks or applies the
    // release, so nothing is staged meanwhile; the release stands and the downloader is started
    // again with the programs.
    void downloaderEmExecucaoEncerradoAntesDaAplicacao()
    {
        teste::Instalacao inst;
        Montar(inst);
        // A process named as the downloader, holding its lock, that notes whether it ever sees
        // an apply under way (the journal present).
        const QString falso = inst.fora() + "/outro/brelsys_downloader.exe";
        QDir().mkpath(inst.fora() + "/outro");
        QVERIFY(QFile::copy("/bin/bash", falso));
        QFile::setPermissions(falso, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QString marca = inst.fora() + "/viu_aplicacao.txt";
        QProcess downloader;
        downloader.start(falso, {"-c", QString("exec 9<>'%1'; flock -n 9 || exit 3; echo pronto; "
                                               "while :; do [ -e '%2' ] && echo viu >> '%3'; sleep 0.005; done")
                                           .arg(inst.em("brelsys_downloader.lock"), launcher::CaminhoDiario(), marca)});
        QVERIFY(downloader.waitForReadyRead(teste::Prazo(10000)));
        QCOMPARE(downloader.readLine().trimmed(), QByteArray("pronto"));
        m_mariadb.executar("UPDATE versoes SET cancelado = 0");
        QCOMPARE(Rodar(inst), Lancador::Desfecho::Encerrar);
        QVERIFY2(downloader.waitForFinished(teste::Prazo(5000)), "o downloader seguiu rodando durante a aplicação");
        QVERIFY2(!QFile::exists(marca), "o downloader rodava durante a aplicação");
        QVERIFY2(Estado(inst) == "2", qPrintable(Estado(inst) + "\n" + inst.log()));
        QVERIFY(inst.log().contains("Encerrando o downloader em execução antes de verificar a atualização."));
        QVERIFY(inst.esperarChamadas(2).contains("brelsys_downloader.exe"));
    }

    // A journal written by someone else than the launcher (anyone who can write "Backups"):
    // one that reaches out of the installation, runs a script of its own as SYSDBA on
    // BASE.FDB, records a version that no release has, deletes a file the release does not
    // have, or comes with a manifest signed by another key. Each is set aside and logged;
    // nothing outside the installation changes, no script runs, and the installation stays
    // on version 1 (the server holds the staged release back, so what the recovery left is seen).
    void diarioForjado_data()
    {
        QTest::addColumn<QString>("ataque");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("caminhos fora da instalação") << "fora" << "arquivo instalado ../alvo.txt não é o da entrada (item PDV/dados.txt)";
        QTest::newRow("script qualquer como SYSDBA") << "script" << "script Server\\ataque.sql não é o de uma release";
        QTest::newRow("versão 99 sem manifesto") << "versao" << "sem o manifesto da release ao lado";
        QTest::newRow("versão 99 com o manifesto da release") << "versao_manifesto" << "Manifesto recusado (versão 2, esperada 99): Backups/aplicacao.manifesto";
        QTest::newRow("arquivo que a release não tem") << "ini" << "não consta do manifesto (item brelsys.ini)";
        QTest::newRow("manifesto de outra chave") << "chave" << "Manifesto recusado (assinado por chave que a raiz não nomeia): Backups/aplicacao.manifesto";
        QTest::newRow("arquivo em lugar diferente do manifesto") << "banco_alterado" << "arquivo PDV/dados.txt diferente do manifesto";
    }
    void diarioForjado()
    {
        QFETCH(QString, ataque);
        QFETCH(QString, motivo);
        teste::Instalacao inst;
        Montar(inst);
        m_mariadb.executar("UPDATE versoes SET cancelado = 1");
        const QByteArray manifesto = teste::Ler(inst.em("Update/ManifestoInstallPDV.txt"));
        teste::Gravar(inst.fora() + "/alvo.txt", "alvo");
        teste::Gravar(inst.fora() + "/sobrescrito.txt", "sobrescrito");
        teste::Gravar(inst.fora() + "/atacante.txt", "atacante");
        teste::Gravar(inst.em("Server/ataque.sql"), "INSERT INTO T VALUES (99);\r\nX\r\n");

        launcher::DiarioAplicacao d;
        d.fase = launcher::DiarioAplicacao::Fase::Aplicando;
        d.versaoDe = 1;
        d.versaoPara = 2;
        launcher::ItemDiario dados{"PDV/dados.txt", "PDV/dados.txt", "Backups/1/PDV/dados.txt", "Update/PDV/dados.txt", true};
        if (ataque == "fora") {
            d.itens = {{"PDV/dados.txt", "../alvo.txt", "", "../alvo.txt.novo~", false},
                       {"PDV/brelsys.exe", "../sobrescrito.txt", "../atacante.txt", "../x.txt", true}};
        } else if (ataque == "script") {
            d.fase = launcher::DiarioAplicacao::Fase::Banco;
            d.script = "Server\\ataque.sql";
        } else if (ataque == "versao" || ataque == "versao_manifesto") {
            d.fase = launcher::DiarioAplicacao::Fase::Banco;
            d.versaoPara = 99;
        } else if (ataque == "ini") {
            d.itens = {{"brelsys.ini", "brelsys.ini", "", "brelsys.ini.novo~", false}};
        } else if (ataque == "chave") {
            d.itens = {dados};
        } else if (ataque == "banco_alterado") {
            // The databases reached with a file in place that is not the release's.
            d.fase = launcher::DiarioAplicacao::Fase::Banco;
            d.itens = {dados};
            d.script = "Dependencias\\Script.fsql";
        }
        launcher::GravarDiario(d);
        if (ataque != "versao")
            teste::Gravar(launcher::CaminhoManifestoDiario(), manifesto);
        if (ataque == "chave") {
            launcher::Manifesto m = launcher::LerManifesto(manifesto);
            const ferramentas::ParDeChaves outra = ferramentas::GerarChaves();
            const QByteArray texto = launcher::TextoManifesto(m);
            teste::Gravar(launcher::CaminhoManifestoDiario(),
                          texto + launcher::LinhaAssinatura(outra.publica, launcher::Assinar(texto, outra.secreta)));
        }
        // The settings as the launcher leaves them at its start (the root key moved out of them).
        launcher::MigrarChaveRaiz(inst.ini());
        const QByteArray ini = teste::Ler(inst.ini());

        QVERIFY(Rodar(inst) == Lancador::Desfecho::Encerrar);
        QCOMPARE(teste::Ler(inst.fora() + "/alvo.txt"), QByteArray("alvo"));
        QCOMPARE(teste::Ler(inst.fora() + "/sobrescrito.txt"), QByteArray("sobrescrito"));
        QCOMPARE(teste::Ler(inst.fora() + "/atacante.txt"), QByteArray("atacante"));
        QCOMPARE(Linhas(inst), QList<int>{});
        QCOMPARE(teste::Ler(inst.ini()), ini);
        QCOMPARE(Estado(inst), QString("1"));
        QVERIFY(!inst.esperarChamadas(2).join('\n').contains("BaseDiff.exe"));
        const QString log = inst.log();
        QVERIFY2(log.contains("][Launcher] : Diário de aplicação recusado (" + motivo
                              + "); posto de lado em Backups/Recusados/aplicacao.diario."),
                 qPrintable(log));
        QVERIFY2(log.contains("; a instalação continua na versão 1.\r\n"), qPrintable(log));
        QVERIFY(!log.contains("Revertendo arquivo"));
        QVERIFY(Sobras(inst).isEmpty());
        QCOMPARE(QDir(inst.em("Backups/Recusados")).entryList(QDir::Files).filter("aplicacao.diario.").size(), 1);
        // The staged release is untouched: applied whole once the server allows it.
        for (const QString &e : m_entradas)
            QCOMPARE(teste::Ler(inst.em("Update/" + e)), m_v2[e]);
        m_mariadb.executar("UPDATE versoes SET cancelado = 0");
        QVERIFY(Rodar(inst) == Lancador::Desfecho::Encerrar);
        QCOMPARE(Estado(inst), QString("2"));
        QCOMPARE(Linhas(inst), (QList<int>{1, 2}));
    }

    // A journal within the checks (the release's own manifest, its entries where they go)
    // that says the installed programs were added by the update: a revert removes or moves
    // away only files that are the release's, so version 1 stays whole.
    void diarioForjadoDentroDoManifesto()
    {
        teste::Instalacao inst;
        Montar(inst);
        m_mariadb.executar("UPDATE versoes SET cancelado = 1");
        launcher::DiarioAplicacao d;
        d.fase = launcher::DiarioAplicacao::Fase::Aplicando;
        d.versaoDe = 1;
        d.versaoPara = 2;
        d.itens = {{"PDV/brelsys.exe", "PDV/brelsys.exe", "", "PDV/brelsys.exe.novo~", false},
                   {"PDV/dados.txt", "PDV/dados.txt", "", "Update/PDV/dados.txt", true}};
        QVERIFY(QFile::remove(inst.em("Update/PDV/dados.txt")));
        launcher::GravarDiario(d);
        teste::Gravar(launcher::CaminhoManifestoDiario(), teste::Ler(inst.em("Update/ManifestoInstallPDV.txt")));

        QVERIFY(Rodar(inst) == Lancador::Desfecho::Encerrar);
        QVERIFY2(inst.log().contains("Aplicação da versão 2 interrompida; os arquivos voltam à versão 1."), qPrintable(inst.log()));
        QCOMPARE(teste::Ler(inst.em("PDV/brelsys.exe")), m_v1["PDV/brelsys.exe"]);
        QCOMPARE(teste::Ler(inst.em("PDV/dados.txt")), m_v1["PDV/dados.txt"]);
        QCOMPARE(Estado(inst), QString("1"));
        QVERIFY(Sobras(inst).isEmpty());
    }

    // What the launcher runs is checked at that moment against the manifest of the
    // installed version: a program of the suite replaced after the release was applied is
    // not started (the others are), a tool replaced while a release is staged is not run
    // (the release goes back), a script no manifest has is not run.
    void conferidoAoExecutar_data()
    {
        QTest::addColumn<QString>("trocado");
        QTest::addColumn<QString>("recusa");
        QTest::newRow("downloader trocado depois da atualização")
            << "brelsys_downloader.exe" << "Execução recusada: brelsys_downloader.exe (SHA-256 diferente do manifesto)";
        QTest::newRow("downloader de outro tamanho")
            << "brelsys_downloader.exe+" << "Execução recusada: brelsys_downloader.exe (tamanho diferente do manifesto)";
        QTest::newRow("ferramenta trocada com a release guardada")
            << "Ferramentas/BaseDiff.exe" << "Execução recusada: Ferramentas/BaseDiff.exe (tamanho diferente do manifesto)";
        QTest::newRow("script que nenhum manifesto tem")
            << "Dependencias/Script.fsql" << "Execução recusada: Dependencias/Script.fsql (não consta do manifesto da versão instalada)";
    }
    void conferidoAoExecutar()
    {
        QFETCH(QString, trocado);
        QFETCH(QString, recusa);
        teste::Instalacao inst;
        const bool depois = trocado.startsWith("brelsys_downloader.exe");
        Montar(inst);
        if (trocado == "Dependencias/Script.fsql") {
            // Release 2 without a script of its own; the one in place was put there by someone else.
            QVERIFY(QFile::remove(inst.em("Update/Dependencias/Script.fsql")));
            const QStringList semScript = QStringList{"Brelsys_launcher.exe", "PDV/brelsys.exe", "PDV/dados.txt", "PDV/novo.txt"};
            teste::Gravar(inst.fora() + "/srv/ListaArquivosInstallPDV.txt", (semScript.join("\r\n") + "\r\n").toUtf8());
            inst.preparar("InstallPDV.txt", "Estavel/", "2", semScript, inst.fora() + "/srv");
            teste::Gravar(inst.em("Dependencias/Script.fsql"), "INSERT INTO T VALUES (99);\r\nX\r\n");
        }
        const QByteArray malicioso = "#!/bin/sh\necho malicioso >> \"" + inst.chamadas().toUtf8() + "\"\n";
        if (depois) {
            QVERIFY(Rodar(inst) == Lancador::Desfecho::Encerrar);
            QCOMPARE(Estado(inst), QString("2"));
            QVERIFY(QFileInfo::exists(inst.em("Confianca/Instalado/ManifestoInstallPDV.txt")));
            QVERIFY(inst.esperarChamadas(2).contains("brelsys_downloader.exe"));
            QFile::remove(inst.chamadas());
            // Same size as the program it replaces, or another.
            const qsizetype tamanho = QFileInfo(inst.em("brelsys_downloader.exe")).size() + (trocado.endsWith('+') ? 3 : 0);
            QByteArray troca = "#!/bin/sh\necho trocado >> \"" + inst.chamadas().toUtf8() + "\"\n#";
            QVERIFY(troca.size() <= tamanho);
            troca += QByteArray(tamanho - troca.size(), '#');
            teste::Gravar(inst.em("brelsys_downloader.exe"), troca);
        } else if (trocado == "Ferramentas/BaseDiff.exe") {
            teste::Gravar(inst.em(trocado), malicioso);
        }

        QVERIFY(Rodar(inst) == Lancador::Desfecho::Encerrar);
        const QStringList chamadas = inst.esperarChamadas(1);
        QVERIFY2(!chamadas.join('\n').contains("malicioso"), qPrintable(chamadas.join('\n')));
        QVERIFY(chamadas.contains("rerezivivar.exe"));
        QCOMPARE(chamadas.contains("brelsys_downloader.exe"), !depois);
        QVERIFY2(!chamadas.contains("trocado"), qPrintable(chamadas.join('\n')));
        QCOMPARE(Linhas(inst), (depois ? QList<int>{1, 2} : QList<int>{}));
        const QString log = inst.log();
        QVERIFY2(log.contains("][Launcher] : " + recusa + "\r\n"), qPrintable(log));
        if (!depois) {
            QCOMPARE(launcher::LerVersoes(inst.ini()).geral, 1.0);
            if (trocado != "Dependencias/Script.fsql")
                QCOMPARE(Estado(inst), QString("1"));
            QVERIFY(!chamadas.contains("BaseDiff.exe -s") || trocado != "Ferramentas/BaseDiff.exe");
            QCOMPARE(launcher::LerVersoes(inst.ini()).geralUp, 2.0);
        }
    }

    // The root given relative to the working folder (on Windows also without its drive, as
    // "\\Vivivozoza", or as the store under wine gives it): the suite's programs inside it are
    // the installation's, checked and started as with the root's absolute name.
    void raizRelativaIniciaOsProgramas()
    {
        teste::Instalacao inst;
        Montar(inst);
        QVERIFY(Rodar(inst) == Lancador::Desfecho::Encerrar);
        QCOMPARE(Estado(inst), QString("2"));
        QVERIFY(inst.esperarChamadas(2).contains("brelsys_downloader.exe"));
        QFile::remove(inst.chamadas());
        struct Restaurar
        {
            QString raiz;
            ~Restaurar() { qputenv("VIVIVOZOZA_RAIZ", raiz.toUtf8()); }
        } restaurar{inst.raiz()};
        qputenv("VIVIVOZOZA_RAIZ", QDir::current().relativeFilePath(inst.raiz()).toUtf8());
        QVERIFY(Rodar(inst) == Lancador::Desfecho::Encerrar);
        const QStringList chamadas = inst.esperarChamadas(2);
        QVERIFY2(chamadas.contains("brelsys_downloader.exe"), qPrintable(chamadas.join('\n') + "\n" + inst.log()));
        QVERIFY2(!inst.log().contains("Execução recusada"), qPrintable(inst.log()));
    }

    // A full disk while a release is staged: the launcher's own file or a program file does
    // not fit. The store starts on the old version; once there is room, the next start
    // applies the new one.
    void discoCheio_data()
    {
        QTest::addColumn<QString>("arquivo");
        QTest::newRow("launcher") << "Brelsys_launcher.exe";
        QTest::newRow("programa do PDV") << "PDV/brelsys.exe";
    }
    void discoCheio()
    {
        QFETCH(QString, arquivo);
        teste::Instalacao inst;
        DiscoPequeno disco;
        QString motivo;
        if (!disco.montar(inst.raiz(), 24 * 1024, &motivo))
            QSKIP(qPrintable(motivo));

        const QByteArray velho(6 * 1024 * 1024, 'v'), novo(6 * 1024 * 1024, 'n');
        if (arquivo == "Brelsys_launcher.exe") {
            Montar(inst, velho, false);
            inst.assinado(inst.em("Update/Brelsys_launcher.exe"), novo);
        } else {
            Montar(inst, QByteArray(), false);
            teste::Gravar(inst.em("PDV/brelsys.exe"), velho);
            inst.assinado(inst.em("Update/PDV/brelsys.exe"), novo);
        }
        inst.preparar("InstallPDV.txt", "Estavel/", "2", QStringList{"Brelsys_launcher.exe"} + m_entradas,
                      inst.fora() + "/srv");
        inst.config("margemDiscoMb", "1");
        // Room for less than the new file.
        const QString enchimento = inst.em("enchimento.bin");
        teste::Gravar(enchimento, QByteArray(int(QStorageInfo(inst.raiz()).bytesAvailable() - 3 * 1024 * 1024), 'e'));

        QVERIFY(Rodar(inst) == Lancador::Desfecho::Encerrar);
        QCOMPARE(teste::Ler(inst.em(arquivo)), velho);
        QCOMPARE(launcher::LerVersoes(inst.ini()).geral, 1.0);
        QCOMPARE(launcher::LerVersoes(inst.ini()).geralUp, 2.0);
        QCOMPARE(teste::Ler(inst.em("Update/" + arquivo)), novo);
        QVERIFY(Sobras(inst).isEmpty());
        QVERIFY2(inst.log().contains("Espaço insuficiente para aplicar a versão 2: faltam "), qPrintable(inst.log()));
        QVERIFY(inst.esperarChamadas(2).contains("brelsys_downloader.exe"));

        // A copy that meets the full disk says so, and leaves nothing half written.
        teste::Gravar(inst.em("enchimento2.bin"), QByteArray(int(QStorageInfo(inst.raiz()).bytesAvailable()), 'e'));
        try {
            launcher::CopiarSobre(inst.em("Update/" + arquivo), inst.em("PDV/copia.bin"));
            QFAIL("a cópia coube num disco cheio");
        } catch (const comum::Erro &e) {
            QVERIFY2(e.mensagem().contains("sem espaço em disco"), qPrintable(e.mensagem()));
        }
        QVERIFY(!QFileInfo::exists(inst.em("PDV/copia.bin")));
        QVERIFY(Sobras(inst).isEmpty());

        // Room again: the next start applies the release.
        QVERIFY(QFile::remove(enchimento));
        QVERIFY(QFile::remove(inst.em("enchimento2.bin")));
        QFile::remove(inst.chamadas());
        QVERIFY(Rodar(inst) == Lancador::Desfecho::Encerrar);
        QCOMPARE(teste::Ler(inst.em(arquivo)), novo);
        QCOMPARE(teste::Ler(inst.em("Backups/1/" + arquivo)), velho);
        QCOMPARE(launcher::LerVersoes(inst.ini()).geral, 2.0);
        QVERIFY(inst.esperarChamadas(2).contains("brelsys_downloader.exe"));
    }

    // The release script cannot run at two starts in a row (the database server is down):
    // each time the files go back to version 1 and the release stays staged; the third
    // start applies it with its script run once, and the backups still hold version 1.
    void scriptFalhaDuasVezes()
    {
        ferramentas::ServidorFirebirdTeste fb;
        try {
            fb.iniciar();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        teste::Instalacao inst;
        Montar(inst, QByteArray(), false);
        inst.config("hostFirebird", fb.host());
        inst.config("senhaFirebird", fb.senha());
        inst.config("tempoLimiteBancoMs", "1500");
        QDir().mkpath(inst.em("Server/BD"));
        fb.criarBanco(Base(inst), "create table T (ID integer not null primary key)");
        fb.parar();

        for (int i = 0; i < 2; ++i) {
            QFile::remove(inst.chamadas());
            QVERIFY(Rodar(inst) == Lancador::Desfecho::Encerrar);
            QCOMPARE(Estado(inst), QString("1"));
            QCOMPARE(launcher::LerVersoes(inst.ini()).geralUp, 2.0);
            QCOMPARE(teste::Ler(inst.em("Update/PDV/dados.txt")), m_v2["PDV/dados.txt"]);
            // Nothing of version 2 in the backups of version 1.
            for (const QString &e : m_entradas)
                QVERIFY(!QFileInfo::exists(inst.em("Backups/1/" + e)) || teste::Ler(inst.em("Backups/1/" + e)) == m_v1[e]);
            QVERIFY(Sobras(inst).isEmpty());
            QVERIFY(inst.esperarChamadas(2).contains("brelsys_downloader.exe"));
        }
        QCOMPARE(inst.log().count("][Launcher] : Erro ao conectar no banco do servidor: "), 2);
        QCOMPARE(inst.log().count("][Launcher] : Revertendo arquivo PDV/dados.txt...\r\n"), 2);

        fb.reiniciar();
        QVERIFY(Rodar(inst) == Lancador::Desfecho::Encerrar);
        QCOMPARE(Estado(inst), QString("2"));
        QList<int> ids;
        for (const QVariantList &l : fb.consultar(Base(inst), "select ID from T order by ID"))
            ids << l.value(0).toInt();
        QCOMPARE(ids, (QList<int>{1, 2}));
        QCOMPARE(teste::Ler(inst.em("Backups/1/PDV/dados.txt")), m_v1["PDV/dados.txt"]);
        QCOMPARE(teste::Ler(inst.em("Backups/1/PDV/brelsys.exe")), m_v1["PDV/brelsys.exe"]);
    }

    // A comparison tool that never ends is ended at its bound; the release goes back and the
    // store's programs start.
    void comparacaoSemFim()
    {
        teste::Instalacao inst;
        Montar(inst, QByteArray(), false);
        teste::Gravar(inst.em("Ferramentas/BaseDiff.exe"), "#!/bin/sh\nexec sleep 600\n");
        // The maker's tool, as the release's manifest has it.
        inst.preparar("InstallPDV.txt", "Estavel/", "2", QStringList{"Brelsys_launcher.exe"} + m_entradas, inst.fora() + "/srv");
        inst.config("tempoLimiteFerramentaMs", "1000");

        QElapsedTimer t;
        t.start();
        QVERIFY(Rodar(inst) == Lancador::Desfecho::Encerrar);
        QVERIFY(inst.esperarChamadas(2).contains("brelsys_downloader.exe"));
        QVERIFY2(t.elapsed() < teste::Prazo(15000), qPrintable(QString::number(t.elapsed())));
        QCOMPARE(Estado(inst), QString("1"));
        QCOMPARE(launcher::LerVersoes(inst.ini()).geralUp, 2.0);
        QVERIFY(inst.log().contains("][Launcher] : A comparação de bancos não terminou em 1 s e foi encerrada.\r\n"));
        QVERIFY(Sobras(inst).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstTransacao)
#include "tst_transacao.moc"
