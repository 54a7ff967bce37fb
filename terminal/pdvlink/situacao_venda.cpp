/*
 * Builds the waiting text for a sale out at the PDV from times in milliseconds passed in by the
 * caller.
 */
#include "terminal/pdvlink/situacao_venda.h"

#include "terminal/pdvlink/ligacao.h"

namespace mirtana {

QString TempoDecorrido(qint64 ms)
{
    // Truncates to whole seconds: 42999 ms gives "0:42". Minutes are not split into hours, so
    // 3725000 ms gives "62:05".
    const qint64 segundos = qMax<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(segundos / 60).arg(segundos % 60, 2, 10, QLatin1Char('0'));
}

QString TextoVendaPendente(const TVendaEnviada *venda, qint64 agoraMs, qint64 limiteMs)
{
    if (!venda)
        return QString();
    // A sale restored from an earlier run's journal does not say when it went out.
    if (venda->enviadaEm <= 0)
        return QStringLiteral("Pedido Nº %1 enviado ao PDV — sem resposta").arg(venda->venda.NumeroPedido);
    const qint64 espera = agoraMs - venda->enviadaEm;
    QString texto = QStringLiteral("Pedido Nº %1 enviado ao PDV — aguardando %2").arg(venda->venda.NumeroPedido).arg(TempoDecorrido(espera));
    // Reaching the limit exactly already counts as unanswered.
    if (espera >= limiteMs)
        texto += QStringLiteral(" (sem resposta)");
    return texto;
}

} // namespace mirtana
