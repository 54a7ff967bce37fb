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

QByteArray LerSe(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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

// "<ms> EVENTO chave=valor ..." of the attendant's record.
struct LinhaAtendente
{
    qint64 ms = 0;
    QString evento;
    QHash<QString, QString> campos;
    QString texto;
};

QList<LinhaAtendente> LerAtendente(const QString &arquivo)
{
    QList<LinhaAtendente> r;
    for (const QByteArray &b : LinhasSe(arquivo)) {
        const QString l = QString::fromUtf8(b);
        LinhaAtendente a;
        a.texto = l;
        const QStringList partes = l.split(QLatin1Char(' '));
        a.ms = partes.value(0).toLongLong();
        a.evento = partes.value(1);
        for (const QString &p : partes.mid(2)) {
            const qsizetype igual = p.indexOf(QLatin1Char('='));
            if (igual > 0)
                a.campos.insert(p.left(igual), p.mid(igual + 1));
        }
        r << a;
    }
    return r;
}

double Mediana(QList<qint64> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype m = v.size() / 2;
    return v.size() % 2 ? double(v.at(m)) : (double(v.at(m - 1)) + double(v.at(m))) / 2;
}

} // namespace

void GravarRegistrosDaLoja(Loja &loja, const QString &registro)
{
    auto gravar = [&](const char *nome, const QByteArray &texto) {
        comum::GravarArquivo(QDir(registro).filePath(QString::fromLatin1(nome)), texto);
    };
    QByteArray t;
    for (const auto &r : loja.importacao().recebidos())
        t += QByteArray::number(r.quandoMs) + ' ' + r.tipo.toUtf8() + ' ' + r.numero.toUtf8() + ' ' + QByteArray::number(r.status) + '\n';
    gravar("importacao.txt", t);
    try {
        t.clear();
        for (const auto &l : loja.consultarPdv(QStringLiteral("select nfce_num, web_ex from cupom order by id")))
            t += l.value(0).toByteArray() + ' ' + l.value(1).toByteArray() + '\n';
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
        gravar("erro_bancos.txt", e.what());
    }
}

bool RelatorioCaos::ok() const
{
    return std::all_of(invariantes.begin(), invariantes.end(), [](const Invariante &i) { return i.mantida; });
}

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
        for (const QString &e : i.evidencia)
            t += QStringLiteral("          - ") + e + QLatin1Char('\n');
    }
    return t;
}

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
        f << QStringLiteral("bench caos_recuperacao_%1_mediana: %2 ms").arg(nome).arg(qint64(Mediana(it.value().ms)));
        f << QStringLiteral("bench caos_recuperacao_%1_pior: %2 ms").arg(nome).arg(*std::max_element(it.value().ms.begin(), it.value().ms.end()));
    }
    if (!todas.isEmpty()) {
        f << QStringLiteral("bench caos_recuperacao_mediana: %1 ms").arg(qint64(Mediana(todas)));
        f << QStringLiteral("bench caos_recuperacao_pior: %1 ms").arg(*std::max_element(todas.begin(), todas.end()));
    }
    return f;
}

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
        f.planejadoMs = qint64(o.value(QStringLiteral("planejado_ms")).toDouble());
        f.inicioMs = qint64(o.value(QStringLiteral("inicio")).toDouble());
        f.fimMs = qint64(o.value(QStringLiteral("fim")).toDouble());
        f.respostaSinalMs = qint64(o.value(QStringLiteral("resposta_sinal_ms")).toDouble());
        f.detalhe = o.value(QStringLiteral("detalhe")).toString();
        e.falhas << f;
    }
    const QJsonObject fim = QJsonDocument::fromJson(LerSe(QDir(e.registro).filePath(QStringLiteral("fim.json")))).object();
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
    e.fim.versaoPublicada = fim.value(QStringLiteral("versao_publicada")).toDouble(1);
    return e;
}

void GravarFim(const Caos::Fim &fim, const QString &registro)
{
    const QJsonObject o{{QStringLiteral("faltando"), QJsonArray::fromStringList(fim.faltando)},
                        {QStringLiteral("restantes"), QJsonArray::fromStringList(fim.restantes)},
                        {QStringLiteral("sinais_sem_resposta"), QJsonArray::fromStringList(fim.sinaisSemResposta)},
                        {QStringLiteral("versao_geral"), fim.versaoGeral},
                        {QStringLiteral("versao_publicada"), fim.versaoPublicada}};
    comum::GravarArquivo(QDir(registro).filePath(QStringLiteral("fim.json")), QJsonDocument(o).toJson());
}

RelatorioCaos Verificar(const EntradasVerificacao &e)
{
    RelatorioCaos rel;
    auto reg = [&](const char *nome) { return QDir(e.registro).filePath(QString::fromLatin1(nome)); };

    // ---- what the import service received: invoice number -> moments of its 200 answers
    QHash<int, QList<qint64>> aceitas;
    int fechamentosAceitos = 0;
    for (const QByteArray &l : LinhasSe(reg("importacao.txt"))) {
        const QList<QByteArray> c = l.split(' ');
        if (c.value(3) != "200")
            continue;
        if (c.value(1) == "nf")
            aceitas[c.value(2).toInt()] << c.value(0).toLongLong();
        else
            ++fechamentosAceitos;
    }
    // ---- the PDV database's rows
    QList<QPair<int, int>> cupons; // nfce_num, web_ex
    for (const QByteArray &l : LinhasSe(reg("cupom.txt"))) {
        const QList<QByteArray> c = l.split(' ');
        cupons.append({c.value(0).toInt(), c.value(1).toInt()});
    }
    const bool bancosLidos = QFile::exists(reg("cupom.txt"));

    // 1. every recorded sale reached the service; nothing marked without a 200
    {
        Invariante inv{QStringLiteral("1. toda venda do PDV chegou ao serviço; marcada só após um 200"), true, {}};
        if (!bancosLidos) {
            inv.mantida = false;
            inv.evidencia << QStringLiteral("o banco do PDV não pôde ser lido no fim: ")
                                 + QString::fromUtf8(LerSe(reg("erro_bancos.txt")));
        }
        QStringList perdidas, marcadasSem;
        QSet<int> numeros;
        for (const auto &c : std::as_const(cupons)) {
            numeros.insert(c.first);
            if (!aceitas.contains(c.first))
                perdidas << QString::number(c.first);
            if (c.second == 1 && !aceitas.contains(c.first))
                marcadasSem << QString::number(c.first);
        }
        rel.vendasFeitas = int(cupons.size());
        rel.perdidas = int(perdidas.size());
        for (auto it = aceitas.begin(); it != aceitas.end(); ++it) {
            rel.enviadas += numeros.contains(it.key());
            rel.dobradas += it.value().size() > 1;
        }
        if (!perdidas.isEmpty()) {
            inv.mantida = false;
            inv.evidencia << QStringLiteral("vendas nunca aceitas pelo serviço (nfce_num): ") + Alguns(perdidas);
        }
        if (!marcadasSem.isEmpty()) {
            inv.mantida = false;
            inv.evidencia << QStringLiteral("marcadas web_ex = 1 sem nenhum 200: ") + Alguns(marcadasSem);
        }
        int fechMarcados = 0, fechTotal = 0;
        for (const QByteArray &l : LinhasSe(reg("fechamentos.txt"))) {
            ++fechTotal;
            fechMarcados += l.split(' ').value(1) == "1";
        }
        if (fechMarcados > fechamentosAceitos) {
            inv.mantida = false;
            inv.evidencia << QStringLiteral("%1 fechamentos marcados e só %2 aceitos").arg(fechMarcados).arg(fechamentosAceitos);
        }
        if (fechTotal > fechMarcados) {
            inv.mantida = false;
            inv.evidencia << QStringLiteral("%1 fechamento(s) nunca enviados").arg(fechTotal - fechMarcados);
        }
        inv.evidencia << QStringLiteral("%1 cupons, %2 aceitos, %3 aceitos mais de uma vez; fechamentos %4/%5")
                             .arg(cupons.size())
                             .arg(rel.enviadas)
                             .arg(rel.dobradas)
                             .arg(fechMarcados)
                             .arg(fechTotal);
        rel.invariantes << inv;
    }

    // ---- the PDV stand-in's sales: the attendant's orders are paid with 100 + mark reais
    struct VendaPdv
    {
        int id = 0, numero = 0, marca = -1;
    };
    QList<VendaPdv> vendasPdv;
    for (const QByteArray &l : LinhasSe(QDir(e.pastaPdv).filePath(QStringLiteral("vendas.jsonl")))) {
        const QJsonObject o = QJsonDocument::fromJson(l).object();
        VendaPdv v{o.value(QStringLiteral("id")).toInt(), o.value(QStringLiteral("numero")).toInt(), -1};
        const double pago = o.value(QStringLiteral("pagamentos")).toArray().at(0).toObject().value(QStringLiteral("valor")).toDouble();
        if (pago >= 100)
            v.marca = int(pago + 0.5) - 100;
        vendasPdv << v;
    }
    const QList<LinhaAtendente> atendente = LerAtendente(reg("atendente.txt"));

    // 2. no order twice at the PDV; every confirmed sale once in Peds.txt; numbers never back
    {
        Invariante inv{QStringLiteral("2. nenhum pedido vendido duas vezes; toda venda confirmada uma vez no Peds.txt; números não voltam"), true, {}};
        QHash<int, QList<int>> porMarca; // mark -> request ids
        for (const VendaPdv &v : std::as_const(vendasPdv)) {
            if (v.marca < 0)
                continue;
            ++rel.vendasTerminal;
            porMarca[v.marca] << v.id;
        }
        for (auto it = porMarca.begin(); it != porMarca.end(); ++it) {
            if (it.value().size() > 1) {
                inv.mantida = false;
                QStringList ids;
                for (int id : it.value())
                    ids << QString::number(id);
                const bool mesmoPedido = QSet<int>(it.value().begin(), it.value().end()).size() == 1;
                inv.evidencia << QStringLiteral("pedido do atendente marca %1 registrado %2 vezes pelo PDV (requisições %3)%4")
                                     .arg(it.key())
                                     .arg(it.value().size())
                                     .arg(ids.join(QLatin1Char(',')))
                                     .arg(mesmoPedido ? QStringLiteral(": a mesma requisição registrada de novo pelo PDV (simulado)")
                                                      : QStringLiteral(": enviado de novo pelo terminal"));
            }
        }
        // What the PDV answered "REALIZADA" (its output), and the terminal's record of sales.
        // The terminal numbers its orders itself (the PDV's number is not in its record): a
        // sale of the attendant is told by what was paid, 100 + its mark.
        static const QRegularExpression realizada(QStringLiteral("Comando (\\d+) \\(tipo 99 \"[^\"]*\"\\): REALIZADA pedido (\\d+):"));
        QSet<int> idsRealizados;
        for (const QByteArray &l : LinhasSe(QDir(e.pastaPdv).filePath(QStringLiteral("saida.txt")))) {
            const auto m = realizada.match(QString::fromUtf8(l));
            if (m.hasMatch())
                idsRealizados.insert(m.captured(1).toInt());
        }
        QSet<int> confirmadas; // marks
        for (const VendaPdv &v : std::as_const(vendasPdv)) {
            if (v.marca >= 0 && idsRealizados.contains(v.id))
                confirmadas.insert(v.marca);
        }
        auto valor = [](QByteArray t) { return t.replace('.', "").replace(',', '.').toDouble(); };
        QHash<int, int> noPeds; // mark -> sale lines
        int vendasPeds = 0;
        // The file's name is compared without regard to case, as on the stores' file system.
        const QDir dados(e.raiz + QStringLiteral("/PDV/mirtana_module"));
        QString peds = dados.filePath(QStringLiteral("Peds.txt"));
        for (const QString &n : dados.entryList(QDir::Files)) {
            if (n.compare(QLatin1String("Peds.txt"), Qt::CaseInsensitive) == 0)
                peds = dados.filePath(n);
        }
        for (const QByteArray &l : LinhasSe(peds)) {
            const QList<QByteArray> c = l.split(';');
            if (c.size() != 7 || !c.last().isEmpty())
                continue;
            ++vendasPeds;
            const double pago = valor(c.at(1)) + valor(c.at(2));
            if (pago >= 100)
                ++noPeds[int(pago + 0.5) - 100];
        }
        QStringList faltam, repetidas;
        for (int m : std::as_const(confirmadas)) {
            if (noPeds.value(m) == 0)
                faltam << QString::number(m);
        }
        for (auto it = noPeds.begin(); it != noPeds.end(); ++it) {
            if (it.value() > 1)
                repetidas << QStringLiteral("marca %1 (%2 vezes)").arg(it.key()).arg(it.value());
        }
        if (!faltam.isEmpty()) {
            inv.mantida = false;
            inv.evidencia << QStringLiteral("vendas do atendente confirmadas pelo PDV e ausentes do Peds.txt (marcas): ") + Alguns(faltam);
        }
        if (!repetidas.isEmpty()) {
            inv.mantida = false;
            inv.evidencia << QStringLiteral("mais de uma vez no Peds.txt: ") + Alguns(repetidas);
        }
        int anterior = 0;
        QStringList voltou;
        for (const VendaPdv &v : std::as_const(vendasPdv)) {
            if (v.numero <= anterior)
                voltou << QStringLiteral("%1 depois de %2").arg(v.numero).arg(anterior);
            anterior = qMax(anterior, v.numero);
        }
        QHash<int, int> cupomRepetido;
        for (const auto &c : std::as_const(cupons))
            ++cupomRepetido[c.first];
        for (auto it = cupomRepetido.begin(); it != cupomRepetido.end(); ++it) {
            if (it.value() > 1)
                voltou << QStringLiteral("nfce_num %1 em %2 cupons").arg(it.key()).arg(it.value());
        }
        if (!voltou.isEmpty()) {
            inv.mantida = false;
            inv.evidencia << QStringLiteral("números do PDV que voltaram: ") + Alguns(voltou);
        }
        inv.evidencia << QStringLiteral("%1 vendas do atendente registradas, %2 confirmadas a ele, %3 vendas no Peds.txt")
                             .arg(rel.vendasTerminal)
                             .arg(confirmadas.size())
                             .arg(vendasPeds);
        rel.invariantes << inv;
    }

    // 3. an open order at a kill is back on screen after the restart, unless its sale completed
    {
        Invariante inv{QStringLiteral("3. pedido aberto num término do terminal volta à tela (diário), salvo venda concluída"), true, {}};
        QSet<int> marcasVendidas;
        for (const VendaPdv &v : std::as_const(vendasPdv)) {
            if (v.marca >= 0)
                marcasVendidas.insert(v.marca);
        }
        const LinhaAtendente *estado = nullptr;
        int reinicios = 0, verificados = 0;
        for (const LinhaAtendente &a : atendente) {
            if (a.evento == QLatin1String("INICIO")) {
                if (estado && reinicios > 0) {
                    const int linhas = a.campos.value(QStringLiteral("linhas")).toInt();
                    const int esperadas = estado->campos.value(QStringLiteral("linhas")).toInt();
                    const int marca = estado->campos.value(QStringLiteral("marca")).toInt();
                    const bool aberto = estado->evento == QLatin1String("ABERTO");
                    const bool enviando = estado->evento == QLatin1String("ENVIANDO") || estado->evento == QLatin1String("PENDENTE");
                    if (aberto || enviando) {
                        ++verificados;
                        const bool voltou = linhas == esperadas;
                        const bool concluida = enviando && marcasVendidas.contains(marca);
                        if (!voltou && !concluida) {
                            inv.mantida = false;
                            inv.evidencia << QStringLiteral("marca %1: antes \"%2\", depois \"%3\"").arg(marca).arg(estado->texto, a.texto);
                        }
                    }
                }
                ++reinicios;
                estado = nullptr;
            } else if (a.evento == QLatin1String("ABERTO") || a.evento == QLatin1String("ENVIANDO")
                       || a.evento == QLatin1String("PENDENTE") || a.evento == QLatin1String("CONFIRMADO")) {
                estado = &a;
            }
        }
        inv.evidencia << QStringLiteral("%1 inícios do terminal, %2 com pedido aberto ou venda no PDV ao terminar").arg(reinicios).arg(verificados);
        // The terminal's order numbers never go back either.
        int anterior = 0;
        for (const LinhaAtendente &a : atendente) {
            if (!a.campos.contains(QStringLiteral("numero")) || a.evento == QLatin1String("CONFIRMADO"))
                continue;
            const int n = a.campos.value(QStringLiteral("numero")).toInt();
            if (n > 0 && n < anterior) {
                inv.mantida = false;
                inv.evidencia << QStringLiteral("número do pedido voltou de %1 para %2: \"%3\"").arg(anterior).arg(n).arg(a.texto);
            }
            anterior = qMax(anterior, n);
        }
        rel.invariantes << inv;
    }

    // 4. exactly one whole version, the newest published, its script run once
    {
        Invariante inv{QStringLiteral("4. instalação numa única versão inteira, a mais nova publicada; script uma vez"), true, {}};
        const QString publicada = comum::FormatarGeral(e.fim.versaoPublicada);
        if (e.fim.versaoGeral != publicada) {
            inv.mantida = false;
            inv.evidencia << QStringLiteral("versaoGeral \"%1\", publicada %2").arg(e.fim.versaoGeral, publicada);
        }
        QHash<QString, int> scripts;
        for (const QByteArray &l : LinhasSe(reg("versoes.txt")))
            scripts.insert(QString::fromUtf8(l.split(' ').value(0)), l.split(' ').value(1).toInt());
        const double geral = e.fim.versaoGeral.toDouble();
        for (auto it = scripts.begin(); it != scripts.end(); ++it) {
            if (it.value() > 1) {
                inv.mantida = false;
                inv.evidencia << QStringLiteral("script da versão %1 rodou %2 vezes").arg(it.key()).arg(it.value());
            }
            if (it.key().toDouble() > geral) {
                inv.mantida = false;
                inv.evidencia << QStringLiteral("script da versão %1 rodou e a instalação está na %2").arg(it.key(), e.fim.versaoGeral);
            }
        }
        if (geral > 1 && scripts.value(e.fim.versaoGeral) != 1) {
            inv.mantida = false;
            inv.evidencia << QStringLiteral("script da versão %1 rodou %2 vezes").arg(e.fim.versaoGeral).arg(scripts.value(e.fim.versaoGeral));
        }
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
        listar(QStringLiteral("ListaArquivosInstallTudo.txt"), QStringLiteral("Estavel/"));
        if (geral > 1)
            listar(QStringLiteral("ListaArquivosMirtana.txt"), QStringLiteral("Mirtana/"));
        QStringList diferentes;
        for (auto it = origem.begin(); it != origem.end(); ++it) {
            const QByteArray instalado = Sha256(e.raiz + QLatin1Char('/') + it.key());
            if (instalado.isEmpty() || instalado != Sha256(it.value()))
                diferentes << it.key() + (instalado.isEmpty() ? QStringLiteral(" (ausente)") : QString());
        }
        if (!diferentes.isEmpty()) {
            inv.mantida = false;
            inv.evidencia << QStringLiteral("arquivos que não são os da versão: ") + Alguns(diferentes);
        }
        inv.evidencia << QStringLiteral("versaoGeral %1, publicada %2, %3 arquivos conferidos por SHA-256")
                             .arg(e.fim.versaoGeral, publicada)
                             .arg(origem.size());
        rel.invariantes << inv;
    }

    // 5. everything running at the end, nothing left after it, no program hung on a signal
    {
        Invariante inv{QStringLiteral("5. todo programa necessário rodando no fim, nada depois, nenhum travado num sinal"), true, {}};
        if (!e.fim.faltando.isEmpty()) {
            inv.mantida = false;
            inv.evidencia << QStringLiteral("não rodavam no fim: ") + e.fim.faltando.join(QStringLiteral(", "));
        }
        if (!e.fim.restantes.isEmpty()) {
            inv.mantida = false;
            inv.evidencia << QStringLiteral("ainda rodando depois do fim: ") + e.fim.restantes.join(QStringLiteral("; "));
        }
        if (!e.fim.sinaisSemResposta.isEmpty()) {
            inv.mantida = false;
            inv.evidencia << QStringLiteral("não terminaram em 5 s do SIGTERM final: ") + e.fim.sinaisSemResposta.join(QStringLiteral(", "));
        }
        // The terminal must not stay on one order for good: a sale sent and never answered,
        // across restarts, until the run's end, leaves the attendant unable to sell.
        QHash<int, qint64> primeiroEnvio;
        QSet<int> confirmados;
        qint64 ultimo = 0;
        int marcaAtual = -1;
        for (const LinhaAtendente &a : atendente) {
            ultimo = qMax(ultimo, a.ms);
            const int marca = a.campos.value(QStringLiteral("marca"), QStringLiteral("-1")).toInt();
            if (a.evento == QLatin1String("ENVIANDO") && !primeiroEnvio.contains(marca))
                primeiroEnvio.insert(marca, a.ms);
            if (a.evento == QLatin1String("CONFIRMADO"))
                confirmados.insert(marca);
            if (a.evento == QLatin1String("ENVIANDO") || a.evento == QLatin1String("ABERTO"))
                marcaAtual = marca;
        }
        if (marcaAtual >= 0 && !confirmados.contains(marcaAtual) && primeiroEnvio.contains(marcaAtual)
            && ultimo - primeiroEnvio.value(marcaAtual) > 60000) {
            inv.mantida = false;
            inv.evidencia << QStringLiteral("o terminal ficou preso no pedido da marca %1: enviado %2 s antes do fim e nunca respondido")
                                 .arg(marcaAtual)
                                 .arg((ultimo - primeiroEnvio.value(marcaAtual)) / 1000);
        }
        int sinais = 0;
        for (const FalhaInjetada &f : e.falhas) {
            if (f.respostaSinalMs >= 0)
                ++sinais;
            if (f.respostaSinalMs == -2) {
                inv.mantida = false;
                inv.evidencia << QStringLiteral("%1 não terminou em 5 s (%2)").arg(NomeFalha(f.tipo), f.detalhe);
            }
        }
        inv.evidencia << QStringLiteral("%1 sinais respondidos em até 5 s").arg(sinais);
        rel.invariantes << inv;
    }

    // ---- recovery: from a fault's end to the next sale made after it accepted by the service
    // (terminal faults: to the attendant's next confirmed sale)
    struct VendaFeita
    {
        qint64 inicio = 0;
        int numero = 0;
    };
    QList<VendaFeita> feitas;
    for (const QByteArray &l : LinhasSe(reg("vendas.txt"))) {
        const QList<QByteArray> c = l.split(' ');
        if (c.value(2) == "REALIZADA")
            feitas.append({c.value(0).toLongLong(), c.value(3).toInt()});
    }
    for (const FalhaInjetada &f : e.falhas) {
        const MedidaRecuperacao medida = DadosFalha(f.tipo).medida;
        if (medida == MedidaRecuperacao::Nenhuma)
            continue;
        Recuperacao &r = rel.porTipo[NomeFalha(f.tipo)];
        ++r.falhas;
        qint64 quando = -1;
        if (medida == MedidaRecuperacao::Terminal) {
            for (const LinhaAtendente &a : atendente) {
                if (a.evento == QLatin1String("CONFIRMADO") && a.ms >= f.fimMs) {
                    quando = a.ms;
                    break;
                }
            }
        } else {
            for (const VendaFeita &v : std::as_const(feitas)) {
                if (v.inicio < f.fimMs)
                    continue;
                const auto momentos = aceitas.value(v.numero);
                if (!momentos.isEmpty())
                    quando = *std::min_element(momentos.begin(), momentos.end());
                break;
            }
        }
        if (quando < 0)
            ++r.semRecuperar;
        else
            r.ms << qMax<qint64>(0, quando - f.fimMs);
    }
    return rel;
}

} // namespace ferramentas
