#pragma once

#include <QString>

namespace mirtana {

struct TVendaEnviada;

// What the attendant reads while a sale is out at the PDV, counted from when it first went out:
// "Pedido Nº 41 enviado ao PDV — aguardando 0:42". A sale past the time the PDV is given to
// answer says so. Empty when no sale is out.
QString TextoVendaPendente(const TVendaEnviada *venda, qint64 agoraMs, qint64 limiteMs);

// Minutes and seconds, "0:42", "12:05"; a negative time counts as 0.
QString TempoDecorrido(qint64 ms);

} // namespace mirtana
