#include "launcher/instalacao/assistente/assistente.h"
#ifndef Q_OS_WIN
#include "tests/suporte/servidor_firebird_teste.h"
#endif
#include "launcher/nucleo/lancador.h"
#include "tests/suporte/ambiente_launcher.h"
#include "tests/suporte/servidor_http_teste.h"
#include "tests/suporte/controles.h"
#include "platform/processos.h"
#include "platform/raiz.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

using launcher::Assistente;
using launcher::Lancador;
using launcher::instalacao::Instalacao;

// The wizard's tabs on a tab control like the launcher's, with the lookup service on an HTTP
// server and the server machine on a Firebird server, both on loopback. Under wine there is no
// Firebird client for Windows: the wizard meets a machine without Firebird, and the connection
// that works is left to the Linux run.
class TstAssistente : public QObject
{
    Q_OBJECT

#ifndef Q_OS_WIN
    ferramentas::ServidorFirebirdTeste m_fb;
#endif
    ferramentas::ServidorHttpTeste m_http;

    // One machine with its launcher, tab control and wizard. The order of the members matters: the
    // launcher takes its path from `inst`, and the wizard, built on the tab control and the
    // launcher, is declared last and so destroyed first.
    struct Tela
    {
        teste::Instalacao inst;
        Lancador lancador{Lancador::Ambiente{inst.fora() + "/Instalador.exe", {}}};
        QTabWidget tabctrl;
        std::unique_ptr<Assistente> assistente;

        Tela()
        {
            // These two pages stand for the tabs that exist before the wizard is created. Their
            // object names matter, since `aba` tells the tabs apart by name.
            for (const char *nome : {"tabprincipal", "tabinstalacao"}) {
                auto *p = new QWidget;
                p->setObjectName(nome);
                tabctrl.addTab(p, QString());
            }
            // Index 1 is "tabinstalacao", the page where the install type is chosen.
            tabctrl.setCurrentIndex(1);
        }
        // Kept apart from the constructor so that settings can be written in between:
        // LerConfiguracao reads them here, and the wizard is built after it.
        void criar()
        {
            lancador.LerConfiguracao();
            assistente = std::make_unique<Assistente>(tabctrl, lancador);
            tabctrl.resize(1024, 768);
            tabctrl.show();
        }
        // Searches by object name at any depth below the tab control; a wrong name or type gives
        // null.
        template <typename T>
        T *w(const char *nome) { return tabctrl.findChild<T *>(nome); }
        QString aba() const { return tabctrl.currentWidget()->objectName(); }
    };

    std::unique_ptr<Tela> NovaTela()
    {
        auto t = std::make_unique<Tela>();
        t->inst.configBasica();
        t->inst.config("urlConsultaCnpj", m_http.base());
#ifndef Q_OS_WIN
        t->inst.config("hostFirebird", m_fb.host());
        t->inst.config("senhaFirebird", m_fb.senha());
#endif
        // Shorter than the default of 15000 to keep a failing host test brief, yet above the 1000
        // floor of LerConfiguracaoAssistente, so it is used as written.
        t->inst.config("tempoLimiteConexaoMs", "3000");
        t->criar();
        return t;
    }

private slots:
    // When a server does not start, the failure is reported here once, and Qt Test then skips the
    // test functions.
    void initTestCase()
    {
#ifndef Q_OS_WIN
        try {
            m_fb.iniciar();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
#endif
        QVERIFY(m_http.iniciar());
    }

    // Types 0, 4 and 5 lead to the tab with the CNPJ, types 1, 2 and 3 to the one with the host.
    // ConfigurarSistema divides its work along the same numbers: company data for the first group,
    // the host for the second.
    void tiposDeInstalacao_data()
    {
        QTest::addColumn<QString>("botao");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("proxima");
        QTest::newRow("Server") << "btn_i_server" << "Server" << 0 << "tabinstalacao2";
        QTest::newRow("Retaguarda") << "btn_i_retaguarda" << "Retaguarda" << 1 << "tabinstalacao4";
        QTest::newRow("PDV") << "btn_i_pdv" << "PDV" << 2 << "tabinstalacao4";
        QTest::newRow("PDV + RET") << "btn_i_pdvret" << "PDV + RET" << 3 << "tabinstalacao4";
        QTest::newRow("PDV + SERVER") << "btn_i_pdvserver" << "PDV + SERVER" << 4 << "tabinstalacao2";
        QTest::newRow("Tudo") << "btn_i_tudo" << "Tudo" << 5 << "tabinstalacao2";
    }
    void tiposDeInstalacao()
    {
        QFETCH(QString, botao);
        QFETCH(QString, texto);
        QFETCH(int, tipo);
        QFETCH(QString, proxima);
        auto t = NovaTela();
        QCOMPARE(t->aba(), QString("tabinstalacao"));
        QToolButton *b = t->w<QToolButton>(qPrintable(botao));
        QVERIFY(b);
        QCOMPARE(b->text(), texto);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(t->lancador.tipoInstalacao, tipo);
        QCOMPARE(t->aba(), proxima);
    }

    void cnpjSoDigitos()
    {
        auto t = NovaTela();
        QLineEdit *cnpj = t->w<QLineEdit>("edt_cnpj");
        // Of the 17 digits typed the field keeps the first 14. The dot, the letter, the slash and
        // the hyphen are dropped and must not use up places.
        QTest::keyClicks(cnpj, "11.222a333/0001-81999");
        QCOMPARE(cnpj->text(), QString("11222333000181"));
    }

    void consultaCnpj_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("dados encontrados") << 200;
        QTest::newRow("erro do serviço") << 500;
    }
    void consultaCnpj()
    {
        QFETCH(int, status);
        // The body is the same for both statuses, so the 500 case shows that the status decides
        // even when the answer carries usable data. `status` is captured by value because the
        // handler stays in the shared server after the test returns.
        m_http.definirTratador([status](const ferramentas::RequisicaoHttp &) {
            ferramentas::RespostaHttp r;
            r.status = status;
            r.corpo = QStringLiteral(R"({"nome":"SUCOS DO VALE LTDA","cnpj":"11.222.333/0001-81","telefone":"",)"
                                     R"("fantasia":"Vivivozoza","bairro":"Sé","logradouro":"Praça da Sé","numero":"100",)"
                                     R"("cep":"01.001-000","municipio":"São Paulo","uf":"SP","complemento":""})")
                          .toUtf8();
            return r;
        });
        auto t = NovaTela();
        QTest::mouseClick(t->w<QToolButton>("btn_i_server"), Qt::LeftButton);
        QLineEdit *cnpj = t->w<QLineEdit>("edt_cnpj");
        QLabel *retorno = t->w<QLabel>("lbl_retorno_receita");
        // isHidden looks at the label's own state, not at whether its tab is in front, so it tells
        // a label the wizard hid from one that is merely covered.
        QVERIFY(retorno->isHidden());
        QTest::keyClicks(cnpj, "11222333000181");
        // The results are read right after this key without any wait, so the lookup has to be
        // finished when the key press returns.
        QTest::keyClick(cnpj, Qt::Key_Return);
        if (status == 200) {
            QCOMPARE(t->aba(), QString("tabinstalacao3"));
            QVERIFY(!cnpj->isEnabled());
            QCOMPARE(t->w<QLineEdit>("ed_razaosocial")->text(), QString("SUCOS DO VALE LTDA"));
            QCOMPARE(t->w<QLineEdit>("ed_municipio")->text(), QString("São Paulo"));
            // The field shows the CEP as the service wrote it; the punctuation is removed only
            // when ConfigurarSistema stores it.
            QCOMPARE(t->w<QLineEdit>("ed_cep")->text(), QString("01.001-000"));
        } else {
            // The CNPJ can be typed again.
            QCOMPARE(t->aba(), QString("tabinstalacao2"));
            QVERIFY(cnpj->isEnabled());
            QVERIFY(!retorno->isHidden());
            QCOMPARE(retorno->text(), QString("Não foi possível consultar CNPJ."));
            // The company name in the body of the 500 answer must not reach the form.
            QCOMPARE(t->w<QLineEdit>("ed_razaosocial")->text(), QString());
        }
    }

    void hostComQuatorzeCaracteres()
    {
        auto t = NovaTela();
        QLineEdit *host = t->w<QLineEdit>("ed_host");
        // The 16 characters typed are cut to 14, so the ending ".2001" becomes ".20".
        QTest::keyClicks(host, "192.168.100.2001");
        QCOMPARE(host->text(), QString("192.168.100.20"));
    }

    // A failed test keeps the first caption; a passed one turns the button into the start
    // of the installation.
    void testeDoHost()
    {
        auto t = NovaTela();
        QTest::mouseClick(t->w<QToolButton>("btn_i_pdv"), Qt::LeftButton);
        QLineEdit *host = t->w<QLineEdit>("ed_host");
        QPushButton *botao = t->w<QPushButton>("btn_host");
        QLabel *retorno = t->w<QLabel>("lbl_retorno_host");
        QCOMPARE(botao->text(), QString("Verificar conexão"));

        QTcpServer livre;
        QVERIFY(livre.listen(QHostAddress::LocalHost));
        const QString semServidor = "127.0.0.1/" + QString::number(livre.serverPort());
        livre.close();
        QTest::keyClicks(host, semServidor);
        QTest::keyClick(host, Qt::Key_Return);
        QCOMPARE(botao->text(), QString("Verificar conexão"));
        QVERIFY(!retorno->isHidden());
        // Where the log is, in full.
        QCOMPARE(retorno->text(), QString("Erro ao fazer conexão com o host. Verifique o log.\n")
                                      + QDir::toNativeSeparators(t->lancador.caminhoLog()));
        QVERIFY(QFileInfo(t->lancador.caminhoLog()).isAbsolute());
        QVERIFY(host->isEnabled());
        QVERIFY(t->inst.log().contains("][Launcher] : "));

#ifdef Q_OS_WIN
        // Without the store's Firebird the log names the client the driver needs and where
        // Windows looks for it.
        QVERIFY2(t->inst.log().contains("\"fbclient.dll\" (o cliente do Firebird de 64 bits), procurado na pasta do programa"), qPrintable(t->inst.log()));
        QSKIP("sem cliente Firebird para Windows aqui: a conexão que dá certo é testada no Linux");
#else
        QDir().mkpath(t->inst.em("Server/BD"));
        m_fb.criarBanco(t->inst.em("Server/BD/BASE.FDB"));
        host->clear();
        QTest::keyClicks(host, m_fb.host());
        QCOMPARE(host->text(), m_fb.host());
        QTest::mouseClick(botao, Qt::LeftButton);
        QCOMPARE(botao->text(), QString("✔ Conexão Ok. Clique para instalar"));
        QVERIFY(retorno->isHidden());
        QVERIFY(!host->isEnabled());
        QCOMPARE(t->aba(), QString("tabinstalacao4"));

        // The second click installs (here it stops at once: no release server).
        QSignalSpy terminada(&t->assistente->instalacao(), &Instalacao::terminada);
        QTest::mouseClick(botao, Qt::LeftButton);
        QVERIFY(terminada.wait(20000));
        QCOMPARE(t->lancador.statusAtual(), QString("Não foi possível baixar listagem de arquivos para a instalação."));
        QVERIFY(!botao->isEnabled());
        // The reason, and a way to try again or to leave.
        QCOMPARE(t->aba(), QString("tabinstalacao_falha"));
        QLabel *falha = t->w<QLabel>("lbl_falha_instalacao");
        QVERIFY(falha->text().startsWith("Não foi possível baixar listagem de arquivos para a instalação."));
        QVERIFY(falha->text().endsWith("Verifique o log.\n" + QDir::toNativeSeparators(t->lancador.caminhoLog())));
        QSignalSpy sair(t->assistente.get(), &Assistente::sairSolicitado);
        QTest::mouseClick(t->w<QPushButton>("btn_sair_instalacao"), Qt::LeftButton);
        QCOMPARE(sair.size(), 1);
        QTest::mouseClick(t->w<QPushButton>("btn_tentar_novamente"), Qt::LeftButton);
        QCOMPARE(t->aba(), QString("tabinstalacao"));
        QTest::mouseClick(t->w<QToolButton>("btn_i_pdv"), Qt::LeftButton);
        QCOMPARE(botao->text(), QString("Verificar conexão"));
        QVERIFY(botao->isEnabled());
        QVERIFY(host->isEnabled());
#endif
    }

    void fazerInstalacao()
    {
        auto t = NovaTela();
        QTest::mouseClick(t->w<QToolButton>("btn_i_tudo"), Qt::LeftButton);
        QSignalSpy terminada(&t->assistente->instalacao(), &Instalacao::terminada);
        QPushButton *fazer = t->w<QPushButton>("btn_iniciar_instalacao");
        QCOMPARE(fazer->text(), QString("Fazer instalação"));
        QTest::mouseClick(fazer, Qt::LeftButton);
        QVERIFY(terminada.wait(20000));
        QCOMPARE(terminada.first().first().toBool(), false);
        QCOMPARE(t->aba(), QString("tabinstalacao_falha"));
    }

    // "Voltar" on every tab after the first takes the step back; a lookup or a test made is
    // made again after it.
    void voltarEmCadaAba()
    {
        m_http.definirTratador([](const ferramentas::RequisicaoHttp &) {
            ferramentas::RespostaHttp r;
            r.corpo = QStringLiteral(R"({"nome":"SUCOS DO VALE LTDA","cnpj":"11.222.333/0001-81","telefone":"",)"
                                     R"("fantasia":"Vivivozoza","bairro":"Sé","logradouro":"Praça da Sé","numero":"100",)"
                                     R"("cep":"01.001-000","municipio":"São Paulo","uf":"SP","complemento":""})")
                          .toUtf8();
            return r;
        });
        auto t = NovaTela();
        QTest::mouseClick(t->w<QToolButton>("btn_i_tudo"), Qt::LeftButton);
        QCOMPARE(t->aba(), QString("tabinstalacao2"));
        QTest::mouseClick(t->w<QPushButton>("btn_voltar_tabinstalacao2"), Qt::LeftButton);
        QCOMPARE(t->aba(), QString("tabinstalacao"));
        QCOMPARE(t->lancador.tipoInstalacao, -1);
        QTest::mouseClick(t->w<QToolButton>("btn_i_pdvret"), Qt::LeftButton);
        QCOMPARE(t->aba(), QString("tabinstalacao4"));
        QTest::mouseClick(t->w<QPushButton>("btn_voltar_tabinstalacao4"), Qt::LeftButton);
        QCOMPARE(t->aba(), QString("tabinstalacao"));
        QTest::mouseClick(t->w<QToolButton>("btn_i_server"), Qt::LeftButton);
        QLineEdit *cnpj = t->w<QLineEdit>("edt_cnpj");
        QTest::keyClicks(cnpj, "11222333000181");
        // The button starts the lookup, as Enter does.
        QTest::mouseClick(t->w<QPushButton>("btn_consultar_cnpj"), Qt::LeftButton);
        QCOMPARE(t->aba(), QString("tabinstalacao3"));
        QTest::mouseClick(t->w<QPushButton>("btn_voltar_tabinstalacao3"), Qt::LeftButton);
        QCOMPARE(t->aba(), QString("tabinstalacao2"));
        QVERIFY(cnpj->isEnabled());
        QTest::keyClick(cnpj, Qt::Key_Return);
        QCOMPARE(t->aba(), QString("tabinstalacao3"));
        QCOMPARE(t->lancador.tipoInstalacao, 0);
    }

    // While the lookup waits, the wizard says so, with the earlier error gone.
    void consultandoApagaOErroAnterior()
    {
        std::atomic<int> pedidos{0};
        std::atomic<bool> liberar{false};
        m_http.definirTratador([&](const ferramentas::RequisicaoHttp &) {
            ferramentas::RespostaHttp r;
            if (pedidos.fetch_add(1) == 0) {
                r.status = 500;
                return r;
            }
            for (int i = 0; i < 500 && !liberar; ++i) // at most 5 s: the test fails rather than hangs
                QThread::msleep(10);
            r.status = 500;
            return r;
        });
        auto t = NovaTela();
        QTest::mouseClick(t->w<QToolButton>("btn_i_server"), Qt::LeftButton);
        QLineEdit *cnpj = t->w<QLineEdit>("edt_cnpj");
        QPushButton *consultar = t->w<QPushButton>("btn_consultar_cnpj");
        QLabel *retorno = t->w<QLabel>("lbl_retorno_receita");
        QTest::keyClicks(cnpj, "11222333000181");
        QTest::mouseClick(consultar, Qt::LeftButton);
        QVERIFY(!retorno->isHidden());
        QString durante;
        bool erroVisivel = true;
        QTimer observar;
        observar.setInterval(20);
        connect(&observar, &QTimer::timeout, [&] {
            if (pedidos < 2)
                return;
            durante = consultar->text();
            erroVisivel = !retorno->isHidden();
            liberar = true;
        });
        observar.start();
        QTest::mouseClick(consultar, Qt::LeftButton);
        QCOMPARE(durante, QString("Consultando..."));
        QVERIFY(!erroVisivel);
        QCOMPARE(consultar->text(), QString("Consultar CNPJ"));
        QVERIFY(!retorno->isHidden());
    }

#ifndef Q_OS_WIN
    // While the server is tested, the wizard says so and draws; the earlier error is gone.
    void testandoConexaoApagaOErroAnterior()
    {
        auto t = NovaTela();
        QTest::mouseClick(t->w<QToolButton>("btn_i_pdv"), Qt::LeftButton);
        QLineEdit *host = t->w<QLineEdit>("ed_host");
        QPushButton *botao = t->w<QPushButton>("btn_host");
        QLabel *retorno = t->w<QLabel>("lbl_retorno_host");
        QTcpServer livre;
        QVERIFY(livre.listen(QHostAddress::LocalHost));
        const QString semServidor = "127.0.0.1/" + QString::number(livre.serverPort());
        livre.close();
        QTest::keyClicks(host, semServidor);
        QTest::mouseClick(botao, Qt::LeftButton);
        QVERIFY(!retorno->isHidden());
        // A server frozen as a hung machine: the test waits its limit.
        host->clear();
        QTest::keyClicks(host, m_fb.host());
        m_fb.congelar();
        struct Descongelar
        {
            ferramentas::ServidorFirebirdTeste &fb;
            ~Descongelar() { fb.descongelar(); }
        } descongelar{m_fb};
        QStringList vistos;
        bool erroVisivel = true;
        QTimer observar;
        observar.setInterval(50);
        connect(&observar, &QTimer::timeout, [&] {
            vistos << botao->text();
            erroVisivel = erroVisivel && !retorno->isHidden();
        });
        observar.start();
        QTest::mouseClick(botao, Qt::LeftButton);
        observar.stop();
        QVERIFY2(vistos.contains("Testando conexão..."), qPrintable(vistos.join('|') + t->inst.log()));
        QVERIFY2(t->inst.log().contains("não respondeu"), qPrintable(t->inst.log()));
        QVERIFY(!erroVisivel);
        QCOMPARE(botao->text(), QString("Verificar conexão"));
        QVERIFY(!retorno->isHidden());
    }
#endif

    // The whole wizard on a store a program of this machine prepared, the way its installer
    // meets it: the root (VIVIVOZOZA_RAIZ) with its settings, the server machine's Firebird
    // holding the databases, the release server with the install type's signed files, and the
    // CNPJ lookup service. Under wine that is tools/windows's programas_wine, which starts the
    // Linux servers, runs this case and then checks the databases, the files and the log; it
    // names the type's button, the host to type and the CNPJ. The host check connects, the
    // installation runs to its end and hands over to the start procedure, which ends.
    void instalacaoAteOFim()
    {
        const QString host = qEnvironmentVariable("MIRTANA_ASSISTENTE_HOST");
        if (host.isEmpty())
            QSKIP("a loja (servidor Firebird, release, consulta de CNPJ) é preparada por programas_wine, que executa "
                  "este caso sob o wine");
        const QString botaoTipo = qEnvironmentVariable("MIRTANA_ASSISTENTE_TIPO");
        QTabWidget tabctrl;
        for (const char *nome : {"tabprincipal", "tabinstalacao"}) {
            auto *p = new QWidget;
            p->setObjectName(nome);
            tabctrl.addTab(p, QString());
        }
        tabctrl.setCurrentIndex(1);
        Lancador lancador{Lancador::Ambiente{QDir(plataforma::RaizInstalacao()).absoluteFilePath("../Instalador.exe"), {}}};
        lancador.LerConfiguracao();
        Assistente assistente(tabctrl, lancador);
        tabctrl.resize(1024, 768);
        tabctrl.show();
        const auto aba = [&] { return tabctrl.currentWidget()->objectName(); };
        const auto log = [&] { return QString::fromLatin1(teste::Ler(lancador.caminhoLog())).right(3000); };
        // The shortcuts the installation puts on this user's desktop.
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        const QStringList atalhos{"Brelsys PDV.lnk", "RereZivivar.lnk"};
        for (const QString &a : atalhos)
            QFile::remove(desktop + "/" + a);

        QToolButton *tipo = tabctrl.findChild<QToolButton *>(qPrintable(botaoTipo));
        QVERIFY2(tipo, qPrintable(botaoTipo));
        QTest::mouseClick(tipo, Qt::LeftButton);
        QPushButton *iniciar = nullptr;
        if (aba() == "tabinstalacao4") {
            // A client machine: the server machine is checked by connecting to its database.
            QLineEdit *edHost = tabctrl.findChild<QLineEdit *>("ed_host");
            iniciar = tabctrl.findChild<QPushButton *>("btn_host");
            QTest::keyClicks(edHost, host);
            QCOMPARE(edHost->text(), host);
            QTest::mouseClick(iniciar, Qt::LeftButton);
            QVERIFY2(iniciar->text() == QString("✔ Conexão Ok. Clique para instalar"), qPrintable(iniciar->text() + "\n" + log()));
            QVERIFY(tabctrl.findChild<QLabel *>("lbl_retorno_host")->isHidden());
            QVERIFY(!edHost->isEnabled());
        } else {
            // The machine with the server: the company comes from the lookup.
            QCOMPARE(aba(), QString("tabinstalacao2"));
            QLineEdit *cnpj = tabctrl.findChild<QLineEdit *>("edt_cnpj");
            QTest::keyClicks(cnpj, qEnvironmentVariable("MIRTANA_ASSISTENTE_CNPJ"));
            QTest::keyClick(cnpj, Qt::Key_Return);
            QVERIFY2(aba() == "tabinstalacao3", qPrintable(aba() + "\n" + log()));
            QVERIFY(!tabctrl.findChild<QLineEdit *>("ed_razaosocial")->text().isEmpty());
            iniciar = tabctrl.findChild<QPushButton *>("btn_iniciar_instalacao");
        }
        QSignalSpy terminada(&assistente.instalacao(), &Instalacao::terminada);
        QSignalSpy fim(&lancador, &Lancador::concluido);
        QTest::mouseClick(iniciar, Qt::LeftButton);
        QVERIFY2(terminada.wait(120000), qPrintable(log()));
        QVERIFY2(terminada.first().first().toBool(), qPrintable(log()));
        QVERIFY(fim.wait(120000));
        QCOMPARE(fim.first().first().value<Lancador::Desfecho>(), Lancador::Desfecho::Encerrar);
        QCOMPARE(aba(), QString("tabprincipal"));
        QVERIFY(!iniciar->isEnabled());
        for (const QString &a : atalhos) {
            QVERIFY2(QFileInfo(desktop + "/" + a).isFile(), qPrintable(desktop + "/" + a));
            QFile::remove(desktop + "/" + a);
        }
    }

    // A host longer than the field takes is not cut silently.
    void hostLongoAvisa()
    {
        auto t = NovaTela();
        QTest::mouseClick(t->w<QToolButton>("btn_i_pdv"), Qt::LeftButton);
        QLineEdit *host = t->w<QLineEdit>("ed_host");
        QLabel *aviso = t->w<QLabel>("lbl_aviso_host");
        QTest::keyClicks(host, "192.168.100.20");
        QVERIFY(aviso->isHidden());
        QTest::keyClicks(host, "1");
        QCOMPARE(host->text(), QString("192.168.100.20"));
        QVERIFY(!aviso->isHidden());
        QTest::keyClick(host, Qt::Key_Backspace);
        QVERIFY(aviso->isHidden());
    }

    // Every tab fits the stores' screens, each control big enough for a finger and every text
    // readable.
    void telasDeToque_data()
    {
        QTest::addColumn<QSize>("tamanho");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1366x768") << QSize(1366, 768);
    }
    void telasDeToque()
    {
        QFETCH(QSize, tamanho);
        auto t = NovaTela();
        t->tabctrl.resize(tamanho);
        QStringList problemas;
        for (const char *aba : {"tabinstalacao", "tabinstalacao2", "tabinstalacao3", "tabinstalacao4", "tabinstalacao_falha"}) {
            t->tabctrl.setCurrentWidget(t->tabctrl.findChild<QWidget *>(aba));
            if (QString(aba) == "tabinstalacao4")
                t->w<QLabel>("lbl_aviso_host")->show();
            QApplication::processEvents();
            problemas << ProblemasDeToque(t->tabctrl, {tamanho, 48, {}}, QString::number(tamanho.width()) + " " + aba);
        }
        QVERIFY2(problemas.isEmpty(), qPrintable(problemas.join('\n')));
    }
};

// Under wine, with a display, a process that downloaded on a worker thread does not end once
// main returns (the launcher's own process likewise): the test ends itself the way the
// launcher does, after all of its own clean-up.
int main(int argc, char *argv[])
{
    // Declared outside the block because the exit code is still needed after the application and
    // the test object are destroyed.
    int rc = 0;
    {
        QApplication app(argc, argv);
        // Fixes the font resolution at 96 DPI, so that text sizes do not follow the display's
        // setting.
        app.setAttribute(Qt::AA_Use96Dpi, true);
        TstAssistente teste;
        QTEST_SET_MAIN_SOURCE_PATH
        rc = QTest::qExec(&teste, argc, argv);
    }
    // Comes after the block on purpose: the test object with its servers and the application have
    // been destroyed by then, in that order.
    plataforma::EncerrarEsteProcesso(rc);
}

#include "tst_assistente.moc"
