/*
 * Builds an order line from a catalogue item and the options chosen for it, then adds it to a
 * sale. BatidoDoCardapio finds the item and rejects one whose class has no name; LinhaDoBatido
 * then combines it with a TRetornoBatido, which RetornoSemConfiguracao can supply for the class
 * that needs no configuration. ExtrasDePreparo translates the options into extra codes, and
 * IncluirLinha numbers the finished line and stores it. Class numbers steer most of the decisions.
 */
#include "terminal/core/composicao.h"

#include "platform/erro.h"

namespace mirtana {

namespace {

const int classeSemDialogo = 10;

} // namespace

QString NomeDaClasse(int classe, const TCatalogo &catalogo)
{
    // Classes count from 1 and the list from 0. A class outside the list, such as 0 or one past
    // the end, yields an empty name instead of an invalid access.
    return catalogo.ListaClasses.value(classe - 1);
}

TBatido BatidoDoCardapio(const QString &codigo, const TCatalogo &catalogo)
{
    // An empty code in the result is what marks the item as not found.
    const TBatido batido = LocalizarBatido(codigo, catalogo.ListaBatidos);
    if (batido.codigo.isEmpty())
        throw comum::Erro(QStringLiteral("O batido ") + codigo
                          + QStringLiteral(" não está no cadastro de batidos.\r\nAtualize o cadastro no PDV."));
    if (NomeDaClasse(batido.classe, catalogo).trimmed().isEmpty())
        throw comum::Erro(QStringLiteral("O batido ") + codigo + QStringLiteral(" é da classe ")
                          + QString::number(batido.classe)
                          + QStringLiteral(", que não tem nome em \"Classes.txt\". Nada foi adicionado.\r\n"
                                           "Atualize o cadastro no PDV."));
    return batido;
}

bool PedeConfiguracao(int classe)
{
    return classe != classeSemDialogo;
}

TRetornoBatido RetornoSemConfiguracao()
{
    TRetornoBatido retorno;
    retorno.tamanho = 0;
    retorno.tipo2 = 0;
    retorno.complemento = 0;
    // LinhaDoBatido builds a line only when result is 1. With tamanho 0 it takes the precoG branch
    // and, for class 10, sets size "X".
    retorno.result = 1;
    return retorno;
}

// The order of the codes becomes the order of the extras on the line. For example, class 3 with
// tipo2 1, maismenos 0, base.leite and complemento 2, and no other option set, gives MTEB04,
// MTEB11, MTEB01, MTEB15.
QStringList ExtrasDePreparo(const TBatido &batido, const TRetornoBatido &retorno)
{
    QStringList extras;
    if (retorno.prova)
        extras << QStringLiteral("MTEB13");
    // maismenos counts only under tipo2 1 or 2, and values other than 0 and 1 add no code.
    if (retorno.tipo2 == 1) {
        extras << QStringLiteral("MTEB04");
        if (retorno.maismenos == 0)
            extras << QStringLiteral("MTEB11");
        else if (retorno.maismenos == 1)
            extras << QStringLiteral("MTEB12");
    } else if (retorno.tipo2 == 2) {
        extras << QStringLiteral("MTEB05");
        if (retorno.maismenos == 0)
            extras << QStringLiteral("MTEB16");
        else if (retorno.maismenos == 1)
            extras << QStringLiteral("MTEB17");
    } else if (retorno.tipo2 == 3) {
        extras << QStringLiteral("MTEB06");
    }
    const int classe = batido.classe;
    // Base and complement choices are ignored for other classes and for item MTB034, even if they
    // are set in retorno.
    if ((classe == 3 || classe == 4 || classe == 8) && batido.codigo != QLatin1String("MTB034")) {
        if (retorno.base.leite)
            extras << QStringLiteral("MTEB01");
        if (retorno.base.agua)
            extras << QStringLiteral("MTEB02");
        if (retorno.base.laranja)
            extras << QStringLiteral("MTEB03");
        if (retorno.complemento == 1)
            extras << QStringLiteral("MTEB14");
        else if (retorno.complemento == 2)
            extras << QStringLiteral("MTEB15");
        else if (retorno.complemento == 3)
            extras << QStringLiteral("MTEB09");
    }
    if (retorno.banilha)
        extras << QStringLiteral("MTEB07");
    if (retorno.canela)
        extras << QStringLiteral("MTEB08");
    if (retorno.mel)
        extras << QStringLiteral("MTEB10");
    return extras;
}

void AcrescentarExtra(TPedido &linha, const QString &codigo, bool showbtn, const QList<TExtra> &ListaExtras)
{
    TExtra extra = LocalizarExtra(codigo, ListaExtras);
    extra.showbtn = showbtn;
    linha.Fextras.append(extra);
    linha.Ftotal += extra.preco;
}

std::optional<TPedido> LinhaDoBatido(const TBatido &batido, const TRetornoBatido &retorno, const TCatalogo &catalogo)
{
    if (retorno.result != 1)
        return std::nullopt;
    TPedido linha;
    linha.FBatido = batido;
    for (const QString &codigo : ExtrasDePreparo(batido, retorno))
        AcrescentarExtra(linha, codigo, false, catalogo.ListaExtras);

    const int classe = batido.classe;
    // Class 8 is tested first, so it has a single price and size whatever tamanho says.
    if (classe == 8) {
        linha.Ftotal = batido.precoG;
        linha.Ftamanho = QStringLiteral("P");
    } else if (retorno.tamanho == 1) {
        linha.Ftotal = batido.precoM;
        linha.Ftamanho = QStringLiteral("M");
    } else if (retorno.tamanho == 2) {
        linha.Ftotal = batido.precoG;
        linha.Ftamanho = QStringLiteral("G");
    } else {
        linha.Ftotal = batido.precoG;
        if (classe == classeSemDialogo)
            linha.Ftamanho = QStringLiteral("X");
    }
    // Classes 2, 3 and 10 keep the item's own name; the others show the class name, which
    // BatidoDoCardapio has already checked is not blank. Only the name changes, so the fruit
    // lookup below still works by code.
    if (classe != 2 && classe != 3 && classe != classeSemDialogo)
        linha.FBatido.nome = NomeDaClasse(classe, catalogo);
    linha.Ffrutas = FrutasDoBatido(batido.codigo, catalogo.ListaBatidoFrutas);
    return linha;
}

PedidoRef IncluirLinha(TVenda &venda, TPedido linha)
{
    // The code is the one-based position at the time of adding: with two lines already in the
    // sale, the new one gets "3".
    linha.FCodigo = QString::number(venda.ListaPedidos.size() + 1);
    // The list and the caller share one object, so a later change through the returned reference
    // also shows in the sale.
    auto ref = std::make_shared<TPedido>(std::move(linha));
    venda.ListaPedidos.append(ref);
    return ref;
}

bool EscolheFrutasAoIncluir(int classe)
{
    return classe == 6 || classe == 7 || classe == 9;
}

} // namespace mirtana
