/*
 * Judges a finished chaos run of the shop from the records it left on disk. GravarRegistrosDaLoja
 * and GravarFim write the shop's part of those records, LerExecucao rebuilds the inputs from a
 * run's folder, and Verificar turns them into a report. Verificar parses the files once, through
 * LerRegistros, into one RegistrosCaos that the five invariants and the recovery table then share
 * without changing it. The records must be written before Verificar runs, because a missing file
 * reads as an empty one. The report is then read through ok, tabela and figuras.
 */
#include "tools/loja/caos/verificador.h"

#include "common/ini.h"
#include "common/regional.h"
#include "common/texto.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace ferramentas {

namespace {

// Gives an empty array both for an empty file and for one that can't be opened, so a caller that
// must tell them apart has to test for the file itself, as LerRegistros does with cupom.txt.
QByteArray LerSe(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Trimming removes the '\r' of files with Windows line ends, which would otherwise stick to the
// last field and spoil comparisons such as == "200". Blank lines are dropped, so a position in the
// result is not a line number of the file.
QList<QByteArray> Linhas(const QString &arquivo)
{
    QList<QByteArray> r;
    for (const QByteArray &l : LerSe(arquivo).split('\n')) {
        if (!l.trimmed().isEmpty())
            r << l.trimmed();
    }
    return r;
}

QList<QByteArray> LinhasSe(const QString &arquivo)
{
    return QFile::exists(arquivo) ? Linhas(arquivo) : QList<QByteArray>();
}

// An empty result means the file could not be opened: an existing file of zero bytes still has a
// digest of 64 hex digits. InvarianteVersaoInteira relies on this to report a file as absent.
QByteArray Sha256(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

// A few of many, for the evidence.
QString Alguns(const QStringList &itens, int n = 8)
{
    QString t = itens.mid(0, n).join(QStringLiteral(", "));
    if (itens.size() > n)
        t += QStringLiteral(" ... (%1 ao todo)").arg(itens.size());
    return t;
}

using LinhaAtendente = RegistrosCaos::LinhaAtendente;
using VendaPdv = RegistrosCaos::VendaPdv;

// Keeps the lines in file order, which the checks on restarts and order numbers depend on.
QList<LinhaAtendente> LerAtendente(const QString &arquivo)
{
    QList<LinhaAtendente> r;
    for (const QByteArray &b : LinhasSe(arquivo))
        r << LinhaAtendente::De(QString::fromUtf8(b));
    return r;
}

// Takes the list by value because it sorts it, leaving the caller's order alone. An even count
// gives the mean of the two middle values: 1000, 2000, 4000, 9000 gives 3000. An empty list gives
// 0, so callers test for emptiness first where 0 would read as a real time.
double Mediana(QList<qint64> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype m = v.size() / 2;
    return v.size() % 2 ? double(v.at(m)) : (double(v.at(m - 1)) + double(v.at(m))) / 2;
}

} // namespace

// Saves what only the live shop can tell as lines of fields separated by one space, the format
// LerRegistros splits again. A change of field order here has to be made there too.
void GravarRegistrosDaLoja(Loja &loja, const QString &registro)
{
    auto gravar = [&](const char *nome, const QByteArray &texto) {
        comum::GravarArquivo(QDir(registro).filePath(QString::fromLatin1(nome)), texto);
    };
    QByteArray t;
    // Written before the databases are touched, so the service's side of the story is kept even
    // when a query throws.
    for (const auto &r : loja.importacao().recebidos())
        t += QByteArray::number(r.quandoMs) + ' ' + r.tipo.toUtf8() + ' ' + r.numero.toUtf8() + ' ' + QByteArray::number(r.status) + '\n';
    gravar("importacao.txt", t);
    try {
        t.clear();
        for (const auto &l : loja.consultarPdv(QStringLiteral("select nfce_num, web_ex from cupom order by id")))
            t += l.value(0).toByteArray() + ' ' + l.value(1).toByteArray() + '\n';
        // Reached only once the query has succeeded: LerRegistros takes the presence of this file
        // as the sign that the PDV's database could be read.
        gravar("cupom.txt", t);
        t.clear();
        for (const auto &l : loja.consultarPdv(QStringLiteral("select codigo, ex from WEB_FECHAMENTOS order by codigo")))
            t += l.value(0).toByteArray() + ' ' + l.value(1).toByteArray() + '\n';
        gravar("fechamentos.txt", t);
        t.clear();
        for (const auto &l : loja.consultarServidor(QStringLiteral("select VERSAO, count(*) from LOJA_VERSOES group by VERSAO")))
            t += l.value(0).toByteArray().trimmed() + ' ' + l.value(1).toByteArray() + '\n';
        gravar("versoes.txt", t);
    } catch (const std::exception &e) {
        // The files written before the failure stay; the message becomes the evidence of the first
        // invariant when cupom.txt is missing.
        gravar("erro_bancos.txt", e.what());
    }
}

// One broken invariant is enough to fail the run. The recovery times don't count here, and a
// report with no invariants at all would pass, so it has meaning only after Verificar has filled
// the list.
bool RelatorioCaos::ok() const
{
    return std::all_of(invariantes.begin(), invariantes.end(), [](const Invariante &i) { return i.mantida; });
}

// Negative widths align to the left and positive ones to the right, so the header and the rows
// must keep the same five widths. Times are held in milliseconds and shown in seconds with one
// decimal: 12345 becomes "12.3 s". A kind that never recovered shows "-", not a zero that would
// look like an instant recovery.
QString RelatorioCaos::tabela() const
{
    QString t;
    t += QStringLiteral("\n%1 %2 %3 %4 %5\n")
             .arg(QStringLiteral("falha"), -22)
             .arg(QStringLiteral("vezes"), 6)
             .arg(QStringLiteral("recuperação mediana"), 20)
             .arg(QStringLiteral("pior"), 10)
             .arg(QStringLiteral("sem recuperar"), 14);
    for (auto it = porTipo.begin(); it != porTipo.end(); ++it) {
        const Recuperacao &r = it.value();
        const qint64 pior = r.ms.isEmpty() ? 0 : *std::max_element(r.ms.begin(), r.ms.end());
        t += QStringLiteral("%1 %2 %3 %4 %5\n")
                 .arg(it.key(), -22)
                 .arg(r.falhas, 6)
                 .arg(r.ms.isEmpty() ? QStringLiteral("-") : QStringLiteral("%1 s").arg(Mediana(r.ms) / 1000.0, 0, 'f', 1), 20)
                 .arg(r.ms.isEmpty() ? QStringLiteral("-") : QStringLiteral("%1 s").arg(pior / 1000.0, 0, 'f', 1), 10)
                 .arg(r.semRecuperar, 14);
    }
    t += QStringLiteral("\nvendas: %1 registradas pelo PDV (%2 pelo terminal), %3 enviadas, %4 dobradas, %5 perdidas\n\n")
             .arg(vendasFeitas)
             .arg(vendasTerminal)
             .arg(enviadas)
             .arg(dobradas)
             .arg(perdidas);
    for (const Invariante &i : invariantes) {
        t += QStringLiteral("%1  %2\n").arg(i.mantida ? QStringLiteral("MANTIDA ") : QStringLiteral("QUEBRADA"), i.nome);
        // Evidence is printed for kept invariants as well, since each check adds a summary of what
        // it counted; that shows whether a check had anything to look at.
        for (const QString &e : i.evidencia)
            t += QStringLiteral("          - ") + e + QLatin1Char('\n');
    }
    return t;
}

// One line per figure, in a fixed "bench name: value ms" form. Kinds without a measured recovery
// give no line, so a figure can be absent from one run and present in another.
QStringList RelatorioCaos::figuras() const
{
    QStringList f;
    QList<qint64> todas;
    for (auto it = porTipo.begin(); it != porTipo.end(); ++it) {
        if (it.value().ms.isEmpty())
            continue;
        todas += it.value().ms;
        QString nome = it.key();
        nome.replace(QLatin1Char('-'), QLatin1Char('_'));
        // The cast drops the half that an even count can leave: 1000 and 1001 have the median
        // 1000.5, written as 1000.
        f << QStringLiteral("bench caos_recuperacao_%1_mediana: %2 ms").arg(nome).arg(qint64(Mediana(it.value().ms)));
        f << QStringLiteral("bench caos_recuperacao_%1_pior: %2 ms").arg(nome).arg(*std::max_element(it.value().ms.begin(), it.value().ms.end()));
    }
    if (!todas.isEmpty()) {
        // Taken over all the single recoveries together, not over the medians of the kinds, so a
        // kind with many faults weighs more.
        f << QStringLiteral("bench caos_recuperacao_mediana: %1 ms").arg(qint64(Mediana(todas)));
        f << QStringLiteral("bench caos_recuperacao_pior: %1 ms").arg(*std::max_element(todas.begin(), todas.end()));
    }
    return f;
}

// Lets a run be judged from its folder alone, without the shop running. The paths are fixed
// relative to that folder.
EntradasVerificacao LerExecucao(const QString &pasta)
{
    EntradasVerificacao e;
    e.registro = QDir(pasta).filePath(QStringLiteral("registro"));
    e.pastaPdv = QDir(pasta).filePath(QStringLiteral("loja/pdv"));
    e.pastaRelease = QDir(pasta).filePath(QStringLiteral("loja/release"));
    // The installation as it ended: kept as a copy when it was on a file system of its own.
    e.raiz = QDir(pasta).filePath(QStringLiteral("loja/raiz-final"));
    if (!QFile::exists(e.raiz))
        e.raiz = QDir(pasta).filePath(QStringLiteral("loja/raiz"));
    for (const QByteArray &l : LinhasSe(QDir(e.registro).filePath(QStringLiteral("falhas.jsonl")))) {
        const QJsonObject o = QJsonDocument::fromJson(l).object();
        FalhaInjetada f;
        FalhaPeloNome(o.value(QStringLiteral("tipo")).toString(), &f.tipo);
        // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53, far above
        // any time in milliseconds.
        f.planejadoMs = qint64(o.value(QStringLiteral("planejado_ms")).toDouble());
        f.inicioMs = qint64(o.value(QStringLiteral("inicio")).toDouble());
        f.fimMs = qint64(o.value(QStringLiteral("fim")).toDouble());
        f.respostaSinalMs = qint64(o.value(QStringLiteral("resposta_sinal_ms")).toDouble());
        f.detalhe = o.value(QStringLiteral("detalhe")).toString();
        e.falhas << f;
    }
    const QJsonObject fim = QJsonDocument::fromJson(LerSe(QDir(e.registro).filePath(QStringLiteral("fim.json")))).object();
    // A missing key gives an empty list, which the fifth invariant takes as nothing to report.
    auto lista = [&](const char *chave) {
        QStringList r;
        for (const QJsonValue &v : fim.value(QString::fromLatin1(chave)).toArray())
            r << v.toString();
        return r;
    };
    e.fim.faltando = lista("faltando");
    e.fim.restantes = lista("restantes");
    e.fim.sinaisSemResposta = lista("sinais_sem_resposta");
    e.fim.versaoGeral = fim.value(QStringLiteral("versao_geral")).toString();
    // Without the key the published version is taken as 1, the value for which
    // InvarianteVersaoInteira expects no update script and no second file list.
    e.fim.versaoPublicada = fim.value(QStringLiteral("versao_publicada")).toDouble(1);
    return e;
}

// The keys must stay the same as those LerExecucao reads: a key renamed on one side only would
// come back as an empty list or a default, with no error.
void GravarFim(const Caos::Fim &fim, const QString &registro)
{
    const QJsonObject o{{QStringLiteral("faltando"), QJsonArray::fromStringList(fim.faltando)},
                        {QStringLiteral("restantes"), QJsonArray::fromStringList(fim.restantes)},
                        {QStringLiteral("sinais_sem_resposta"), QJsonArray::fromStringList(fim.sinaisSemResposta)},
                        {QStringLiteral("versao_geral"), fim.versaoGeral},
                        {QStringLiteral("versao_publicada"), fim.versaoPublicada}};
    comum::GravarArquivo(QDir(registro).filePath(QStringLiteral("fim.json")), QJsonDocument(o).toJson());
}


// Reads "time EVENT key=value ...". For "5000 ENVIANDO marca=7 linhas=2" ms is 5000, evento is
// ENVIANDO and campos holds marca and linhas. The whole line is kept in texto to be quoted as
// evidence. A short line leaves the rest empty or zero instead of failing.
RegistrosCaos::LinhaAtendente RegistrosCaos::LinhaAtendente::De(const QString &linha)
{
    LinhaAtendente a;
    a.texto = linha;
    const QStringList partes = linha.split(QLatin1Char(' '));
    a.ms = partes.value(0).toLongLong();
    a.evento = partes.value(1);
    for (const QString &p : partes.mid(2)) {
        // Only the first '=' separates, so a value may contain others; a part without '=' or with
        // nothing before it is skipped.
        const qsizetype igual = p.indexOf(QLatin1Char('='));
        if (igual > 0)
            a.campos.insert(p.left(igual), p.mid(igual + 1));
    }
    return a;
}

// Turns every record into typed lists once, so that the checks compare the same data. Short lines
// don't fail: value(i) gives an empty field, which converts to 0.
RegistrosCaos LerRegistros(const EntradasVerificacao &e)
{
    RegistrosCaos r;
    r.entradas = e;
    auto reg = [&](const char *nome) { return QDir(e.registro).filePath(QString::fromLatin1(nome)); };
    // What the import service received.
    for (const QByteArray &l : LinhasSe(reg("importacao.txt"))) {
        const QList<QByteArray> c = l.split(' ');
        // Only answers of 200 count as accepted. Each invoice keeps the times of all its
        // acceptances: more than one marks it as doubled, and the earliest one gives the recovery
        // time. Accepted requests of any type other than "nf" are counted as closings.
        if (c.value(3) != "200")
            continue;
        if (c.value(1) == "nf")
            r.aceitas[c.value(2).toInt()] << c.value(0).toLongLong();
        else
            ++r.fechamentosAceitos;
    }
    // The PDV database's rows.
    r.bancosLidos = QFile::exists(reg("cupom.txt"));
    r.erroBancos = QString::fromUtf8(LerSe(reg("erro_bancos.txt")));
    for (const QByteArray &l : LinhasSe(reg("cupom.txt"))) {
        const QList<QByteArray> c = l.split(' ');
        r.cupons.append({c.value(0).toInt(), c.value(1).toInt()});
    }
    for (const QByteArray &l : LinhasSe(reg("fechamentos.txt"))) {
        ++r.fechamentos;
        // The comparison adds 1 for a closing whose second field is exactly "1" and 0 otherwise.
        r.fechamentosMarcados += l.split(' ').value(1) == "1";
    }
    for (const QByteArray &l : LinhasSe(reg("versoes.txt")))
        r.scripts.insert(QString::fromUtf8(l.split(' ').value(0)), l.split(' ').value(1).toInt());
    // The PDV stand-in's sales and what it answered "REALIZADA" (its output).
    for (const QByteArray &l : LinhasSe(QDir(e.pastaPdv).filePath(QStringLiteral("vendas.jsonl")))) {
        const QJsonObject o = QJsonDocument::fromJson(l).object();
        VendaPdv v{o.value(QStringLiteral("id")).toInt(), o.value(QStringLiteral("numero")).toInt(), -1};
        // Only the first payment is looked at; a sale without payments reads as 0 and keeps the
        // mark -1, meaning it is not one of the attendant's.
        const double pago = o.value(QStringLiteral("pagamentos")).toArray().at(0).toObject().value(QStringLiteral("valor")).toDouble();
        if (pago >= 100)
            v.marca = int(pago + 0.5) - 100;
        r.vendasPdv << v;
    }
    static const QRegularExpression realizada(QStringLiteral("Comando (\\d+) \\(tipo 99 \"[^\"]*\"\\): REALIZADA pedido (\\d+):"));
    for (const QByteArray &l : LinhasSe(QDir(e.pastaPdv).filePath(QStringLiteral("saida.txt")))) {
        const auto m = realizada.match(QString::fromUtf8(l));
        // Keeps the number of the request, not of the order: it is matched with the id of the
        // sales above to know which of them the terminal was told about.
        if (m.hasMatch())
            r.realizadas.insert(m.captured(1).toInt());
    }
    // The terminal's record of sales: a sale line has seven fields, the last empty. The file's
    // name is compared without regard to case, as on the stores' file system.
    auto valor = [](QByteArray t) { return t.replace('.', "").replace(',', '.').toDouble(); };
    const QDir dados(e.raiz + QStringLiteral("/PDV/mirtana_module"));
    QString peds = dados.filePath(QStringLiteral("Peds.txt"));
    // The exact name is the default, and an entry that differs only in case replaces it; if none
    // exists the path simply reads as no lines.
    for (const QString &n : dados.entryList(QDir::Files)) {
        if (n.compare(QLatin1String("Peds.txt"), Qt::CaseInsensitive) == 0)
            peds = dados.filePath(n);
    }
    for (const QByteArray &l : LinhasSe(peds)) {
        const QList<QByteArray> c = l.split(';');
        // A line cut short by a kill has fewer fields and is left out, so a half-written sale
        // doesn't count as recorded. The amounts have '.' for thousands and ',' for decimals:
        // "1.107,50" is read as 1107.5.
        if (c.size() == 7 && c.last().isEmpty())
            r.pagosNoPeds << valor(c.at(1)) + valor(c.at(2));
    }
    r.atendente = LerAtendente(reg("atendente.txt"));
    for (const QByteArray &l : LinhasSe(reg("vendas.txt"))) {
        const QList<QByteArray> c = l.split(' ');
        // Sales that ended in anything but REALIZADA are left out, so the recovery table measures
        // from completed sales only. Their order in the file is kept, as the table takes the first
        // that fits.
        if (c.value(2) == "REALIZADA")
            r.feitas.append({c.value(0).toLongLong(), c.value(3).toInt()});
    }
    return r;
}

namespace {

// The one place where an invariant becomes broken. Nothing sets mantida back to true, so a check
// can go on after the first failure and collect all its evidence.
void Quebrada(Invariante &inv, const QString &evidencia)
{
    inv.mantida = false;
    inv.evidencia << evidencia;
}

// Sales of the PDV accepted at least once, and invoices accepted more than once.
int Enviadas(const RegistrosCaos &r)
{
    // A set, so that a number repeated in the coupons counts once. Numbers the service accepted
    // but the PDV's table doesn't have are not counted.
    QSet<int> numeros;
    for (const auto &c : r.cupons)
        numeros.insert(c.numero);
    int n = 0;
    for (auto it = r.aceitas.begin(); it != r.aceitas.end(); ++it)
        n += numeros.contains(it.key());
    return n;
}

// Counts invoices, not extra deliveries: one accepted three times adds 1, the same as one accepted
// twice.
int Dobradas(const RegistrosCaos &r)
{
    return int(std::count_if(r.aceitas.begin(), r.aceitas.end(), [](const QList<qint64> &m) { return m.size() > 1; }));
}

// Goes by coupon row, so a number that two coupons share is listed twice if it was never accepted.
QStringList Perdidas(const RegistrosCaos &r)
{
    QStringList p;
    for (const auto &c : r.cupons) {
        if (!r.aceitas.contains(c.numero))
            p << QString::number(c.numero);
    }
    return p;
}

int VendasDoTerminal(const RegistrosCaos &r)
{
    return int(std::count_if(r.vendasPdv.begin(), r.vendasPdv.end(), [](const VendaPdv &v) { return v.marca >= 0; }));
}

} // namespace

// Compares the PDV's rows with the service's acceptances in both directions: each coupon must have
// a 200, and no mark may exist without one. Being accepted more than once doesn't break it; that
// is only shown in the closing evidence.
Invariante InvarianteVendasEnviadas(const RegistrosCaos &r)
{
    Invariante inv{QStringLiteral("1. toda venda do PDV chegou ao serviço; marcada só após um 200"), true, {}};
    // Without the database there are no coupons, and the loops below would find nothing wrong;
    // this keeps an unread database from passing as a good run.
    if (!r.bancosLidos)
        Quebrada(inv, QStringLiteral("o banco do PDV não pôde ser lido no fim: ") + r.erroBancos);
    const QStringList perdidas = Perdidas(r);
    QStringList marcadasSem;
    for (const auto &c : r.cupons) {
        // Such a sale is also among the lost ones, but it is listed apart because here the PDV
        // believes it was sent.
        if (c.webEx == 1 && !r.aceitas.contains(c.numero))
            marcadasSem << QString::number(c.numero);
    }
    if (!perdidas.isEmpty())
        Quebrada(inv, QStringLiteral("vendas nunca aceitas pelo serviço (nfce_num): ") + Alguns(perdidas));
    if (!marcadasSem.isEmpty())
        Quebrada(inv, QStringLiteral("marcadas web_ex = 1 sem nenhum 200: ") + Alguns(marcadasSem));
    // Closings are compared by count only, as their records here are not matched one by one with
    // the accepted requests.
    if (r.fechamentosMarcados > r.fechamentosAceitos)
        Quebrada(inv, QStringLiteral("%1 fechamentos marcados e só %2 aceitos").arg(r.fechamentosMarcados).arg(r.fechamentosAceitos));
    if (r.fechamentos > r.fechamentosMarcados)
        Quebrada(inv, QStringLiteral("%1 fechamento(s) nunca enviados").arg(r.fechamentos - r.fechamentosMarcados));
    inv.evidencia << QStringLiteral("%1 cupons, %2 aceitos, %3 aceitos mais de uma vez; fechamentos %4/%5")
                         .arg(r.cupons.size())
                         .arg(Enviadas(r))
                         .arg(Dobradas(r))
                         .arg(r.fechamentosMarcados)
                         .arg(r.fechamentos);
    return inv;
}

// Follows each of the attendant's sales by its mark through three records: what the PDV
// registered, what it confirmed, and what the terminal wrote to Peds.txt. It then checks that the
// PDV's own numbers only grow.
Invariante InvarianteVendaUnica(const RegistrosCaos &r)
{
    Invariante inv{QStringLiteral("2. nenhum pedido vendido duas vezes; toda venda confirmada uma vez no Peds.txt; números não voltam"), true, {}};
    QHash<int, QList<int>> porMarca; // mark -> request ids
    for (const VendaPdv &v : r.vendasPdv) {
        if (v.marca >= 0)
            porMarca[v.marca] << v.id;
    }
    for (auto it = porMarca.begin(); it != porMarca.end(); ++it) {
        if (it.value().size() == 1)
            continue;
        QStringList ids;
        for (int id : it.value())
            ids << QString::number(id);
        // Tells who repeated the sale: ids 12 and 12 are one request registered twice by the PDV,
        // while 12 and 15 are two requests, so the terminal sent the order again.
        const bool mesmoPedido = QSet<int>(it.value().begin(), it.value().end()).size() == 1;
        Quebrada(inv, QStringLiteral("pedido do atendente marca %1 registrado %2 vezes pelo PDV (requisições %3)%4")
                          .arg(it.key())
                          .arg(it.value().size())
                          .arg(ids.join(QLatin1Char(',')))
                          .arg(mesmoPedido ? QStringLiteral(": a mesma requisição registrada de novo pelo PDV (simulado)")
                                           : QStringLiteral(": enviado de novo pelo terminal")));
    }
    // The terminal numbers its orders itself (the PDV's number is not in its record): a sale
    // of the attendant is told by what was paid, 100 + its mark.
    QSet<int> confirmadas; // marks
    for (const VendaPdv &v : r.vendasPdv) {
        if (v.marca >= 0 && r.realizadas.contains(v.id))
            confirmadas.insert(v.marca);
    }
    QHash<int, int> noPeds; // mark -> sale lines
    for (double pago : r.pagosNoPeds) {
        if (pago >= 100)
            ++noPeds[int(pago + 0.5) - 100];
    }
    QStringList faltam, repetidas;
    // Only confirmed sales must be in Peds.txt. One that the PDV registered but whose answer is
    // not in its output is not demanded here.
    for (int m : std::as_const(confirmadas)) {
        if (noPeds.value(m) == 0)
            faltam << QString::number(m);
    }
    // Looks at every mark in the file, confirmed or not, since a second line for the same sale is
    // wrong in either case.
    for (auto it = noPeds.begin(); it != noPeds.end(); ++it) {
        if (it.value() > 1)
            repetidas << QStringLiteral("marca %1 (%2 vezes)").arg(it.key()).arg(it.value());
    }
    if (!faltam.isEmpty())
        Quebrada(inv, QStringLiteral("vendas do atendente confirmadas pelo PDV e ausentes do Peds.txt (marcas): ") + Alguns(faltam));
    if (!repetidas.isEmpty())
        Quebrada(inv, QStringLiteral("mais de uma vez no Peds.txt: ") + Alguns(repetidas));
    int anterior = 0;
    QStringList voltou;
    for (const VendaPdv &v : r.vendasPdv) {
        // An equal number counts as going back too. The comparison is with the highest so far, not
        // the previous one: for 10, 7, 8 both 7 and 8 are reported against 10.
        if (v.numero <= anterior)
            voltou << QStringLiteral("%1 depois de %2").arg(v.numero).arg(anterior);
        anterior = qMax(anterior, v.numero);
    }
    // The same rule seen from the database: two coupons must not share an nfce_num, even if the
    // PDV's own list of sales shows no repeat.
    QHash<int, int> cupomRepetido;
    for (const auto &c : r.cupons)
        ++cupomRepetido[c.numero];
    for (auto it = cupomRepetido.begin(); it != cupomRepetido.end(); ++it) {
        if (it.value() > 1)
            voltou << QStringLiteral("nfce_num %1 em %2 cupons").arg(it.key()).arg(it.value());
    }
    if (!voltou.isEmpty())
        Quebrada(inv, QStringLiteral("números do PDV que voltaram: ") + Alguns(voltou));
    inv.evidencia << QStringLiteral("%1 vendas do atendente registradas, %2 confirmadas a ele, %3 vendas no Peds.txt")
                         .arg(VendasDoTerminal(r))
                         .arg(confirmadas.size())
                         .arg(r.pagosNoPeds.size());
    return inv;
}

// Walks the attendant's lines in order, remembering the last state before each INICIO and
// comparing it with what the terminal shows on starting. After "ABERTO marca=5 linhas=3", an
// INICIO with linhas=3 keeps the invariant and one with linhas=0 breaks it.
Invariante InvariantePedidoAberto(const RegistrosCaos &r)
{
    Invariante inv{QStringLiteral("3. pedido aberto num término do terminal volta à tela (diário), salvo venda concluída"), true, {}};
    QSet<int> marcasVendidas;
    for (const VendaPdv &v : r.vendasPdv) {
        if (v.marca >= 0)
            marcasVendidas.insert(v.marca);
    }
    // The state the terminal was last seen in before each of its starts.
    const LinhaAtendente *estado = nullptr;
    int reinicios = 0, verificados = 0;
    for (const LinhaAtendente &a : r.atendente) {
        if (a.evento == QLatin1String("INICIO")) {
            // A last state of CONFIRMADO is neither open nor being sent, so nothing has to come
            // back after it.
            const bool aberto = estado && estado->evento == QLatin1String("ABERTO");
            const bool enviando = estado && (estado->evento == QLatin1String("ENVIANDO") || estado->evento == QLatin1String("PENDENTE"));
            if (reinicios > 0 && (aberto || enviando)) {
                ++verificados;
                const int marca = estado->campos.value(QStringLiteral("marca")).toInt();
                // The order is taken as restored when the number of lines is the same; a missing
                // field counts as 0.
                const bool voltou = a.campos.value(QStringLiteral("linhas")).toInt() == estado->campos.value(QStringLiteral("linhas")).toInt();
                // An order that was being sent may be gone from the screen if the PDV registered
                // its sale. One that was merely open has no such excuse.
                const bool concluida = enviando && marcasVendidas.contains(marca);
                if (!voltou && !concluida)
                    Quebrada(inv, QStringLiteral("marca %1: antes \"%2\", depois \"%3\"").arg(marca).arg(estado->texto, a.texto));
            }
            ++reinicios;
            // Forgets the old state, so a second start with no event in between is not judged
            // against an order from before the first one.
            estado = nullptr;
        } else if (a.evento == QLatin1String("ABERTO") || a.evento == QLatin1String("ENVIANDO")
                   || a.evento == QLatin1String("PENDENTE") || a.evento == QLatin1String("CONFIRMADO")) {
            estado = &a;
        }
    }
    inv.evidencia << QStringLiteral("%1 inícios do terminal, %2 com pedido aberto ou venda no PDV ao terminar").arg(reinicios).arg(verificados);
    // The terminal's order numbers never go back either.
    int anterior = 0;
    for (const LinhaAtendente &a : r.atendente) {
        if (!a.campos.contains(QStringLiteral("numero")) || a.evento == QLatin1String("CONFIRMADO"))
            continue;
        const int n = a.campos.value(QStringLiteral("numero")).toInt();
        // Unlike the PDV's numbers, an equal one is allowed, because several lines can speak of
        // the same order. Zero or an unreadable number is ignored.
        if (n > 0 && n < anterior)
            Quebrada(inv, QStringLiteral("número do pedido voltou de %1 para %2: \"%3\"").arg(anterior).arg(n).arg(a.texto));
        anterior = qMax(anterior, n);
    }
    return inv;
}

// Checks the version in three ways: the number the installation gives itself, the scripts its
// database recorded, and the contents of the installed files.
Invariante InvarianteVersaoInteira(const RegistrosCaos &r)
{
    Invariante inv{QStringLiteral("4. instalação numa única versão inteira, a mais nova publicada; script uma vez"), true, {}};
    const EntradasVerificacao &e = r.entradas;
    const QString publicada = comum::FormatarGeral(e.fim.versaoPublicada);
    // Compared as text, in the form FormatarGeral gives, so the same number written in another way
    // breaks the invariant.
    if (e.fim.versaoGeral != publicada)
        Quebrada(inv, QStringLiteral("versaoGeral \"%1\", publicada %2").arg(e.fim.versaoGeral, publicada));
    const double geral = e.fim.versaoGeral.toDouble();
    for (auto it = r.scripts.begin(); it != r.scripts.end(); ++it) {
        if (it.value() > 1)
            Quebrada(inv, QStringLiteral("script da versão %1 rodou %2 vezes").arg(it.key()).arg(it.value()));
        if (it.key().toDouble() > geral)
            Quebrada(inv, QStringLiteral("script da versão %1 rodou e a instalação está na %2").arg(it.key(), e.fim.versaoGeral));
    }
    // The loop above sees only scripts that ran; this one catches the script of the installed
    // version that never did, where value gives 0. Version 1 is exempt.
    if (geral > 1 && r.scripts.value(e.fim.versaoGeral) != 1)
        Quebrada(inv, QStringLiteral("script da versão %1 rodou %2 vezes").arg(e.fim.versaoGeral).arg(r.scripts.value(e.fim.versaoGeral)));
    // Every file of the lists as the newest release that lists it has it.
    QHash<QString, QString> origem; // installed path -> release file
    auto listar = [&](const QString &lista, const QString &pasta) {
        for (const QByteArray &l : LinhasSe(QDir(e.pastaRelease).filePath(lista))) {
            const QString caminho = QString::fromUtf8(l).replace(QLatin1Char('\\'), QLatin1Char('/'));
            // Scripts are run, not kept; the launcher sets the chain's switches in the
            // terminal's settings file at every start.
            if (caminho.endsWith(QLatin1String(".fsql"), Qt::CaseInsensitive)
                || caminho.endsWith(QLatin1String("/MirtanaConfig.ini"), Qt::CaseInsensitive))
                continue;
            origem.insert(caminho, QDir(e.pastaRelease).filePath(pasta + caminho));
        }
    };
    // The order matters: the second list replaces the entries of the first for the same path, so a
    // file in both is compared with the copy under Mirtana and one only in the first with the copy
    // under Estavel.
    listar(QStringLiteral("ListaArquivosInstallTudo.txt"), QStringLiteral("Estavel/"));
    if (geral > 1)
        listar(QStringLiteral("ListaArquivosMirtana.txt"), QStringLiteral("Mirtana/"));
    QStringList diferentes;
    for (auto it = origem.begin(); it != origem.end(); ++it) {
        const QByteArray instalado = Sha256(e.raiz + QLatin1Char('/') + it.key());
        // The test for empty comes first because two unreadable files have equal, empty digests
        // and would otherwise pass as identical.
        if (instalado.isEmpty() || instalado != Sha256(it.value()))
            diferentes << it.key() + (instalado.isEmpty() ? QStringLiteral(" (ausente)") : QString());
    }
    if (!diferentes.isEmpty())
        Quebrada(inv, QStringLiteral("arquivos que não são os da versão: ") + Alguns(diferentes));
    inv.evidencia << QStringLiteral("versaoGeral %1, publicada %2, %3 arquivos conferidos por SHA-256")
                         .arg(e.fim.versaoGeral, publicada)
                         .arg(origem.size());
    return inv;
}

// Joins the state seen at the end of the run, the answers to signals during it, and the
// attendant's log, which shows a terminal that runs but can no longer sell.
Invariante InvarianteProgramas(const RegistrosCaos &r)
{
    Invariante inv{QStringLiteral("5. todo programa necessário rodando no fim, nada depois, nenhum travado num sinal"), true, {}};
    const Caos::Fim &fim = r.entradas.fim;
    if (!fim.faltando.isEmpty())
        Quebrada(inv, QStringLiteral("não rodavam no fim: ") + fim.faltando.join(QStringLiteral(", ")));
    if (!fim.restantes.isEmpty())
        Quebrada(inv, QStringLiteral("ainda rodando depois do fim: ") + fim.restantes.join(QStringLiteral("; ")));
    if (!fim.sinaisSemResposta.isEmpty())
        Quebrada(inv, QStringLiteral("não terminaram em 5 s do SIGTERM final: ") + fim.sinaisSemResposta.join(QStringLiteral(", ")));
    // The terminal must not stay on one order for good: a sale sent and never answered,
    // across restarts, until the run's end, leaves the attendant unable to sell.
    QHash<int, qint64> primeiroEnvio;
    QSet<int> confirmados;
    qint64 ultimo = 0;
    int marcaAtual = -1;
    for (const LinhaAtendente &a : r.atendente) {
        ultimo = qMax(ultimo, a.ms);
        const int marca = a.campos.value(QStringLiteral("marca"), QStringLiteral("-1")).toInt();
        // Keeps the first sending only, so repeats after a restart don't restart the clock.
        if (a.evento == QLatin1String("ENVIANDO") && !primeiroEnvio.contains(marca))
            primeiroEnvio.insert(marca, a.ms);
        if (a.evento == QLatin1String("CONFIRMADO"))
            confirmados.insert(marca);
        if (a.evento == QLatin1String("ENVIANDO") || a.evento == QLatin1String("ABERTO"))
            marcaAtual = marca;
    }
    // Breaks only if the last order opened or sent has no confirmation and its first sending is
    // over 60 s before the log's last line. First sent at 100000 with a last line at 190000 is 90
    // s, so it is reported; a sale sent shortly before the end is not.
    if (marcaAtual >= 0 && !confirmados.contains(marcaAtual) && primeiroEnvio.contains(marcaAtual)
        && ultimo - primeiroEnvio.value(marcaAtual) > 60000) {
        Quebrada(inv, QStringLiteral("o terminal ficou preso no pedido da marca %1: enviado %2 s antes do fim e nunca respondido")
                          .arg(marcaAtual)
                          .arg((ultimo - primeiroEnvio.value(marcaAtual)) / 1000));
    }
    int sinais = 0;
    for (const FalhaInjetada &f : r.entradas.falhas) {
        // Zero or more is the time the program took to end; -2 means it didn't end in time. Other
        // negative values are neither counted nor reported.
        if (f.respostaSinalMs >= 0)
            ++sinais;
        if (f.respostaSinalMs == -2)
            Quebrada(inv, QStringLiteral("%1 não terminou em 5 s (%2)").arg(NomeFalha(f.tipo), f.detalhe));
    }
    inv.evidencia << QStringLiteral("%1 sinais respondidos em até 5 s").arg(sinais);
    return inv;
}

// From a fault's end to the next sale made after it accepted by the service (the terminal's
// faults: to the attendant's next confirmed sale); a kind the table measures none of is left out.
QMap<QString, Recuperacao> TabelaRecuperacao(const RegistrosCaos &r)
{
    QMap<QString, Recuperacao> porTipo;
    for (const FalhaInjetada &f : r.entradas.falhas) {
        const MedidaRecuperacao medida = DadosFalha(f.tipo).medida;
        if (medida == MedidaRecuperacao::Nenhuma)
            continue;
        // Creates the row on the first fault of a kind, so a kind that never recovered still
        // appears, with its faults under semRecuperar.
        Recuperacao &rec = porTipo[NomeFalha(f.tipo)];
        ++rec.falhas;
        qint64 quando = -1;
        if (medida == MedidaRecuperacao::Terminal) {
            for (const LinhaAtendente &a : r.atendente) {
                if (a.evento == QLatin1String("CONFIRMADO") && a.ms >= f.fimMs) {
                    quando = a.ms;
                    break;
                }
            }
        } else {
            // Only the first sale started at or after the fault's end is judged: if the service
            // never accepted it, the fault counts as not recovered even when later sales got
            // through. With an end at 50000 and sales at 48000 and 52000, the second one is used;
            // accepted at 53500, it gives 3500 ms.
            for (const RegistrosCaos::VendaFeita &v : r.feitas) {
                if (v.inicio < f.fimMs)
                    continue;
                const auto momentos = r.aceitas.value(v.numero);
                if (!momentos.isEmpty())
                    quando = *std::min_element(momentos.begin(), momentos.end());
                break;
            }
        }
        if (quando < 0)
            ++rec.semRecuperar;
        else
            rec.ms << qMax<qint64>(0, quando - f.fimMs);
    }
    return porTipo;
}

// Changes nothing in the run's folder, so it can be repeated on the same inputs. The invariants
// are added in the order of the numbers in their names, which is the order tabela prints them in.
RelatorioCaos Verificar(const EntradasVerificacao &e)
{
    const RegistrosCaos r = LerRegistros(e);
    RelatorioCaos rel;
    rel.vendasFeitas = int(r.cupons.size());
    rel.vendasTerminal = VendasDoTerminal(r);
    rel.enviadas = Enviadas(r);
    rel.dobradas = Dobradas(r);
    rel.perdidas = int(Perdidas(r).size());
    rel.invariantes << InvarianteVendasEnviadas(r) << InvarianteVendaUnica(r) << InvariantePedidoAberto(r)
                    << InvarianteVersaoInteira(r) << InvarianteProgramas(r);
    rel.porTipo = TabelaRecuperacao(r);
    return rel;
}

} // namespace ferramentas
