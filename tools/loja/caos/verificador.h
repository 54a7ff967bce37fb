#pragma once

#include "tools/loja/caos/caos.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The checker of a store run under faults: reads what every party recorded (the PDV
// stand-in's sales, requests and output, the attendant's record, the terminal's "Peds.txt",
// the cupom, WEB_FECHAMENTOS and LOJA_VERSOES rows, what the import service received and
// answered, the installation's files and "brelsys.ini", the processes at the end) and says
// whether each invariant of the store held, with the evidence.
namespace ferramentas {

struct EntradasVerificacao
{
    QString registro;     // the run's records (Caos)
    QString pastaPdv;     // the PDV stand-in's folder
    QString raiz;         // the installation
    QString pastaRelease; // the release tree the server published
    QList<FalhaInjetada> falhas;
    Caos::Fim fim;
};

struct Invariante
{
    QString nome;
    bool mantida = true;
    QStringList evidencia;
};

struct Recuperacao
{
    int falhas = 0;
    QList<qint64> ms;    // after each fault of the kind that recovered
    int semRecuperar = 0; // faults after which nothing was seen moving again
};

struct RelatorioCaos
{
    QList<Invariante> invariantes;
    QMap<QString, Recuperacao> porTipo;
    int vendasFeitas = 0;   // recorded by the PDV (cupom rows)
    int vendasTerminal = 0; // of which through the attendant at the order screen
    int enviadas = 0;       // accepted (200) by the import service at least once
    int dobradas = 0;       // accepted more than once
    int perdidas = 0;       // recorded and never accepted
    bool ok() const;
    QString tabela() const;
    // "bench caos_recuperacao_<kind>_mediana: VALUE ms" and "..._pior" lines, a pair a kind of
    // fault, and the pair over every fault.
    QStringList figuras() const;
};

// The store's records read into files before it ended (databases, the service's log);
// called by Caos while the store still runs.
void GravarRegistrosDaLoja(Loja &loja, const QString &registro);

RelatorioCaos Verificar(const EntradasVerificacao &e);

// What the store was found like at its end, kept beside the records; and everything the
// checker needs read back from a kept run's folder (loja_caos --verificar <pasta>).
void GravarFim(const Caos::Fim &fim, const QString &registro);
EntradasVerificacao LerExecucao(const QString &pasta);

} // namespace ferramentas
