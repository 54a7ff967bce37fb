#include "launcher/nucleo/bancoweb.h"

#include "common/erro.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace launcher {

namespace {

QAtomicInt g_conexoes;

QString Mensagem(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("erro desconhecido do banco de dados") : t;
}

} // namespace

BancoWeb::BancoWeb(const Configuracao &config)
    : m_config(config)
    , m_nome(QStringLiteral("web_") + QString::number(g_conexoes.fetchAndAddRelaxed(1)))
{
}

BancoWeb::~BancoWeb()
{
    if (QSqlDatabase::contains(m_nome)) {
        QSqlDatabase::database(m_nome, false).close();
        QSqlDatabase::removeDatabase(m_nome);
    }
}

QSqlDatabase BancoWeb::banco() const
{
    return QSqlDatabase::database(m_nome, false);
}

void BancoWeb::abrir()
{
    if (m_config.webHost.isEmpty() || m_config.webBanco.isEmpty() || m_config.webUsuario.isEmpty())
        throw comum::Erro(QStringLiteral("conexão com o servidor WEB não configurada"));
    QSqlDatabase db = QSqlDatabase::contains(m_nome) ? banco()
                                                     : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_nome);
    if (!db.isValid())
        throw comum::Erro(QStringLiteral("driver MySQL indisponível"));
    db.close();
    db.setHostName(m_config.webHost);
    db.setPort(m_config.webPorta);
    db.setDatabaseName(m_config.webBanco);
    db.setUserName(m_config.webUsuario);
    db.setPassword(m_config.webSenha);
    db.setConnectOptions(QStringLiteral(
        "MYSQL_OPT_CONNECT_TIMEOUT=30;MYSQL_OPT_READ_TIMEOUT=30;MYSQL_OPT_WRITE_TIMEOUT=30;MYSQL_OPT_RECONNECT=1"));
    if (!db.open())
        throw comum::Erro(Mensagem(db.lastError()));
}

bool BancoWeb::aberto() const
{
    return QSqlDatabase::contains(m_nome) && banco().isOpen();
}

void BancoWeb::garantirAberto()
{
    if (!aberto())
        abrir();
}

ReleaseWeb BancoWeb::ultimaRelease(int programa)
{
    QSqlQuery q(banco());
    q.prepare(QStringLiteral("select * from versoes where programa = :prog order by versao DESC"));
    q.bindValue(QStringLiteral(":prog"), programa);
    if (!q.exec())
        throw comum::Erro(Mensagem(q.lastError()));
    ReleaseWeb r;
    if (q.next()) {
        const QSqlRecord rec = q.record();
        r.versao = q.value(rec.indexOf(QStringLiteral("versao"))).toDouble();
        r.cancelado = q.value(rec.indexOf(QStringLiteral("cancelado"))).toInt() != 0;
        r.dataRelease = q.value(rec.indexOf(QStringLiteral("data_release"))).toDateTime();
        r.quantidadeDia = q.value(rec.indexOf(QStringLiteral("quantidade_dia"))).toInt();
    }
    return r;
}

double BancoWeb::versaoMaxima(int programa)
{
    QSqlQuery q(banco());
    q.prepare(QStringLiteral("select max(versao) from versoes where programa = :prog"));
    q.bindValue(QStringLiteral(":prog"), programa);
    if (!q.exec())
        throw comum::Erro(Mensagem(q.lastError()));
    return q.next() ? q.value(0).toDouble() : 0.0;
}

int BancoWeb::clientesHoje(int programa, double versao)
{
    QSqlQuery q(banco());
    q.prepare(QStringLiteral("select * from versoes_clientes where prog_id = :prog and versao = :versao "
                             "and DATE(data) = DATE(NOW())"));
    q.bindValue(QStringLiteral(":prog"), programa);
    q.bindValue(QStringLiteral(":versao"), versao);
    if (!q.exec())
        throw comum::Erro(Mensagem(q.lastError()));
    int n = 0;
    while (q.next())
        ++n;
    return n;
}

void BancoWeb::registrar(const QString &pcId, int programa, double versao, const QDateTime &quando)
{
    QSqlDatabase db = banco();
    if (!db.transaction())
        throw comum::Erro(Mensagem(db.lastError()));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into versoes_clientes (pc_id, prog_id, versao, data) "
                             "values (:pc, :prog, :versao, :data)"));
    q.bindValue(QStringLiteral(":pc"), pcId);
    q.bindValue(QStringLiteral(":prog"), programa);
    q.bindValue(QStringLiteral(":versao"), versao);
    q.bindValue(QStringLiteral(":data"), quando.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (!q.exec()) {
        const QString erro = Mensagem(q.lastError());
        db.rollback();
        throw comum::Erro(erro);
    }
    if (!db.commit())
        throw comum::Erro(Mensagem(db.lastError()));
}

} // namespace launcher
