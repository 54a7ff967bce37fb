#pragma once

#include "terminal/core/modelo.h"
#include "terminal/core/tipo_comando.h"
#include "terminal/operacoes/clientes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The files the terminal and the PDV exchange in the shared commands folder: one request
// file per command ("COMANDO" + id + ".xml"), a data file before it for a sale ("ENV") or an
// order ticket ("PED"), "CLI.xml" in the data folder for a customer registration, and the
// PDV's answer "RESPOSTA" + id + ".xml". Every file is UTF-8 XML under the root "MIRTANA".
namespace mirtana {

// What the PDV's answer to a request does.
enum class TReacaoComando {
    Nenhuma,      // not examined, and the wait is not closed for it (an unknown type too)
    Fecha,        // closes the wait, the answer not examined
    Operacao,     // closes the wait; a failure shown after the prefix, a success confirmed briefly
    StatusSefaz,  // the SEFAZ label: online on "OK", offline otherwise, empty in forced-offline mode
    NumeroPedido, // "mensagem" is the PDV's order number
    QtdBatidos,   // "mensagem" is the PDV's count of drinks sold
    Venda,        // completes the sale in flight, retries it or gives it up
    ColetaDados,  // a failure ends the program
};

// The data file a request is written with, just before its request file.
enum class TDadosComando {
    Nenhum,
    Venda,  // "ENV": the sale
    Pedido, // "PED": the order ticket of the open line
};

// One row of the table of request types.
struct TDescricaoComando
{
    int tipo = -1;
    TReacaoComando reacao = TReacaoComando::Nenhuma;
    // Before a line break and the PDV's "mensagem" when the answer is not "OK".
    QString prefixoErro;
    // Shown briefly, without a notice to answer, after an "OK".
    QString confirmacao;
    TDadosComando dados = TDadosComando::Nenhum;
    // Sent without the wait dialog: the program closes right after sending it.
    bool semEspera = false;
    // Stays pending when its wait times out: its late answer still closes it (the sale, whose
    // order stays locked on screen, so the time-out shows no notice). Any other request
    // leaves the queue and its late answer is set aside unread.
    bool segueAposTempo = false;
};

// Every request type, once, in the order of their numbers.
const QList<TDescricaoComando> &TabelaComandos();
// The row of that type; a type not in the table gets an empty row.
TDescricaoComando DescricaoComando(int tipo);

// A request waiting for its answer.
struct TComandoMirtana
{
    int nr = 0; // request type
    int id = 0; // names the request's files
    // Its wait timed out: no wait dialog is held open for it any more. A query then leaves
    // the queue with the next request; a sale stays until the PDV answers it.
    bool expirado = false;
};

struct TRespostaPDV
{
    QString tipo;
    QString resposta;
    QString mensagem;
};

QString NomeArquivoComando(int id);
QString NomeArquivoVenda(int id);
QString NomeArquivoPedido(int id);
QString NomeArquivoResposta(int id);
inline const QString kArquivoCliente = QStringLiteral("CLI.xml");

// A random id from 0 to 99998, not predictable; the link checks it is unused.
int SortearIdComando();

// "-1" for true, "0" for false.
QString Flag(bool valor);
// An amount rounded to the cent (ABNT) in the regional general number format.
QString ValorArredondado(double valor);

QByteArray XmlComando(int tipo, const QString &texto);
QByteArray XmlVenda(const TVenda &venda, const TCatalogo &catalogo, bool forcaOffline, double valorDelivery);
// An empty root when no line is open.
QByteArray XmlPedido(const PedidoRef &pedidoAtual, const TCatalogo &catalogo);
QByteArray XmlCliente(const TDadosCadastro &dados);

// The whole number an answer's "tipo" or "mensagem" carries; raises comum::Erro ("'x' não é um
// valor inteiro válido") when it carries none.
int InteiroDaResposta(const QString &texto);

// Nothing when the file is not well-formed or lacks one of "tipo", "resposta", "mensagem".
std::optional<TRespostaPDV> LerXmlResposta(const QByteArray &conteudo);

} // namespace mirtana
