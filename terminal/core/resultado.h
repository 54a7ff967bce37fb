#pragma once

namespace mirtana {

// How a dialog of the terminal was closed. The values are the numbers the dialogs have always
// returned, so an answer still compares equal to them where a caller keeps a plain number.
enum TResultadoModal : int {
    mrOk = 1,       // confirmed
    mrCancelar = 2, // given up
    mrSim = 6,      // a question answered yes
    mrNao = 7,      // a question answered no
};

} // namespace mirtana
