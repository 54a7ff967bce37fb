#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/transferencia.h"
#include "tools/assinar_release/assinar.h"
#include "tests/suporte/servidor_http_teste.h"

#include "common/erro.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace launcher;
using ferramentas::RespostaHttp;

class TstTransferencia : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ferramentas::ServidorHttpTeste m_http;
    ferramentas::ParDeChaves m_chaves;
    QByteArray m_conteudo;

    static QByteArray Ler(const QString &c)
    {
        QFile f(c);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Gravar(const QString &c, const QByteArray &d)
    {
        QFile f(c);
        f.open(QIODevice::WriteOnly);
        f.write(d);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_http.iniciar());
        m_chaves = ferramentas::GerarChaves();
        QDir(m_dir.path()).mkpath("srv/Estavel");
        m_conteudo = QByteArray(300000, 'x') + "fim";
        Gravar(m_dir.filePath("srv/Estavel/programa.exe"), m_conteudo);
        QCOMPARE(ferramentas::AssinarArvore(m_dir.filePath("srv"), m_chaves.secreta), 1);
        QVERIFY(QFile::exists(m_dir.filePath("srv/Estavel/programa.exe.sig")));
    }

    void urlDaRelease_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("pasta");
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QByteArray>("esperado");
        QTest::newRow("barra dupla mantida") << "http://h/rel/" << "Estavel/" << "PDV/brelsys.exe"
                                             << QByteArray("http://h/rel//Estavel/PDV/brelsys.exe");
        QTest::newRow("listagem sem pasta") << "http://h/" << "" << "ListaArquivosInstallPDV.txt"
                                            << QByteArray("http://h//ListaArquivosInstallPDV.txt");
        QTest::newRow("espaco e acento") << "http://h/" << "Mirtana/" << "PDV\\SQL MIRTANA ção.fsql"
                                         << QByteArray("http://h//Mirtana/PDV/SQL%20MIRTANA%20%C3%A7%C3%A3o.fsql");
    }
    void urlDaRelease()
    {
        QFETCH(QString, base);
        QFETCH(QString, pasta);
        QFETCH(QString, entrada);
        QFETCH(QByteArray, esperado);
        QCOMPARE(UrlDaRelease(base, pasta, entrada).toEncoded(), esperado);
    }

    void falhaDeixaArquivoAnterior_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("cortar");
        QTest::addColumn<bool>("assinaturaErrada");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("sucesso") << 200 << qint64(-1) << false << "";
        QTest::newRow("status de erro") << 500 << qint64(-1) << false << "HTTP 500";
        QTest::newRow("cortado") << 200 << qint64(100000) << false << "incompleta";
        QTest::newRow("assinatura errada") << 200 << qint64(-1) << true << "Assinatura inválida";
    }
    void falhaDeixaArquivoAnterior()
    {
        QFETCH(int, status);
        QFETCH(qint64, cortar);
        QFETCH(bool, assinaturaErrada);
        QFETCH(QString, motivo);
        const QString srv = m_dir.filePath("srv");
        m_http.definirTratador([=](const ferramentas::RequisicaoHttp &req) {
            RespostaHttp r = ferramentas::ServidorHttpTeste::ServirPasta(srv, "//")(req);
            r.status = r.status == 200 ? status : r.status;
            if (status != 200)
                r.arquivo.clear();
            r.cortarApos = cortar;
            return r;
        });
        const QString destino = m_dir.filePath(QString("inst/%1/programa.exe").arg(QTest::currentDataTag()));
        QDir().mkpath(QFileInfo(destino).absolutePath());
        Gravar(destino, "antigo");

        QByteArray sig = Ler(srv + "/Estavel/programa.exe.sig");
        if (assinaturaErrada)
            sig[5] = char(sig[5] ^ 1);
        VerificadorAssinatura v(m_chaves.publica);
        OpcoesTransferencia o;
        o.tempoLimiteMs = 5000;
        o.verificador = &v;
        o.assinatura = sig;
        qint64 ultimo = -1, total = -1;
        o.progresso = [&](qint64 f, qint64 t) { ultimo = f; total = t; };
        const QUrl url = UrlDaRelease(m_http.base() + "/", "Estavel/", "programa.exe");
        QString erro;
        try {
            BaixarParaArquivo(url, destino, o);
        } catch (const comum::Erro &e) {
            erro = e.mensagem();
        }
        const bool sucesso = status == 200 && cortar < 0 && !assinaturaErrada;
        if (sucesso) {
            QVERIFY2(erro.isEmpty(), qPrintable(erro));
            QCOMPARE(m_http.requisicoes().last().alvo, QByteArray("//Estavel/programa.exe"));
            QCOMPARE(Ler(destino), m_conteudo);
            QCOMPARE(ultimo, m_conteudo.size());
            QCOMPARE(total, m_conteudo.size());
        } else {
            QVERIFY(!erro.isEmpty());
            QVERIFY2(erro.contains(motivo), qPrintable(erro));
            QCOMPARE(Ler(destino), QByteArray("antigo"));
        }
        // Nothing left half-written beside it.
        QCOMPARE(QDir(QFileInfo(destino).absolutePath()).entryList(QDir::Files), QStringList{"programa.exe"});
    }

    void semServidor()
    {
        m_http.definirTratador([](const ferramentas::RequisicaoHttp &) {
            RespostaHttp r;
            r.recusar = true;
            return r;
        });
        QVERIFY_THROWS_EXCEPTION(comum::Erro, BaixarConteudo(QUrl(m_http.base() + "/x.sig"), 2000, 4096));
        m_http.definirTratador([](const ferramentas::RequisicaoHttp &) {
            RespostaHttp r;
            r.corpo = QByteArray(5000, 's');
            return r;
        });
        QVERIFY_THROWS_EXCEPTION(comum::Erro, BaixarConteudo(QUrl(m_http.base() + "/x.sig"), 2000, 4096));
    }

    void assinaturaDoArquivo()
    {
        const QString arq = m_dir.filePath("srv/Estavel/programa.exe");
        const QByteArray sig = Ler(arq + ".sig");
        QCOMPARE(sig.size(), kTamanhoAssinatura);
        QVERIFY(ConferirArquivo(arq, sig, m_chaves.publica));
        QVERIFY(!ConferirArquivo(arq, sig, ferramentas::GerarChaves().publica));
        Gravar(m_dir.filePath("alterado.exe"), m_conteudo + "!");
        QVERIFY(!ConferirArquivo(m_dir.filePath("alterado.exe"), sig, m_chaves.publica));
        QVERIFY(!ConferirArquivo(arq, sig.left(63), m_chaves.publica));
    }

    void chavePublicaDoTexto_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("valida");
        QTest::newRow("hexadecimal") << QString(64, 'a') << true;
        QTest::newRow("com espacos") << " " + QString(64, 'F') + " " << true;
        QTest::newRow("vazia") << "" << false;
        QTest::newRow("curta") << QString(62, 'a') << false;
        QTest::newRow("nao hexadecimal") << QString(63, 'a') + "g" << false;
    }
    void chavePublicaDoTexto()
    {
        QFETCH(QString, texto);
        QFETCH(bool, valida);
        QCOMPARE(ChavePublicaDoTexto(texto).has_value(), valida);
    }
};

QTEST_GUILESS_MAIN(TstTransferencia)
#include "tst_transferencia.moc"
