#include "launcher/instalacao/nucleo/firebird.h"

#include "common/erro.h"

#include <QAtomicInt>
#include <QSqlError>
#include <future>
#include <memory>
#include <thread>

namespace launcher::instalacao {

QSqlDatabase AbrirFirebird(const QString &nome, const QString &host, const QString &senha, const QString &caminho)
{
    QSqlDatabase db = QSqlDatabase::contains(nome) ? QSqlDatabase::database(nome, false)
                                                    : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nome);
    if (!db.isValid())
        throw comum::Erro(QStringLiteral("driver Firebird indisponível"));
    db.close();
    db.setHostName(host);
    db.setDatabaseName(caminho);
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setPassword(senha);
    if (!db.open()) {
        QString msg = db.lastError().databaseText().trimmed();
        if (msg.isEmpty())
            msg = db.lastError().text().trimmed();
        throw comum::Erro(msg.isEmpty() ? QStringLiteral("erro desconhecido do banco de dados") : msg);
    }
    return db;
}

void FecharFirebird(const QString &nome)
{
    if (QSqlDatabase::contains(nome)) {
        QSqlDatabase::database(nome, false).close();
        QSqlDatabase::removeDatabase(nome);
    }
}

QString TestarConexao(const QString &host, const QString &senha, const QString &caminho, int tempoLimiteMs)
{
    static QAtomicInt contador;
    const QString nome = QStringLiteral("teste_host_") + QString::number(contador.fetchAndAddRelaxed(1));
    auto resultado = std::make_shared<std::promise<QString>>();
    std::future<QString> futuro = resultado->get_future();
    std::thread([resultado, nome, host, senha, caminho]() {
        QString erro;
        try {
            AbrirFirebird(nome, host, senha, caminho);
        } catch (const comum::Erro &e) {
            erro = e.mensagem();
        }
        FecharFirebird(nome);
        resultado->set_value(erro);
    }).detach();
    if (futuro.wait_for(std::chrono::milliseconds(tempoLimiteMs)) != std::future_status::ready)
        return QStringLiteral("O host não respondeu em ") + QString::number(tempoLimiteMs / 1000) + QStringLiteral(" s");
    return futuro.get();
}

} // namespace launcher::instalacao
