// A chain's stores on one machine against the chain's servers.
//
//   bench_frota [lojas=200] [pasta_dos_programas_de_antes (build/frota-antes/build/bin)]
//
// N stores, each a root, a home and a machine identity of its own (a mount namespace with its
// own /etc/machine-id), each running the real downloader and the real synchroniser, against
// one MariaDB with the web release database, Debian's nginx as the release server (Range on,
// 2 MB/s per connection, as a store's link) behind a relay that cuts a share of the
// transfers, one Firebird server with every store's PDV database, and the import service's
// stand-in. Time runs ten times faster than in a store: the downloader's interval is 30 s
// (300 s), the synchroniser's 12 s (120 s), the service's Retry-After 20 s (200 s) and its
// outage 60 s (10 minutes); a figure per second of a store is taken per tenth of a second here.
//
// The run: the stores start together (a chain's morning); a release is published (phase A,
// no cuts), then another with 10% of the transfers cut (phase B); meanwhile the import service
// answers every upload with 503 and "Retry-After" for its outage, then takes uploads again.
// With a second argument the same run is made first with the programs of that folder (the
// suite before these changes) where they can be compared: the downloader's interval is fixed
// there (300 s), so its release is published before the stores start.
#include "common/sorteio.h"
#include "tests/suporte/ambiente_launcher.h"
#include "tests/suporte/servidor_firebird_teste.h"
#include "tests/suporte/servidor_http_teste.h"
#include "tests/suporte/servidor_mariadb_teste.h"
#include "tools/frota/proxy_cortes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>
#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <map>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

constexpr int kEscala = 10;
constexpr int kIntervaloDownloaderMs = 300000 / kEscala;
constexpr int kIntervaloSyncMs = 120000 / kEscala;
constexpr int kTentarDepoisS = 200 / kEscala;
constexpr int kForaMs = 600000 / kEscala;
constexpr qint64 kTamanhoRelease = 4 * 1024 * 1024;
// Bounds of every wait of the run.
constexpr qint64 kPrazoFaseMs = 4 * kIntervaloDownloaderMs + 120000;

QTextStream &Saida()
{
    static QTextStream s(stdout);
    return s;
}

void Dizer(const QString &t)
{
    Saida() << t << Qt::endl;
}

double Mediana(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Events at moments (ms): the most in any window of `janela` ms within [de, ate].
int PicoNaJanela(QList<qint64> momentos, qint64 janela, qint64 de, qint64 ate)
{
    std::sort(momentos.begin(), momentos.end());
    int pico = 0;
    qsizetype inicio = 0;
    for (qsizetype i = 0; i < momentos.size(); ++i) {
        if (momentos[i] < de || momentos[i] > ate)
            continue;
        while (momentos[inicio] < de || momentos[i] - momentos[inicio] >= janela)
            ++inicio;
        pico = std::max(pico, int(i - inicio + 1));
    }
    return pico;
}

// Intervals [inicio, fim): the most open at once.
int PicoSimultaneo(const QList<std::pair<qint64, qint64>> &intervalos)
{
    QList<std::pair<qint64, int>> marcas;
    for (const auto &[a, b] : intervalos) {
        marcas.append({a, 1});
        marcas.append({b, -1});
    }
    std::sort(marcas.begin(), marcas.end());
    int agora = 0, pico = 0;
    for (const auto &[t, d] : marcas) {
        agora += d;
        pico = std::max(pico, agora);
    }
    return pico;
}

pid_t Iniciar(const QStringList &argumentos, const QStringList &ambiente, const QString &saida)
{
    std::vector<QByteArray> args, env;
    for (const QString &a : argumentos)
        args.push_back(a.toLocal8Bit());
    for (const QString &e : ambiente)
        env.push_back(e.toLocal8Bit());
    std::vector<char *> argv, envp;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    const QByteArray arquivo = saida.toLocal8Bit();
    posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 1, arquivo.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&acoes, 1, 2);
    pid_t pid = 0;
    const int r = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    return r == 0 ? pid : 0;
}

void Encerrar(QList<pid_t> &pids)
{
    for (pid_t p : std::as_const(pids))
        ::kill(p, SIGTERM);
    QElapsedTimer t;
    t.start();
    for (pid_t p : std::as_const(pids)) {
        while (::waitpid(p, nullptr, WNOHANG) == 0 && t.elapsed() < 10000)
            QThread::msleep(20);
        if (::waitpid(p, nullptr, WNOHANG) == 0) {
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        }
    }
    pids.clear();
}

QByteArray Aleatorio(qint64 n, quint64 semente)
{
    comum::Sorteio s(semente);
    QByteArray b(n, Qt::Uninitialized);
    for (qint64 i = 0; i + 8 <= n; i += 8) {
        const quint64 v = s.proximo();
        memcpy(b.data() + i, &v, 8);
    }
    return b;
}

QString Token(int loja)
{
    return QStringLiteral("%1").arg(loja, 40, 16, QLatin1Char('0'));
}

// The import service: uploads by store (its token), answered 201 (a closing stays pending
// and comes again at every pass: a steady load) or, during its outage, 503 with Retry-After.
struct Importacao
{
    struct Pedido
    {
        qint64 ms;
        int loja;
        int status;
    };
    ferramentas::ServidorHttpTeste http;
    QElapsedTimer *relogio = nullptr;
    QMutex mutex;
    QList<Pedido> pedidos;
    std::atomic<bool> fora{false};

    bool iniciar(QElapsedTimer *r)
    {
        relogio = r;
        if (!http.iniciar())
            return false;
        http.definirTratador([this](const ferramentas::RequisicaoHttp &req) {
            ferramentas::RespostaHttp resp;
            const QByteArray aut = req.cabecalho("Authorization");
            const int loja = aut.startsWith("Token ") ? int(aut.mid(6).toLongLong(nullptr, 16)) : -1;
            const bool ok = req.metodo == "POST" && loja >= 0
                            && (req.alvo == "/api/import_nf/" || req.alvo == "/api/import_fechamento/");
            if (!ok)
                resp.status = 403;
            else if (fora) {
                resp.status = 503;
                resp.cabecalhos = {{"Retry-After", QByteArray::number(kTentarDepoisS)}};
            } else {
                resp.status = 201;
            }
            QMutexLocker trava(&mutex);
            pedidos.append({relogio->elapsed(), loja, resp.status});
            return resp;
        });
        return true;
    }
};

struct Figuras
{
    bool medido = false;
    double conexoesEntreCiclos = -1, conexoesPico = -1, loginsPicoJanela = -1;
    double consultasPicoJanela = -1, transferenciasPico = -1, bytesPorLojaCortes = -1;
    double tempoSemCortesMs = -1, tempoComCortesMs = -1;
    double pedidosNoRetryAfter = -1, chegadasAposVolta = -1, chegadasRuidoEstavel = -1;
    int lojasNaNova = 0;
    // The log-on: registrations against the quota in each run of K launchers at once, the
    // most web-database connections then, and the stores that applied the last release.
    QList<int> registradas;
    int cotaK = 0;
    double conexoesPicoLogon = -1;
    int lojasAplicadas = -1;
    // Costs per store, over the downloaders' phases (in a store's time): logins and queries
    // a second, connection-seconds a second (the connections it holds on average), bytes of
    // the release server per release.
    double loginsPorLojaS = -1, consultasPorLojaS = -1, conexoesPorLoja = -1, bytesPorLojaRelease = -1;
};

class Frota
{
public:
    Frota(QString pasta, int lojas, QString programas, bool antes)
        : m_pasta(std::move(pasta))
        , m_lojas(lojas)
        , m_programas(std::move(programas))
        , m_antes(antes)
    {
    }

    Figuras executar();

private:
    QString loja(int i) const { return m_pasta + QStringLiteral("/lojas/%1").arg(i, 3, 10, QLatin1Char('0')); }
    void publicar(int versao);
    int lojasCom(int versao) const;
    QList<std::pair<QString, QString>> consultaLog();
    void prepararLoja(int i);
    int Conexoes(const char *variavel = "THREADS_CONNECTED")
    {
        return m_mariadb.valor(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = '%1'")
                                   .arg(QLatin1String(variavel)))
            .toInt();
    }
    void iniciarLojas();
    bool iniciarNginx();
    // The stores' log-on: the launcher of each store of `lojas`, all at once (its downloader
    // ended first, as at a machine's start), each in a PID namespace of its own (a launcher
    // ends programs by name); waits for all of them, bounded. Returns how many ended.
    int logon(const QList<int> &lojas);
    int versaoGeral(int i) const;

    QString m_pasta;
    int m_lojas;
    QString m_programas;
    bool m_antes;
    QElapsedTimer m_relogio;
    ferramentas::ServidorMariaDbTeste m_mariadb{true};
    ferramentas::ServidorFirebirdTeste m_firebird;
    teste::Instalacao m_fabricante;
    Importacao m_importacao;
    std::unique_ptr<frota::ProxyCortes> m_proxy;
    QProcess m_nginx;
    quint16 m_portaNginx = 0;
    QList<pid_t> m_pids;
    QList<pid_t> m_downloaders; // by store, also in m_pids
    QString m_launcher;         // the launcher of the stores and of the releases
    qint64 m_epocaInicio = 0; // ms since 1970 at m_relogio's start
};

// The tools a launcher checks for and runs after an update (the database comparison): here
// each a program that does nothing, signed with the releases.
const char *const kFerramentas[] = {"7z.exe", "7z.dll", "BaseDiff.exe"};
const QByteArray kFerramenta = "#!/bin/sh\nexit 0\n";

QString Srv(const QString &pasta)
{
    return pasta + QStringLiteral("/srv");
}

void Frota::publicar(int versao)
{
    const QString srv = Srv(m_pasta);
    // The release has the launcher that the stores run (the same file: it stays in place) and
    // the big file.
    teste::Gravar(srv + "/ListaArquivosInstallPDV.txt", "Brelsys_launcher.exe\r\nPDV/pacote.bin\r\n");
    if (!QFileInfo::exists(srv + "/Estavel/Brelsys_launcher.exe")) {
        QDir().mkpath(srv + "/Estavel");
        QFile::copy(m_launcher, srv + "/Estavel/Brelsys_launcher.exe");
        for (const char *f : kFerramentas)
            teste::Gravar(srv + "/Ferramentas/" + QString::fromLatin1(f), kFerramenta);
    }
    teste::Gravar(srv + "/Estavel/PDV/pacote.bin", Aleatorio(kTamanhoRelease, quint64(versao)));
    m_fabricante.publicar(srv, "InstallPDV.txt", "Estavel/", QString::number(versao));
    m_mariadb.executar("INSERT INTO versoes (programa, versao, cancelado) VALUES (0, ?, 0)", {versao});
}

int Frota::versaoGeral(int i) const
{
    return int(std::lround(comum::ArquivoIni(loja(i) + "/raiz/brelsys.ini").lerDecimal(launcher::kSecao, "versaoGeral", 0)));
}

int Frota::lojasCom(int versao) const
{
    int n = 0;
    for (int i = 0; i < m_lojas; ++i)
        n += comum::ArquivoIni(loja(i) + "/raiz/brelsys.ini").lerTexto(launcher::kSecao, "versaoGeralUp") == QString::number(versao);
    return n;
}

bool Frota::iniciarNginx()
{
    const QString d = m_pasta + "/nginx";
    QDir().mkpath(d + "/tmp");
    // A free port: bound and released (nothing else of the run takes ports meanwhile).
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in end = {};
    end.sin_family = AF_INET;
    end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr *>(&end), sizeof end);
    socklen_t tam = sizeof end;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&end), &tam);
    m_portaNginx = ntohs(end.sin_port);
    ::close(s);
    const QString conf = QStringLiteral(
                             "user root;\nworker_processes 2;\npid %1/nginx.pid;\nerror_log %1/erro.log;\n"
                             "events { worker_connections 8192; }\n"
                             "http {\n  log_format frota '$msec $request_time $status $body_bytes_sent \"$request\" \"$http_range\"';\n"
                             "  access_log %1/acesso.log frota;\n"
                             "  client_body_temp_path %1/tmp/corpo; proxy_temp_path %1/tmp/proxy; fastcgi_temp_path %1/tmp/fcgi;\n"
                             "  uwsgi_temp_path %1/tmp/uwsgi; scgi_temp_path %1/tmp/scgi;\n"
                             "  default_type application/octet-stream; sendfile on; keepalive_timeout 5;\n"
                             "  server { listen 127.0.0.1:%2; root %3; limit_rate 2m; location / { } }\n}\n")
                             .arg(d)
                             .arg(m_portaNginx)
                             .arg(Srv(m_pasta));
    teste::Gravar(d + "/nginx.conf", conf.toUtf8());
    m_nginx.setProcessChannelMode(QProcess::MergedChannels);
    m_nginx.start("/usr/sbin/nginx", {"-p", d, "-c", d + "/nginx.conf", "-g", "daemon off;"});
    if (!m_nginx.waitForStarted(10000))
        return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        QTcpSocket teste;
        teste.connectToHost(QHostAddress::LocalHost, m_portaNginx);
        if (teste.waitForConnected(200))
            return true;
        if (m_nginx.state() != QProcess::Running)
            break;
        QThread::msleep(50);
    }
    Dizer("nginx não iniciou: " + QString::fromLocal8Bit(m_nginx.readAll()));
    return false;
}

void Frota::prepararLoja(int i)
{
    const QString l = loja(i);
    QDir(l).removeRecursively();
    QDir().mkpath(l + "/raiz/PDV");
    QDir().mkpath(l + "/home");
    QFile::setPermissions(l + "/home", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    teste::Gravar(l + "/machine-id", QStringLiteral("%1\n").arg(0xF7070000u + uint(i), 32, 16, QLatin1Char('0')).toLatin1());
    comum::ArquivoIni ini(l + "/raiz/brelsys.ini");
    const auto c = [&](const char *k, const QString &v) { ini.gravarTexto(launcher::kSecao, QString::fromLatin1(k), v); };
    c("webHost", m_mariadb.host());
    c("webPorta", QString::number(m_mariadb.porta()));
    c("webBanco", m_mariadb.banco());
    c("webUsuario", m_mariadb.usuario());
    c("webSenha", m_mariadb.senha());
    c("webArquivoCA", m_mariadb.arquivoCA());
    c("urlRelease", QStringLiteral("http://127.0.0.1:%1/").arg(m_proxy->porta()));
    c("chavePublicaRelease", QString::fromLatin1(m_fabricante.publica.toHex()));
    c("installType", "2");
    c("versaoGeral", "1");
    c("versaoGeralUp", "1");
    c("esperaMs", "0");
    c("tempoLimiteHttpMs", "15000");
    c("intervaloDownloaderMs", QString::number(kIntervaloDownloaderMs));
    // The launcher in the root, and the tools it wants there, as the releases have them.
    ::link(QFile::encodeName(m_launcher).constData(), QFile::encodeName(l + "/raiz/Brelsys_launcher.exe").constData());
    for (const char *f : kFerramentas) {
        const QString destino = l + "/raiz/Ferramentas/" + QString::fromLatin1(f);
        teste::Gravar(destino, kFerramenta);
        QFile::setPermissions(destino, QFile::permissions(destino) | QFileDevice::ExeOwner);
    }
    // The PDV database on the chain's one Firebird server here (a store has its own).
    const QString banco = l + "/raiz/PDV/DATPDV.FDB";
    QFile::copy(m_pasta + "/modelo.fdb", banco);
    comum::ArquivoIni s(l + "/raiz/PDV/mirtana_sync.ini");
    const auto e = [&](const char *k, const QString &v) { s.gravarTexto("config", QString::fromLatin1(k), v); };
    e("banco", m_firebird.host() + QLatin1Char(':') + banco);
    e("senha", m_firebird.senha());
    e("url_base", m_importacao.http.base());
    e("token", Token(i));
    e("intervalo_ms", QString::number(kIntervaloSyncMs));
    e("espera_envio_ms", QString::number(1000 / kEscala));
    e("limite_http_ms", "5000");
    e("atraso_repeticao_ms", QString::number(60000 / kEscala));
    e("atraso_repeticao_max_ms", QString::number(600000 / kEscala));
    e("tentar_depois_max_ms", QString::number(3600000 / kEscala));
    // The synchroniser keeps its settings beside itself: a second name of the program.
    ::link(QFile::encodeName(m_programas + "/mirtana_sync.exe").constData(),
           QFile::encodeName(l + "/raiz/PDV/devedid_ezid.exe").constData());
}

void Frota::iniciarLojas()
{
    for (int i = 0; i < m_lojas; ++i) {
        const QString l = loja(i);
        const QStringList ambiente{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=" + l + "/home",
                                   "XDG_RUNTIME_DIR=" + l + "/home", "XDG_CONFIG_HOME=" + l + "/home/.config",
                                   "XDG_CONFIG_DIRS=" + l + "/home/xdg",
                                   "QT_QPA_PLATFORM=offscreen", "LANG=pt_BR.UTF-8", "LC_ALL=pt_BR.UTF-8",
                                   "VIVIVOZOZA_RAIZ=" + l + "/raiz"};
        // Each store its own machine: its identity is the seed of its timings.
        const QStringList maquina{"unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                                  "mount --bind \"$0\" /etc/machine-id && exec \"$@\"", l + "/machine-id"};
        m_downloaders << Iniciar(maquina + QStringList{m_programas + "/brelsys_downloader.exe"}, ambiente, l + "/saida.txt");
        m_pids << m_downloaders.last();
        m_pids << Iniciar(maquina + QStringList{l + "/raiz/PDV/devedid_ezid.exe"}, ambiente, l + "/saida.txt");
    }
}

int Frota::logon(const QList<int> &lojas)
{
    QList<pid_t> launchers;
    for (int i : lojas) {
        const pid_t d = m_downloaders.value(i);
        if (d > 0) {
            ::kill(d, SIGTERM);
            ::waitpid(d, nullptr, 0);
            m_pids.removeAll(d);
            m_downloaders[i] = 0;
        }
    }
    for (int i : lojas) {
        const QString l = loja(i);
        const QStringList ambiente{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=" + l + "/home",
                                   "XDG_RUNTIME_DIR=" + l + "/home", "XDG_CONFIG_HOME=" + l + "/home/.config",
                                   "XDG_CONFIG_DIRS=" + l + "/home/xdg",
                                   "QT_QPA_PLATFORM=offscreen", "LANG=pt_BR.UTF-8", "LC_ALL=pt_BR.UTF-8",
                                   "VIVIVOZOZA_RAIZ=" + l + "/raiz"};
        // Its own machine, and its own processes: "-cap" is the launcher as it starts
        // again after its own update, the step that gates and applies the staged release.
        launchers << Iniciar({"unshare", "--mount", "--propagation", "private", "--pid", "--fork", "--kill-child",
                              "--mount-proc", "--", "sh", "-c", "mount --bind \"$0\" /etc/machine-id && exec \"$@\"",
                              l + "/machine-id", l + "/raiz/Brelsys_launcher.exe", "-cap"},
                             ambiente, l + "/saida_launcher.txt");
    }
    QElapsedTimer t;
    t.start();
    int terminados = 0;
    for (pid_t p : std::as_const(launchers)) {
        while (p > 0 && ::waitpid(p, nullptr, WNOHANG) == 0 && t.elapsed() < kPrazoFaseMs)
            QThread::msleep(20);
        if (p > 0 && ::waitpid(p, nullptr, WNOHANG) == 0) {
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        } else {
            ++terminados;
        }
    }
    return terminados;
}

QList<std::pair<QString, QString>> Frota::consultaLog()
{
    m_mariadb.executar("SET SESSION group_concat_max_len = 1073741824");
    // Logins and their ends, and the version query that is a store's poll.
    const QString texto = m_mariadb
                              .valor("SELECT GROUP_CONCAT(CONCAT(ROUND(UNIX_TIMESTAMP(event_time) * 1000), ' ', thread_id, ' ', "
                                     "IF(command_type IN ('Connect', 'Quit'), command_type, 'Consulta')) ORDER BY event_time "
                                     "SEPARATOR '\\n') FROM mysql.general_log WHERE user_host LIKE '%brelsys%' AND "
                                     "(command_type IN ('Connect', 'Quit') OR (command_type IN ('Query', 'Execute') AND argument LIKE '%max(versao)%'))")
                              .toString();
    QList<std::pair<QString, QString>> r;
    for (const QString &linha : texto.split('\n', Qt::SkipEmptyParts)) {
        const QStringList p = linha.split(' ');
        if (p.size() == 3)
            r.append({p[0] + ' ' + p[1], p[2]});
    }
    return r;
}

Figuras Frota::executar()
{
    Figuras f;
    QDir(m_pasta).removeRecursively();
    QDir().mkpath(m_pasta);
    // The stores' launcher, without its debugging symbols (it is also a file of the releases).
    m_launcher = m_pasta + "/Brelsys_launcher.exe";
    const QString launcherDoBuild = m_programas + "/Brelsys_launcher.exe";
    const bool comLauncher = QFileInfo::exists(launcherDoBuild);
    if (comLauncher && QProcess::execute("strip", {"--strip-debug", "-o", m_launcher, launcherDoBuild}) != 0) {
        QFile::remove(m_launcher);
        QFile::copy(launcherDoBuild, m_launcher);
    }
    QFile::setPermissions(m_launcher, QFile::permissions(m_launcher) | QFileDevice::ExeOwner);
    m_mariadb.iniciar();
    m_mariadb.executar("SET GLOBAL log_output = 'TABLE'");
    m_mariadb.executar("SET GLOBAL general_log = 1");
    m_firebird.iniciar();
    m_firebird.criarBanco(m_pasta + "/modelo.fdb",
                          "create table cupom (id integer not null primary key, nfce_num integer, chave_nfce varchar(44),"
                          " data date, hora time, cancelado integer default 0, offline integer default 0, web_ex integer default 0);"
                          "create table emitente (cnpj varchar(20));"
                          "create table WEB_FECHAMENTOS (codigo integer, json blob sub_type text, ex integer default 0,"
                          " erro_envio varchar(200))");
    m_firebird.consultar(m_pasta + "/modelo.fdb", "insert into emitente values ('12.345.678/0001-99')");
    for (int c : {1, 2})
        m_firebird.consultar(m_pasta + "/modelo.fdb", "insert into WEB_FECHAMENTOS (codigo, json, ex) values (?, '{}', 0)", {c});
    if (!m_importacao.iniciar(&m_relogio) || !iniciarNginx())
        return f;
    m_proxy = std::make_unique<frota::ProxyCortes>(m_portaNginx, 37);
    if (!m_proxy->iniciar())
        return f;
    publicar(1);
    for (int i = 0; i < m_lojas; ++i)
        prepararLoja(i);
    // Today's downloader polls only every 300 s: its release is there before the stores start.
    if (m_antes)
        publicar(2);

    m_relogio.start();
    m_epocaInicio = QDateTime::currentMSecsSinceEpoch();
    iniciarLojas();
    Dizer(QStringLiteral("%1 lojas iniciadas (%2)").arg(m_lojas).arg(m_antes ? "programas de antes" : "programas de agora"));

    // The import service's outage, in the background of the releases.
    const qint64 foraDe = 4 * kIntervaloSyncMs, foraAte = foraDe + kForaMs, fimSync = foraAte + 5 * kIntervaloSyncMs;
    bool foraFeito = false, voltaFeita = false;
    QList<std::pair<qint64, int>> amostrasConexoes;
    const auto passo = [&] {
        if (!foraFeito && m_relogio.elapsed() >= foraDe) {
            m_importacao.fora = true;
            foraFeito = true;
            Dizer(QStringLiteral("serviço de importação fora (503, Retry-After %1 s) por %2 s").arg(kTentarDepoisS).arg(kForaMs / 1000));
        }
        if (foraFeito && !voltaFeita && m_relogio.elapsed() >= foraAte) {
            m_importacao.fora = false;
            voltaFeita = true;
            Dizer("serviço de importação de volta");
        }
        // The web database's connections open now, less the bench's own.
        amostrasConexoes.append({m_relogio.elapsed(), Conexoes() - 1});
        QThread::msleep(100);
    };
    const auto esperarTodas = [&](int versao, qint64 desde) {
        QElapsedTimer t;
        t.start();
        qint64 ultima = -1;
        while (t.elapsed() < kPrazoFaseMs) {
            if (lojasCom(versao) == m_lojas) {
                ultima = m_relogio.elapsed() - desde;
                break;
            }
            for (int k = 0; k < 5; ++k)
                passo();
        }
        return ultima;
    };

    qint64 publicadaA;
    if (m_antes) {
        publicadaA = 0;
    } else {
        // Phase A: the first polls of the morning are over; a release is published.
        while (m_relogio.elapsed() < kIntervaloDownloaderMs + 5000)
            passo();
        publicar(2);
        publicadaA = m_relogio.elapsed();
    }
    Dizer(QStringLiteral("release 2 publicada em %1 s").arg(publicadaA / 1000.0, 0, 'f', 1));
    const qint64 tempoA = esperarTodas(2, publicadaA);
    Dizer(QStringLiteral("release 2 em todas as lojas: %1").arg(tempoA < 0 ? QStringLiteral("não (%1 de %2)").arg(lojasCom(2)).arg(m_lojas)
                                                                           : QString::number(tempoA / 1000.0, 'f', 1) + " s"));
    const qint64 fimA = m_relogio.elapsed();
    f.tempoSemCortesMs = double(tempoA);

    qint64 publicadaB = -1, tempoB = -1;
    if (!m_antes) {
        // Phase B: 10% of the transfers cut.
        m_proxy->definirCortes(0.10, kTamanhoRelease);
        publicar(3);
        publicadaB = m_relogio.elapsed();
        Dizer(QStringLiteral("release 3 publicada em %1 s, 10% das transferências cortadas").arg(publicadaB / 1000.0, 0, 'f', 1));
        tempoB = esperarTodas(3, publicadaB);
        Dizer(QStringLiteral("release 3 em todas as lojas: %1 (%2 transferências cortadas)")
                  .arg(tempoB < 0 ? QStringLiteral("não (%1 de %2)").arg(lojasCom(3)).arg(m_lojas) : QString::number(tempoB / 1000.0, 'f', 1) + " s")
                  .arg(m_proxy->cortadas()));
        f.tempoComCortesMs = double(tempoB);
        f.lojasNaNova = lojasCom(3);
    } else {
        f.lojasNaNova = lojasCom(2);
    }
    while (m_relogio.elapsed() < fimSync)
        passo();
    const qint64 fim = m_relogio.elapsed();
    // The downloaders' phases end here: their figures are taken before the log-on.
    f.conexoesPico = Conexoes("MAX_USED_CONNECTIONS") - 1;
    const double consultasAteFim = m_mariadb
                                       .valor("SELECT COUNT(*) FROM mysql.general_log WHERE user_host LIKE '%brelsys%' "
                                              "AND command_type IN ('Query', 'Execute')")
                                       .toDouble();
    m_mariadb.executar("FLUSH STATUS");

    // The log-on: the stores' launchers gate the last release and apply it. First the quota:
    // "quantidade_dia" 5, K stores that staged it at once, five runs (today's registrations
    // cleared between them, as on another day); then, without a quota, every store.
    m_proxy->definirCortes(0.0, kTamanhoRelease);
    const int final = m_antes ? 2 : 3;
    if (!comLauncher)
        Dizer("sem launcher entre os programas: sem logon");
    QList<int> preparadas;
    for (int i = 0; i < m_lojas; ++i) {
        if (comum::ArquivoIni(loja(i) + "/raiz/brelsys.ini").lerTexto(launcher::kSecao, "versaoGeralUp") == QString::number(final))
            preparadas << i;
    }
    f.cotaK = comLauncher ? int(std::min<qsizetype>(100, preparadas.size())) : 0;
    m_mariadb.executar("UPDATE versoes SET quantidade_dia = 5 WHERE programa = 0 AND versao = ?", {final});
    for (int rodada = 0; rodada < 5 && f.cotaK > 0; ++rodada) {
        m_mariadb.executar("DELETE FROM versoes_clientes");
        const int terminados = logon(preparadas.mid(0, f.cotaK));
        f.registradas << m_mariadb.valor("SELECT COUNT(*) FROM versoes_clientes WHERE prog_id = 0 AND versao = ?", {final}).toInt();
        Dizer(QStringLiteral("cota: %1 launchers ao mesmo tempo (%2 terminaram), %3 registradas para quantidade_dia 5")
                  .arg(f.cotaK)
                  .arg(terminados)
                  .arg(f.registradas.last()));
    }
    m_mariadb.executar("UPDATE versoes SET quantidade_dia = 0 WHERE programa = 0 AND versao = ?", {final});
    QList<int> restantes;
    for (int i = 0; i < m_lojas; ++i) {
        if (versaoGeral(i) != final)
            restantes << i;
    }
    for (qsizetype de = 0; comLauncher && de < restantes.size(); de += 50)
        logon(restantes.mid(de, 50));
    f.lojasAplicadas = 0;
    for (int i = 0; i < m_lojas; ++i)
        f.lojasAplicadas += versaoGeral(i) == final;
    f.conexoesPicoLogon = Conexoes("MAX_USED_CONNECTIONS") - 1;
    Dizer(QStringLiteral("logon: %1 de %2 lojas aplicaram a release %3; pico de %4 conexões no logon")
              .arg(f.lojasAplicadas)
              .arg(m_lojas)
              .arg(final)
              .arg(f.conexoesPicoLogon));
    Encerrar(m_pids);
    m_nginx.terminate();
    m_nginx.waitForFinished(5000);

    // The web database: logins and connections open, from the server's own log.
    QList<qint64> logins, consultas;
    std::map<QString, qint64> abertas;
    QList<std::pair<qint64, qint64>> conexoes;
    for (const auto &[chave, tipo] : consultaLog()) {
        const qint64 ms = chave.section(' ', 0, 0).toLongLong() - m_epocaInicio;
        if (ms > fim)
            continue; // the log-on's
        const QString fio = chave.section(' ', 1, 1);
        if (tipo == "Consulta") {
            consultas << ms;
        } else if (tipo == "Connect") {
            logins << ms;
            abertas[fio] = ms;
        } else if (abertas.count(fio)) {
            conexoes.append({abertas[fio], ms});
            abertas.erase(fio);
        }
    }
    for (const auto &[fio, desde] : abertas)
        conexoes.append({desde, fim});
    // The server's own count of the most connections at once, less the bench's (taken above);
    // and, between cycles, the median of those open at each tenth of a second of the last interval.
    QList<double> amostras;
    for (const auto &[t, n] : std::as_const(amostrasConexoes)) {
        if (t >= fim - kIntervaloDownloaderMs)
            amostras << n;
    }
    f.conexoesEntreCiclos = Mediana(amostras);
    Dizer(QStringLiteral("banco web: pico de %1 conexões (pelo registro do servidor, %2)").arg(f.conexoesPico).arg(PicoSimultaneo(conexoes)));
    const qint64 janela = kIntervaloDownloaderMs / 300; // a store's second
    f.loginsPicoJanela = PicoNaJanela(logins, janela, 0, fim);
    f.consultasPicoJanela = PicoNaJanela(consultas, janela, publicadaA, fimA);
    Dizer(QStringLiteral("banco web: %1 logins, %2 consultas de versão").arg(logins.size()).arg(consultas.size()));
    // A store's time runs kEscala times slower than the run's.
    const double segundosDeLoja = double(fim) / 1000.0 * kEscala;
    // A short connection (one cycle's) lives as long here as in a store, while the polls come
    // kEscala times as often; a connection held for intervals is held for the same share of
    // the time in both.
    double conexaoMs = 0;
    for (const auto &[a, b] : std::as_const(conexoes))
        conexaoMs += double(b - a) / (b - a < kIntervaloDownloaderMs ? kEscala : 1);
    f.loginsPorLojaS = double(logins.size()) / m_lojas / segundosDeLoja;
    f.consultasPorLojaS = consultasAteFim / m_lojas / segundosDeLoja;
    f.conexoesPorLoja = conexaoMs / double(fim) / m_lojas;

    // The release server: the big file's transfers.
    QList<std::pair<qint64, qint64>> transferencias;
    qint64 bytesB = 0, bytesTodos = 0;
    QFile acesso(m_pasta + "/nginx/acesso.log");
    if (acesso.open(QIODevice::ReadOnly)) {
        while (!acesso.atEnd()) {
            const QString linha = QString::fromUtf8(acesso.readLine());
            const QStringList p = linha.split(' ');
            const qint64 fimT = qint64(p.value(0).toDouble() * 1000) - m_epocaInicio;
            if (fimT <= fim)
                bytesTodos += p.value(3).toLongLong();
            if (!linha.contains("pacote.bin") || fimT > fim)
                continue;
            const qint64 inicioT = fimT - qint64(p.value(1).toDouble() * 1000);
            transferencias.append({inicioT, fimT});
            if (publicadaB >= 0 && inicioT >= publicadaB - 100)
                bytesB += p.value(3).toLongLong();
        }
    }
    f.transferenciasPico = PicoSimultaneo(transferencias);
    // Every byte the release server sent the stores, per store and release published.
    f.bytesPorLojaRelease = double(bytesTodos) / m_lojas / (m_antes ? 1.0 : 2.0);
    if (publicadaB >= 0)
        f.bytesPorLojaCortes = double(bytesB) / m_lojas / double(kTamanhoRelease);

    // The import service: requests inside a Retry-After, and arrivals after it came back.
    QMutexLocker trava(&m_importacao.mutex);
    std::map<int, qint64> pausaAte;
    int dentro = 0;
    QList<qint64> estaveis, aposVolta;
    for (const auto &p : std::as_const(m_importacao.pedidos)) {
        const auto it = pausaAte.find(p.loja);
        if (it != pausaAte.end() && p.ms < it->second)
            ++dentro;
        if (p.status == 503)
            pausaAte[p.loja] = p.ms + kTentarDepoisS * 1000;
        if (p.ms >= foraDe - 2 * kIntervaloSyncMs && p.ms < foraDe)
            estaveis << p.ms;
        if (p.ms >= foraAte && p.ms < foraAte + 2 * kIntervaloSyncMs)
            aposVolta << p.ms;
    }
    f.pedidosNoRetryAfter = dentro;
    // Per second of the run (ten seconds of a store's), against the steady mean per second.
    const double mediaEstavel = double(estaveis.size()) / (2.0 * kIntervaloSyncMs / 1000.0);
    if (mediaEstavel > 0) {
        f.chegadasAposVolta = PicoNaJanela(aposVolta, 1000, foraAte, foraAte + 2 * kIntervaloSyncMs) / mediaEstavel;
        f.chegadasRuidoEstavel = PicoNaJanela(estaveis, 1000, foraDe - 2 * kIntervaloSyncMs, foraDe) / mediaEstavel;
    }
    f.medido = true;
    return f;
}

QString Num(double v, int casas = 2)
{
    return v < 0 ? QStringLiteral("n/d") : QString::number(v, 'f', casas);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The chain's goals are set for 200 stores; MIRTANA_FROTA_LOJAS takes fewer on a small machine.
    const int padrao = qEnvironmentVariableIsSet("MIRTANA_FROTA_LOJAS") ? qEnvironmentVariableIntValue("MIRTANA_FROTA_LOJAS") : 200;
    const int lojas = std::clamp(argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : padrao, 2, 400);
    // The suite before, as ./run bench and ./run frota build it beside this build.
    const QString antes = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                   : QDir(QCoreApplication::applicationDirPath() + "/../frota-antes/build/bin").absolutePath();
    const QString programas = QCoreApplication::applicationDirPath();
    rlimit r;
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0) {
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
    if (!QFile::exists("/usr/sbin/nginx")) {
        Dizer("bench frota: sem figura (nginx não instalado)");
        return 1;
    }
    const QString pasta = QDir(programas + "/../frota").absolutePath();
    Figuras hoje;
    if (!antes.isEmpty() && QFile::exists(antes + "/brelsys_downloader.exe")) {
        Dizer("== a frota com os programas de antes (" + antes + ")");
        hoje = Frota(pasta + "/antes", lojas, antes, true).executar();
    }
    Dizer("== a frota com os programas de agora");
    const Figuras agora = Frota(pasta + "/agora", lojas, programas, false).executar();
    if (!agora.medido) {
        Dizer("bench frota: sem figura (a frota não subiu)");
        return 1;
    }
    // `semAntes`: why the run before has no such figure, when it cannot have one.
    const auto linha = [&](const QString &nome, double valor, const QString &unidade, const QString &meta, double deHoje,
                           const QString &semAntes = QString(), int casas = 2) {
        Saida() << "bench frota_" << nome << ": " << Num(valor, casas) << ' ' << unidade << " (meta " << meta << ")";
        if (hoje.medido) {
            Saida() << " antes: " << Num(deHoje, casas);
            if (deHoje < 0 && !semAntes.isEmpty())
                Saida() << " (" << semAntes << ")";
        }
        Saida() << Qt::endl;
    };
    const QString semCortesAntes = QStringLiteral("sem a rodada com cortes: o intervalo de 300 s do downloader de antes não se "
                                                  "escala, e cada transferência cortada recomeçaria 300 s reais depois");
    const double n = lojas;
    Dizer(QStringLiteral("%1 lojas; tempo 10 vezes mais rápido que numa loja (um segundo de loja = %2 ms)")
              .arg(lojas)
              .arg(kIntervaloDownloaderMs / 300));
    linha("conexoes_web_entre_ciclos", agora.conexoesEntreCiclos, "conexões", "= 0", hoje.conexoesEntreCiclos);
    linha("conexoes_web_pico_pct", 100 * agora.conexoesPico / n, "% das lojas", "<= 10", hoje.medido ? 100 * hoje.conexoesPico / n : -1);
    linha("logins_web_pico_por_segundo", agora.loginsPicoJanela, "logins num segundo de loja", "nenhuma", hoje.loginsPicoJanela);
    linha("consultas_pico_pct", 100 * agora.consultasPicoJanela / n, "% das lojas num segundo de loja após a publicação", "<= 2",
          hoje.medido ? 100 * hoje.consultasPicoJanela / n : -1);
    linha("transferencias_simultaneas_pico", agora.transferenciasPico, "transferências", "nenhuma", hoje.transferenciasPico);
    linha("bytes_por_loja_com_cortes", agora.bytesPorLojaCortes, "x a release", "<= 1.1", hoje.bytesPorLojaCortes, semCortesAntes);
    linha("tempo_com_cortes", agora.tempoComCortesMs > 0 && agora.tempoSemCortesMs > 0 ? agora.tempoComCortesMs / agora.tempoSemCortesMs : -1,
          "x sem cortes", "<= 1.2", -1, semCortesAntes);
    linha("tempo_ate_todas_sem_cortes", agora.tempoSemCortesMs / 1000.0, "s", "nenhuma", hoje.tempoSemCortesMs >= 0 ? hoje.tempoSemCortesMs / 1000.0 : -1,
          QStringLiteral("nem todas as lojas chegaram à release no prazo"));
    linha("pedidos_no_retry_after", agora.pedidosNoRetryAfter, "pedidos", "= 0", hoje.pedidosNoRetryAfter);
    linha("chegadas_apos_volta", agora.chegadasAposVolta, "x a média estável", "<= 2", hoje.chegadasAposVolta);
    linha("chegadas_ruido_estavel", agora.chegadasRuidoEstavel, "x a média estável (o mesmo pico antes da queda)", "nenhuma",
          hoje.chegadasRuidoEstavel);
    linha("lojas_na_release_nova", agora.lojasNaNova, "lojas", "= " + QString::number(lojas), hoje.lojasNaNova);
    const auto lista = [](const QList<int> &v) {
        QStringList t;
        for (int cada : v)
            t << QString::number(cada);
        return t.isEmpty() ? QStringLiteral("n/d") : t.join(',');
    };
    const auto maior = [](const QList<int> &v) { return v.isEmpty() ? -1.0 : double(*std::max_element(v.cbegin(), v.cend())); };
    const auto menor = [](const QList<int> &v) { return v.isEmpty() ? -1.0 : double(*std::min_element(v.cbegin(), v.cend())); };
    Dizer(QStringLiteral("cota: K = %1 launchers ao mesmo tempo, quantidade_dia 5, cinco rodadas: %2 (antes, contar e depois inserir, K = %3: %4)")
              .arg(agora.cotaK)
              .arg(lista(agora.registradas))
              .arg(hoje.cotaK)
              .arg(lista(hoje.registradas)));
    linha("cota_registradas_max", maior(agora.registradas), "máquinas", "= 5", maior(hoje.registradas));
    linha("cota_registradas_min", menor(agora.registradas), "máquinas", "= 5", menor(hoje.registradas));
    linha("conexoes_web_pico_logon_pct", agora.conexoesPicoLogon >= 0 ? 100 * agora.conexoesPicoLogon / n : -1, "% das lojas no logon (K launchers de uma vez)",
          "nenhuma", hoje.medido ? 100 * hoje.conexoesPicoLogon / n : -1);
    linha("lojas_com_release_aplicada", agora.lojasAplicadas, "lojas (o launcher aplicou a última release)", "= " + QString::number(lojas),
          hoje.lojasAplicadas);
    // What a store costs the chain's servers, in a store's time, and what 5,000 would ask.
    linha("custo_logins_por_loja_s", 1000 * agora.loginsPorLojaS, "logins por mil segundos de uma loja", "nenhuma", 1000 * hoje.loginsPorLojaS);
    linha("custo_consultas_por_loja_s", 1000 * agora.consultasPorLojaS, "consultas por mil segundos de uma loja", "nenhuma",
          1000 * hoje.consultasPorLojaS);
    linha("custo_conexoes_por_mil_lojas", 1000 * agora.conexoesPorLoja, "conexões abertas em média por mil lojas", "nenhuma",
          hoje.conexoesPorLoja >= 0 ? 1000 * hoje.conexoesPorLoja : -1, QString(), 4);
    linha("custo_bytes_por_loja_release", agora.bytesPorLojaRelease / kTamanhoRelease,
          "x o arquivo grande da release, por loja e release (todos os arquivos servidos)", "nenhuma",
          hoje.bytesPorLojaRelease >= 0 ? hoje.bytesPorLojaRelease / kTamanhoRelease : -1);
    constexpr double k5000 = 5000, kRelease26 = 26e6;
    const double tempoS = agora.tempoSemCortesMs / 1000.0 * kEscala;
    Dizer(QStringLiteral("5000 lojas, pelos custos medidos: %1 conexões abertas em média (a mesma parte das lojas do pico medido, %2%, seria %3), "
                         "%4 logins e %5 consultas por segundo, %6 GB por release de 26 MB servidos (%7 MB/s em média "
                         "nos %8 s até todas terem a release)")
              .arg(k5000 * agora.conexoesPorLoja, 0, 'f', 3)
              .arg(100 * agora.conexoesPico / n, 0, 'f', 1)
              .arg(k5000 * agora.conexoesPico / n, 0, 'f', 0)
              .arg(k5000 * agora.loginsPorLojaS, 0, 'f', 1)
              .arg(k5000 * agora.consultasPorLojaS, 0, 'f', 1)
              .arg(k5000 * agora.bytesPorLojaRelease / kTamanhoRelease * kRelease26 / 1e9, 0, 'f', 0)
              .arg(tempoS > 0 ? k5000 * agora.bytesPorLojaRelease / kTamanhoRelease * kRelease26 / 1e6 / tempoS : -1, 0, 'f', 0)
              .arg(tempoS, 0, 'f', 0));
    return 0;
}
