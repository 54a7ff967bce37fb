#pragma once

#include "terminal/core/terminal.h"
#include "terminal/pdvlink/protocolo.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace mirtana {

// The shared commands folder as the terminal uses it: the names of a request's files, the
// choice of a free id, writing a request whole, taking it back, and moving answers aside to
// "Descartadas". Knows nothing of what is pending: whoever asks says which ids may still get
// an answer.
class TPastaComandos
{
public:
    explicit TPastaComandos(TTerminal &terminal);

    QString Caminho(const QString &nome) const;
    QString PastaDescartadas() const;

    // A random id as the PDV expects, never one for which `reservado` is true (a request whose
    // answer may still come) nor one a file of the folder already carries (a stale answer
    // would be taken); raises comum::Erro when none is free.
    int SortearId(const std::function<bool(int)> &reservado) const;
    bool IdEmUso(int id) const;

    // Writes request `id` of type `tipo` with its data file (the sale `venda` when given, else
    // the order ticket when the type asks for one). Each file is written whole and flushed
    // under a temporary name first; then `antesDePublicar` runs (the sale journaled as sent),
    // and only then do the files take their names, the data file before the request: the PDV
    // never sees half a request or a request without its data. Raises comum::Erro when a step
    // fails or `antesDePublicar` raises; a request already published is taken back then.
    void Gravar(int id, int tipo, const QString &texto, const std::optional<TVenda> &venda,
                const std::function<void()> &antesDePublicar);
    // Removes a request and its data file that the PDV has not taken; false while it stays.
    bool RetirarComando(int id);

    // The ids of the answer files in the folder, with their paths.
    QList<std::pair<int, QString>> Respostas() const;
    // Waits, bounded, while the PDV is still writing the file; false when it stays busy.
    bool EsperarArquivoLivre(const QString &arquivo, const std::function<void()> &processarEventos) const;
    // Moves an answer file aside; returns its new name (empty when it could not be moved).
    QString AfastarResposta(const QString &arquivo, const QString &motivo) const;
    // Deletes a handled answer; a file that cannot be deleted is logged, not waited for.
    void ApagarResposta(const QString &arquivo) const;

private:
    TTerminal &m_terminal;
};

} // namespace mirtana
