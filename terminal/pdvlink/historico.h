#pragma once

#include "terminal/core/modelo.h"

#include <QString>

// The terminal's own record of the sales the PDV confirmed: the recent-orders list and the
// file "Peds.txt" in the data folder, newest lines first, read back at start-up.
namespace mirtana {

struct TVendaHistorico
{
    int numero = 0;
    double totalVenda = 0;
    double totalPago = 0;
    double desconto = 0;
    double acrescimo = 0;
    TListaPedidos pedidos;
};

// The lines of one sale in reading order (from the bottom of the file upwards): the sale
// line, then per entry its drink line, its fruit lines and its extra lines.
QStringList LinhasDaVenda(const TVendaHistorico &venda);

// Puts the sale's lines at the top of the file, so that read upwards they come in reading
// order; the whole file is written through a temporary file and a rename. Raises comum::Erro.
void GravarVendaNoArquivo(const QString &arquivo, const TVendaHistorico &venda);

struct TLeituraHistorico
{
    QList<TVendaHistorico> vendas; // oldest first
    int proximoNumero = 0;         // the last stored number + 1
    int qtdBatidos = 0;            // the drinks read
    // When a record is not what it should be: what was wrong, naming the file and the line.
    // The sales before it are read; that one and everything above it are not.
    QString erro;
};

// Reads the file back from its last line upwards. A damaged record ends the reading (see
// TLeituraHistorico::erro); the file is left as it is. Raises comum::Erro only when the file
// cannot be read at all.
TLeituraHistorico LerHistorico(const QString &arquivo);

// The text of a drink's details in the recent-orders list.
QString TextoDetalhePedido(const TPedido &pedido, const QList<TFruta> &frutas);

} // namespace mirtana
