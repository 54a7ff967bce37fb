#pragma once

#include <QString>

namespace launcher {
class Lancador;
}

// The chain-store steps of the start procedure, on machines with the order terminal: the
// chain's own update and the store's settings kept in the web database ("mirtana_lojas").
namespace launcher::instalacao {

// The chain update after its file list was downloaded: the list, the databases, the
// chain's script, then the store adjustments; after a revert none of the last three.
void VerificarArquivosMirtana(Lancador &lancador);

// The store adjustments: extra payment forms into "C000014" and "Formas.txt", the three
// switches of "MirtanaConfig.ini". Every error ends them with one message. A form already
// added by an earlier start is neither inserted nor appended again.
void AplicarModificacoesMirtana(Lancador &lancador);

// Position p of "formas_adc" gives the code "00010" followed by p.
QString CodigoFormaAdicional(int posicao);

} // namespace launcher::instalacao
