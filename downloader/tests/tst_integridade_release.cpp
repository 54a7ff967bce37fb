#include "tests/suporte/ambiente_launcher.h"

#include "downloader/nucleo/downloader.h"
#include "launcher/nucleo/confianca.h"
#include "launcher/nucleo/lancador.h"
#include "launcher/nucleo/manifesto.h"
#include "tests/suporte/servidor_mariadb_teste.h"
#include "tests/suporte/servidor_http_teste.h"

#include <QRegularExpression>
#include <QTest>

using downloader::Downloader;
using launcher::Lancador;

// Attacks on a release between the store and the release server, each refused with nothing
// staged, installed or run; and the good paths (a release applied, a key rotated). Real
// MariaDB, a real HTTP server on loopback, real files.
class TstIntegridadeRelease : public QObject
{
    Q_OBJECT

    ferramentas::ServidorMariaDbTeste m_mariadb;
    ferramentas::ServidorHttpTeste m_http;

    struct Loja
    {
        teste::Instalacao inst;
        QString srv() const { return inst.fora() + "/srv"; }
        QString antiga() const { return inst.fora() + "/srv11"; }
    };

    void Online(Loja &l)
    {
        teste::Instalacao &inst = l.inst;
        inst.configBasica();
        inst.configWeb(m_mariadb);
        inst.config("urlRelease", m_http.base() + "/");
        inst.config("installType", "2");
        inst.config("versaoGeral", "1,1");
        inst.config("versaoGeralUp", "1,1");
        for (const QString &p : QStringList{"brelsys_downloader.exe", "SERVER/rerezivivar.exe", "Brelsys_launcher.exe",
                                 "Ferramentas/BaseDiff.exe"})
            inst.programa(p);
        teste::Gravar(inst.em("Ferramentas/7z.exe"), "ferramenta");
        teste::Gravar(inst.em("Ferramentas/7z.dll"), "ferramenta");
        teste::Gravar(inst.em("PDV/brelsys.exe"), "pdv 1.1");
        teste::Gravar(inst.em("Dependencias/Script.fsql"), "script 1.1;\r\n");
        m_http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(l.srv(), "//"));
    }

    // A release tree: the list and its files below "Estavel/", signed.
    static void Release(const Loja &l, const QString &srv, const QString &versao, const QStringList &extras = {})
    {
        const QStringList entradas = QStringList{"Brelsys_launcher.exe", "PDV/brelsys.exe", "Dependencias/Script.fsql",
                                                 "PDV/novo.txt"}
                                     + extras;
        teste::Gravar(srv + "/ListaArquivosInstallPDV.txt", entradas.join("\r\n").toUtf8() + "\r\n");
        const QByteArray launcherAtual = teste::Ler(l.inst.em("Brelsys_launcher.exe"));
        teste::Gravar(srv + "/Estavel/Brelsys_launcher.exe", launcherAtual + "# launcher " + versao.toUtf8() + "\n");
        teste::Gravar(srv + "/Estavel/PDV/brelsys.exe", "pdv " + versao.toUtf8());
        teste::Gravar(srv + "/Estavel/Dependencias/Script.fsql", "script " + versao.toUtf8() + ";\r\n");
        teste::Gravar(srv + "/Estavel/PDV/novo.txt", "novo " + versao.toUtf8());
        for (const QString &e : extras)
            teste::Gravar(srv + "/Estavel/" + e, "extra");
        l.inst.publicar(srv, "InstallPDV.txt", "Estavel/", versao);
    }

    static QString Ini(const Loja &l, const QString &chave)
    {
        return comum::ArquivoIni(l.inst.ini()).lerTexto(launcher::kSecao, chave);
    }

    // Re-signs a manifest after `mudar` changed it.
    static void Reassinar(const QString &arquivo, const QByteArray &secreta,
                          const std::function<void(launcher::Manifesto &)> &mudar)
    {
        launcher::Manifesto m = launcher::LerManifesto(teste::Ler(arquivo));
        mudar(m);
        const QByteArray texto = launcher::TextoManifesto(m);
        teste::Gravar(arquivo, texto
                                   + launcher::LinhaAssinatura(launcher::ChavePublicaDaSecreta(secreta),
                                                               launcher::Assinar(texto, secreta)));
    }

    static void RodarLauncher(const Loja &l, const QString &arg)
    {
        Lancador lanc(Lancador::Ambiente{l.inst.em("Brelsys_launcher.exe"), {arg}});
        lanc.ProcedimentoInicial(false);
    }

    // The downloader stages the release, then the launcher applies it (restarting once
    // with "-cap", as it does after replacing itself).
    void Aplicar(const Loja &l)
    {
        Downloader d;
        QVERIFY2(d.Ciclo() == Downloader::Resultado::Baixada, qPrintable(l.inst.log().right(1500)));
        RodarLauncher(l, "-cup");
        RodarLauncher(l, "-cap");
    }

    // How often each release file (below "Estavel/", manifests aside) was fetched.
    QMap<QString, int> Baixados() const
    {
        QMap<QString, int> n;
        for (const ferramentas::RequisicaoHttp &r : m_http.requisicoes()) {
            const QString alvo = QString::fromUtf8(r.alvo);
            if (alvo.startsWith("//Estavel/") && !alvo.contains("Manifesto"))
                ++n[alvo];
        }
        return n;
    }

private slots:
    void initTestCase()
    {
        m_mariadb.iniciar();
        QVERIFY(m_http.iniciar());
    }

    void init()
    {
        m_mariadb.executar("DELETE FROM versoes");
        m_mariadb.executar("INSERT INTO versoes (programa, versao, data_release) VALUES (0, 1.2, NOW() - INTERVAL 1 HOUR)");
    }

    void ataques_data()
    {
        QTest::addColumn<QString>("ataque");
        QTest::addColumn<QString>("recusa");
        QTest::newRow("script antigo sob a release atual") << "script" << "Arquivo recusado (SHA-256 diferente do manifesto): Estavel/Dependencias/Script.fsql";
        QTest::newRow("manifesto antigo (rollback)") << "rollback" << "Manifesto recusado (versão 1.1, esperada 1,2): Estavel/ManifestoInstallPDV.txt";
        QTest::newRow("abaixo da versão instalada") << "instalada" << "Manifesto recusado (versão 1.2 menor que a instalada 1,3)";
        QTest::newRow("abaixo do último manifesto aceito") << "aceito" << "Manifesto recusado (versão 1.2 menor que a última aceita 1,5)";
        QTest::newRow("manifesto vencido (congelamento)") << "vencido" << "Manifesto recusado (vencido em ";
        QTest::newRow("chave que a raiz não nomeia") << "chave" << "Manifesto recusado (assinado por chave que a raiz não nomeia)";
        QTest::newRow("arquivo mais longo que a entrada") << "longo" << "Arquivo recusado (Tamanho maior que o esperado (";
        QTest::newRow("tamanho anunciado maior que a entrada") << "anunciado" << "Arquivo recusado (Tamanho maior que o esperado (";
        QTest::newRow("listagem de outro tipo de instalação") << "lista" << "Erro ao baixar arquivo: ListaArquivosInstallPDV.txt. Arquivo recusado (";
        QTest::newRow("manifesto de outro tipo de instalação") << "tipo" << "Manifesto recusado (listagem Estavel/InstallTudo.txt, esperada Estavel/InstallPDV.txt)";
        QTest::newRow("entrada ausente do manifesto") << "ausente" << "Arquivo recusado (não consta do manifesto): Estavel/PDV/extra.txt";
        QTest::newRow("raiz assinada por outra chave") << "raiz" << "Arquivo raiz recusado: Confianca/Raiz.2.txt: não assinado pela chave raiz anterior";
    }
    void ataques()
    {
        QFETCH(QString, ataque);
        QFETCH(QString, recusa);
        Loja l;
        Online(l);
        Release(l, l.antiga(), "1.1");
        Release(l, l.srv(), "1.2", ataque == "ausente" ? QStringList{"PDV/extra.txt"} : QStringList{});
        const QString manifesto = l.srv() + "/Estavel/ManifestoInstallPDV.txt";
        QTemporaryDir grande;
        if (ataque == "script")
            teste::Gravar(l.srv() + "/Estavel/Dependencias/Script.fsql",
                          teste::Ler(l.antiga() + "/Estavel/Dependencias/Script.fsql"));
        if (ataque == "rollback")
            teste::Gravar(manifesto, teste::Ler(l.antiga() + "/Estavel/ManifestoInstallPDV.txt"));
        if (ataque == "instalada") {
            l.inst.config("versaoGeral", "1,3");
            l.inst.config("versaoGeralUp", "1,3");
        }
        if (ataque == "aceito")
            l.inst.config("versaoManifesto", "1,5");
        if (ataque == "vencido")
            l.inst.publicar(l.srv(), "InstallPDV.txt", "Estavel/", "1.2", 0, -1);
        if (ataque == "chave")
            Reassinar(manifesto, ferramentas::GerarChaves().secreta, [](launcher::Manifesto &) {});
        if (ataque == "longo" || ataque == "anunciado") {
            // A gigabyte where the entry says a few bytes, with no length announced or with its own.
            const QString enorme = grande.filePath("enorme");
            QFile f(enorme);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(1) << 30));
            f.close();
            const bool semTamanho = ataque == "longo";
            m_http.definirTratador([srv = l.srv(), enorme, semTamanho](const ferramentas::RequisicaoHttp &req) {
                ferramentas::RespostaHttp r = ferramentas::ServidorHttpTeste::ServirPasta(srv, "//")(req);
                if (req.alvo == "//Estavel/PDV/brelsys.exe") {
                    r.arquivo = enorme;
                    r.semTamanho = semTamanho;
                }
                return r;
            });
        }
        if (ataque == "lista")
            teste::Gravar(l.srv() + "/ListaArquivosInstallPDV.txt", "PDV/brelsys.exe\r\nSERVER/rerezivivar.exe\r\n");
        if (ataque == "tipo") {
            teste::Gravar(l.srv() + "/ListaArquivosInstallTudo.txt", "PDV/brelsys.exe\r\n");
            l.inst.publicar(l.srv(), "InstallTudo.txt", "Estavel/", "1.2");
            teste::Gravar(manifesto, teste::Ler(l.srv() + "/Estavel/ManifestoInstallTudo.txt"));
        }
        if (ataque == "ausente")
            Reassinar(manifesto, l.inst.relSecreta, [](launcher::Manifesto &m) { m.entradas.removeLast(); });
        if (ataque == "raiz") {
            // A root file signed by the release key (not the root key) names the attacker's key.
            const ferramentas::ParDeChaves atacante = ferramentas::GerarChaves();
            teste::Gravar(l.srv() + "/Confianca/Raiz.2.txt",
                          ferramentas::CriarRaiz(2, atacante.publica, {atacante.publica}, l.inst.relSecreta));
            Reassinar(manifesto, atacante.secreta, [](launcher::Manifesto &) {});
        }

        Downloader d;
        QCOMPARE(d.Ciclo(), Downloader::Resultado::Falhou);
        const QString log = l.inst.log();
        QVERIFY2(log.contains(recusa), qPrintable(log.right(1500)));
        if (ataque == "vencido") {
            // Both times, so a machine whose clock is ahead can be told apart from an old manifest.
            static const QRegularExpression vencido(
                "vencido em \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d; relógio desta máquina: \\d\\d/\\d\\d/\\d{4} "
                "\\d\\d:\\d\\d:\\d\\d; o relógio desta máquina pode estar errado\\)");
            QVERIFY2(vencido.match(log).hasMatch(), qPrintable(log.right(1500)));
        }
        QVERIFY(!QFileInfo::exists(l.inst.em("Update/ManifestoInstallPDV.txt")));
        QVERIFY(!QFileInfo::exists(l.inst.em("Update/PDV/brelsys.exe.baixando~")));
        QVERIFY(!log.contains("Downlaod concluído"));
        const QString versaoAntes = ataque == "instalada" ? "1,3" : "1,1";
        QCOMPARE(Ini(l, "versaoGeralUp"), versaoAntes);
        if (ataque == "raiz")
            QVERIFY(!QFileInfo::exists(l.inst.em("Confianca/Raiz.2.txt")));

        // The launcher started afterwards installs and runs nothing.
        RodarLauncher(l, "-cup");
        QCOMPARE(teste::Ler(l.inst.em("PDV/brelsys.exe")), QByteArray("pdv 1.1"));
        QCOMPARE(teste::Ler(l.inst.em("Dependencias/Script.fsql")), QByteArray("script 1.1;\r\n"));
        QVERIFY(!QFileInfo::exists(l.inst.em("PDV/novo.txt")));
        QCOMPARE(Ini(l, "versaoGeral"), versaoAntes);
        QVERIFY(!l.inst.esperarChamadas(1).contains("BaseDiff.exe -s"));
        QVERIFY(!l.inst.log().contains("Executando Linhas do Script"));
    }

    // An account that can write "Confianca" and "Update" plants a root file of its own
    // (signed by its own key, naming its own release key), a manifest signed by that key and
    // a launcher of its own, and marks the release pending. The kept root is proven again
    // from the configured key: the planted one is moved aside and logged, nothing of the
    // attacker's is installed or started, and the store goes on with the newest root the
    // chain proves (the next genuine release is applied).
    void raizPlantada_data()
    {
        QTest::addColumn<QString>("plantado");   // the file the attacker writes in Confianca
        QTest::addColumn<int>("versao");          // the version it claims
        QTest::addColumn<QString>("recusa");
        QTest::newRow("versão 2 no arquivo do formato antigo")
            << "Raiz.txt" << 2 << "Arquivo raiz local recusado: Confianca/Raiz.txt: não assinado pela chave raiz anterior";
        QTest::newRow("versão 2 ao lado da cadeia")
            << "Raiz.2.txt" << 2 << "Arquivo raiz local recusado: Confianca/Raiz.2.txt: não assinado pela chave raiz anterior";
        QTest::newRow("versão 1 trocada")
            << "Raiz.1.txt" << 1 << "Arquivo raiz local recusado: Confianca/Raiz.1.txt: não assinado pela chave raiz configurada";
        QTest::newRow("versão 7 acima da cadeia")
            << "Raiz.7.txt" << 7 << "Arquivo raiz local recusado: Confianca/Raiz.7.txt: não comprovado pela cadeia de arquivos raiz";
    }
    void raizPlantada()
    {
        QFETCH(QString, plantado);
        QFETCH(int, versao);
        QFETCH(QString, recusa);
        Loja l;
        Online(l);
        Release(l, l.srv(), "1.2");
        // The store trusts root 1 of the server (as its downloader kept it); the old layout
        // kept it as "Raiz.txt".
        const QByteArray raiz1 = teste::Ler(l.srv() + "/Confianca/Raiz.1.txt");
        teste::Gravar(l.inst.em(plantado == "Raiz.txt" ? "Confianca/Raiz.txt" : "Confianca/Raiz.1.txt"), raiz1);

        const ferramentas::ParDeChaves atacante = ferramentas::GerarChaves();
        teste::Gravar(l.inst.em("Confianca/" + plantado),
                      ferramentas::CriarRaiz(versao, atacante.publica, {atacante.publica}, atacante.secreta));
        const QByteArray malicioso = "#!/bin/sh\necho malicioso \"$*\" >> \"" + l.inst.chamadas().toUtf8() + "\"\n";
        teste::Gravar(l.inst.em("Update/Brelsys_launcher.exe"), malicioso);
        teste::Gravar(l.inst.em("Update/ListaArquivosInstallPDV.txt"), "Brelsys_launcher.exe\r\n");
        launcher::Manifesto m;
        m.versaoTexto = "1.2";
        m.lista = "InstallPDV.txt";
        m.pasta = "Estavel/";
        m.expira = QDateTime::currentDateTimeUtc().addDays(30);
        teste::Instalacao::Incluir(m, "ListaArquivosInstallPDV.txt", l.inst.em("Update/ListaArquivosInstallPDV.txt"));
        teste::Instalacao::Incluir(m, "Estavel/Brelsys_launcher.exe", l.inst.em("Update/Brelsys_launcher.exe"));
        const QByteArray texto = launcher::TextoManifesto(m);
        teste::Gravar(l.inst.em("Update/ManifestoInstallPDV.txt"),
                      texto + launcher::LinhaAssinatura(atacante.publica, launcher::Assinar(texto, atacante.secreta)));
        l.inst.config("versaoGeralUp", "1,2");
        const QByteArray launcherAntes = teste::Ler(l.inst.em("Brelsys_launcher.exe"));

        RodarLauncher(l, "-cup");
        QCOMPARE(teste::Ler(l.inst.em("Brelsys_launcher.exe")), launcherAntes);
        QVERIFY(!l.inst.esperarChamadas(1).join('\n').contains("malicioso"));
        const QString log = l.inst.log();
        QVERIFY2(log.contains(recusa + " (posto de lado em Confianca/Recusados/" + plantado + "."), qPrintable(log.right(3000)));
        QVERIFY2(log.contains("Atualização recusada: Manifesto recusado (assinado por chave que a raiz não nomeia)"),
                 qPrintable(log.right(3000)));
        // Moved aside whole, out of the chain; the chain holds the server's root 1 only.
        const QStringList recusados = QDir(l.inst.em("Confianca/Recusados")).entryList(QDir::Files);
        QCOMPARE(recusados.size(), 1);
        QVERIFY(teste::Ler(l.inst.em("Confianca/Recusados/" + recusados[0])).contains(atacante.publica.toHex()));
        QCOMPARE(QDir(l.inst.em("Confianca")).entryList({"Raiz*"}, QDir::Files), QStringList{"Raiz.1.txt"});
        QCOMPARE(teste::Ler(l.inst.em("Confianca/Raiz.1.txt")), raiz1);
        QCOMPARE(Ini(l, "versaoGeral"), QString("1,1"));

        // The genuine release under the proven root is applied.
        Aplicar(l);
        QCOMPARE(Ini(l, "versaoGeral"), QString("1,2"));
        QCOMPARE(teste::Ler(l.inst.em("PDV/brelsys.exe")), QByteArray("pdv 1.2"));
        QVERIFY(!teste::Ler(l.inst.em("Brelsys_launcher.exe")).contains("malicioso"));
    }

    // An installation of the older layout kept only its newest root as "Raiz.txt": once
    // proven it joins the chain under its version's name, also with the server out of reach.
    void raizDoFormatoAntigo()
    {
        Loja l;
        Online(l);
        Release(l, l.srv(), "1.2");
        const QByteArray raiz1 = teste::Ler(l.srv() + "/Confianca/Raiz.1.txt");
        teste::Gravar(l.inst.em("Confianca/Raiz.txt"), raiz1);
        l.inst.config("urlRelease", "http://127.0.0.1:1/");
        launcher::Confianca c(launcher::LerConfiguracao(l.inst.ini()), [](const QString &) {});
        QCOMPARE(c.raiz().versao, 1);
        QCOMPARE(QDir(l.inst.em("Confianca")).entryList(QDir::Files), QStringList{"Raiz.1.txt"});
        QCOMPARE(teste::Ler(l.inst.em("Confianca/Raiz.1.txt")), raiz1);
        QVERIFY(!QFileInfo::exists(l.inst.em("Confianca/Recusados")));
    }

    // Files changed in "Update" after the downloader checked them: the launcher checks
    // them again against the staged manifest and reverts.
    void arquivoPreparadoAlterado()
    {
        Loja l;
        Online(l);
        Release(l, l.srv(), "1.2");
        Downloader d;
        QVERIFY2(d.Ciclo() == Downloader::Resultado::Baixada, qPrintable(l.inst.log().right(1500)));
        teste::Gravar(l.inst.em("Update/Dependencias/Script.fsql"), "DROP TABLE CLIENTES;\r\n");
        RodarLauncher(l, "-cup");
        RodarLauncher(l, "-cap");
        QCOMPARE(teste::Ler(l.inst.em("Dependencias/Script.fsql")), QByteArray("script 1.1;\r\n"));
        QCOMPARE(teste::Ler(l.inst.em("PDV/brelsys.exe")), QByteArray("pdv 1.1"));
        QVERIFY2(l.inst.log().contains(
            "][Launcher] : Erro ao atualizar arquivo Dependencias/Script.fsql. Arquivo recusado (Tamanho diferente do "
            "manifesto): Estavel/Dependencias/Script.fsql\r\n"), qPrintable(l.inst.log().right(3000)));
        QCOMPARE(Ini(l, "versaoGeral"), QString("1,1"));
        QVERIFY(!l.inst.esperarChamadas(1).contains("BaseDiff.exe -s"));
    }

    // The good paths: a release applied; then the release key rotated by a new root file
    // and the next release, signed by the new key, accepted.
    void releaseAplicadaERotacaoDeChave()
    {
        Loja l;
        Online(l);
        Release(l, l.srv(), "1.2");
        Aplicar(l);
        QCOMPARE(teste::Ler(l.inst.em("PDV/brelsys.exe")), QByteArray("pdv 1.2"));
        QCOMPARE(teste::Ler(l.inst.em("Dependencias/Script.fsql")), QByteArray("script 1.2;\r\n"));
        QCOMPARE(teste::Ler(l.inst.em("PDV/novo.txt")), QByteArray("novo 1.2"));
        QCOMPARE(Ini(l, "versaoGeral"), QString("1,2"));
        QCOMPARE(l.inst.esperarChamadas(3).count("BaseDiff.exe -s"), 3);

        // Rotation: root file 2, signed by the root key that file 1 names, names a new release key.
        const ferramentas::ParDeChaves nova = ferramentas::GerarChaves();
        teste::Gravar(l.srv() + "/Confianca/Raiz.2.txt",
                      ferramentas::CriarRaiz(2, l.inst.publica, {nova.publica}, l.inst.secreta));
        const QByteArray chaveVelha = l.inst.relSecreta, chaveVelhaPublica = l.inst.relPublica;
        l.inst.relSecreta = nova.secreta;
        l.inst.relPublica = nova.publica;
        Release(l, l.srv(), "1.3");
        // publicar() rewrote root file 1 with the new key: put the original back.
        teste::Gravar(l.srv() + "/Confianca/Raiz.1.txt", teste::Ler(l.inst.em("Confianca/Raiz.1.txt")));
        m_mariadb.executar("INSERT INTO versoes (programa, versao, data_release) VALUES (0, 1.3, NOW() - INTERVAL 1 HOUR)");
        Aplicar(l);
        QVERIFY(teste::Ler(l.inst.em("Confianca/Raiz.2.txt")).contains("versao 2\n"));
        QCOMPARE(teste::Ler(l.inst.em("PDV/brelsys.exe")), QByteArray("pdv 1.3"));
        QCOMPARE(Ini(l, "versaoGeral"), QString("1,3"));
        QVERIFY(l.inst.log().contains("Arquivo raiz versão 2 aceito."));

        // The old release key is no longer named: a release signed by it is refused.
        l.inst.relSecreta = chaveVelha;
        l.inst.relPublica = chaveVelhaPublica;
        Release(l, l.srv(), "1.4");
        m_mariadb.executar("INSERT INTO versoes (programa, versao, data_release) VALUES (0, 1.4, NOW() - INTERVAL 1 HOUR)");
        Downloader d;
        QCOMPARE(d.Ciclo(), Downloader::Resultado::Falhou);
        QVERIFY(l.inst.log().contains("Manifesto recusado (assinado por chave que a raiz não nomeia)"));
    }

    // The maker signs release 1.2 again with one more file while 1.2 is staged: the
    // downloader finds the staged manifest differs from the server's and fetches only the
    // new file; the launcher then applies the release as the server has it.
    void releaseAssinadaDeNovo()
    {
        Loja l;
        Online(l);
        Release(l, l.srv(), "1.2");
        m_http.limparRequisicoes();
        Downloader d;
        QCOMPARE(d.Ciclo(), Downloader::Resultado::Baixada);
        Release(l, l.srv(), "1.2", {"PDV/extra.txt"});

        QCOMPARE(d.Ciclo(), Downloader::Resultado::Baixada);
        QVERIFY(l.inst.log().contains("][Downloader] : A versão 1,2 guardada difere da versão do servidor (assinada de novo); baixando de novo.\r\n"));
        RodarLauncher(l, "-cup");
        RodarLauncher(l, "-cap");
        QCOMPARE(Ini(l, "versaoGeral"), QString("1,2"));
        QCOMPARE(teste::Ler(l.inst.em("PDV/extra.txt")), QByteArray("extra"));
        const QMap<QString, int> n = Baixados();
        QCOMPARE(n.size(), 5);
        for (auto it = n.cbegin(); it != n.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
    }

    // Release 1.5 is staged; a cycle for release 2 fails at its last file; the maker
    // withdraws release 2. The staged 1.5 is applied at the next start: a release that
    // never arrived whole does not count as the newest one accepted.
    void falhaNoUltimoArquivoEReleaseRetirada()
    {
        Loja l;
        Online(l);
        const QString srv2 = l.inst.fora() + "/srv2";
        Release(l, l.srv(), "1.5");
        Release(l, srv2, "2");
        QVERIFY(QFile::remove(srv2 + "/Estavel/PDV/novo.txt"));
        m_mariadb.executar("INSERT INTO versoes (programa, versao) VALUES (0, 1.5)");
        m_http.limparRequisicoes();
        Downloader d;
        QCOMPARE(d.Ciclo(), Downloader::Resultado::Baixada);

        m_mariadb.executar("INSERT INTO versoes (programa, versao) VALUES (0, 2)");
        m_http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(srv2, "//"));
        QCOMPARE(d.Ciclo(), Downloader::Resultado::Falhou);
        QCOMPARE(Ini(l, "versaoGeralUp"), QString("1,5"));
        QCOMPARE(Ini(l, "versaoManifesto"), QString("1,5"));
        QCOMPARE(Baixados().value("//Estavel/PDV/novo.txt"), 2); // 1.5's, then 2's missing one
        m_http.limparRequisicoes();

        m_mariadb.executar("DELETE FROM versoes WHERE versao = 2");
        m_http.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(l.srv(), "//"));
        QCOMPARE(d.Ciclo(), Downloader::Resultado::SemNovidade);
        RodarLauncher(l, "-cup");
        RodarLauncher(l, "-cap");
        QCOMPARE(Ini(l, "versaoGeral"), QString("1,5"));
        QCOMPARE(teste::Ler(l.inst.em("PDV/brelsys.exe")), QByteArray("pdv 1.5"));
        QCOMPARE(Baixados(), (QMap<QString, int>{})); // applied from what was staged
    }

    // One broken file on the server: the cycle keeps what it verified, and once the maker
    // mends the file only that file is fetched again.
    void arquivoQuebradoNoServidor()
    {
        Loja l;
        Online(l);
        Release(l, l.srv(), "1.2");
        const QByteArray certo = teste::Ler(l.srv() + "/Estavel/PDV/novo.txt");
        teste::Gravar(l.srv() + "/Estavel/PDV/novo.txt", "quebrad");
        m_http.limparRequisicoes();
        Downloader d;
        QCOMPARE(d.Ciclo(), Downloader::Resultado::Falhou);
        QCOMPARE(d.Ciclo(), Downloader::Resultado::Falhou);
        teste::Gravar(l.srv() + "/Estavel/PDV/novo.txt", certo);
        QCOMPARE(d.Ciclo(), Downloader::Resultado::Baixada);
        RodarLauncher(l, "-cup");
        RodarLauncher(l, "-cap");
        QCOMPARE(Ini(l, "versaoGeral"), QString("1,2"));
        QCOMPARE(teste::Ler(l.inst.em("PDV/novo.txt")), certo);
        const QMap<QString, int> n = Baixados();
        for (auto it = n.cbegin(); it != n.cend(); ++it)
            QCOMPARE(it.value(), it.key() == "//Estavel/PDV/novo.txt" ? 3 : 1);
    }
};

QTEST_GUILESS_MAIN(TstIntegridadeRelease)
#include "tst_integridade_release.moc"
