#pragma once

#include "terminal/core/terminal.h"
#include "tools/pdv_simulado/pdv_simulado.h"

#include <QTimer>
#include <memory>

// A drink line of the given price, for sales built by hand in the tests.
inline mirtana::PedidoRef LinhaDeTeste(double total)
{
    auto p = std::make_shared<mirtana::TPedido>();
    p->FBatido = mirtana::TBatido{"MTB001", 2, total, total, "Morango + Banana"};
    p->Ftamanho = "G";
    p->Ftotal = total;
    return p;
}

// The PDV stand-in working the terminal's commands folder every 20 ms, as the real PDV would.
class PdvNaPasta
{
public:
    std::unique_ptr<ferramentas::PdvSimulado> pdv;

    void ligar(const mirtana::TTerminal &terminal, ferramentas::OpcoesPdv op = {})
    {
        op.pastaDados = terminal.pastas.PastaDados;
        op.pastaComandos = terminal.pastas.PastaComandos;
        op.pastaCatalogo = DADOS_DEMO;
        pdv = std::make_unique<ferramentas::PdvSimulado>(op);
        QObject::connect(&m_relogio, &QTimer::timeout, [this] { pdv->processar(); });
        m_relogio.start(20);
    }
    void desligar()
    {
        m_relogio.stop();
        m_relogio.disconnect();
    }
    ~PdvNaPasta() { desligar(); }

private:
    QTimer m_relogio;
};
