#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

// Plays the PDV: answers every request file of the commands folder the way the terminal
// expects, exports the catalogue on request, keeps an order number and a drinks count.
namespace ferramentas {

// A sale the PDV has just recorded, as it hands it on to its fiscal side.
struct VendaRecebida
{
    int numero = 0; // the order number given to the sale
    double total = 0;
    int batidos = 0;
};

struct OpcoesPdv
{
    QString pastaComandos;
    QString pastaDados;    // where the catalogue is exported ("mirtana_module")
    QString pastaCatalogo; // the catalogue the export copies
    // The PDV's own folder: its numbers ("estado.ini"), its record of sales ("vendas.txt") and
    // its customers ("Clientes.txt"). Empty: kept in memory only.
    QString pastaEstado;
    int numeroPedido = 1;
    int qtdBatidos = 0;
    int vendasComErro = 0;      // the first N sales are answered "ERRO"
    int vendasCanceladas = 0;   // the first N sales are answered "CANCELA"
    QSet<int> tiposComErro;     // these request types are answered with an error
    QSet<int> tiposSemResposta; // these are never answered
    QSet<int> tiposMalformados; // these get an answer without "mensagem"
    int atrasoMs = 0;           // each request is answered this long after it was first seen
    // Where a recorded sale and a till closing are handed on. A comum::Erro thrown there
    // answers the sale "ERRO" with its message (the PDV could not record it).
    std::function<void(const VendaRecebida &)> aoRegistrarVenda;
    std::function<void()> aoFecharCaixa;
};

class PdvSimulado
{
public:
    explicit PdvSimulado(OpcoesPdv opcoes);

    // Handles every complete request file in the folder; returns what it did, a line each.
    QStringList processar();

    int numeroPedido() const { return m_opcoes.numeroPedido; }
    int qtdBatidos() const { return m_opcoes.qtdBatidos; }

private:
    struct Resultado
    {
        QString resposta = QStringLiteral("OK");
        QString mensagem;
        QString relato;
    };
    Resultado atender(int tipo, const QString &texto, int id);
    Resultado venda(const QString &texto, int id);
    void exportar(const QStringList &arquivos);
    bool cadastrarCliente();
    void gravarEstado() const;
    QString arquivoClientes() const;

    OpcoesPdv m_opcoes;
    QHash<QString, qint64> m_vistos; // request file -> when first seen (ms)
    QStringList m_clientesNovos;     // registrations, when there is no state folder
};

} // namespace ferramentas
