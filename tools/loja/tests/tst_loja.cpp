#include "tools/loja/loja.h"

#include "common/ini.h"
#include "common/texto.h"
#include "terminal/tela/principal/frmmirtana.h"
#include "terminal/core/terminal.h"
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/tela/pdvlink/controlador.h"
#include "tests/suporte/terminal_em_teste.h"

#include <QAtomicInt>
#include <QDir>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using ferramentas::Loja;

// The whole store on this machine, headless: sales through the PDV stand-in and the real
// order screen, uploaded by the installed synchroniser, through a Firebird server restart,
// an import service that is down and then refuses once, a synchroniser killed mid-pass,
// a release published and applied, and SIGTERM to each program and to the PDV stand-in.
class TstLoja : public QObject
{
    Q_OBJECT

    QTemporaryDir m_pasta;
    std::unique_ptr<Loja> m_loja;
    QSet<int> m_vendas; // order numbers the PDV recorded

    static QString Nd(int numero) { return QString::number(numero).rightJustified(8, QLatin1Char('0')); }

    int WebEx(int numero)
    {
        const auto l = m_loja->consultarPdv(QStringLiteral("select web_ex from cupom where nfce_num = ?"), {numero});
        return l.isEmpty() ? -1 : l.first().value(0).toInt();
    }

    // Sales through the commands folder; false (with the reason) when the PDV refused one.
    bool Vender(int n)
    {
        try {
            for (int i = 0; i < n; ++i)
                m_vendas.insert(m_loja->venderPeloPdv(1 + i % 3));
        } catch (const std::exception &e) {
            qWarning("venda recusada: %s", e.what());
            return false;
        }
        return true;
    }

    // Every recorded sale accepted by the service and marked, within the limit.
    bool TodasEnviadas(int limiteMs)
    {
        return Loja::Esperar(
            [this] {
                const auto aceitas = m_loja->importacao().notasAceitas();
                for (int v : std::as_const(m_vendas)) {
                    if (!aceitas.contains(Nd(v)))
                        return false;
                }
                return Contar(QStringLiteral("select count(*) from cupom where web_ex = 0")) == 0;
            },
            limiteMs);
    }

    // A count from the PDV database; -1 while it cannot be read.
    int Contar(const QString &sql)
    {
        try {
            return m_loja->consultarPdv(sql).value(0).value(0).toInt();
        } catch (const std::exception &) {
            return -1;
        }
    }

    // The last lines of a log, for a failure's message.
    static QString FimDoLog(const QString &arquivo, int linhas = 40)
    {
        const QStringList todas = comum::DividirLinhas(comum::LerArquivoTexto(arquivo).texto);
        return todas.mid(qMax<qsizetype>(0, todas.size() - linhas)).join(QLatin1Char('\n'));
    }

    QString IniRaiz(const char *chave) const
    {
        return comum::ArquivoIni(m_loja->brelsysIni()).lerTexto(QStringLiteral("config"), QString::fromLatin1(chave));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_pasta.isValid());
        ferramentas::OpcoesLoja op;
        op.pasta = m_pasta.filePath(QStringLiteral("loja"));
        op.programas = QStringLiteral(PROGRAMAS);
        op.catalogo = QStringLiteral(CATALOGO);
        op.intervaloSyncMs = 1500;
        op.esperaEnvioMs = 20;
        op.esperaLauncherMs = 200;
        op.limiteHttpMs = 5000;
        m_loja = std::make_unique<Loja>(op);
        try {
            m_loja->montar();
            m_loja->instalar();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QCOMPARE(IniRaiz("installType"), QStringLiteral("5"));
        // The wizard's CNPJ lookup reached the server database; the programs run.
        QCOMPARE(m_loja->consultarServidor(QStringLiteral("select cnpj from C000004")).value(0).value(0).toString(),
                 QStringLiteral("12.345.678/0001-99"));
        QVERIFY(!m_loja->processos(QStringLiteral("brelsys_downloader.exe")).isEmpty());
        // The installation trusts the root file the store published, and took release 1
        // under its signed manifest.
        QCOMPARE(comum::LerArquivo(m_loja->raiz() + QStringLiteral("/Confianca/Raiz.1.txt")),
                 comum::LerArquivo(m_loja->pastaRelease() + QStringLiteral("/Confianca/Raiz.1.txt")));
        QCOMPARE(IniRaiz("versaoManifesto"), QStringLiteral("1"));
    }

    void vendasDoPdvEDoTerminalChegamAoServico()
    {
        QVERIFY(Vender(4));
        // One sale on the real order screen, answered by the same PDV.
        {
            mirtana::TTerminal terminal(m_loja->raiz() + QStringLiteral("/PDV"));
            const mirtana::TTerminalMontado montado = teste::IniciarTerminal(terminal, QSize(1366, 788), 50);
            mirtana::TfrmMirtana &tela = *montado.tela;
            QVERIFY(QTest::qWaitForWindowExposed(&tela));
            auto tocar = [&](const char *nome) {
                auto *b = tela.findChild<QPushButton *>(QString::fromLatin1(nome));
                QVERIFY2(b, nome);
                b->click();
            };
            const int numero = terminal.venda.NumeroPedido;
            tocar("MTB037");
            tocar("btnFinalizarNotaAux");
            tocar("btncalc2");
            tocar("btncalc0");
            tocar("btnforma_1");
            // Confirm, no printed coupon (the installed settings ask), the change notice.
            tela.dialogos()->ResponderProximas({6, 7, 1});
            tocar("btnFinalizarNota");
            QCOMPARE(terminal.venda.NumeroPedido, numero + 1);
            m_vendas.insert(numero);
        }
        QCOMPARE(Contar(QStringLiteral("select count(*) from cupom")), 5);
        QVERIFY(TodasEnviadas(60000));
    }

    void servidorFirebirdReiniciado()
    {
        m_loja->firebird().reiniciar();
        QVERIFY(Vender(3)); // the PDV opens its connection again at its next sale
        QVERIFY2(TodasEnviadas(90000), "o sincronizador não voltou a enviar depois do reinício do Firebird");
    }

    void servicoForaEDepoisRecusaUmaVez()
    {
        m_loja->importacao().definirFora(true);
        QVERIFY(Vender(3));
        // Six tries meet the service down, each one request (never resent by the synchroniser),
        // each invoice put off a while after its failure: nothing of it is marked.
        const int antes = int(m_loja->importacao().recebidos().size());
        QVERIFY(Loja::Esperar([this] { return m_loja->importacao().recusadas() >= 6; }, 60000));
        QCOMPARE(int(m_loja->importacao().recebidos().size()), antes); // closed unanswered, nothing kept
        QCOMPARE(Contar(QStringLiteral("select count(*) from cupom where web_ex = 0")), 3);

        m_loja->importacao().falharProximas(1, 500);
        m_loja->importacao().definirFora(false);
        QVERIFY(Loja::Esperar([this] { return m_loja->importacao().notasAceitas().size() == m_vendas.size() - 1; }, 60000));
        int recusada = 0;
        for (const auto &r : m_loja->importacao().recebidos()) {
            if (r.status == 500)
                recusada = r.numero.toInt();
        }
        QVERIFY(recusada > 0);
        QCOMPARE(WebEx(recusada), 0); // refused: not marked, kept out until the next start
    }

    void sincronizadorMortoNoMeioDoPasseEReiniciado()
    {
        QAtomicInt primeira;
        m_loja->importacao().aoReceber([&](const auto &) { primeira.storeRelaxed(1); });
        QVERIFY(Vender(8));
        QVERIFY(Loja::Esperar([&] { return primeira.loadRelaxed() == 1; }, 30000));
        m_loja->matar(QStringLiteral("devedid_ezid.exe"));
        m_loja->importacao().aoReceber({});
        QVERIFY(m_loja->processos(QStringLiteral("devedid_ezid.exe")).isEmpty());
        m_loja->iniciarPrograma(QStringLiteral("PDV/devedid_ezid.exe"));
        // After the restart the refused invoice is tried again too.
        QVERIFY(TodasEnviadas(90000));
    }

    void fechamentoDeCaixa()
    {
        m_loja->fecharCaixaPeloPdv();
        QVERIFY(Loja::Esperar([this] { return m_loja->importacao().fechamentosAceitos() == 1; }, 30000));
        QVERIFY(Loja::Esperar(
            [this] {
                return Contar(QStringLiteral("select ex from WEB_FECHAMENTOS")) == 1;
            },
            15000));
    }

    void releasePublicadaEAplicadaUmaVez()
    {
        m_loja->publicar();
        QCOMPARE(m_loja->cicloDownloader(), 0);
        QCOMPARE(IniRaiz("versaoGeralUp"), QStringLiteral("2"));
        QCOMPARE(IniRaiz("versaoGeral"), QStringLiteral("1"));
        QVERIFY(QFile::exists(m_loja->raiz() + QStringLiteral("/Update/ManifestoMirtana.txt")));
        m_loja->iniciarLauncher();
        QVERIFY2(IniRaiz("versaoGeral") == QLatin1String("2"), qPrintable(FimDoLog(m_loja->logLauncher())));
        QCOMPARE(IniRaiz("versaoManifesto"), QStringLiteral("2"));
        const QString contar = QStringLiteral("select count(*) from LOJA_VERSOES where VERSAO = '2'");
        QCOMPARE(m_loja->consultarServidor(contar).value(0).value(0).toInt(), 1);
        // The next log-on finds nothing pending: the script does not run again.
        m_loja->iniciarLauncher();
        QCOMPARE(m_loja->consultarServidor(contar).value(0).value(0).toInt(), 1);
        QVERIFY(Loja::Esperar([this] { return !m_loja->processos(QStringLiteral("devedid_ezid.exe")).isEmpty(); }, 15000));
        QVERIFY(Vender(2));
        QVERIFY(TodasEnviadas(60000));
    }

    void sigtermEncerraCadaPrograma()
    {
        m_loja->iniciarPrograma(QStringLiteral("PDV/mirtana_module.exe"));
        QVERIFY(Loja::Esperar([this] { return !m_loja->processos(QStringLiteral("mirtana_module.exe")).isEmpty(); }, 15000));
        m_loja->iniciarPrograma(QStringLiteral("Brelsys_launcher.exe"));
        QVERIFY(Loja::Esperar([this] { return !m_loja->processos(QStringLiteral("Brelsys_launcher.exe")).isEmpty(); }, 15000));
        for (const char *p : {"Brelsys_launcher.exe", "brelsys_downloader.exe", "devedid_ezid.exe", "mirtana_module.exe"})
            QVERIFY2(m_loja->encerrar(QString::fromLatin1(p), 5000), p);
    }

    // Nothing marked without the service's 200; the PDV kept its connection throughout
    // (opened again only after the server's restart).
    void nadaMarcadoSemAceite()
    {
        const auto aceitas = m_loja->importacao().notasAceitas();
        const auto marcadas = m_loja->consultarPdv(QStringLiteral("select nfce_num from cupom where web_ex = 1"));
        QCOMPARE(int(marcadas.size()), int(m_vendas.size()));
        for (const auto &l : marcadas)
            QVERIFY2(aceitas.contains(Nd(l.value(0).toInt())), qPrintable(Nd(l.value(0).toInt())));
        QVERIFY(m_loja->pdvAtivo());
        QVERIFY(m_loja->reconexoesPdv() <= 1);
    }

    // The PDV stand-in connected through the Firebird client, which installs its own signal
    // handlers, still ends on SIGTERM rather than waiting to be killed.
    void pdvEncerraComSigterm() { QVERIFY(m_loja->pararPdv(3000)); }

    void cleanupTestCase() { m_loja.reset(); }
};

QTEST_MAIN(TstLoja)
#include "tst_loja.moc"
