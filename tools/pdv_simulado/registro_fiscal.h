#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// What the PDV keeps of a recorded sale for the fiscal side and the chain: a "cupom" row in
// its database (through the Firebird server, as the PDV holds it) and the NFC-e file in the
// month folder of "NFCe\Transmitidas"; a till closing becomes a WEB_FECHAMENTOS row.
// Attached to the stand-in where it hands on a recorded sale; knows nothing of its parsing.
namespace ferramentas {

struct ConfiguracaoRegistro
{
    QString hostFirebird;   // "127.0.0.1/3050"
    QString banco;          // DATPDV.FDB path on that server
    QString senha;          // SYSDBA's password; never logged
    QString pastaNfce;      // "...\PDV\NFCe"
    QString cnpj;           // the store's CNPJ, digits
};
// Section "registro" of an INI file; raises comum::Erro when a key is missing.
ConfiguracaoRegistro LerConfiguracaoRegistro(const QString &ini);

struct VendaFiscal
{
    int numero = 0;      // the order number the PDV gave the sale; also the NFC-e number
    double total = 0;
    int batidos = 0;
    QDateTime quando;
};

class RegistroFiscal
{
public:
    explicit RegistroFiscal(ConfiguracaoRegistro config);
    ~RegistroFiscal();
    RegistroFiscal(const RegistroFiscal &) = delete;
    RegistroFiscal &operator=(const RegistroFiscal &) = delete;

    // Opens the connection now, as the PDV holds its database from its start. Raises comum::Erro.
    void conectar() { banco(); }

    // The NFC-e file first, then its row: the synchroniser never meets a row without its file.
    // Raises comum::Erro when either cannot be written (the sale is then answered "ERRO").
    void registrarVenda(const VendaFiscal &venda);
    // One pending closing of what was sold since the last one.
    void fecharCaixa(const QDateTime &quando);

    // Access key of the NFC-e of that number.
    QString chave(int numero, const QDateTime &quando) const;
    QString arquivoNfce(int numero, const QDateTime &quando) const;

    // Times the open connection was found lost and opened again.
    int reconexoes() const { return m_reconexoes; }

private:
    QSqlDatabase banco();
    void executar(const QString &sql, const QVariantList &parametros);
    void executarUmaVez(const QString &sql, const QVariantList &parametros);

    ConfiguracaoRegistro m_config;
    QString m_conexao;
    int m_reconexoes = 0;
    int m_vendasDesdeFechamento = 0;
    double m_totalDesdeFechamento = 0;
};

} // namespace ferramentas
