#pragma once

#include "tools/loja/caos/caos.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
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

// A run's records as the checker reads them, once, for the invariants and the recovery table.
struct RegistrosCaos
{
    struct Cupom
    {
        int numero = 0; // nfce_num
        int webEx = 0;  // 1: marked as uploaded
    };
    // A sale of the PDV stand-in; the attendant's orders are paid with 100 + their mark reais.
    struct VendaPdv
    {
        int id = 0;     // the request's
        int numero = 0; // the PDV's
        int marca = -1; // the attendant's mark; -1: a sale of the PDV's own
    };
    // "<ms> EVENTO chave=valor ..." of the attendant's record.
    struct LinhaAtendente
    {
        qint64 ms = 0;
        QString evento;
        QHash<QString, QString> campos;
        QString texto;
        static LinhaAtendente De(const QString &linha);
    };
    // A sale the run made at the PDV (vendas.txt): when it began, the PDV's number.
    struct VendaFeita
    {
        qint64 inicio = 0;
        int numero = 0;
    };

    EntradasVerificacao entradas;
    QHash<int, QList<qint64>> aceitas; // invoice number -> moments of its 200 answers
    int fechamentosAceitos = 0;
    bool bancosLidos = false; // the PDV database's rows were read at the end
    QString erroBancos;
    QList<Cupom> cupons;
    int fechamentos = 0;       // WEB_FECHAMENTOS rows
    int fechamentosMarcados = 0;
    QList<VendaPdv> vendasPdv;
    QSet<int> realizadas;      // request ids the PDV answered "REALIZADA"
    QList<double> pagosNoPeds; // what each sale of the terminal's "Peds.txt" was paid
    QHash<QString, int> scripts; // release version -> times its script ran (LOJA_VERSOES)
    QList<LinhaAtendente> atendente;
    QList<VendaFeita> feitas;
};

RegistrosCaos LerRegistros(const EntradasVerificacao &e);

// The invariants, one a function, and the recovery after each kind of fault.
// 1. every sale recorded by the PDV accepted by the service; nothing marked without a 200
Invariante InvarianteVendasEnviadas(const RegistrosCaos &r);
// 2. no order sold twice; every confirmed sale once in Peds.txt; the PDV's numbers never back
Invariante InvarianteVendaUnica(const RegistrosCaos &r);
// 3. an open order at a stop of the terminal back on screen after it, unless its sale completed
Invariante InvariantePedidoAberto(const RegistrosCaos &r);
// 4. the installation in one whole version, the newest published, its script run once
Invariante InvarianteVersaoInteira(const RegistrosCaos &r);
// 5. every program needed running at the end, nothing after it, none hung on a signal
Invariante InvarianteProgramas(const RegistrosCaos &r);
QMap<QString, Recuperacao> TabelaRecuperacao(const RegistrosCaos &r);

RelatorioCaos Verificar(const EntradasVerificacao &e);

// What the store was found like at its end, kept beside the records; and everything the
// checker needs read back from a kept run's folder (loja_caos --verificar <pasta>).
void GravarFim(const Caos::Fim &fim, const QString &registro);
EntradasVerificacao LerExecucao(const QString &pasta);

} // namespace ferramentas
