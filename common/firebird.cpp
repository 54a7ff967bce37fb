#include "common/firebird.h"

#include "common/erro.h"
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

} // namespace

QSqlDatabase AbrirFirebird(const QString &nome, const EnderecoFirebird &endereco, const QString &usuario,
                           const QString &senha, std::chrono::milliseconds limite)
{
    QSqlDatabase db = QSqlDatabase::contains(nome) ? QSqlDatabase::database(nome, false)
                                                    : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nome);
    if (!db.isValid())
        throw Erro(QStringLiteral("driver Firebird indisponível"));
    db.close();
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
    const bool aberto = db.open();
    // The client library installs its own handlers for the end signals at its first
    // connection; ours must keep them.
    plataforma::ReafirmarEncerramento();
    if (!aberto)
        throw Erro(MensagemFirebird(db.lastError()));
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
    const auto prazo = std::chrono::steady_clock::now() + limite;
    m_estado->vigia = std::thread([estado = m_estado, conexao, prazo]() {
        std::unique_lock trava(estado->mutex);
        std::optional<std::chrono::steady_clock::time_point> pedidoEm;
        for (;;) {
            if (estado->terminou)
                return;
            const auto agora = std::chrono::steady_clock::now();
            if (!pedidoEm && plataforma::EncerramentoPedido())
                pedidoEm = agora;
            // A program asked to end still lets a short statement (the mark of an upload
            // the service accepted) finish; only a wait is cut short.
            const bool encerrar = pedidoEm && agora - *pedidoEm >= kCarenciaEncerramento;
            if (encerrar || agora >= prazo) {
                estado->expirou = !encerrar;
                ISC_STATUS_ARRAY status;
                isc_db_handle alvo = conexao;
                fb_cancel_operation(status, &alvo, fb_cancel_raise);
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
