/*
 * Keeps the order on screen in a JSON file, so that it can be brought back after a restart,
 * together with the sale already sent, if there is one. SerializarDiario turns the state into
 * bytes and LerDiario turns them back, checking types and positions strictly and leaving out
 * drinks the catalogue no longer has. TDiarioPedido connects both to the file: Gravar writes only
 * changes and deletes the file once nothing is left to keep, while Recuperar sets a damaged file
 * aside. The writer and the reader must change together.
 */
#include "terminal/pdvlink/diario.h"

#include "platform/erro.h"
#include "common/texto.h"
#include "platform/arquivos.h"
#include "platform/gravacao.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace mirtana {

namespace {

// Drink, fruits and extras are stored as arrays without names, so the order of the values is the
// format: LerLinha reads them back by index, and a value inserted in the middle would shift the
// ones after it.
QJsonObject Linha(const TPedido &p)
{
    QJsonArray frutas;
    for (const TFruta &f : p.Ffrutas)
        frutas.append(QJsonArray{f.codigo, f.nome});
    QJsonArray extras;
    for (const TExtra &e : p.Fextras)
        extras.append(QJsonArray{e.codigo, e.extra, e.preco, e.showbtn});
    const TBatido &b = p.FBatido;
    return QJsonObject{{"batido", QJsonArray{b.codigo, b.classe, b.precoM, b.precoG, b.nome}},
                       {"codigo", p.FCodigo},
                       {"tamanho", p.Ftamanho},
                       {"total", p.Ftotal},
                       {"frutas", frutas},
                       {"extras", extras}};
}

// Reading fails loudly: a journal that is not exactly what was written is damaged.
class Leitor
{
public:
    static QJsonValue Campo(const QJsonObject &o, const char *nome, QJsonValue::Type tipo)
    {
        // A missing key gives an Undefined value, whose type differs from the one asked for, so
        // absent and wrongly typed fields fail the same way.
        const QJsonValue v = o.value(QLatin1String(nome));
        if (v.type() != tipo)
            throw comum::Erro(QStringLiteral("campo \"%1\" ausente ou inválido").arg(QLatin1String(nome)));
        return v;
    }
    static QJsonValue Item(const QJsonArray &a, int i, QJsonValue::Type tipo)
    {
        // Also catches an entry that is not a list at all: toArray() then gives an empty array,
        // and index 0 is already past its end.
        if (i >= a.size() || a.at(i).type() != tipo)
            throw comum::Erro(QStringLiteral("lista com item ausente ou inválido"));
        return a.at(i);
    }
    static QString Texto(const QJsonObject &o, const char *nome) { return Campo(o, nome, QJsonValue::String).toString(); }
    static double Numero(const QJsonObject &o, const char *nome) { return Campo(o, nome, QJsonValue::Double).toDouble(); }
    static bool Flag(const QJsonObject &o, const char *nome) { return Campo(o, nome, QJsonValue::Bool).toBool(); }
    static QJsonArray Lista(const QJsonObject &o, const char *nome) { return Campo(o, nome, QJsonValue::Array).toArray(); }
};

PedidoRef LerLinha(const QJsonObject &o)
{
    using L = Leitor;
    auto p = std::make_shared<TPedido>();
    const QJsonArray b = L::Lista(o, "batido");
    p->FBatido = TBatido{L::Item(b, 0, QJsonValue::String).toString(), L::Item(b, 1, QJsonValue::Double).toInt(),
                         L::Item(b, 2, QJsonValue::Double).toDouble(), L::Item(b, 3, QJsonValue::Double).toDouble(),
                         L::Item(b, 4, QJsonValue::String).toString()};
    p->FCodigo = L::Texto(o, "codigo");
    p->Ftamanho = L::Texto(o, "tamanho");
    p->Ftotal = L::Numero(o, "total");
    for (const QJsonValue &v : L::Lista(o, "frutas")) {
        const QJsonArray f = v.toArray();
        p->Ffrutas.append(TFruta{L::Item(f, 0, QJsonValue::String).toString(), L::Item(f, 1, QJsonValue::String).toString()});
    }
    for (const QJsonValue &v : L::Lista(o, "extras")) {
        const QJsonArray e = v.toArray();
        p->Fextras.append(TExtra{L::Item(e, 0, QJsonValue::String).toString(), L::Item(e, 1, QJsonValue::String).toString(),
                                 L::Item(e, 2, QJsonValue::Double).toDouble(), L::Item(e, 3, QJsonValue::Bool).toBool()});
    }
    return p;
}

// Only the code is compared. A drink whose name or price has changed since still counts as
// present, and the line keeps the values stored in the journal.
bool NoCatalogo(const TBatido &batido, const TCatalogo &catalogo)
{
    return std::any_of(catalogo.ListaBatidos.begin(), catalogo.ListaBatidos.end(),
                       [&](const TBatido &b) { return b.codigo == batido.codigo; });
}

} // namespace

QByteArray SerializarDiario(const TVenda &venda, const std::optional<TVendaEnviada> &enviada)
{
    // Empty bytes mean there is nothing to keep, which Gravar takes as the order to delete the
    // file. Customer data or a discount alone does not make a journal.
    if (venda.ListaPedidos.isEmpty() && venda.ListaPagamentos.isEmpty() && !enviada)
        return QByteArray();
    // A line with quantity 3 is one object referred to three times; it stays one.
    QJsonArray linhas, entradas;
    QHash<const TPedido *, int> indices;
    for (const PedidoRef &p : venda.ListaPedidos) {
        // Lines are told apart by address, not by content: the list A, A, A, B gives "linhas" [A,
        // B] and "entradas" [0, 0, 0, 1], while two separate objects with equal content stay two
        // lines.
        if (!indices.contains(p.get())) {
            indices.insert(p.get(), int(linhas.size()));
            linhas.append(Linha(*p));
        }
        entradas.append(indices.value(p.get()));
    }
    QJsonArray pagamentos;
    for (const TPagamento &pg : venda.ListaPagamentos)
        pagamentos.append(QJsonArray{pg.valor, pg.tipo});
    QJsonObject raiz{{"versao", 1},
                     {"linhas", linhas},
                     {"entradas", entradas},
                     {"pagamentos", pagamentos},
                     {"desconto", venda.DescontoVenda},
                     {"acrescimo", venda.AcrescimoVenda},
                     {"delivery", venda.bEDelivery},
                     {"imprimirCupom", venda.bImprimirCupom},
                     {"cliente", QJsonObject{{"codigo", venda.iCodCliente},
                                             {"somenteCPF", venda.bCliSomenteCPF},
                                             {"cpf", venda.sCliCPF},
                                             {"nome", venda.sCliNome},
                                             {"eNome", venda.bENome}}}};
    if (enviada) {
        // The order on screen is locked while its sale is out, so it is the sale as sent.
        const TVenda &v = enviada->venda;
        // Only what the common part lacks is added; lines, payments and customer are taken from
        // there. Totals are stored for a sent sale only. Sizes and times go through a double,
        // which holds whole numbers exactly up to 2^53, far above a time in milliseconds.
        QJsonObject e{{"id", enviada->id},
                      {"texto", enviada->texto},
                      {"numeroPedido", v.NumeroPedido},
                      {"totalVenda", v.TotalVenda},
                      {"totalPago", v.TotalPago},
                      {"enviadaEm", double(enviada->enviadaEm)},
                      {"qtdBatidosAntes", enviada->qtdBatidosAntes}};
        if (enviada->registro) {
            e.insert("registro", QJsonObject{{"tamanhoDepois", double(enviada->registro->tamanhoDepois)},
                                             {"bytesTopo", double(enviada->registro->bytesTopo)},
                                             {"resumoTopo", QString::fromLatin1(enviada->registro->resumoTopo)}});
        }
        raiz.insert("enviada", e);
    }
    // QJsonObject keeps its keys sorted, so the same state gives the same bytes; Gravar's
    // comparison relies on that.
    return QJsonDocument(raiz).toJson(QJsonDocument::Indented);
}

TDiarioLido LerDiario(const QByteArray &conteudo, const TCatalogo &catalogo)
{
    using L = Leitor;
    QJsonParseError erro;
    const QJsonDocument doc = QJsonDocument::fromJson(conteudo, &erro);
    if (doc.isNull() || !doc.isObject())
        throw comum::Erro(QStringLiteral("não é um diário válido (%1)").arg(erro.errorString()));
    const QJsonObject raiz = doc.object();
    if (L::Numero(raiz, "versao") != 1)
        throw comum::Erro(QStringLiteral("versão desconhecida"));
    // Decides how strict the catalogue check is: lines of a sent sale stay even when the drink has
    // left the catalogue, because they must match what went out.
    const bool enviada = raiz.contains(QLatin1String("enviada"));

    TDiarioLido lido;
    TVenda &v = lido.venda;
    QList<PedidoRef> linhas;
    QList<bool> manter;
    for (const QJsonValue &l : L::Lista(raiz, "linhas")) {
        if (!l.isObject())
            throw comum::Erro(QStringLiteral("linha inválida"));
        const PedidoRef p = LerLinha(l.toObject());
        const bool fica = enviada || NoCatalogo(p->FBatido, catalogo);
        if (!fica)
            lido.retirados << p->FBatido.nome;
        // Dropped lines are stored too, so that the indices in "entradas" still point at the right
        // line. With A gone from the catalogue, lines [A, B] and entries [0, 0, 1] leave only B in
        // the order, and A's name is listed once.
        linhas << p;
        manter << fica;
    }
    for (const QJsonValue &e : L::Lista(raiz, "entradas")) {
        // toInt gives -1 for text and for fractions such as 1.5, so the range check below refuses
        // these as well. Entries with the same index share one object again, as before saving.
        const int i = e.toInt(-1);
        if (!e.isDouble() || i < 0 || i >= linhas.size())
            throw comum::Erro(QStringLiteral("entrada sem linha"));
        if (manter.at(i))
            v.ListaPedidos.append(linhas.at(i));
    }
    for (const QJsonValue &pg : L::Lista(raiz, "pagamentos")) {
        const QJsonArray a = pg.toArray();
        v.ListaPagamentos.append(TPagamento{L::Item(a, 0, QJsonValue::Double).toDouble(), L::Item(a, 1, QJsonValue::Double).toInt()});
    }
    v.DescontoVenda = L::Numero(raiz, "desconto");
    v.AcrescimoVenda = L::Numero(raiz, "acrescimo");
    v.bEDelivery = L::Flag(raiz, "delivery");
    v.bImprimirCupom = L::Flag(raiz, "imprimirCupom");
    const QJsonObject cliente = L::Campo(raiz, "cliente", QJsonValue::Object).toObject();
    v.iCodCliente = int(L::Numero(cliente, "codigo"));
    v.bCliSomenteCPF = L::Flag(cliente, "somenteCPF");
    v.sCliCPF = L::Texto(cliente, "cpf");
    v.sCliNome = L::Texto(cliente, "nome");
    v.bENome = L::Flag(cliente, "eNome");
    if (enviada) {
        const QJsonObject e = L::Campo(raiz, "enviada", QJsonValue::Object).toObject();
        // Copies the sale read so far, so the lines, payments, discount and customer above must be
        // complete by now. The number and totals set next go only into this copy, not into
        // lido.venda.
        TVendaEnviada ve{int(L::Numero(e, "id")), L::Texto(e, "texto"), v};
        ve.venda.NumeroPedido = int(L::Numero(e, "numeroPedido"));
        ve.venda.TotalVenda = L::Numero(e, "totalVenda");
        ve.venda.TotalPago = L::Numero(e, "totalPago");
        // Journals of earlier runs have neither.
        ve.enviadaEm = qint64(e.value(QLatin1String("enviadaEm")).toDouble(0));
        // Read without Leitor, so a missing value does not condemn the file; the fallbacks are 0
        // for the time and -1 for the count, which no real count can be.
        ve.qtdBatidosAntes = e.value(QLatin1String("qtdBatidosAntes")).toInt(-1);
        // The mark may be absent, but once present it must be complete: a missing part makes the
        // whole journal count as damaged.
        if (e.contains(QLatin1String("registro"))) {
            const QJsonObject r = L::Campo(e, "registro", QJsonValue::Object).toObject();
            ve.registro = TMarcaRegistro{qint64(L::Numero(r, "tamanhoDepois")), qint64(L::Numero(r, "bytesTopo")),
                                         L::Texto(r, "resumoTopo").toLatin1()};
        }
        lido.enviada = ve;
    }
    return lido;
}

TDiarioPedido::TDiarioPedido(const QString &arquivo)
    : m_arquivo(arquivo)
{
}

void TDiarioPedido::Gravar(const TVenda &venda, const std::optional<TVendaEnviada> &enviada)
{
    const QByteArray conteudo = SerializarDiario(venda, enviada);
    // Spares the disk when nothing changed since the last successful write or deletion.
    if (m_ultimo && *m_ultimo == conteudo)
        return;
    if (conteudo.isEmpty()) {
        // Its folder flushed too: an order ended must not come back on screen after a power cut.
        QString motivo;
        if (!plataforma::ApagarArquivo(m_arquivo, &motivo))
            throw comum::Erro(QStringLiteral("Não foi possível apagar o arquivo \"%1\": %2").arg(m_arquivo, motivo));
    } else {
        // Through a temporary file flushed to disk and renamed: a power cut leaves the old
        // journal or the new one.
        comum::GravarArquivo(m_arquivo, conteudo);
    }
    // Set only after the file operation succeeded. If it throws, the old value stays, so the next
    // call with the same content tries again instead of taking it as saved.
    m_ultimo = conteudo;
}

// An empty result means either no file or a damaged one; only in the second case is `erro` filled
// in. The damaged file is renamed with the current time, so the next Gravar does not overwrite it.
std::optional<TDiarioLido> TDiarioPedido::Recuperar(const TCatalogo &catalogo, QString &afastado, QString &erro)
{
    if (!QFile::exists(m_arquivo))
        return std::nullopt;
    try {
        return LerDiario(comum::LerArquivo(m_arquivo), catalogo);
    } catch (const comum::Erro &e) {
        erro = e.mensagem();
        afastado = m_arquivo + QStringLiteral(".danificado-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        // QFile::rename does not replace an existing file. When it fails the journal stays under
        // its old name, and an empty `afastado` tells the caller so.
        if (!QFile::rename(m_arquivo, afastado))
            afastado.clear();
        return std::nullopt;
    }
}

} // namespace mirtana
