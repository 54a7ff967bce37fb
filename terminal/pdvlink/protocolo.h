#pragma once

#include "terminal/core/modelo.h"
#include "terminal/operacoes/clientes.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The files the terminal and the PDV exchange in the shared commands folder: one request
// file per command ("COMANDO" + id + ".xml"), a data file before it for a sale ("ENV") or an
// order ticket ("PED"), "CLI.xml" in the data folder for a customer registration, and the
// PDV's answer "RESPOSTA" + id + ".xml". Every file is UTF-8 XML under the root "MIRTANA".
namespace mirtana {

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

// Nothing when the file is not well-formed or lacks one of "tipo", "resposta", "mensagem".
std::optional<TRespostaPDV> LerXmlResposta(const QByteArray &conteudo);

} // namespace mirtana
