#pragma once

#include "terminal/core/modelo.h"

#include <memory>

// A drink line of one unit, size G, for sales and journals built by hand in the tests.
inline mirtana::PedidoRef LinhaPedido(const QString &codigo, const QString &nome, double total)
{
    auto p = std::make_shared<mirtana::TPedido>();
    p->FBatido = mirtana::TBatido{codigo, 1, total, total, nome};
    p->FCodigo = "1";
    p->Ftamanho = "G";
    p->Ftotal = total;
    return p;
}
