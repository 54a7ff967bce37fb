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
};

// Reads the file back from its last line upwards. Raises comum::Erro naming the file and
// the line when a line is not what the record needs there.
TLeituraHistorico LerHistorico(const QString &arquivo);

// The text of a drink's details in the recent-orders list.
QString TextoDetalhePedido(const TPedido &pedido, const QList<TFruta> &frutas);

} // namespace mirtana
