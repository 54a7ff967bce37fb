/*
 * Runs downloads against a local HTTP or HTTPS test server and checks the bytes, the error text
 * and what is left on disk, then checks deadlines, signatures and public key parsing without the
 * network. One setup step writes a file under a temporary folder and builds the manifest entry
 * that describes it. The transfer tests install a handler on a server, build a URL, call the
 * download functions and turn a thrown comum::Erro into a message to inspect. The plain HTTP
 * server is shared, so a test sets its own handler before it sends anything.
 */
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/manifesto.h"
#include "launcher/nucleo/transferencia.h"
#include "tools/assinar_release/assinar.h"
#include "tests/suporte/certificados_teste.h"
#include "tests/suporte/servidor_http_teste.h"

#include "platform/erro.h"

#include <QFile>
#include <sys/stat.h>
#include <QTemporaryDir>
#include <QTest>

using namespace launcher;
using ferramentas::RespostaHttp;

// Qt Test runs the private slots in declaration order and calls a slot once per row when a
// matching _data slot exists. Members keep their values between slots and rows, so a test that
// needs a changed manifest entry works on a copy of m_entrada.
class TstTransferencia : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ferramentas::ServidorHttpTeste m_http;
    ferramentas::ParDeChaves m_chaves;
    QByteArray m_conteudo;
    EntradaManifesto m_entrada;

    // A file that cannot be opened reads as empty, the same as an empty file. Callers therefore
    // compare against non-empty content, or test existence separately.
    static QByteArray Ler(const QString &c)
    {
        QFile f(c);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces earlier content, and the data is flushed when f goes out of scope. It does not
    // create folders, so callers make the parent folder first.
    static void Gravar(const QString &c, const QByteArray &d)
    {
        QFile f(c);
        f.open(QIODevice::WriteOnly);
        f.write(d);
    }

private slots:
    // Qt Test calls this once before the other tests, and a failure here keeps them from running.
    void initTestCase()
    {
        QVERIFY(m_http.iniciar());
        m_chaves = ferramentas::GerarChaves();
        QDir(m_dir.path()).mkpath("srv/Estavel");
        // 300003 bytes with a distinct tail. A copy cut at 100000 bytes would hold only 'x', so it
        // differs in both length and ending.
        m_conteudo = QByteArray(300000, 'x') + "fim";
        Gravar(m_dir.filePath("srv/Estavel/programa.exe"), m_conteudo);
        m_entrada.caminho = "Estavel/programa.exe";
        m_entrada.tamanho = m_conteudo.size();
        // Size and digest come from the same bytes the server will send, so an unmodified entry
        // matches a complete download.
        m_entrada.sha256 = ResumoDe(m_conteudo);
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
        // The backslash becomes a path separator, the space becomes %20 and the accented letters
        // are percent-encoded as UTF-8, so "ç" becomes %C3%A7.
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
        // Number of body bytes after which the server cuts the reply; -1 sends it whole.
        QTest::addColumn<qint64>("cortar");
        // Selects which field of the expected entry is falsified; empty leaves it correct.
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("sucesso") << 200 << qint64(-1) << "" << "";
        QTest::newRow("status de erro") << 500 << qint64(-1) << "" << "HTTP 500";
        QTest::newRow("cortado") << 200 << qint64(100000) << "" << "incompleta";
        QTest::newRow("SHA-256 de outro arquivo") << 200 << qint64(-1) << "sha" << "SHA-256 diferente do manifesto";
        QTest::newRow("mais longo que a entrada") << 200 << qint64(-1) << "curta" << "Tamanho maior que o esperado";
        QTest::newRow("mais curto que a entrada") << 200 << qint64(-1) << "longa" << "Tamanho diferente do manifesto";
    }
    void falhaDeixaArquivoAnterior()
    {
        QFETCH(int, status);
        QFETCH(qint64, cortar);
        QFETCH(QString, entrada);
        QFETCH(QString, motivo);
        const QString srv = m_dir.filePath("srv");
        m_http.definirTratador([=](const ferramentas::RequisicaoHttp &req) {
            RespostaHttp r = ferramentas::ServidorHttpTeste::ServirPasta(srv, "//")(req);
            // Only a 200 is replaced by the row's status. Any other status from the folder handler
            // stays, so a wrong path is not hidden.
            r.status = r.status == 200 ? status : r.status;
            if (status != 200)
                r.arquivo.clear();
            r.cortarApos = cortar;
            return r;
        });
        // The row name is part of the path, which gives each row its own folder. The directory
        // listing at the end then sees only what this row left.
        const QString destino = m_dir.filePath(QString("inst/%1/programa.exe").arg(QTest::currentDataTag()));
        QDir().mkpath(QFileInfo(destino).absolutePath());
        // An existing file makes the failure rows meaningful: a failed download must leave these
        // bytes in place, and a successful one must replace them.
        Gravar(destino, "antigo");

        EntradaManifesto esperado = m_entrada;
        // Each branch breaks one property. With "sha" the length still agrees, so only the digest
        // can fail. With "curta" the entry says 300002 against 300003 received, and with "longa"
        // it says 300004.
        if (entrada == "sha")
            esperado.sha256 = ResumoDe("outro");
        if (entrada == "curta")
            esperado.tamanho -= 1;
        if (entrada == "longa")
            esperado.tamanho += 1;
        OpcoesTransferencia o;
        o.tempoLimiteMs = 5000;
        qint64 ultimo = -1, total = -1;
        // Keeps only the latest report. After success both values must equal the full size, so the
        // final call has to announce completion.
        o.progresso = [&](qint64 f, qint64 t) { ultimo = f; total = t; };
        const QUrl url = UrlDaRelease(m_http.base() + "/", "Estavel/", "programa.exe");
        QString erro;
        try {
            BaixarParaArquivo(url, destino, esperado, o);
        } catch (const comum::Erro &e) {
            erro = e.mensagem();
        }
        const bool sucesso = status == 200 && cortar < 0 && entrada.isEmpty();
        if (sucesso) {
            QVERIFY2(erro.isEmpty(), qPrintable(erro));
            // m_http.base() + "/" plus the inserted separator yields two slashes, and the request
            // must reach the server with both.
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

    // A release server with a CA of its own: trusted through the CA file, beside the system's
    // CAs; refused without it, and for a certificate issued for another host.
    void httpsComCaPropria_data()
    {
        QTest::addColumn<QString>("nomes");     // the certificate's names
        QTest::addColumn<bool>("comCa");
        QTest::addColumn<bool>("aceito");
        QTest::newRow("com o arquivo de CA") << "IP:127.0.0.1" << true << true;
        QTest::newRow("sem o arquivo de CA") << "IP:127.0.0.1" << false << false;
        QTest::newRow("outro host") << "DNS:outro.exemplo" << true << false;
    }

    void httpsComCaPropria()
    {
        QFETCH(QString, nomes);
        QFETCH(bool, comCa);
        QFETCH(bool, aceito);
        const auto cert = ferramentas::CertificadosTeste::Criar(m_dir.filePath("tls"), "release", nomes);
        ferramentas::ServidorHttpTeste https;
        // TLS is configured before the server starts listening.
        https.usarTls(cert.certificado, cert.chave);
        QVERIFY(https.iniciar());
        https.definirTratador(ferramentas::ServidorHttpTeste::ServirPasta(m_dir.filePath("srv")));
        OpcoesTransferencia o;
        o.tempoLimiteMs = 5000;
        if (comCa)
            o.arquivoCA = cert.ca;
        const QUrl url = UrlDaRelease(https.base(), "Estavel/", "programa.exe");
        QVERIFY(url.scheme() == "https");
        const QString destino = m_dir.filePath("https/programa.exe");
        // The rows share this path, and the accepted row leaves a file there. Removing it makes
        // the later existence check speak for the current row.
        QFile::remove(destino);
        QString erro;
        try {
            // The limit equals the body size, so a body exactly at the limit must be accepted.
            QCOMPARE(BaixarConteudo(url, m_conteudo.size(), o), m_conteudo);
            BaixarParaArquivo(url, destino, m_entrada, o);
        } catch (const comum::Erro &e) {
            erro = e.mensagem();
        }
        if (aceito) {
            QCOMPARE(erro, QString());
            QCOMPARE(Ler(destino), m_conteudo);
        } else {
            QVERIFY2(erro.startsWith("Falha ao conectar em 127.0.0.1: "), qPrintable(erro));
            QVERIFY(!QFile::exists(destino));
            // Refusal has to happen while connecting, before any HTTP request is sent.
            QCOMPARE(https.requisicoes().size(), 0);
        }
    }

    // Two ways for an in-memory download to fail by exception: a server that refuses, then a
    // 5000-byte body against a limit of 4096.
    void semServidor()
    {
        m_http.definirTratador([](const ferramentas::RequisicaoHttp &) {
            RespostaHttp r;
            r.recusar = true;
            return r;
        });
        OpcoesTransferencia o;
        o.tempoLimiteMs = 2000;
        QVERIFY_THROWS_EXCEPTION(comum::Erro, BaixarConteudo(QUrl(m_http.base() + "/x.sig"), 4096, o));
        m_http.definirTratador([](const ferramentas::RequisicaoHttp &) {
            RespostaHttp r;
            r.corpo = QByteArray(5000, 's');
            return r;
        });
        QVERIFY_THROWS_EXCEPTION(comum::Erro, BaixarConteudo(QUrl(m_http.base() + "/x.sig"), 4096, o));
    }

    // A body with no length announced and far longer than the entry: the transfer stops
    // just past the entry's size, and the file never takes more disk than the entry.
    void dadosSemFimParamNoTamanho()
    {
        const QString enorme = m_dir.filePath("enorme");
        QFile f(enorme);
        // Sets a length of 1 GiB without writing data, so filesystems with sparse files need
        // almost no space for it.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(qint64(1) << 30));
        f.close();
        m_http.definirTratador([enorme](const ferramentas::RequisicaoHttp &) {
            RespostaHttp r;
            r.arquivo = enorme;
            r.semTamanho = true;
            return r;
        });
        EntradaManifesto esperado;
        esperado.caminho = "x";
        esperado.tamanho = 700000;
        esperado.sha256 = ResumoDe("x");
        const QString destino = m_dir.filePath("semfim/arquivo.bin");
        qint64 maiorOcupado = 0, maiorRecebido = 0;
        OpcoesTransferencia o;
        o.tempoLimiteMs = 5000;
        o.progresso = [&](qint64 feitos, qint64) {
            struct stat st {};
            // st_blocks counts 512-byte units actually allocated, which reveals disk use that the
            // file's length alone might not. The sample is taken during progress calls, while the
            // temporary file exists.
            if (::stat(QFile::encodeName(destino + ".baixando~").constData(), &st) == 0)
                maiorOcupado = qMax<qint64>(maiorOcupado, qint64(st.st_blocks) * 512);
            maiorRecebido = qMax(maiorRecebido, feitos);
        };
        QString erro;
        try {
            BaixarParaArquivo(QUrl(m_http.base() + "/enorme"), destino, esperado, o);
        } catch (const comum::Erro &e) {
            erro = e.mensagem();
        }
        QVERIFY2(erro.contains("Tamanho maior que o esperado"), qPrintable(erro));
        QVERIFY(maiorRecebido <= esperado.tamanho);
        // Allows 4096 bytes for rounding up to a filesystem block: at most 704096 for a
        // 700000-byte entry.
        QVERIFY(maiorOcupado <= esperado.tamanho + 4096);
        QVERIFY(!QFile::exists(destino) && !QFile::exists(destino + ".baixando~"));
    }

    // The whole file must arrive within its deadline, however steadily the bytes trickle.
    void prazoTotalProporcionalAoTamanho()
    {
        OpcoesTransferencia o;
        o.tempoLimiteMs = 1000;
        o.taxaMinima = 1000;
        QCOMPARE(PrazoTotalMs(0, o), qint64(1000));
        // The deadline is the base limit plus the time the size takes at the minimum rate: 5000
        // bytes at 1000 bytes per second add 5000 ms to 1000 ms.
        QCOMPARE(PrazoTotalMs(5000, o), qint64(6000));
        o.taxaMinima = 32 * 1024;
        // 1 GiB at 32 KiB per second takes 32768 s, giving 32769000 ms. The size is 64-bit because
        // bytes times 1000 would overflow 32 bits.
        QCOMPARE(PrazoTotalMs(qint64(1) << 30, o), qint64(1000) + (qint64(1) << 30) / (32 * 1024) * 1000);
    }

    // A signature must fail with another key, with one byte added to the data, and when truncated.
    // The public key must also be derivable from the secret one.
    void assinaturaDosDados()
    {
        const QByteArray dados = "MANIFESTO BRELSYS 1\n";
        const QByteArray sig = Assinar(dados, m_chaves.secreta);
        QCOMPARE(sig.size(), kTamanhoAssinatura);
        QVERIFY(AssinaturaConfere(dados, sig, m_chaves.publica));
        QVERIFY(!AssinaturaConfere(dados, sig, ferramentas::GerarChaves().publica));
        QVERIFY(!AssinaturaConfere(dados + "!", sig, m_chaves.publica));
        QVERIFY(!AssinaturaConfere(dados, sig.left(63), m_chaves.publica));
        QCOMPARE(ChavePublicaDaSecreta(m_chaves.secreta), m_chaves.publica);
    }

    // A valid key is 64 hexadecimal digits in either case, with surrounding spaces ignored. The
    // last row has the right length, so only its final "g" can cause rejection.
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

// Supplies a main with no GUI application, so the tests run without a display. The .moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstTransferencia)
#include "tst_transferencia.moc"
