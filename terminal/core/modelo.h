#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// The order terminal's in-memory model: catalogue records, the order line, payments and
// the state of the one open sale, with the operations the screens share.
namespace mirtana {

struct TFruta
{
    QString codigo; // "FRUTA" + three digits, the number of the fruit's picture
    QString nome;
};

struct TBatido
{
    QString codigo;
    int classe = 0; // 1-based index into ListaClasses
    double precoM = 0;
    double precoG = 0;
    QString nome; // empty in the catalogue; set on the order line
};

struct TExtra
{
    QString codigo;
    QString extra;
    double preco = 0;
    bool showbtn = false;
};

struct TForma
{
    QString nome;
    int id = 0; // 0-based line of "Formas.txt"
    int tipo = 0;
};

struct TFrutaBatido
{
    QString batido;
    QList<TFruta> fruta; // 8 entries as read; an empty codigo is a position without fruit
};

struct TCliente
{
    QString codigo, nome, cpf, endereco, numero, complemento, bairro, cidade, cep, telefone1, telefone2, telefone3;
};

struct TBaseBatido
{
    bool leite = false;
    bool agua = false;
    bool laranja = false;
};

struct TRetornoBatido
{
    int tamanho = 0; // 1 = M, 2 = G
    TBaseBatido base;
    int complemento = 0; // 1 sorvete, 2 yogurte, 3 nenhum
    int tipo2 = 0;       // 1 açúcar, 2 adoçante, 3 sem açúcar
    bool banilha = false;
    bool canela = false;
    bool mel = false;
    int result = 0;     // 1 confirmed, 2 cancelled
    int maismenos = -1; // -1 not chosen, 0 more sugar, 1 less sugar
    bool prova = false;
};

// One order line. Shared: a quantity of 3 is the same object referred to three times.
class TPedido
{
public:
    TBatido FBatido;
    QString FCodigo;
    QString Ftamanho;
    double Ftotal = 0;
    QList<TFruta> Ffrutas;
    QList<TExtra> Fextras;
};

using PedidoRef = std::shared_ptr<TPedido>;
using TListaPedidos = QList<PedidoRef>;

struct TPagamento
{
    double valor = 0;
    int tipo = 0; // id of the TForma
};

struct TCatalogo
{
    QStringList ListaClasses;
    QList<TBatido> ListaBatidos;
    QList<TFruta> ListaFrutas;
    QList<TExtra> ListaExtras;
    QList<TFrutaBatido> ListaBatidoFrutas;
    QList<TForma> ListaFormas;
    QList<TCliente> ListaClientes;
    QStringList ListaSenhas;
    QList<int> QtdFormasPorTipo;
};

// The one open sale.
struct TVenda
{
    TListaPedidos ListaPedidos;
    PedidoRef PedidoAtual;
    QList<TPagamento> ListaPagamentos;
    TPagamento PagamentoAtual;
    double TotalVenda = 0;
    double TotalPago = 0;
    double DescontoVenda = 0;
    double AcrescimoVenda = 0;
    double DescontoPromocional = 0;
    bool bImprimirCupom = true;
    bool bEDelivery = false;
    bool bNFCe = true;
    int NumeroPedido = 0;
    int QtdBatidos = 0;

    // Customer identified for the sale.
    int iCodCliente = -1; // -1 none; 99999999 identification cancelled
    bool bCliSomenteCPF = false;
    QString sCliCPF;
    QString sCliNome;
    bool bENome = false;

    void LimparCliente();
};

// Lookups: the whole list is scanned, so the last match wins; no match gives an empty record.
TBatido LocalizarBatido(const QString &codigo, const QList<TBatido> &lista); // raises on an empty list
TFruta LocalizarFruta(const QString &codigo, const QList<TFruta> &lista);
TExtra LocalizarExtra(const QString &codigo, const QList<TExtra> &lista);
TForma LocalizarForma(int id, const QList<TForma> &lista);

QList<TFruta> FrutasDoBatido(const QString &codigo, const QList<TFrutaBatido> &lista);
int ContarFrutasPadrao(const QString &codigo, const QList<TFrutaBatido> &lista);
int ContarFrutas(const TPedido &pedido);
int ContarFrutasExtras(const TPedido &pedido);
int UltimaFruta(const TPedido &pedido);

bool CompararBatidos(const TBatido &batido1, const TBatido &batido2);
bool CompararPedidos(const TPedido &pedido1, const TPedido &pedido2);

// Quantity operations on the entry at that index of the order.
void AumentarQuantidade(TListaPedidos &lista, int indice);
void DiminuirQuantidade(TListaPedidos &lista, int indice);
void RemoverTudo(TListaPedidos &lista, int indice);

// One row per product: the index of its first entry and the number of entries.
struct TGrupoPedido
{
    int indice = 0;
    int quantidade = 0;
};
QList<TGrupoPedido> AgruparPedidos(const TListaPedidos &lista);

// A new empty sale: no lines, payments, open line, discount, surcharge or delivery; the
// customer identification is cleared too unless kept (a sale the PDV gave up keeps it).
void ReiniciarVenda(TVenda &venda, bool manterCliente);

// Sum of the lines, less the discount, plus the surcharge and, for a delivery, the fee.
double CalcularTotalVenda(const TVenda &venda, double valorDelivery);
// The 25 % of the "promo2" rule.
double CalcularDescontoPromocional(const TListaPedidos &lista);

double ArredondarSimples(int expoente, double x);
double ArredondarABNT(int digitos, double delta, double valor);
// The rounding of every amount that leaves the terminal: two digits, delta 0.00001.
inline double ArredondarABNT(double valor) { return ArredondarABNT(2, 0.00001, valor); }

} // namespace mirtana
