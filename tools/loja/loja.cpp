#include "tools/loja/loja.h"

#include "platform/erro.h"
#include "common/ini.h"
#include "common/regional.h"
#include "common/texto.h"
#include "launcher/nucleo/manifesto.h"
#include "tools/assinar_release/assinar.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace ferramentas {

namespace {

// The PDV's database: what the PDV keeps and the suite reads or writes.
const char kEsquemaPdv[] =
    "CREATE TABLE PARAMETROS (ID INTEGER NOT NULL PRIMARY KEY, BANCO_HOST VARCHAR(40));"
    "INSERT INTO PARAMETROS (ID, BANCO_HOST) VALUES (1, 'localhost');"
    "CREATE TABLE emitente (cnpj VARCHAR(20));"
    "CREATE SEQUENCE gen_cupom;"
    "CREATE TABLE cupom (id INTEGER NOT NULL PRIMARY KEY, nfce_num INTEGER NOT NULL, chave_nfce VARCHAR(44),"
    " data DATE, hora TIME, valor NUMERIC(15,2), cancelado INTEGER DEFAULT 0, offline INTEGER DEFAULT 0,"
    " web_ex INTEGER DEFAULT 0);"
    "CREATE INDEX cupom_web_ex ON cupom (web_ex);"
    "CREATE SEQUENCE gen_fechamento;"
    "CREATE TABLE WEB_FECHAMENTOS (codigo INTEGER NOT NULL PRIMARY KEY, json BLOB SUB_TYPE TEXT,"
    " ex INTEGER DEFAULT 0, erro_envio VARCHAR(200))";

// The server database: the company's record, payment forms, and the versions the releases'
// scripts recorded.
const char kEsquemaServidor[] =
    "CREATE TABLE C000004 (CODIGO INTEGER, FILIAL VARCHAR(80), CNPJ VARCHAR(20), FANTASIA VARCHAR(80),"
    " TELEFONE VARCHAR(20), BAIRRO VARCHAR(60), ENDERECO VARCHAR(80), ENDERECO_NUMERO VARCHAR(10),"
    " NUMERO VARCHAR(10), COMPLEMENTO VARCHAR(60), UF VARCHAR(2), CEP VARCHAR(10), CIDADE VARCHAR(60));"
    "INSERT INTO C000004 (CODIGO, FILIAL) VALUES (1, 'LOJA NOVA');"
    "CREATE TABLE C000014 (CODIGO VARCHAR(10), FORMAPGTO VARCHAR(40), TIPO INTEGER);"
    "CREATE TABLE LOJA_VERSOES (VERSAO VARCHAR(20), APLICADA TIMESTAMP)";

// Published as ListaArquivosInstallTudo.txt, with paths relative to "Estavel/". montarRelease()
// writes these same five files there, so an entry added here needs its file written there too.
// Under wine the package's libraries are appended to a copy of this list.
const QStringList kListaInstalacao{
    QStringLiteral("brelsys_downloader.exe"),
    QStringLiteral("PDV/mirtana_module.exe"),
    QStringLiteral("PDV/devedid_ezid.exe"),
    QStringLiteral("PDV/mirtana_module/MirtanaConfig.ini"),
    QStringLiteral("PDV/mirtana_module/estilo.style"),
};

// Published as ListaArquivosMirtana.txt, with paths relative to "Mirtana/", where publicar()
// writes the same five files. The script's name contains a space, which the list allows because it
// holds one path a line.
const QStringList kListaMirtana{
    QStringLiteral("Brelsys_launcher.exe"),
    QStringLiteral("brelsys_downloader.exe"),
    QStringLiteral("PDV/devedid_ezid.exe"),
    QStringLiteral("PDV/mirtana_module.exe"),
    QStringLiteral("PDV/SQL MIRTANA.fsql"),
};

// The suite's programs by their built names, and where the Windows package has each.
QString NoPacote(const QString &programa)
{
    // Only the two programs below live under "PDV/" in the package, and the synchroniser also
    // changes its name there. A name that matches neither is taken to be at the package's root,
    // unchanged.
    if (programa == QLatin1String("mirtana_module.exe"))
        return QStringLiteral("PDV/mirtana_module.exe");
    if (programa == QLatin1String("mirtana_sync.exe"))
        return QStringLiteral("PDV/devedid_ezid.exe");
    return programa;
}

// The name of this machine's file in a command line of a Windows program under wine:
// "Z:\pasta\x.exe" and "\pasta\x.exe" (a path on the current drive, Z:) are "/pasta/x.exe".
QString CaminhoDaLinhaWine(QString argumento)
{
    // The slashes are turned first and the drive is cut afterwards: "Z:\loja\raiz\x.exe" becomes
    // "Z:/loja/raiz/x.exe" and then "/loja/raiz/x.exe". The drive is recognised by the colon in
    // second place, whatever the letter. The result can then be compared with the store's folder
    // as Linux names it.
    argumento.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (argumento.size() >= 2 && argumento.at(1) == QLatin1Char(':'))
        argumento.remove(0, 2);
    return argumento;
}

// Long enough for a demonstration that runs for days.
constexpr int kDiasValidade = 30;

QString Hex(const QByteArray &b)
{
    return QString::fromLatin1(b.toHex());
}

void Gravar(const QString &caminho, const QByteArray &conteudo)
{
    QDir().mkpath(QFileInfo(caminho).path());
    comum::GravarArquivo(caminho, conteudo);
}

// The last entry gets its line end as well, so a list of two entries has two CRLF pairs.
QString Lista(const QStringList &entradas)
{
    return entradas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace

// Members are initialised in the order the class declares them, so m_op has to be declared before
// m_mariadb, which reads it here. Past the first initialiser the parameter has been moved from;
// use m_op instead.
Loja::Loja(OpcoesLoja opcoes)
    : m_op(std::move(opcoes))
    // Under wine a CA file cannot be trusted (wine's certificate chain engine refuses it):
    // the Windows store's web database goes without TLS, as its settings allow.
    , m_mariadb(m_op.windows.pacote.isEmpty())
{
    // 40 lowercase hexadecimal characters, as the chain issues them.
    QByteArray aleatorio(20, Qt::Uninitialized);
    // bounded(256) excludes its limit, so a byte takes any value from 0 to 255; the 20 bytes give
    // the 40 digits. The same token goes to the import service and to the synchroniser's settings.
    for (char &c : aleatorio)
        c = char(QRandomGenerator::system()->bounded(256));
    m_token = Hex(aleatorio);
}

Loja::~Loja()
{
    // These three get five seconds to end by themselves after a SIGTERM and are killed if they are
    // still there. The programs of the next loop are killed at once.
    for (const char *p : {"brelsys_downloader.exe", "devedid_ezid.exe", "mirtana_module.exe"}) {
        if (!encerrar(QString::fromLatin1(p), 5000))
            matar(QString::fromLatin1(p));
    }
    for (const QString &p : {QStringLiteral("Brelsys_launcher.exe"), QStringLiteral("instalar_brelsys.exe"),
                             QStringLiteral("atendente.exe")})
        matar(p);
    // Comes after the programs have been ended one by one, and clears what is left in the wine
    // prefix before the services and databases go away.
    if (windows())
        encerrarWine();
    pararPdv();
    // Null when montar() failed before prepararServicos(), since the service is created there and
    // not in the constructor.
    if (m_importacao)
        m_importacao->parar();
    m_release.parar();
    m_cnpj.parar();
    m_mariadb.parar();
    m_firebird.parar();
}

QString Loja::raiz() const { return QDir(m_op.pasta).filePath(QStringLiteral("raiz")); }
QString Loja::pastaDados() const { return raiz() + QStringLiteral("/PDV/mirtana_module"); }
QString Loja::bancoPdv() const { return raiz() + QStringLiteral("/PDV/BD/DATPDV.FDB"); }
QString Loja::bancoServidor() const { return raiz() + QStringLiteral("/Server/BD/BASE.FDB"); }
QString Loja::logSync() const { return raiz() + QStringLiteral("/PDV/log_mirtanasync.txt"); }
QString Loja::logLauncher() const { return raiz() + QStringLiteral("/log_launcher.txt"); }
QString Loja::brelsysIni() const { return raiz() + QStringLiteral("/brelsys.ini"); }
QString Loja::pastaRelease() const { return QDir(m_op.pasta).filePath(QStringLiteral("release")); }

// Also carries statements that return no rows: criarBancos() inserts the emitente row through it.
QList<QVariantList> Loja::consultarPdv(const QString &sql, const QVariantList &parametros)
{
    return m_firebird.consultar(bancoPdv(), sql, parametros);
}

QList<QVariantList> Loja::consultarServidor(const QString &sql, const QVariantList &parametros)
{
    return m_firebird.consultar(bancoServidor(), sql, parametros);
}

// Polls the condition about every 50 ms and handles this thread's events in between, so slots and
// timers may run while a caller waits. The condition is tested before the clock: a limit of 0
// still tests once, and a condition met during the last sleep still counts. A limit of -1 waits
// without end.
bool Loja::Esperar(const std::function<bool()> &condicao, int limiteMs)
{
    QDeadlineTimer prazo(limiteMs);
    while (!condicao()) {
        if (prazo.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return true;
}

void Loja::montar()
{
    // Whatever an earlier run left in the folder goes away here, so records worth keeping have to
    // be copied out before the next montar().
    QDir(m_op.pasta).removeRecursively();
    QDir().mkpath(raiz());
    // The programs started from here find the installation, and keep their log-on entries
    // and desktop shortcuts inside the store's folder.
    qputenv("VIVIVOZOZA_RAIZ", raiz().toUtf8());
    // These change the environment of this very process and are inherited by what it starts
    // afterwards, so they have to be set before the first program runs.
    qputenv("HOME", QDir(m_op.pasta).filePath(QStringLiteral("casa")).toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(m_op.pasta).filePath(QStringLiteral("casa/.config")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", QDir(m_op.pasta).filePath(QStringLiteral("xdg")).toUtf8());
    QDir().mkpath(QDir(m_op.pasta).filePath(QStringLiteral("casa/Desktop")));
    if (windows()) {
        // The programs under wine: the store's own prefix, no toolkit platform but Windows'
        // own, and the database comparison tool's stand-in records its calls in the store.
        qputenv("WINEPREFIX", m_op.windows.prefixo.toUtf8());
        qunsetenv("QT_QPA_PLATFORM");
        qputenv("MIRTANA_CHAMADAS", QDir(m_op.pasta).filePath(QStringLiteral("comparacoes.txt")).toUtf8());
    }

    // Anything derived from std::exception that the databases throw leaves here as a Falha marked
    // "banco: ", so callers have one type to catch for a store that did not come up.
    try {
        m_firebird.iniciar();
        criarBancos();
        m_mariadb.iniciar();
        prepararWeb();
    } catch (const std::exception &e) {
        throw Falha(std::string("banco: ") + e.what());
    }
    prepararServicos();
    gravarConfiguracao();
    publicarRaiz();
    montarRelease();
    iniciarPdv();
}

void Loja::criarBancos()
{
    // The folders have to exist before the server is asked to create database files in them.
    QDir().mkpath(QFileInfo(bancoPdv()).path());
    QDir().mkpath(QFileInfo(bancoServidor()).path());
    m_firebird.criarBanco(bancoPdv(), QString::fromLatin1(kEsquemaPdv));
    m_firebird.criarBanco(bancoServidor(), QString::fromLatin1(kEsquemaServidor));
    consultarPdv(QStringLiteral("insert into emitente (cnpj) values (?)"), {QStringLiteral("12.345.678/0001-99")});
}

void Loja::prepararWeb()
{
    m_mariadb.executar(QStringLiteral("CREATE TABLE mirtana_lojas (id INT AUTO_INCREMENT PRIMARY KEY, cnpj VARCHAR(20),"
                                      " formas_adc VARCHAR(200), promo_a1 BOOLEAN, promo_a2 BOOLEAN, att_cafe BOOLEAN)"));
    m_mariadb.executar(QStringLiteral("INSERT INTO mirtana_lojas (cnpj, formas_adc, promo_a1, promo_a2, att_cafe)"
                                      " VALUES (?, '', 0, 0, 0)"),
                       {kCnpj});
    // The versoes table is not created here: it has to exist once m_mariadb.iniciar() has
    // returned. Version 1 is dated a day back, so its release date is already past when a program
    // reads it.
    m_mariadb.executar(QStringLiteral("INSERT INTO versoes (programa, versao, cancelado, data_release, quantidade_dia)"
                                      " VALUES (2, 1, 0, NOW() - INTERVAL 1 DAY, 0)"));
}

void Loja::prepararServicos()
{
    // Takes the token from the constructor; gravarConfiguracao() writes the same one for the
    // synchroniser, so both sides agree without a further exchange.
    m_importacao = std::make_unique<ServicoImportacao>(m_token, QDir(m_op.pasta).filePath(QStringLiteral("recebidos")));
    m_cnpj.definirTratador([](const RequisicaoHttp &req) {
        RespostaHttp r;
        r.cabecalhos.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
        // One exact path is answered with the company's record. Any other number, or the same one
        // written differently, gets the 404 and its error text.
        if (req.alvo != "/v1/cnpj/" + kCnpj.toUtf8()) {
            r.status = 404;
            r.corpo = "{\"status\":\"ERROR\",\"message\":\"CNPJ inválido\"}";
            return r;
        }
        r.corpo = QStringLiteral("{\"nome\":\"SUCOS DA PRAÇA LTDA\",\"cnpj\":\"12.345.678/0001-99\",\"telefone\":\"(11) 3333-4444\","
                                 "\"fantasia\":\"SUCOS DA PRAÇA\",\"bairro\":\"CENTRO\",\"logradouro\":\"RUA DAS FRUTAS\","
                                 "\"numero\":\"100\",\"cep\":\"01.001-000\",\"municipio\":\"SÃO PAULO\",\"uf\":\"SP\","
                                 "\"complemento\":\"LOJA 2\"}")
                      .toUtf8();
        return r;
    });
    // The test stops at the first service that does not start, and the ones after it are then not
    // started at all.
    if (!m_importacao->iniciar() || !m_cnpj.iniciar() || !m_release.iniciar())
        throw Falha("serviços em 127.0.0.1 não iniciaram");
    // The folder does not exist yet at this point. publicarRaiz() and montarRelease() fill it
    // before any program of the suite is started.
    m_release.definirTratador(ServidorHttpTeste::ServirPasta(pastaRelease()));
}

// Copies what the running servers report about themselves (hosts, ports, passwords, addresses)
// into the files the programs read. Called earlier, it would have no real values to write.
void Loja::gravarConfiguracao()
{
    comum::ArquivoIni ini(brelsysIni());
    const QString s = QStringLiteral("config");
    auto gravar = [&](const char *chave, const QString &valor) { ini.gravarTexto(s, QString::fromLatin1(chave), valor); };
    // Both version entries start at the same number, the one montarRelease() signs, so the
    // installation begins level with the published release.
    gravar("versaoGeral", comum::FormatarGeral(m_versao));
    gravar("versaoGeralUp", comum::FormatarGeral(m_versao));
    gravar("webHost", m_mariadb.host());
    gravar("webPorta", QString::number(m_mariadb.porta()));
    // One or the other is written: without TLS there is no CA file to name, and with it the
    // programs need the file to check the database's certificate.
    if (windows())
        gravar("webTls", QStringLiteral("0"));
    else
        gravar("webArquivoCA", m_mariadb.arquivoCA());
    gravar("webBanco", m_mariadb.banco());
    gravar("webUsuario", m_mariadb.usuario());
    gravar("webSenha", m_mariadb.senha());
    gravar("urlRelease", m_release.base() + QLatin1Char('/'));
    gravar("hostFirebird", m_firebird.host());
    gravar("senhaFirebird", m_firebird.senha());
    gravar("urlConsultaCnpj", m_cnpj.base());
    gravar("esperaMs", QString::number(m_op.esperaLauncherMs));
    gravar("tempoLimiteHttpMs", QString::number(m_op.limiteHttpMs));

    // The synchroniser's settings, beside it; the PDV database through the server.
    comum::ArquivoIni sync(raiz() + QStringLiteral("/PDV/mirtana_sync.ini"));
    const QString c = QStringLiteral("config");
    // Under wine as in a store: the root's name, which the synchroniser takes to the root it runs in.
    sync.gravarTexto(c, QStringLiteral("banco"),
                     m_firebird.host() + QLatin1Char(':')
                         + (windows() ? QStringLiteral("C:\\Vivivozoza\\PDV\\BD\\DATPDV.FDB") : bancoPdv()));
    sync.gravarTexto(c, QStringLiteral("usuario"), QStringLiteral("SYSDBA"));
    sync.gravarTexto(c, QStringLiteral("senha"), m_firebird.senha());
    sync.gravarTexto(c, QStringLiteral("url_base"), m_importacao->base());
    sync.gravarTexto(c, QStringLiteral("token"), m_token);
    sync.gravarTexto(c, QStringLiteral("intervalo_ms"), QString::number(m_op.intervaloSyncMs));
    sync.gravarTexto(c, QStringLiteral("espera_envio_ms"), QString::number(m_op.esperaEnvioMs));
    sync.gravarTexto(c, QStringLiteral("limite_http_ms"), QString::number(m_op.limiteHttpMs));
    // An invoice that met the service down or busy waits half a pass before its next try,
    // doubling up to four passes.
    sync.gravarTexto(c, QStringLiteral("atraso_repeticao_ms"), QString::number(m_op.intervaloSyncMs / 2));
    // With an interval of 2000 ms the first wait is 1000 ms and the ceiling 8000 ms, reached at
    // the fourth wait: 1000, 2000, 4000, 8000. The halving above is a whole-number division.
    sync.gravarTexto(c, QStringLiteral("atraso_repeticao_max_ms"), QString::number(m_op.intervaloSyncMs * 4));
    // Both files hold passwords, and this one the service's token too, so they are left readable
    // and writable by their owner alone.
    QFile::setPermissions(sync.caminho(), QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(ini.caminho(), QFile::ReadOwner | QFile::WriteOwner);

    // The PDV stand-in's own settings: its database and NFC-e folder.
    const QString pdv = QDir(m_op.pasta).filePath(QStringLiteral("pdv"));
    QDir().mkpath(pdv);
    comum::ArquivoIni reg(pdv + QStringLiteral("/registro.ini"));
    const QString r = QStringLiteral("registro");
    reg.gravarTexto(r, QStringLiteral("hostFirebird"), m_firebird.host());
    reg.gravarTexto(r, QStringLiteral("banco"), bancoPdv());
    reg.gravarTexto(r, QStringLiteral("senha"), m_firebird.senha());
    reg.gravarTexto(r, QStringLiteral("pastaNfce"), raiz() + QStringLiteral("/PDV/NFCe"));
    reg.gravarTexto(r, QStringLiteral("cnpj"), kCnpj);
    QFile::setPermissions(reg.caminho(), QFile::ReadOwner | QFile::WriteOwner);

    // The answers that instalar() hands to the installer with --respostas.
    comum::ArquivoIni respostas(QDir(m_op.pasta).filePath(QStringLiteral("instalador/respostas.ini")));
    QDir().mkpath(QFileInfo(respostas.caminho()).path());
    respostas.gravarTexto(QStringLiteral("assistente"), QStringLiteral("tipo"), QStringLiteral("5"));
    respostas.gravarTexto(QStringLiteral("assistente"), QStringLiteral("cnpj"), kCnpj);
}

// The existing file is removed first because QFile::copy() refuses to overwrite. On Linux a
// program still running from the old file keeps it, while the path already leads to the new one.
// The copy keeps the permissions of the source, the execute bit included.
void Loja::copiarPrograma(const QString &programa, const QString &destino)
{
    const QString origem = windows() ? QDir(m_op.windows.pacote).filePath(NoPacote(programa))
                                     : QDir(m_op.programas).filePath(programa);
    QDir().mkpath(QFileInfo(destino).path());
    QFile::remove(destino);
    if (!QFile::copy(origem, destino))
        throw Falha(("programa não copiado: " + origem).toStdString());
}

// Lays out what a first installation downloads: the list, the files under "Estavel/" and the
// tools. The signature comes at the end, once the files it has to cover are in place.
void Loja::montarRelease()
{
    const QString rel = pastaRelease();
    const QString estavel = rel + QStringLiteral("/Estavel/");
    QStringList instalacao = kListaInstalacao;
    if (windows()) {
        // Every library and plug-in beside the programs comes with the installation too.
        for (const QString &arquivo : arquivosPacote(QString()) + arquivosPacote(QStringLiteral("PDV"))) {
            // The programs are left out of this loop because the ones an installation needs are
            // already in the fixed list and are copied below.
            if (arquivo.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
                continue;
            instalacao << arquivo;
            Gravar(estavel + arquivo, comum::LerArquivo(QDir(m_op.windows.pacote).filePath(arquivo)));
        }
    }
    Gravar(rel + QStringLiteral("/ListaArquivosInstallTudo.txt"), Lista(instalacao).toUtf8());
    copiarPrograma(QStringLiteral("brelsys_downloader.exe"), estavel + QStringLiteral("brelsys_downloader.exe"));
    copiarPrograma(QStringLiteral("mirtana_module.exe"), estavel + QStringLiteral("PDV/mirtana_module.exe"));
    copiarPrograma(QStringLiteral("mirtana_sync.exe"), estavel + QStringLiteral("PDV/devedid_ezid.exe"));
    Gravar(estavel + QStringLiteral("PDV/mirtana_module/MirtanaConfig.ini"),
           comum::LerArquivo(QDir(m_op.catalogo).filePath(QStringLiteral("MirtanaConfig.ini"))));
    Gravar(estavel + QStringLiteral("PDV/mirtana_module/estilo.style"),
           comum::LerArquivo(QDir(m_op.catalogo).filePath(QStringLiteral("estilo.style"))));
    if (windows()) {
        // The package's 7-Zip; the database comparison is a program that only ends well.
        for (const char *f : {"7z.exe", "7z.dll"})
            Gravar(rel + QStringLiteral("/Ferramentas/") + QLatin1String(f),
                   comum::LerArquivo(m_op.windows.pacote + QStringLiteral("/Ferramentas/") + QLatin1String(f)));
        Gravar(rel + QStringLiteral("/Ferramentas/BaseDiff.exe"), comum::LerArquivo(m_op.windows.comparacao));
    } else {
        // The tools the launcher fetches: 7-Zip of the system, no database comparison here.
        Gravar(rel + QStringLiteral("/Ferramentas/7z.exe"), "#!/bin/sh\nexec 7z \"$@\"\n");
        Gravar(rel + QStringLiteral("/Ferramentas/7z.dll"), "\n");
        Gravar(rel + QStringLiteral("/Ferramentas/BaseDiff.exe"), "#!/bin/sh\nexit 0\n");
    }
    // Release 1 is what the installation brings: the chain list appears with release 2.
    assinarRelease(m_versao);
}

// Sets up the chain of trust: the key in "brelsys.ini" vouches for the root file, which names the
// key that signs the releases. The root's secret half is a local and is gone on return, so no
// second root file can be signed with it. A second call would make new keys, and the tree would
// need signing again.
void Loja::publicarRaiz()
{
    // The maker's secret keys never reach a file: the root key signs the first root file,
    // which names the release key that signs every manifest of this store's releases.
    const ParDeChaves chaveRaiz = GerarChaves();
    const ParDeChaves chaveRelease = GerarChaves();
    m_chaveRelease = chaveRelease.secreta;
    try {
        Gravar(pastaRelease() + QLatin1Char('/') + launcher::CaminhoRaizRemota(1),
               CriarRaiz(1, chaveRaiz.publica, {chaveRelease.publica}, chaveRaiz.secreta));
    } catch (const comum::Erro &e) {
        throw Falha(("arquivo raiz: " + e.mensagem()).toStdString());
    }
    // Written into the store's settings (not the release): the installation trusts the root.
    comum::ArquivoIni ini(brelsysIni());
    ini.gravarTexto(QStringLiteral("config"), QStringLiteral("chavePublicaRelease"), Hex(chaveRaiz.publica));
}

// Has to follow the last change to the release's files, since it signs the folder as it stands.
// The number is written in its short form, so 2.0 is signed as "2".
void Loja::assinarRelease(double versao)
{
    try {
        AssinarRelease(pastaRelease(), QString::number(versao), kDiasValidade, m_chaveRelease);
    } catch (const comum::Erro &e) {
        throw Falha(("assinatura da release: " + e.mensagem()).toStdString());
    }
}

// Puts out the next whole version. The files, the list and the signature come before the row in
// versoes, so that a program that learns of the new number finds its tree complete. m_versao moves
// last: if a step throws, the next call builds the same number again over what was written.
void Loja::publicar()
{
    const double nova = m_versao + 1;
    const QString mirtana = pastaRelease() + QStringLiteral("/Mirtana/");
    copiarPrograma(QStringLiteral("Brelsys_launcher.exe"), mirtana + QStringLiteral("Brelsys_launcher.exe"));
    copiarPrograma(QStringLiteral("brelsys_downloader.exe"), mirtana + QStringLiteral("brelsys_downloader.exe"));
    copiarPrograma(QStringLiteral("mirtana_sync.exe"), mirtana + QStringLiteral("PDV/devedid_ezid.exe"));
    copiarPrograma(QStringLiteral("mirtana_module.exe"), mirtana + QStringLiteral("PDV/mirtana_module.exe"));
    // Each release's programs differ from the last one's, so that the launcher replaces the
    // running ones (on Windows it must end them first): bytes after the image change nothing
    // the system runs.
    for (const char *programa : {"Brelsys_launcher.exe", "brelsys_downloader.exe", "PDV/devedid_ezid.exe", "PDV/mirtana_module.exe"}) {
        // copiarPrograma() has just brought a fresh copy, so the marks do not pile up: the
        // programs of release 3 end in "# release 3" alone. The flush is checked too, because a
        // full disk may show only when the buffer is written out.
        QFile f(mirtana + QLatin1String(programa));
        if (!f.open(QIODevice::Append) || f.write(QByteArray("\n# release ") + QByteArray::number(nova) + '\n') < 0 || !f.flush())
            throw Falha(("programa da release não marcado: " + f.fileName()).toStdString());
    }
    // The last line of a script never starts a statement: it ends with an empty line.
    Gravar(mirtana + QStringLiteral("PDV/SQL MIRTANA.fsql"),
           QStringLiteral("INSERT INTO LOJA_VERSOES (VERSAO, APLICADA)\r\nVALUES ('%1', CURRENT_TIMESTAMP);\r\n\r\n")
               .arg(QString::number(nova))
               .toUtf8());
    Gravar(pastaRelease() + QStringLiteral("/ListaArquivosMirtana.txt"), Lista(kListaMirtana).toUtf8());
    assinarRelease(nova);
    // Dated a minute back, so the release is already due when a program next asks.
    m_mariadb.executar(QStringLiteral("INSERT INTO versoes (programa, versao, cancelado, data_release, quantidade_dia)"
                                      " VALUES (2, ?, 0, NOW() - INTERVAL 1 MINUTE, 0)"),
                       {nova});
    m_versao = nova;
}

void Loja::iniciarPdv()
{
    if (m_pdv && m_pdv->state() != QProcess::NotRunning)
        return;
    const QString pdv = QDir(m_op.pasta).filePath(QStringLiteral("pdv"));
    QDir().mkpath(pastaDados() + QStringLiteral("/Comandos"));
    m_pdv = std::make_unique<QProcess>();
    // Appended, not truncated: the output of earlier starts stays, and reconexoesPdv() counts over
    // all of it.
    m_pdv->setStandardOutputFile(pdv + QStringLiteral("/saida.txt"), QIODevice::Append);
    m_pdv->setStandardErrorFile(pdv + QStringLiteral("/saida.txt"), QIODevice::Append);
    m_pdv->start(QDir(m_op.programas).filePath(QStringLiteral("pdv_simulado")),
                 {QStringLiteral("--dados"), pastaDados(), QStringLiteral("--catalogo"), m_op.catalogo,
                  QStringLiteral("--estado"), pdv, QStringLiteral("--registro"), pdv + QStringLiteral("/registro.ini")});
    if (!m_pdv->waitForStarted(10000))
        throw Falha("o PDV de demonstração não iniciou");
}

bool Loja::pararPdv(int carenciaMs)
{
    if (!m_pdv)
        return true;
    m_pdv->terminate();
    const bool terminou = m_pdv->waitForFinished(carenciaMs);
    if (!terminou) {
        m_pdv->kill();
        m_pdv->waitForFinished(5000);
    }
    m_pdv.reset();
    return terminou;
}

qint64 Loja::matarPdv()
{
    if (!m_pdv)
        return 0;
    QElapsedTimer t;
    t.start();
    m_pdv->kill();
    const bool fim = m_pdv->waitForFinished(5000);
    m_pdv.reset();
    return fim ? t.elapsed() : -1;
}

// Swaps the handler of the release server while its address stays the same, so the programs'
// settings remain valid. Normal undoes the other two. The delay counts in Lento alone, where it is
// added to each request before the file is served.
void Loja::definirRelease(ModoRelease modo, int atrasoMs)
{
    const auto servir = ServidorHttpTeste::ServirPasta(pastaRelease());
    switch (modo) {
    case ModoRelease::Normal:
        m_release.definirTratador(servir);
        break;
    case ModoRelease::Fora:
        m_release.definirTratador([](const RequisicaoHttp &) {
            RespostaHttp r;
            r.recusar = true;
            return r;
        });
        break;
    case ModoRelease::Lento:
        m_release.definirTratador([servir, atrasoMs](const RequisicaoHttp &req) {
            QThread::msleep(ulong(atrasoMs));
            return servir(req);
        });
        break;
    }
}

int Loja::reconexoesPdv() const
{
    QFile f(QDir(m_op.pasta).filePath(QStringLiteral("pdv/saida.txt")));
    const QByteArray saida = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    return int(saida.count("conexão com o banco reaberta"));
}

// One exchange with the PDV: writes the request under a free number, waits for the answer of the
// same number and returns its message. Anything but success is thrown. The text goes into the XML
// as it stands, so it must hold no markup characters.
QString Loja::comando(int tipo, const QString &texto, const QByteArray &venda)
{
    const QString pasta = pastaDados() + QStringLiteral("/Comandos/");
    int id = 0;
    do {
        id = int(QRandomGenerator::global()->bounded(99999));
    } while (QFile::exists(pasta + QStringLiteral("COMANDO%1.xml").arg(id)));
    try {
        // The sale is written before the command that refers to it, so whoever finds the command
        // finds the sale in place.
        if (!venda.isEmpty())
            Gravar(pasta + QStringLiteral("ENV%1.xml").arg(id), venda);
        Gravar(pasta + QStringLiteral("COMANDO%1.xml").arg(id),
               QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MIRTANA>\n  <tipo>%1</tipo>\n  <texto>%2</texto>\n</MIRTANA>\n")
                   .arg(tipo)
                   .arg(texto)
                   .toUtf8());
    } catch (const comum::Erro &e) {
        // A request that could not be written is not left half there.
        QFile::remove(pasta + QStringLiteral("ENV%1.xml").arg(id));
        QFile::remove(pasta + QStringLiteral("COMANDO%1.xml").arg(id));
        throw Falha(("comando não gravado: " + e.mensagem()).toStdString());
    }
    const QString resposta = pasta + QStringLiteral("RESPOSTA%1.xml").arg(id);
    QDomDocument doc;
    const bool ok = Esperar(
        [&] {
            // The file may be seen while it is still being written. Incomplete XML does not parse,
            // so the wait goes on and the next round opens and reads it afresh.
            QFile f(resposta);
            return f.open(QIODevice::ReadOnly) && bool(doc.setContent(&f));
        },
        m_op.esperaPdvMs);
    // Removed before the outcome is looked at, so a refused request leaves no answer behind for a
    // later one that draws the same number.
    QFile::remove(resposta);
    if (!ok)
        throw Falha(QStringLiteral("o PDV não respondeu ao comando %1").arg(tipo).toStdString());
    const QDomElement r = doc.documentElement();
    const QString desfecho = r.firstChildElement(QStringLiteral("resposta")).text();
    // An answer without the element gives an empty text, which falls among the failures.
    if (desfecho != QLatin1String("OK") && desfecho != QLatin1String("REALIZADA"))
        throw Falha((desfecho + QStringLiteral(": ") + r.firstChildElement(QStringLiteral("mensagem")).text()).toStdString());
    return r.firstChildElement(QStringLiteral("mensagem")).text();
}

// Sells the given number of equal shakes and returns the number the PDV gave the sale, or 0 if its
// message is not a number. For 2 it writes orders 1 and 2 at 12,5 each and one payment of 25; the
// payment follows the price in the orders, so the two have to change together.
int Loja::venderPeloPdv(int batidos)
{
    QString pedidos;
    for (int i = 0; i < batidos; ++i) {
        pedidos += QStringLiteral("  <Pedido>\n    <batido>\n      <codigo>1</codigo>\n      <tipo>SUCOS</tipo>\n    </batido>\n"
                                  "    <codigo>%1</codigo>\n    <tamanho>G</tamanho>\n    <valortotal>12,5</valortotal>\n"
                                  "    <Frutas/>\n    <extras/>\n  </Pedido>\n")
                       .arg(i + 1);
    }
    const QString venda =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MIRTANA>\n  <Config>\n"
                       "    <ImprimirCupom>-1</ImprimirCupom>\n    <EDelivery>0</EDelivery>\n    <NFCe>-1</NFCe>\n"
                       "    <Desconto>0</Desconto>\n    <Acrescimo>0</Acrescimo>\n    <CodCliente>-1</CodCliente>\n"
                       "    <CPFCliente>SEMCPF</CPFCliente>\n    <ValorDelivery>0</ValorDelivery>\n    <ENome>0</ENome>\n"
                       "  </Config>\n  <pagamentos>\n    <pagamento>\n      <tipo>1</tipo>\n      <valor>%1</valor>\n"
                       "    </pagamento>\n  </pagamentos>\n%2</MIRTANA>\n")
            .arg(comum::FormatarGeral(12.5 * batidos), pedidos);
    return comando(99, QStringLiteral("REALIZAR"), venda.toUtf8()).toInt();
}

// Carries neither text nor sale. The message is dropped, but a refusal or a missing answer still
// throws.
void Loja::fecharCaixaPeloPdv()
{
    comando(8, QString());
}

// Follows the installation by what can be seen from outside: a launcher running under its own
// name, the welcome in its log, the launcher gone, and the synchroniser running. A stage that does
// not come in time throws with its own message.
void Loja::instalar()
{
    const QString instalador = QDir(m_op.pasta).filePath(QStringLiteral("instalador/instalar_brelsys.exe"));
    // The copy has another file name on purpose of the first wait below: a process called
    // Brelsys_launcher.exe is then the installed one and not the installer itself.
    copiarPrograma(QStringLiteral("Brelsys_launcher.exe"), instalador);
    // On Windows the installer comes with the launcher's libraries beside it.
    for (const QString &arquivo : windows() ? arquivosPacote(QString()) : QStringList()) {
        if (!arquivo.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) && !arquivo.startsWith(QLatin1String("Ferramentas/")))
            Gravar(QFileInfo(instalador).path() + QLatin1Char('/') + arquivo,
                   comum::LerArquivo(QDir(m_op.windows.pacote).filePath(arquivo)));
    }
    // Started detached, the installer outlives this object; the destructor of a QProcess kills a
    // process begun with start().
    QProcess p;
    prepararProcesso(p, instalador, {QStringLiteral("--respostas"),
                                     QDir(m_op.pasta).filePath(QStringLiteral("instalador/respostas.ini"))});
    if (!p.startDetached())
        throw Falha("o instalador não iniciou");
    if (!Esperar([this] { return !processos(QStringLiteral("Brelsys_launcher.exe")).isEmpty(); }, 120000))
        throw Falha("o instalador não passou o launcher para a raiz da instalação");
    // More than 0 is enough here because montar() emptied the folder and the log starts with this
    // installation. iniciarLauncher() has to compare with an earlier count.
    if (!Esperar([this] { return boasVindas() > 0; }, 180000) || !semLauncher(60000))
        throw Falha("o launcher não terminou a inicialização");
    if (!Esperar([this] { return !processos(QStringLiteral("devedid_ezid.exe")).isEmpty(); }, 15000))
        throw Falha("o launcher não iniciou o sincronizador");
}

// Each sight of the launcher or the installer sets the two seconds back to full, and true means
// that neither was seen for that long. It therefore takes two seconds even when nothing runs, and
// a shorter limit runs out first.
bool Loja::semLauncher(int limiteMs)
{
    // A launcher that replaces itself starts its new copy and ends: only a quiet stretch
    // tells that the start is over.
    QDeadlineTimer quieto(2000);
    return Esperar(
        [&] {
            if (!processos(QStringLiteral("Brelsys_launcher.exe")).isEmpty()
                || !processos(QStringLiteral("instalar_brelsys.exe")).isEmpty())
                quieto.setRemainingTime(2000);
            return quieto.hasExpired();
        },
        limiteMs);
}

// Counts over the whole log, which keeps the lines of earlier starts, so a single start is told by
// the difference. A log not yet created gives 0.
int Loja::boasVindas() const
{
    QFile f(logLauncher());
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("Bem vindo!")) : 0;
}

void Loja::iniciarLauncher(int limiteMs)
{
    // Read before the program starts; read afterwards, it could already include the welcome being
    // waited for. The limit applies to each of the two waits, so the call may take about twice as
    // long.
    const int antes = boasVindas();
    iniciarPrograma(QStringLiteral("Brelsys_launcher.exe"));
    // The start is over when it has welcomed (after every restart of its own) and ended.
    if (!Esperar([&] { return boasVindas() > antes; }, limiteMs) || !semLauncher(limiteMs))
        throw Falha("o launcher não terminou");
}

// Runs a single pass of the downloader and returns its exit code. -1 stands for a pass that did
// not start, did not end in time or crashed. The resident copy is asked to end first, so that the
// two do not work at once.
int Loja::cicloDownloader(int limiteMs)
{
    encerrar(QStringLiteral("brelsys_downloader.exe"));
    QProcess ciclo;
    prepararProcesso(ciclo, QStringLiteral("brelsys_downloader.exe"), {QStringLiteral("-umciclo")});
    if (!windows())
        ciclo.setProcessChannelMode(QProcess::ForwardedChannels);
    ciclo.start();
    if (!ciclo.waitForFinished(limiteMs)) {
        ciclo.kill();
        ciclo.waitForFinished(5000);
        return -1;
    }
    return ciclo.exitStatus() == QProcess::NormalExit ? ciclo.exitCode() : -1;
}

void Loja::iniciarPrograma(const QString &relativo, const QStringList &argumentos)
{
    QProcess p;
    prepararProcesso(p, relativo, argumentos);
    if (!p.startDetached())
        throw Falha(("não iniciou: " + relativo).toStdString());
}

// Sets up the program, its folder and its output for the caller to start as it likes. The path is
// taken from the installation's root, but an absolute one passes unchanged, which lets instalar()
// run the installer from outside it.
void Loja::prepararProcesso(QProcess &p, const QString &relativo, const QStringList &argumentos) const
{
    const QString arquivo = QDir(raiz()).filePath(relativo);
    p.setWorkingDirectory(QFileInfo(arquivo).path());
    if (!windows()) {
        p.setProgram(arquivo);
        p.setArguments(argumentos);
        return;
    }
    // The output of the programs under wine goes to one file of the store: a process wine
    // leaves behind (its console host) would otherwise hold the caller's pipes open.
    p.setProgram(QStringLiteral("wine"));
    p.setArguments(QStringList{arquivo} + argumentos);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QDir(m_op.pasta).filePath(QStringLiteral("wine.log")), QIODevice::Append);
    p.setStandardErrorFile(QDir(m_op.pasta).filePath(QStringLiteral("wine.log")), QIODevice::Append);
}

// Puts the attendant beside the terminal's program and returns its path relative to the root, the
// form iniciarPrograma() takes. Here too the old copy is removed first, because QFile::copy() does
// not overwrite.
QString Loja::instalarAtendente(const QString &programaLinux)
{
    const QString pdv = raiz() + QStringLiteral("/PDV/");
    if (!windows()) {
        QFile::remove(pdv + QStringLiteral("atendente"));
        if (!QFile::copy(programaLinux, pdv + QStringLiteral("atendente")))
            throw Falha("o atendente não foi copiado para a instalação");
        return QStringLiteral("PDV/atendente");
    }
    // The attendant uses the terminal's libraries; what it needs beyond them goes beside it.
    QDirIterator it(m_op.windows.atendente, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString origem = it.next();
        const QString relativo = QDir(m_op.windows.atendente).relativeFilePath(origem);
        // The attendant's own program is renewed at each call. Any other file is copied where the
        // installation lacks it, so the terminal's libraries stay as they were installed.
        if (relativo == QLatin1String("atendente.exe") || !QFile::exists(pdv + relativo)) {
            QFile::remove(pdv + relativo);
            QDir().mkpath(QFileInfo(pdv + relativo).path());
            if (!QFile::copy(origem, pdv + relativo))
                throw Falha(("o atendente não foi copiado para a instalação: " + relativo).toStdString());
        }
    }
    if (!QFile::exists(pdv + QStringLiteral("atendente.exe")))
        throw Falha(("sem o atendente para Windows em " + m_op.windows.atendente).toStdString());
    return QStringLiteral("PDV/atendente.exe");
}

// Paths come relative to the package and with "/", as the release lists need them, and are sorted
// because a directory gives its files in no fixed order. With an empty folder, subfolders other
// than "PDV" stay in, which is why instalar() filters "Ferramentas/" out itself.
QStringList Loja::arquivosPacote(const QString &pasta) const
{
    const QDir pacote(m_op.windows.pacote);
    QStringList r;
    QDirIterator it(pacote.filePath(pasta), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relativo = pacote.relativeFilePath(it.next());
        // The root's own files only: "PDV" is listed apart.
        if (pasta.isEmpty() && relativo.startsWith(QLatin1String("PDV/")))
            continue;
        r << relativo;
    }
    r.sort();
    return r;
}

void Loja::encerrarWine()
{
    // Whatever the programs left in the store's prefix (their console hosts, a program the
    // launcher started as the store ended) ends with its wine server.
    QProcess k;
    k.start(QStringLiteral("wineserver"), {QStringLiteral("-k")});
    if (!k.waitForFinished(20000))
        k.kill();
    k.waitForFinished(5000);
    QProcess w;
    // The first call tells the server of the prefix in WINEPREFIX to end; this one waits until it
    // has. Both are bounded, so a wine that hangs cannot hold up the end of the store.
    w.start(QStringLiteral("wineserver"), {QStringLiteral("-w")});
    if (!w.waitForFinished(20000))
        w.kill();
    w.waitForFinished(5000);
}

// Lists the live processes whose program lies inside the store's folder, by file name or, with an
// empty name, all of them. The folder is resolved first because /proc shows paths without symbolic
// links, and the final slash keeps "/tmp/loja" from matching "/tmp/loja2".
QList<qint64> Loja::processos(const QString &arquivo) const
{
    QList<qint64> r;
    const QString pasta = QFileInfo(m_op.pasta).canonicalFilePath() + QLatin1Char('/');
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &p : pids) {
        bool ok = false;
        const qint64 pid = p.toLongLong(&ok);
        if (!ok || pid == QCoreApplication::applicationPid())
            continue;
        QString exe;
        if (windows()) {
            // A Windows program under wine: its file is the first word of its command line.
            QFile linha(QStringLiteral("/proc/") + p + QStringLiteral("/cmdline"));
            if (!linha.open(QIODevice::ReadOnly))
                continue;
            // The words of a command line are separated by zero bytes. A process without one gives
            // an empty text, which fails the folder test below.
            exe = CaminhoDaLinhaWine(QString::fromUtf8(linha.readAll().split('\0').value(0)));
        } else {
            exe = QFile::symLinkTarget(QStringLiteral("/proc/") + p + QStringLiteral("/exe"));
            // Linux adds this to the path once the file has been removed, as copiarPrograma() does
            // with a program it replaces. Without the cut, a program still running from its old
            // file would not be found.
            exe.remove(QStringLiteral(" (deleted)"));
        }
        // Windows names files without regard to case.
        if (exe.startsWith(pasta, windows() ? Qt::CaseInsensitive : Qt::CaseSensitive)
            && (arquivo.isEmpty() || QFileInfo(exe).fileName().compare(arquivo, Qt::CaseInsensitive) == 0)) {
            // A zombie has ended already.
            QFile arq(QStringLiteral("/proc/") + p + QStringLiteral("/stat"));
            const QByteArray stat = arq.open(QIODevice::ReadOnly) ? arq.readAll() : QByteArray();
            // The state is the letter after the name in brackets, and the name may itself contain
            // brackets or spaces, hence the search from the end: in "412 (a) b) Z 1" the last
            // bracket is followed by a space and then "Z". If the file cannot be read the position
            // is -1 and the process stays in the list.
            const qsizetype fim = stat.lastIndexOf(')');
            if (fim > 0 && stat.mid(fim + 2, 1) == "Z")
                continue;
            r << pid;
        }
    }
    return r;
}

// Asks once, then waits: a process of that name that starts during the wait gets no signal but
// still keeps the result from being true. With none running it returns true at once.
bool Loja::encerrar(const QString &arquivo, int limiteMs)
{
    for (qint64 pid : processos(arquivo))
        ::kill(pid_t(pid), SIGTERM);
    return Esperar([&] { return processos(arquivo).isEmpty(); }, limiteMs);
}

// Waits up to five seconds for the processes to disappear, so that a caller can usually start the
// next copy straight away. The result of the wait is not reported.
void Loja::matar(const QString &arquivo)
{
    for (qint64 pid : processos(arquivo))
        ::kill(pid_t(pid), SIGKILL);
    Esperar([&] { return processos(arquivo).isEmpty(); }, 5000);
}

} // namespace ferramentas
