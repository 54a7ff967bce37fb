#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Plays the PDV: answers every request file of the commands folder the way the terminal
// expects, exports the catalogue on request, keeps an order number and a drinks count.
namespace ferramentas {

struct OpcoesPdv
{
    QString pastaComandos;
    QString pastaDados;    // where the catalogue is exported ("mirtana_module")
    QString pastaCatalogo; // the catalogue the export copies
    int numeroPedido = 1;
    int qtdBatidos = 0;
    int vendasComErro = 0;   // the first N sales are answered "ERRO"
    QSet<int> tiposComErro;  // these request types are answered with an error
    QSet<int> tiposSemResposta; // these are never answered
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
    void cadastrarCliente();

    OpcoesPdv m_opcoes;
};

} // namespace ferramentas
