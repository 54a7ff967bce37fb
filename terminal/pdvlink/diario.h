#pragma once

#include "terminal/pdvlink/ligacao.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

// The journal of the open order: everything needed to put the order back on screen after the
// terminal was killed (lines with their fruits and extras, quantities, payments, discount,
// surcharge, customer, delivery) and, when its sale was out at the PDV, the request it went
// under, so that it is tracked again and never sent twice.
namespace mirtana {

inline const QString kArquivoDiario = QStringLiteral("PedidoAberto.json");

// Nothing (empty) when there is nothing to keep: no line, no payment, no sale out.
QByteArray SerializarDiario(const TVenda &venda, const std::optional<TVendaEnviada> &enviada);

struct TDiarioLido
{
    TVenda venda; // lines, payments, discount, surcharge, customer, delivery
    std::optional<TVendaEnviada> enviada;
    QStringList retirados; // drinks no longer in the catalogue, left out
};

// Raises comum::Erro when the journal is damaged. Lines whose drink the catalogue no longer
// has are left out, except in a sale that is out at the PDV: that one is kept as it was sent.
TDiarioLido LerDiario(const QByteArray &conteudo, const TCatalogo &catalogo);

// Writes the journal atomically (temporary file, flush to disk, rename), or removes it when
// there is nothing to keep; skips the write when nothing changed since the last one.
class TDiarioPedido
{
public:
    explicit TDiarioPedido(const QString &arquivo);
    // Raises comum::Erro when the file cannot be written.
    void Gravar(const TVenda &venda, const std::optional<TVendaEnviada> &enviada);
    // The journal left by the last run, if any; a damaged one is set aside under a new name
    // (returned in `afastado`) and ignored.
    std::optional<TDiarioLido> Recuperar(const TCatalogo &catalogo, QString &afastado, QString &erro);
    const QString &arquivo() const { return m_arquivo; }

private:
    QString m_arquivo;
    std::optional<QByteArray> m_ultimo;
};

} // namespace mirtana
