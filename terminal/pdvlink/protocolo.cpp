/*
 * Builds the XML documents the terminal sends to the PDV and reads the PDV's answers back. The Xml
 * functions share one small writer that supplies the root element and the declaration, and sales
 * and order tickets share EscreverPedido for their lines. The table of request types tells the
 * callers which data file a request needs and how its answer is treated. Nothing here touches the
 * disk: the functions return bytes or file names, and the reader takes bytes.
 */
#include "terminal/pdvlink/protocolo.h"

#include "common/digitos.h"
#include "platform/erro.h"
#include "common/regional.h"
#include "terminal/core/composicao.h"

#include <QDateTime>
#include <QDomDocument>
#include <QRandomGenerator>
#include <QXmlStreamWriter>

namespace mirtana {

namespace {

// Used both when writing and when checking an answer's root, so changing it changes both
// directions at once.
const QString kRaiz = QStringLiteral("MIRTANA");

// The documents are indented two spaces a level and declare "utf-8" in lower case.
class Documento
{
public:
    // The root is opened here and closed in terminar, so whatever is written in between becomes
    // its content.
    Documento()
        : m_escritor(&m_bytes)
    {
        m_escritor.setAutoFormatting(true);
        m_escritor.setAutoFormattingIndent(2);
        m_escritor.writeStartElement(kRaiz);
    }

    QXmlStreamWriter &escritor() { return m_escritor; }
    void texto(const QString &nome, const QString &valor) { m_escritor.writeTextElement(nome, valor); }
    void abrir(const QString &nome) { m_escritor.writeStartElement(nome); }
    void fechar() { m_escritor.writeEndElement(); }

    // Call it once, at the end, after every abrir has had its fechar; otherwise the first end
    // element would close an inner element instead of the root. Trimming leaves exactly one line
    // break at the end.
    QByteArray terminar()
    {
        m_escritor.writeEndElement();
        m_escritor.writeEndDocument();
        // The writer's own declaration would say "UTF-8".
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + m_bytes.trimmed() + '\n';
    }

private:
    // Must stay declared before the writer: members are built in this order and the writer is
    // given its address.
    QByteArray m_bytes;
    QXmlStreamWriter m_escritor;
};

// Classes 2 and 3 are sent under the drink's own name, the others under the name of their class in
// the catalogue.
QString NomeDoTipo(const TBatido &batido, const TCatalogo &catalogo)
{
    if (batido.classe == 2 || batido.classe == 3)
        return batido.nome;
    return NomeDaClasse(batido.classe, catalogo);
}

// Writes one order line for both documents. With paraVenda true, the fourth fruit of class 9 is
// marked and extras without a code are dropped; the ticket has no mark and keeps those extras.
void EscreverPedido(Documento &doc, const TPedido &p, const TCatalogo &catalogo, bool paraVenda)
{
    doc.abrir(QStringLiteral("Pedido"));
    doc.abrir(QStringLiteral("batido"));
    doc.texto(QStringLiteral("codigo"), p.FBatido.codigo);
    doc.texto(QStringLiteral("tipo"), NomeDoTipo(p.FBatido, catalogo));
    doc.fechar();
    doc.texto(QStringLiteral("codigo"), p.FCodigo);
    doc.texto(QStringLiteral("tamanho"), p.Ftamanho);
    doc.texto(QStringLiteral("valortotal"), ValorArredondado(p.Ftotal));
    doc.abrir(QStringLiteral("Frutas"));
    for (qsizetype i = 0; i < p.Ffrutas.size(); ++i) {
        const QString &codigo = p.Ffrutas.at(i).codigo;
        // Empty slots are skipped in the output but still counted by the index, because the
        // position carries meaning below.
        if (codigo.isEmpty())
            continue;
        QString nome = LocalizarFruta(codigo, catalogo.ListaFrutas).nome;
        // Index 3 is the fourth slot, not the fourth fruit written: with slots A, empty, C, D, the
        // third fruit written is D and it gets the suffix.
        if (paraVenda && p.FBatido.classe == 9 && i == 3)
            nome += QStringLiteral("(Topping)");
        doc.abrir(QStringLiteral("fruta"));
        doc.texto(QStringLiteral("codigo"), codigo);
        doc.texto(QStringLiteral("nome"), nome);
        doc.fechar();
    }
    doc.fechar();
    doc.abrir(QStringLiteral("extras"));
    for (const TExtra &e : p.Fextras) {
        if (paraVenda && e.codigo.isEmpty())
            continue;
        doc.abrir(QStringLiteral("extra"));
        doc.texto(QStringLiteral("codigo"), e.codigo);
        doc.texto(QStringLiteral("descricao"), e.extra);
        doc.fechar();
    }
    doc.fechar();
    doc.fechar();
}

} // namespace

// Built on the first call and shared by reference afterwards. The values in a row follow the field
// order of TDescricaoComando, ending with semEspera and segueAposTempo, so a new field in the
// struct must be placed with these rows in mind. The sale is the only row that stays pending after
// its time-out.
const QList<TDescricaoComando> &TabelaComandos()
{
    using R = TReacaoComando;
    using D = TDadosComando;
    // clang-format off
    static const QList<TDescricaoComando> tabela{
        {tcAbrirGaveta, R::Operacao, QStringLiteral("Erro na abertura de Gaveta: "), QStringLiteral("Gaveta aberta."), D::Nenhum, false, false},
        {tcStatusSefaz, R::StatusSefaz, {}, {}, D::Nenhum, false, false},
        {tcNumeroPedido, R::NumeroPedido, QStringLiteral("Erro ao puxar numero do pedido: "), {}, D::Nenhum, false, false},
        {tcQtdBatidos, R::QtdBatidos, QStringLiteral("Erro ao puxar numero de batidos: "), {}, D::Nenhum, false, false},
        {tcCancelarUltimoCupom, R::Operacao, QStringLiteral("Erro ao cancelar ultimo cupom: "), QStringLiteral("Último cupom cancelado."), D::Nenhum, false, false},
        {tcImprimirPedido, R::Operacao, QStringLiteral("Erro ao imprimir o pedido: "), QStringLiteral("Pedido enviado para impressão."), D::Pedido, false, false},
        {tcCadastrarCliente, R::Operacao, QStringLiteral("Erro ao cadastrar cliente: "), {}, D::Nenhum, false, false},
        {tcImprimirCliente, R::Operacao, QStringLiteral("Erro ao imprimir cliente: "), {}, D::Nenhum, false, false},
        {tcFecharCaixa, R::Fecha, {}, {}, D::Nenhum, true, false},
        {tcSangria, R::Operacao, QStringLiteral("Erro ao fazer Sangria: "), QStringLiteral("Sangria registrada."), D::Nenhum, false, false},
        {tcSuprimento, R::Operacao, QStringLiteral("Erro ao fazer Suprimento: "), QStringLiteral("Suprimento registrado."), D::Nenhum, false, false},
        {tcCancelarCupom, R::Operacao, QStringLiteral("Erro ao cancelar cupom: "), QStringLiteral("Cupom cancelado."), D::Nenhum, false, false},
        {tcReimprimirCupom, R::Operacao, QStringLiteral("Erro ao reimprimir cupom: "), QStringLiteral("Cupom enviado para reimpressão."), D::Nenhum, false, false},
        {tcFecharOperador, R::Fecha, {}, {}, D::Nenhum, true, false},
        {tcMinimizar, R::Fecha, {}, {}, D::Nenhum, false, false},
        {tcVenda, R::Venda, QStringLiteral("Erro ao realizar venda: "), {}, D::Venda, false, true},
        {tcColetarDados, R::ColetaDados, QStringLiteral("Erro na coleta de dados Majoritários: "), {}, D::Nenhum, false, false},
        {tcAtualizarClientes, R::Nenhuma, {}, {}, D::Nenhum, false, false},
    };
    // clang-format on
    return tabela;
}

TDescricaoComando DescricaoComando(int tipo)
{
    for (const TDescricaoComando &d : TabelaComandos()) {
        if (d.tipo == tipo)
            return d;
    }
    // An unknown type keeps the default row: no reaction, no data file, and only the requested
    // number filled in. TPastaComandos::Gravar then writes just the request file for it, unless it
    // is given a sale.
    TDescricaoComando desconhecido;
    desconhecido.tipo = tipo;
    return desconhecido;
}

QString NomeArquivoComando(int id) { return QStringLiteral("COMANDO%1.xml").arg(id); }
QString NomeArquivoVenda(int id) { return QStringLiteral("ENV%1.xml").arg(id); }
QString NomeArquivoPedido(int id) { return QStringLiteral("PED%1.xml").arg(id); }
QString NomeArquivoResposta(int id) { return QStringLiteral("RESPOSTA%1.xml").arg(id); }

// The upper bound is exclusive, and TPastaComandos::SortearId repeats the same limit when it
// searches in turn.
int SortearIdComando()
{
    // From the system's generator: an id cannot be guessed from the clock (a stale answer
    // planted under it would otherwise be taken for the answer to a new request).
    return static_cast<int>(QRandomGenerator::system()->bounded(99999));
}

QString Flag(bool valor)
{
    return valor ? QStringLiteral("-1") : QStringLiteral("0");
}

QString ValorArredondado(double valor)
{
    return comum::FormatarGeral(ArredondarABNT(valor));
}

// The type goes out as a plain decimal number, and the "texto" element is written even when the
// text is empty.
QByteArray XmlComando(int tipo, const QString &texto)
{
    Documento doc;
    doc.texto(QStringLiteral("tipo"), QString::number(tipo));
    doc.texto(QStringLiteral("texto"), texto);
    return doc.terminar();
}

// Writes the settings, then the payments, then one "Pedido" element per line directly under the
// root. The entries of ListaPedidos are dereferenced without a check, so none may be null.
QByteArray XmlVenda(const TVenda &venda, const TCatalogo &catalogo, bool forcaOffline, double valorDelivery)
{
    Documento doc;
    doc.abrir(QStringLiteral("Config"));
    doc.texto(QStringLiteral("ImprimirCupom"), Flag(venda.bImprimirCupom));
    doc.texto(QStringLiteral("EDelivery"), Flag(venda.bEDelivery));
    // Forced-offline mode overrides the sale's own choice: the flag is "-1" only when the sale
    // asks for NFCe and the mode is off.
    doc.texto(QStringLiteral("NFCe"), Flag(venda.bNFCe && !forcaOffline));
    doc.texto(QStringLiteral("Desconto"), ValorArredondado(venda.DescontoVenda));
    doc.texto(QStringLiteral("Acrescimo"), ValorArredondado(venda.AcrescimoVenda));
    doc.texto(QStringLiteral("CodCliente"), QString::number(venda.iCodCliente));
    QString cpf = QStringLiteral("SEMCPF");
    // The one field carries either a name or a CPF, and the "ENome" flag written below tells
    // which. Without bCliSomenteCPF the fixed word "SEMCPF" goes out even if a name or CPF is
    // stored in the sale.
    if (venda.bCliSomenteCPF)
        cpf = venda.bENome ? venda.sCliNome : venda.sCliCPF;
    doc.texto(QStringLiteral("CPFCliente"), cpf);
    // Formatted without the rounding to cents that the other amounts get, and written whether or
    // not the sale is a delivery.
    doc.texto(QStringLiteral("ValorDelivery"), comum::FormatarGeral(valorDelivery));
    doc.texto(QStringLiteral("ENome"), Flag(venda.bENome));
    doc.fechar();

    doc.abrir(QStringLiteral("pagamentos"));
    for (const TPagamento &pg : venda.ListaPagamentos) {
        doc.abrir(QStringLiteral("pagamento"));
        // Types count from 0 in the terminal and from 1 in the file, so type 0 is sent as "1" and
        // type 2 as "3".
        doc.texto(QStringLiteral("tipo"), QString::number(pg.tipo + 1));
        doc.texto(QStringLiteral("valor"), ValorArredondado(pg.valor));
        doc.fechar();
    }
    doc.fechar();

    for (const PedidoRef &p : venda.ListaPedidos)
        EscreverPedido(doc, *p, catalogo, true);
    return doc.terminar();
}

QByteArray XmlPedido(const PedidoRef &pedidoAtual, const TCatalogo &catalogo)
{
    Documento doc;
    // The reference may be null when no line is open; the document then holds just the root, which
    // is still well-formed XML.
    if (pedidoAtual)
        EscreverPedido(doc, *pedidoAtual, catalogo, false);
    return doc.terminar();
}

// The CPF, house number, postal code and telephones pass through SomenteNumeros; the remaining
// fields go out as they are, with the XML writer escaping special characters such as "&" and "<".
QByteArray XmlCliente(const TDadosCadastro &d)
{
    using comum::SomenteNumeros;
    Documento doc;
    doc.texto(QStringLiteral("nome"), d.nome);
    doc.texto(QStringLiteral("cpf"), SomenteNumeros(d.cpf));
    doc.texto(QStringLiteral("endereco"), d.endereco);
    doc.texto(QStringLiteral("complemento"), d.complemento);
    doc.texto(QStringLiteral("numero"), SomenteNumeros(d.numero));
    doc.texto(QStringLiteral("bairro"), d.bairro);
    doc.texto(QStringLiteral("cidade"), d.cidade);
    doc.texto(QStringLiteral("uf"), d.uf);
    doc.texto(QStringLiteral("cep"), SomenteNumeros(d.cep));
    doc.texto(QStringLiteral("telefone1"), SomenteNumeros(d.telefone1));
    doc.texto(QStringLiteral("telefone2"), SomenteNumeros(d.telefone2));
    doc.texto(QStringLiteral("telefone3"), SomenteNumeros(d.telefone3));
    return doc.terminar();
}

// Checks the shape of the answer only. The three values stay text, so a "tipo" that is not a
// number gets through here and is caught when InteiroDaResposta converts it.
std::optional<TRespostaPDV> LerXmlResposta(const QByteArray &conteudo)
{
    QDomDocument doc;
    if (!doc.setContent(conteudo))
        return std::nullopt;
    const QDomElement raiz = doc.documentElement();
    // The comparison is case-sensitive, so a root written "mirtana" is refused.
    if (raiz.tagName() != kRaiz)
        return std::nullopt;
    const QDomElement tipo = raiz.firstChildElement(QStringLiteral("tipo"));
    const QDomElement resposta = raiz.firstChildElement(QStringLiteral("resposta"));
    const QDomElement mensagem = raiz.firstChildElement(QStringLiteral("mensagem"));
    // A missing element is refused but an empty one is accepted: an answer with an empty
    // "mensagem" is valid and gives an empty string. The order of the three elements does not
    // matter.
    if (tipo.isNull() || resposta.isNull() || mensagem.isNull())
        return std::nullopt;
    return TRespostaPDV{tipo.text(), resposta.text(), mensagem.text()};
}

int InteiroDaResposta(const QString &texto)
{
    bool ok = false;
    // Spaces and line breaks around the number are allowed, so " 15 " gives 15. An empty text,
    // "12a" or a value beyond the int range such as 3000000000 fails and raises the error, which
    // quotes the text as it was received.
    const int v = texto.trimmed().toInt(&ok);
    if (!ok)
        throw comum::Erro(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto));
    return v;
}

} // namespace mirtana
