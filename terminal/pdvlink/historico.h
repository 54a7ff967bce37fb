#pragma once

#include "common/texto.h"
#include "terminal/core/modelo.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// The terminal's own record of the sales the PDV confirmed: the recent-orders list and the
// file "Peds.txt" in the data folder, newest lines first, read back at start-up.
namespace mirtana {

struct TVendaHistorico
{
    int numero = 0;
    double totalVenda = 0;
    double totalPago = 0;
    double desconto = 0;
    double acrescimo = 0;
    TListaPedidos pedidos;
    int id = -1; // the request the PDV confirmed it under (kept by the terminal, not in the file)
};

// The lines of one sale in reading order (from the bottom of the file upwards): the sale
// line, then per entry its drink line, its fruit lines and its extra lines.
QStringList LinhasDaVenda(const TVendaHistorico &venda);

// Puts the sale's lines at the top of the file, so that read upwards they come in reading
// order. The whole file is rewritten through a temporary file and a rename, the old
// content copied as it stands (bytes, not lines), so memory stays small however long the
// file is. Returns the number of lines written at the top. Raises comum::Erro.
qsizetype GravarVendaNoArquivo(const QString &arquivo, const TVendaHistorico &venda);

// The same in two steps, so that what the file will be can be journaled before it is written:
// the bytes that go on top and the file's size before and after.
struct TVendaPreparada
{
    QByteArray topo;
    qsizetype linhas = 0;
    qint64 marca = 0; // bytes of the byte-order mark the old file starts with
    qint64 tamanhoAntes = 0;
    qint64 tamanhoDepois = 0;
};
TVendaPreparada PrepararVendaNoArquivo(const QString &arquivo, const TVendaHistorico &venda);
void GravarVendaPreparada(const QString &arquivo, const TVendaPreparada &preparada);
// Whether the file is the one that writing a prepared sale made: its size and its top.
QByteArray ResumoTopo(const QByteArray &topo);
bool VendaNoTopoDoArquivo(const QString &arquivo, qint64 tamanhoDepois, const QByteArray &resumoTopo, qint64 bytesTopo);

// Reads the file from its top, the newest sale, downwards, a few sales at a time, so that
// the start-up costs the same whatever the file's length. A sale's lines, read downwards,
// end with its sale line (the only record of six fields); a sale whose lines do not add up
// is passed over and reported, the others are read. The place reached is kept as the
// distance from the file's end, which new sales written at the top do not move.
class TLeitorHistorico
{
public:
    explicit TLeitorHistorico(QString arquivo);

    // Up to n sales older than those read so far, newest first. Raises comum::Erro only
    // when the file cannot be read at all.
    QList<TVendaHistorico> LerAnteriores(int n);
    bool Fim() const { return m_fim; }
    // The damaged records met so far, each naming the file and the line; empty when none.
    QStringList erros;
    // Where the unread part begins, counted back from the end of the file.
    qint64 RestanteDoFim() const { return m_restante; }
    // Lines written at the top by this run, so that line numbers in messages stay right.
    void LinhasInseridasNoTopo(qsizetype n) { m_linhasAcima += n; }

private:
    friend class TContagemHistorico;
    bool ProximaLinha(QByteArray &linha);
    void Abrir();

    QString m_arquivo;
    comum::Codificacao m_codificacao = comum::Codificacao::Windows1252;
    int m_unidade = 1; // bytes per character unit: 2 in UTF-16
    qint64 m_restante = -1;
    qsizetype m_linhasAcima = 0; // lines above the unread part
    bool m_fim = false;
    // While reading: the open file and what was read of it but not yet taken as lines.
    QFile m_arq;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_offsetBuffer = 0; // file offset of m_buffer[0]
    bool m_eof = false;
};

// Counts the sales and drinks of the part of the file that a reader has not read yet, in
// slices, so that the event loop keeps running between them.
class TContagemHistorico
{
public:
    TContagemHistorico(const QString &arquivo, qint64 restanteDoFim);
    // Counts up to about `bytes` more; true once the end of the file was reached.
    bool Avancar(qint64 bytes);
    int vendas = 0;
    int batidos = 0;

private:
    TLeitorHistorico m_leitor;
};

struct TLeituraHistorico
{
    QList<TVendaHistorico> vendas; // oldest first
    int proximoNumero = 0;         // the newest stored number + 1
    int qtdBatidos = 0;            // the drinks read
    // The damaged records passed over, each naming the file and the line; empty when none.
    QString erro;
};

// The whole file at once (tests and tools; the terminal reads it a few sales at a time).
TLeituraHistorico LerHistorico(const QString &arquivo);

// The requests of the last sales written to "Peds.txt", kept in the data folder
// ("VendasRegistradas.txt", one "id;numero;" line each, the newest last), so that a sale the
// PDV confirmed is never written twice, whatever the point where the terminal was killed.
class TVendasRegistradas
{
public:
    explicit TVendasRegistradas(QString arquivo);
    // Whether the sale of this request and order number is written. Request ids are drawn at
    // random from 100,000 and come back among 200 sales often enough; the order number tells
    // a later sale under a reused id from the one written.
    bool Contem(int id, int numero);
    // Raises comum::Erro when the file cannot be written.
    void Adicionar(int id, int numero);
    static constexpr int kGuardadas = 200;

private:
    void Ler();
    QString m_arquivo;
    QList<QPair<int, int>> m_vendas;
    bool m_lido = false;
};

// The text of a drink's details in the recent-orders list.
QString TextoDetalhePedido(const TPedido &pedido, const QList<TFruta> &frutas);

} // namespace mirtana
