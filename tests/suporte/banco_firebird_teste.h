#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>
#include <stdexcept>

namespace ferramentas {

// A Firebird 3 database file created in a temporary folder of its own and removed with it.
// The file is a copy of an empty database that isql-fb creates once per process through the
// embedded engine (no server needed), with forced writes off; it is opened through Qt's
// QIBASE driver on a connection private to this object.
// Every statement runs in its own transaction and is committed at once.
class BancoFirebirdTeste
{
public:
    struct Falha : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // Creates and opens "<temporary folder>/<nome>". Raises Falha when it cannot.
    explicit BancoFirebirdTeste(const QString &nome = QStringLiteral("TESTE.FDB"));
    ~BancoFirebirdTeste();
    BancoFirebirdTeste(const BancoFirebirdTeste &) = delete;
    BancoFirebirdTeste &operator=(const BancoFirebirdTeste &) = delete;

    // Full path of the database file; a QIBASE database name for the embedded engine.
    QString caminho() const { return m_caminho; }
    QString pasta() const { return m_pasta.path(); }
    static QString usuario() { return QStringLiteral("SYSDBA"); }

    // DDL or DML with positional parameters ("?"), committed. Raises Falha with the
    // database's message.
    void executar(const QString &sql, const QVariantList &parametros = {});
    // Several statements separated by ";" (no procedures or triggers with inner ";").
    void executarScript(const QString &script);
    // Every row of a SELECT, columns in select order.
    QList<QVariantList> consultar(const QString &sql, const QVariantList &parametros = {});
    // First column of the first row; invalid when there is no row.
    QVariant valor(const QString &sql, const QVariantList &parametros = {});

    // Closes this object's connection (for example before copying the file); the next
    // statement reopens it.
    void fechar();

private:
    QSqlDatabase banco();

    QTemporaryDir m_pasta;
    QString m_caminho;
    QString m_conexao;
};

} // namespace ferramentas
