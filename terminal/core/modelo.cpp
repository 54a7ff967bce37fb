/*
 * Looks up catalogue records, compares and groups order lines, and works out the amounts of the
 * open sale. Lines are held by shared pointer, so quantity is the number of entries in the list.
 * CompararPedidos decides which entries are the same product, and both RemoverTudo and
 * AgruparPedidos rest on it. ArredondarABNT removes binary noise through ArredondarSimples before
 * it settles exact halves.
 */
#include "terminal/core/modelo.h"

#include "platform/erro.h"

#include <QSet>
#include <cmath>

namespace mirtana {

void TVenda::LimparCliente()
{
    iCodCliente = -1;
    bCliSomenteCPF = false;
    bENome = false;
    sCliNome.clear();
    sCliCPF.clear();
}

namespace {

// The catalogue lookups scan the whole list: when a code occurs twice the last one wins.
template<typename T, typename Igual>
T Ultimo(const QList<T> &lista, Igual igual)
{
    // Value-initialised, so a miss returns empty strings and default numbers. From LocalizarForma
    // that means id 0, which the first form also has; the empty nome tells them apart.
    T r{};
    for (const T &item : lista) {
        if (igual(item))
            r = item;
    }
    return r;
}

} // namespace

TBatido LocalizarBatido(const QString &codigo, const QList<TBatido> &lista)
{
    if (lista.isEmpty())
        throw comum::Erro(QStringLiteral("Componente não carregado : '%1'").arg(QStringLiteral("Batidos")));
    return Ultimo(lista, [&](const TBatido &b) { return b.codigo == codigo; });
}

TFruta LocalizarFruta(const QString &codigo, const QList<TFruta> &lista)
{
    return Ultimo(lista, [&](const TFruta &f) { return f.codigo == codigo; });
}

TExtra LocalizarExtra(const QString &codigo, const QList<TExtra> &lista)
{
    return Ultimo(lista, [&](const TExtra &e) { return e.codigo == codigo; });
}

TForma LocalizarForma(int id, const QList<TForma> &lista)
{
    return Ultimo(lista, [&](const TForma &f) { return f.id == id; });
}

QList<TFruta> FrutasDoBatido(const QString &codigo, const QList<TFrutaBatido> &lista)
{
    QList<TFruta> r;
    for (const TFrutaBatido &fb : lista) {
        if (fb.batido != codigo)
            continue;
        r += fb.fruta;
        // Pads each record to 8 positions: 2 fruits are followed by 6 empty ones, and a second
        // record of the same drink starts after them.
        for (qsizetype i = fb.fruta.size(); i < 8; ++i)
            r.append(TFruta());
    }
    return r;
}

int ContarFrutasPadrao(const QString &codigo, const QList<TFrutaBatido> &lista)
{
    int n = 0;
    for (const TFruta &f : FrutasDoBatido(codigo, lista))
        n += !f.codigo.isEmpty();
    return n;
}

int ContarFrutas(const TPedido &pedido)
{
    int n = 0;
    for (const TFruta &f : pedido.Ffrutas)
        n += !f.codigo.isEmpty();
    return n;
}

int ContarFrutasExtras(const TPedido &pedido)
{
    int n = 0;
    for (const TExtra &e : pedido.Fextras)
        n += e.codigo == QLatin1String("MTE004");
    return n;
}

int UltimaFruta(const TPedido &pedido)
{
    // 0 means either no fruit or a last fruit at position 0; ContarFrutas tells the two apart.
    int r = 0;
    for (int i = 0; i < pedido.Ffrutas.size(); ++i) {
        if (!pedido.Ffrutas.at(i).codigo.isEmpty())
            r = i;
    }
    return r;
}

bool CompararBatidos(const TBatido &batido1, const TBatido &batido2)
{
    return batido1.codigo == batido2.codigo && batido1.classe == batido2.classe
           && batido1.precoM == batido2.precoM && batido1.precoG == batido2.precoG
           && batido1.nome == batido2.nome;
}

// Fruits and extras are compared by position, so the same extras in another order make another
// product. Ftotal and FCodigo take no part.
bool CompararPedidos(const TPedido &pedido1, const TPedido &pedido2)
{
    if (pedido1.Ffrutas.size() != pedido2.Ffrutas.size() || pedido1.Fextras.size() != pedido2.Fextras.size())
        return false;
    for (qsizetype i = 0; i < pedido1.Ffrutas.size(); ++i) {
        if (pedido1.Ffrutas.at(i).codigo != pedido2.Ffrutas.at(i).codigo)
            return false;
    }
    for (qsizetype i = 0; i < pedido1.Fextras.size(); ++i) {
        if (pedido1.Fextras.at(i).codigo != pedido2.Fextras.at(i).codigo)
            return false;
    }
    return pedido1.Ftamanho == pedido2.Ftamanho && CompararBatidos(pedido1.FBatido, pedido2.FBatido);
}

void AumentarQuantidade(TListaPedidos &lista, int indice)
{
    lista.append(lista.at(indice));
}

void DiminuirQuantidade(TListaPedidos &lista, int indice)
{
    lista.removeAt(indice);
}

void RemoverTudo(TListaPedidos &lista, int indice)
{
    // Keeps its own reference, because the entry at indice is itself removed during the loop.
    const PedidoRef modelo = lista.at(indice);
    for (;;) {
        qsizetype achado = -1;
        for (qsizetype i = 0; i < lista.size(); ++i) {
            if (CompararPedidos(*lista.at(i), *modelo)) {
                achado = i;
                break;
            }
        }
        if (achado < 0)
            return;
        lista.removeAt(achado);
    }
}

QList<TGrupoPedido> AgruparPedidos(const TListaPedidos &lista)
{
    QList<TGrupoPedido> grupos;
    // Positions already counted in an earlier group. Lines A, B, A give {0, 2} and {1, 1}.
    QSet<int> contados;
    for (int i = 0; i < lista.size(); ++i) {
        if (contados.contains(i))
            continue;
        TGrupoPedido g{i, 1};
        for (int j = i + 1; j < lista.size(); ++j) {
            if (!contados.contains(j) && CompararPedidos(*lista.at(i), *lista.at(j))) {
                ++g.quantidade;
                contados.insert(j);
            }
        }
        grupos.append(g);
    }
    return grupos;
}

void ReiniciarVenda(TVenda &venda, bool manterCliente)
{
    venda.PedidoAtual.reset();
    venda.ListaPedidos = TListaPedidos(); // the old list may now belong to the recent orders
    venda.ListaPagamentos.clear();
    venda.DescontoVenda = 0;
    venda.AcrescimoVenda = 0;
    venda.bEDelivery = false;
    if (!manterCliente)
        venda.LimparCliente();
}

double CalcularTotalVenda(const TVenda &venda, double valorDelivery)
{
    double total = 0;
    // Adds entries, not products: a line held three times counts three times. Lines of 10 and 12,
    // discount 2, surcharge 1 and a delivery fee of 5 make 26.
    for (const PedidoRef &p : venda.ListaPedidos)
        total += p->Ftotal;
    total = total - venda.DescontoVenda + venda.AcrescimoVenda;
    if (venda.bEDelivery)
        total += valorDelivery;
    return total;
}

double CalcularDescontoPromocional(const TListaPedidos &lista)
{
    double desconto = 0;
    if (lista.size() <= 1)
        return desconto;
    // Position of the class 11 line discounted last; the next search starts after it, so no line
    // is discounted twice. G, class 11 at 8,00, G, class 11 at 10,00 give 2,00 + 2,50 = 4,50.
    int k = 0;
    for (int i = 0; i < lista.size(); ++i) {
        const TPedido &p = *lista.at(i);
        if (p.Ftamanho != QLatin1String("G") || p.FBatido.classe == 11)
            continue;
        for (int j = k + 1; j < lista.size(); ++j) {
            if (lista.at(j)->FBatido.classe == 11) {
                desconto += lista.at(j)->Ftotal * 25 / 100;
                k = j;
                break;
            }
        }
    }
    return desconto;
}

double ArredondarSimples(int expoente, double x)
{
    // Scaling by 10^-e and dividing back (rather than dividing by a tiny power) keeps the
    // result the double nearest the decimal, which the ABNT rule below depends on.
    const double escala = std::pow(10.0, std::abs(expoente));
    if (expoente < 0) {
        // Halves go away from zero on both sides. With expoente -2, 1.236 becomes 123.6, then 124
        // and 1.24.
        return x >= 0 ? std::trunc(x * escala + 0.5) / escala : std::trunc(x * escala - 0.5) / escala;
    }
    return x >= 0 ? std::trunc(x / escala + 0.5) * escala : std::trunc(x / escala - 0.5) * escala;
}

double ArredondarABNT(int digitos, double delta, double valor)
{
    const bool negativo = valor < 0;
    const double a = std::abs(valor);
    const double p = std::pow(10.0, std::abs(digitos));
    const double q = a / 10;
    const double inteira = std::trunc(q);
    const double fracao = q - inteira;
    // Nine decimals are kept so that 2.345, scaled to 234.5, is an exact half and r comes out as
    // 50 rather than 49.
    const double v = ArredondarSimples(-9, fracao * 10 * p);
    double n = std::trunc(v);
    const double r = std::trunc((v - std::trunc(v)) * 100);
    if (r > 50) {
        n += 1;
    } else if (r == 50) {
        const double dezena = n / 10;
        const double ultimo = std::round((dezena - std::trunc(dezena)) * 10);
        const double vezesDez = v * 10;
        // On a half the even digit stays and the odd one goes up: 2.345 gives 2.34, 2.355 gives
        // 2.36. Since r sees only two decimals, delta catches what lies beyond the half, so 2.3451
        // gives 2.35.
        if (static_cast<long long>(ultimo) % 2 == 1 || vezesDez - std::trunc(vezesDez) > delta)
            n += 1;
    }
    const double resultado = inteira * 10 + n / p;
    return negativo ? -resultado : resultado;
}

} // namespace mirtana
