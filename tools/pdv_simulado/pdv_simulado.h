#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QDir>

#include <functional>

// Plays the PDV: answers every request file of the commands folder the way the terminal
// expects, exports the catalogue on request, keeps an order number and a drinks count. It
// reads every request and data file with its own code, from the documented element tables,
// and refuses what does not follow them; it shares no code with the terminal.
namespace ferramentas {

struct OpcoesPdv
{
    QString pastaComandos;
    QString pastaDados;    // where the catalogue is exported ("mirtana_module")
    QString pastaCatalogo; // the catalogue the export copies
    // The PDV's own folder: its numbers ("estado.ini"), its record of requests
    // ("comandos.txt") and of sales ("vendas.txt", "vendas.jsonl") and its customers
    // ("Clientes.txt"). Empty: kept in memory only.
    QString pastaEstado;
    int numeroPedido = 1;
    int qtdBatidos = 0;
    int vendasComErro = 0;      // the first N sales are answered "ERRO"
    int vendasCanceladas = 0;   // the first N sales are answered "CANCELA"
    int vendasSemResposta = 0;  // the first N sales are recorded, their request deleted, never answered
    QSet<int> tiposComErro;     // these request types are answered with an error
    QSet<int> tiposSemResposta; // these are never answered
    QSet<int> tiposMalformados; // these get an answer without "mensagem"
    int atrasoMs = 0;           // each request is answered this long after it was first seen
    QHash<int, int> atrasoPorTipo; // these request types are answered this long after
};

// Every request as it arrived.
struct ComandoRecebido
{
    int id = 0;
    int tipo = 0;
    QString texto;
};

struct FrutaRecebida
{
    QString codigo, nome;
};

struct ExtraRecebido
{
    QString codigo, descricao;
};

struct PedidoRecebido
{
    QString batido, tipo; // "batido"/"codigo" and "batido"/"tipo"
    QString codigo, tamanho;
    double valortotal = 0;
    QList<FrutaRecebida> frutas;
    QList<ExtraRecebido> extras;
};

struct PagamentoRecebido
{
    int tipo = 0; // the form's id plus one
    double valor = 0;
};

// The whole of a sale file ("ENV" + id + ".xml") and what the PDV made of it.
struct VendaRecebida
{
    int id = 0;
    QString texto; // "REALIZAR", "CONTINUA"
    int numero = 0; // the order number the PDV gave the sale
    bool imprimirCupom = false, eDelivery = false, nfce = false, eNome = false;
    double desconto = 0, acrescimo = 0, valorDelivery = 0;
    int codCliente = -1;
    QString cpfCliente;
    QList<PagamentoRecebido> pagamentos;
    QList<PedidoRecebido> pedidos;

    // The lines less the discount plus the surcharge and, for a delivery, the fee.
    double total() const;
    double pago() const;
};

struct ClienteRecebido
{
    QString nome, cpf, endereco, complemento, numero, bairro, cidade, uf, cep, telefone1, telefone2, telefone3;
};

class PdvSimulado
{
public:
    explicit PdvSimulado(OpcoesPdv opcoes);

    // Handles every complete request file in the folder; returns what it did, a line each.
    QStringList processar();

    int numeroPedido() const { return m_opcoes.numeroPedido; }
    int qtdBatidos() const { return m_opcoes.qtdBatidos; }
    const QList<ComandoRecebido> &comandos() const { return m_comandos; }
    const QList<VendaRecebida> &vendas() const { return m_vendas; }
    const QList<ClienteRecebido> &clientes() const { return m_clientes; }

    // Where a sale is handed on (a fiscal record, an invoice file ...), once the PDV has given
    // it its number and before it is recorded and answered; and where a till closing goes.
    // An exception thrown there answers the request "ERRO" with its message (the PDV could
    // not record it) and the sale is not recorded.
    std::function<void(const VendaRecebida &)> aoRegistrarVenda;
    std::function<void()> aoFecharCaixa;

private:
    struct Resultado
    {
        QString resposta = QStringLiteral("OK");
        QString mensagem;
        QString relato;
    };
    // A sale recorded whose answer could not be written yet (a full disk, the PDV killed):
    // its request is answered with this, never recorded again.
    struct Guardada
    {
        int tipo = 0;
        Resultado resultado;
    };
    void guardar(int id, const Guardada &g);
    void esquecer(int id);
    void gravarGuardadas() const;
    // The request answered: it and its data file removed, the folder flushed.
    void concluir(int id, QStringList &relatos);
    Resultado atender(int tipo, const QString &texto, int id);
    Resultado venda(const QString &texto, int id);
    void registrarVenda(VendaRecebida &venda);
    void exportar(const QStringList &arquivos);
    Resultado cadastrarCliente();
    void gravarEstado() const;
    void anotar(const QString &arquivo, const QByteArray &linha) const;
    QString arquivoClientes() const;
    bool aindaNao(const QString &arquivo, int tipo);
    static QStringList EmOrdemDeChegada(const QDir &pasta);

    OpcoesPdv m_opcoes;
    QHash<QString, qint64> m_vistos; // request file -> when first seen (ms)
    QHash<int, Guardada> m_guardadas; // request id -> the answer of its recorded sale
    QStringList m_clientesNovos;     // registrations, when there is no state folder
    QList<ComandoRecebido> m_comandos;
    QList<VendaRecebida> m_vendas;
    QList<ClienteRecebido> m_clientes;
};

} // namespace ferramentas
