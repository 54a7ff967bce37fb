#include "common/firebird.h"

#include "platform/erro.h"
#include "common/ini.h"
#include "platform/cliente_firebird.h"
#include "platform/biblioteca.h"
#include "platform/conexoes_rede.h"
#include "platform/encerramento.h"
#include "platform/raiz.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QTcpSocket>
#include <QVariant>

#include <ibase.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace comum {

QString EnderecoFirebird::descricao() const
{
    if (embutido)
        return arquivo;
    return host + (porta == 3050 ? QString() : QLatin1Char('/') + QString::number(porta)) + QLatin1Char(':') + arquivo;
}

EnderecoFirebird EnderecoNoServidor(const QString &host, const QString &arquivo)
{
    EnderecoFirebird e;
    e.arquivo = arquivo;
    const QString h = host.trimmed();
    if (!h.isEmpty()) {
        const qsizetype barra = h.indexOf(QLatin1Char('/'));
        e.host = barra < 0 ? h : h.left(barra);
        if (barra >= 0) {
            bool ok = false;
            const int porta = h.mid(barra + 1).toInt(&ok);
            if (ok && porta > 0)
                e.porta = porta;
        }
    }
    return e;
}

QString MensagemFirebird(const QSqlError &erro)
{
    const QString t = erro.databaseText().trimmed();
    if (!t.isEmpty())
        return t;
    const QString d = erro.text().trimmed();
    return d.isEmpty() ? QStringLiteral("erro desconhecido do banco de dados") : d;
}

namespace {

// Ends, once `prazo` has passed, the connections to the server's port that this program
// opened after `antes` was taken: a client library that waits for a server that accepted
// and never answers (or froze) then fails at once. Gone before the deadline, it does nothing.
class CorteNoPrazo
{
public:
    CorteNoPrazo(int porta, std::chrono::steady_clock::time_point prazo, QList<int> antes)
        : m_estado(std::make_shared<Estado>())
    {
        m_estado->vigia = std::thread([estado = m_estado, porta, prazo, antes = std::move(antes)]() {
            std::unique_lock trava(estado->mutex);
            if (estado->fim.wait_until(trava, prazo, [&] { return estado->terminou; }))
                return;
            for (const int c : plataforma::ConexoesTcpPara(porta)) {
                if (!antes.contains(c) && plataforma::EncerrarConexao(c, porta))
                    estado->cortou = true;
            }
        });
    }

    ~CorteNoPrazo()
    {
        {
            std::lock_guard trava(m_estado->mutex);
            m_estado->terminou = true;
        }
        m_estado->fim.notify_all();
        m_estado->vigia.join();
    }

    CorteNoPrazo(const CorteNoPrazo &) = delete;
    CorteNoPrazo &operator=(const CorteNoPrazo &) = delete;

    bool cortou() const
    {
        std::lock_guard trava(m_estado->mutex);
        return m_estado->cortou;
    }

private:
    struct Estado
    {
        std::mutex mutex;
        std::condition_variable fim;
        bool terminou = false;
        bool cortou = false;
        std::thread vigia;
    };
    std::shared_ptr<Estado> m_estado;
};

void ExigirServidor(const EnderecoFirebird &e, std::chrono::milliseconds limite)
{
    QTcpSocket s;
    s.connectToHost(e.host, quint16(e.porta));
    if (!s.waitForConnected(int(limite.count()))) {
        throw Erro(QStringLiteral("Servidor Firebird %1 (porta %2) não atendeu: %3")
                       .arg(e.host)
                       .arg(e.porta)
                       .arg(s.errorString()));
    }
    s.abort();
}

const QString kSecaoMetodos = QStringLiteral("hosts");

void RegistrarMetodo(const QString &host, const QString &metodo)
{
    const QString anterior = MetodoRegistrado(host);
    if (anterior == metodo || anterior == QLatin1String(kMetodoSrp))
        return;
    try {
        comum::ArquivoIni(ArquivoMetodosFirebird()).gravarTexto(kSecaoMetodos, host.trimmed().toLower(), metodo);
    } catch (const Erro &) {
        // A program that may not write the installation root (the synchroniser under a
        // user's account) relies on what the launcher recorded.
    }
}

// The client library's settings for one attempt: only these methods, and the wire
// encryption asked for.
QByteArray ConfiguracaoCliente(const char *metodos, const char *criptografia)
{
    return QByteArray("AuthClient = ") + metodos + "\nWireCrypt = " + criptografia + "\n";
}

} // namespace

QString ArquivoMetodosFirebird()
{
    return plataforma::RaizInstalacao() + QStringLiteral("/firebird_entrada.ini");
}

QString MetodoRegistrado(const QString &host)
{
    return comum::ArquivoIni(ArquivoMetodosFirebird()).lerTexto(kSecaoMetodos, host.trimmed().toLower()).trimmed();
}

QSqlDatabase AbrirFirebird(const QString &nome, const EnderecoFirebird &endereco, const QString &usuario,
                           const QString &senha, std::chrono::milliseconds limite)
{
    QSqlDatabase db = QSqlDatabase::contains(nome) ? QSqlDatabase::database(nome, false)
                                                    : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nome);
    if (!db.isValid())
        throw Erro(QStringLiteral("driver Firebird indisponível: o driver carrega ")
                   + plataforma::OndeFicaABiblioteca(plataforma::BibliotecaCliente::Firebird));
    db.close();
    const auto prazo = std::chrono::steady_clock::now() + limite;
    if (endereco.embutido) {
        db.setHostName(QString());
        db.setPort(-1);
    } else {
        ExigirServidor(endereco, limite);
        db.setHostName(endereco.host);
        db.setPort(endereco.porta);
    }
    db.setDatabaseName(endereco.arquivo);
    db.setUserName(usuario);
    db.setPassword(senha);
    bool aberto = false;
    bool cortou = false;
    if (endereco.embutido) {
        aberto = db.open();
        plataforma::ReafirmarEncerramento();
        if (!aberto)
            throw Erro(MensagemFirebird(db.lastError()));
        return db;
    }
    // One attempt with the client library told which methods it may use (nothing told to a
    // library that takes no such settings); false when the server refused it (the reason in
    // db.lastError()).
    const auto tentar = [&](const char *metodos, const char *criptografia) {
        std::optional<plataforma::ConfiguracaoClienteFirebird> configuracao;
        if (metodos)
            configuracao.emplace(ConfiguracaoCliente(metodos, criptografia));
        // The client library's own wait for the server's answer is minutes long.
        const CorteNoPrazo corte(endereco.porta, prazo, plataforma::ConexoesTcpPara(endereco.porta));
        bool ok = db.open();
        cortou = cortou || corte.cortou();
        // The client library installs its own handlers for the end signals at its first
        // connection; ours must keep them.
        plataforma::ReafirmarEncerramento();
        if (configuracao && !configuracao->aplicada()) {
            db.close();
            throw Erro(QStringLiteral("Conexão com o servidor Firebird %1 recusada: não foi possível limitar os métodos "
                                      "de entrada do cliente Firebird")
                           .arg(endereco.host));
        }
        if (cortou) {
            db.close();
            throw Erro(QStringLiteral("Servidor Firebird %1 (porta %2) não respondeu em %3 ms")
                           .arg(endereco.host)
                           .arg(endereco.porta)
                           .arg(limite.count()));
        }
        return ok;
    };
    const bool srpRegistrado = MetodoRegistrado(endereco.host) == QLatin1String(kMetodoSrp);
    // A client library older than Firebird 3 (a store's 2.5, as its installer puts it) has
    // the legacy method alone and no per-connection settings: it signs in as it always did,
    // where the rules allow the legacy method at all.
    if (!plataforma::FuncaoDaBibliotecaCarregada(plataforma::BibliotecaCliente::Firebird, "fb_get_master_interface")) {
        const QString semSrp = QStringLiteral("O cliente Firebird desta máquina é anterior ao Firebird 3 e só tem o método "
                                              "legado (Legacy_Auth); ");
        if (endereco.exigirSrp || endereco.exigirCriptografia)
            throw Erro(semSrp + QStringLiteral("a configuração exige Srp ou conexão criptografada: instale o cliente do "
                                               "Firebird 3 ou posterior."));
        if (srpRegistrado)
            throw Erro(semSrp + QStringLiteral("o servidor %1 já entrou com Srp neste computador, então a senha não é "
                                               "enviada pelo método mais fraco.")
                                    .arg(endereco.host));
        if (!tentar(nullptr, nullptr))
            throw Erro(MensagemFirebird(db.lastError()));
        RegistrarMetodo(endereco.host, QLatin1String(kMetodoLegado));
        return db;
    }
    aberto = tentar("Srp256, Srp", endereco.exigirCriptografia ? "Required" : "Enabled");
    if (aberto) {
        RegistrarMetodo(endereco.host, QLatin1String(kMetodoSrp));
        return db;
    }
    const QString recusaSrp = MensagemFirebird(db.lastError());
    // Only a refused sign-in calls for the legacy method; a missing file or a network fault
    // would fail it just the same.
    const QString minusculas = recusaSrp.toLower();
    if (!minusculas.contains(QLatin1String("login")) && !minusculas.contains(QLatin1String("password")))
        throw Erro(recusaSrp);
    const QString semLegado = QStringLiteral("O servidor Firebird %1 não aceitou a entrada com Srp (%2); ").arg(endereco.host, recusaSrp);
    if (endereco.exigirSrp)
        throw Erro(semLegado + QStringLiteral("a configuração exige Srp, e o método legado (Legacy_Auth) não é tentado."));
    if (endereco.exigirCriptografia)
        throw Erro(semLegado + QStringLiteral("a configuração exige conexão criptografada, que o método legado (Legacy_Auth) "
                                              "não oferece."));
    if (srpRegistrado)
        throw Erro(semLegado + QStringLiteral("este computador já entrou nele com Srp, então o método legado (Legacy_Auth), "
                                              "mais fraco, é recusado e a senha não foi enviada: quem responde por %1 "
                                              "pode não ser o servidor. Se o servidor foi mesmo trocado por um que só "
                                              "tem o método legado, apague a linha de %1 em %2.")
                                   .arg(endereco.host, ArquivoMetodosFirebird()));
    // A server with the legacy method only (Firebird 2.5, as the documents' installer puts it).
    aberto = tentar(kMetodoLegado, "Enabled");
    if (!aberto)
        throw Erro(MensagemFirebird(db.lastError()));
    RegistrarMetodo(endereco.host, QLatin1String(kMetodoLegado));
    return db;
}

void FecharFirebird(const QString &nome)
{
    if (QSqlDatabase::contains(nome)) {
        QSqlDatabase::database(nome, false).close();
        QSqlDatabase::removeDatabase(nome);
    }
}

constexpr std::chrono::milliseconds kCarenciaEncerramento(1500);
// How long a cancelled operation may take to end before its connection is cut: a server
// that froze never answers the cancel.
constexpr std::chrono::milliseconds kCarenciaCancelamento(1000);

struct LimiteEspera::Estado
{
    std::mutex mutex;
    std::condition_variable fim;
    bool terminou = false;
    bool expirou = false;
    std::thread vigia;
};

LimiteEspera::LimiteEspera(const QSqlDatabase &banco, std::chrono::milliseconds limite)
    : m_estado(std::make_shared<Estado>())
{
    const QVariant h = banco.driver() ? banco.driver()->handle() : QVariant();
    if (!h.isValid() || h.metaType().sizeOf() != int(sizeof(isc_db_handle)))
        return;
    const isc_db_handle conexao = *static_cast<const isc_db_handle *>(h.constData());
    if (!conexao)
        return;
    // A connection through a server: its port, whose connections a frozen server holds.
    const int porta = banco.hostName().isEmpty() ? -1 : (banco.port() > 0 ? banco.port() : 3050);
    const auto prazo = std::chrono::steady_clock::now() + limite;
    m_estado->vigia = std::thread([estado = m_estado, conexao, prazo, porta]() {
        std::unique_lock trava(estado->mutex);
        std::optional<std::chrono::steady_clock::time_point> pedidoEm;
        std::optional<std::chrono::steady_clock::time_point> cancelouEm;
        for (;;) {
            if (estado->terminou)
                return;
            const auto agora = std::chrono::steady_clock::now();
            if (!pedidoEm && plataforma::EncerramentoPedido())
                pedidoEm = agora;
            // A program asked to end still lets a short statement (the mark of an upload
            // the service accepted) finish; only a wait is cut short.
            const bool encerrar = pedidoEm && agora - *pedidoEm >= kCarenciaEncerramento;
            if (!cancelouEm && (encerrar || agora >= prazo)) {
                estado->expirou = !encerrar;
                cancelouEm = agora;
                // On a thread of its own: against a frozen server the cancel itself may wait
                // for the connection that the statement holds.
                std::thread([conexao]() {
                    using CancelarFn = ISC_STATUS (*)(ISC_STATUS *, isc_db_handle *, ISC_USHORT);
                    const auto cancelar = reinterpret_cast<CancelarFn>(plataforma::FuncaoDaBibliotecaCarregada(
                        plataforma::BibliotecaCliente::Firebird, "fb_cancel_operation"));
                    if (!cancelar)
                        return;
                    ISC_STATUS_ARRAY status;
                    isc_db_handle alvo = conexao;
                    cancelar(status, &alvo, fb_cancel_raise);
                }).detach();
            } else if (cancelouEm && agora - *cancelouEm >= kCarenciaCancelamento) {
                if (porta > 0) {
                    for (const int c : plataforma::ConexoesTcpPara(porta))
                        plataforma::EncerrarConexao(c, porta);
                }
                return;
            }
            estado->fim.wait_for(trava, std::chrono::milliseconds(100));
        }
    });
}

LimiteEspera::~LimiteEspera()
{
    {
        std::lock_guard trava(m_estado->mutex);
        m_estado->terminou = true;
    }
    m_estado->fim.notify_all();
    if (m_estado->vigia.joinable())
        m_estado->vigia.join();
}

bool LimiteEspera::expirou() const
{
    std::lock_guard trava(m_estado->mutex);
    return m_estado->expirou;
}

} // namespace comum
