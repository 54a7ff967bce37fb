/*
 * Plays the PDV's part for the terminal through files: a request such as COMANDO7.xml is read from
 * the commands folder, carried out and answered in RESPOSTA7.xml. processar() makes one pass over
 * the folder, taking a readable request through the delay, the stored answers and the simulated
 * silences before atender() acts on it, with venda() handling sales. The order number, the batido
 * count and the customers are kept in files when a state folder is set, and the constructor reads
 * them back. A sale's answer is stored before the sale is counted and dropped only after its
 * request is removed, so a request found again is answered from the store.
 */
#include "tools/pdv_simulado/pdv_simulado.h"

#include "tools/pdv_simulado/leitura_xml.h"
#include "platform/disco.h"
#include "platform/erro.h"
#include "platform/gravacao.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <optional>

namespace ferramentas {

namespace {

// The PDV's own names for the files of the commands folder.
QString DadosVenda(int id) { return QStringLiteral("ENV%1.xml").arg(id); }
QString DadosPedido(int id) { return QStringLiteral("PED%1.xml").arg(id); }
QString Resposta(int id) { return QStringLiteral("RESPOSTA%1.xml").arg(id); }

// The entities this produces for the less-than, greater-than, ampersand and double quote
// characters are all predefined in XML, so the result needs no DTD.
QString Escapar(const QString &t)
{
    return t.toHtmlEscaped();
}

// No value for mensagem leaves the element out altogether, which is how processar() builds a
// malformed answer; an empty string still writes an empty element.
QByteArray XmlResposta(int tipo, const QString &resposta, const std::optional<QString> &mensagem)
{
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MIRTANA>\n  <tipo>%1</tipo>\n  <resposta>%2</resposta>\n")
                    .arg(tipo)
                    .arg(Escapar(resposta));
    if (mensagem)
        x += QStringLiteral("  <mensagem>%1</mensagem>\n").arg(Escapar(*mensagem));
    x += QStringLiteral("</MIRTANA>\n");
    return x.toUtf8();
}

// Whole, or not at all: the terminal must never read half an answer. Every step is checked
// (QSaveFile of Qt 6.4 put an empty file in place when the disk was full: its buffered data
// failed at the flush and the commit did not see it).
void Gravar(const QString &caminho, const QByteArray &conteudo)
{
    // A failure is thrown as ErroLeitura, the same type as a parsing error, so processar() can
    // report either with one catch.
    plataforma::GravacaoAtomica f(caminho);
    if (!f.Abrir() || !f.Escrever(conteudo) || !f.Concluir())
        throw ErroLeitura(QStringLiteral("não foi possível gravar %1: %2").arg(caminho, f.motivo()));
}

// Throws when the file cannot be opened. An empty file is no error here; it gives an empty array,
// which the caller has to judge.
QByteArray Ler(const QString &caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw ErroLeitura(QStringLiteral("não foi possível ler %1: %2").arg(caminho, f.errorString()));
    return f.readAll();
}

// The catalogue files are in the 8-bit code page; what cannot be written there becomes "?".
QByteArray Cp1252(const QString &texto)
{
    QByteArray r;
    // Keeps the code points whose value equals their byte in the code page: U+00E3 is written as
    // the byte E3. The range 0x80 to 0x9F and everything above 0xFF become "?", and a character
    // made of two UTF-16 units becomes two of them.
    for (const QChar c : texto)
        r += (c.unicode() < 0x80 || (c.unicode() >= 0xA0 && c.unicode() <= 0xFF)) ? char(c.unicode()) : '?';
    return r;
}

// For reports, not for the XML: the decimal separator is the system's, so 12.5 reads "12,50" where
// that is a comma.
QString Moeda(double v)
{
    return QLocale::system().toString(v, 'f', 2);
}

// Strict on purpose of the exchange: a missing, extra or misplaced element raises ErroLeitura
// instead of giving a half-filled order. "Frutas" and "extras" must be present but may be empty.
PedidoRecebido LerPedido(const Elemento &p)
{
    p.exigirFilhos({"batido", "codigo", "tamanho", "valortotal", "Frutas", "extras"});
    PedidoRecebido r;
    const Elemento &b = p.filho("batido");
    b.exigirFilhos({"codigo", "tipo"});
    r.batido = b.textoDe("codigo");
    r.tipo = b.textoDe("tipo");
    r.codigo = p.textoDe("codigo");
    r.tamanho = p.textoDe("tamanho");
    r.valortotal = p.valorDe("valortotal");
    for (const Elemento &f : p.filho("Frutas").filhos) {
        if (f.nome != QLatin1String("fruta"))
            throw ErroLeitura(QStringLiteral("\"%1\" em \"Frutas\"").arg(f.nome));
        f.exigirFilhos({"codigo", "nome"});
        r.frutas << FrutaRecebida{f.textoDe("codigo"), f.textoDe("nome")};
    }
    for (const Elemento &e : p.filho("extras").filhos) {
        if (e.nome != QLatin1String("extra"))
            throw ErroLeitura(QStringLiteral("\"%1\" em \"extras\"").arg(e.nome));
        e.exigirFilhos({"codigo", "descricao"});
        r.extras << ExtraRecebido{e.textoDe("codigo"), e.textoDe("descricao")};
    }
    return r;
}

// Fills what the file holds; id, texto and numero are left to the caller. A sale without any
// "Pedido" passes here and is refused later by venda().
VendaRecebida LerVenda(const QByteArray &conteudo)
{
    const Elemento raiz = LerDocumento(conteudo);
    VendaRecebida v;
    // The size is tested first because at(0) and at(1) require those elements to exist.
    if (raiz.filhos.size() < 2 || raiz.filhos.at(0).nome != QLatin1String("Config")
        || raiz.filhos.at(1).nome != QLatin1String("pagamentos"))
        throw ErroLeitura(QStringLiteral("a venda deve começar por \"Config\" e \"pagamentos\""));
    const Elemento &c = raiz.filhos.at(0);
    c.exigirFilhos({"ImprimirCupom", "EDelivery", "NFCe", "Desconto", "Acrescimo", "CodCliente", "CPFCliente",
                    "ValorDelivery", "ENome"});
    v.imprimirCupom = c.flagDe("ImprimirCupom");
    v.eDelivery = c.flagDe("EDelivery");
    v.nfce = c.flagDe("NFCe");
    v.desconto = c.valorDe("Desconto");
    v.acrescimo = c.valorDe("Acrescimo");
    v.codCliente = c.inteiroDe("CodCliente");
    v.cpfCliente = c.textoDe("CPFCliente");
    v.valorDelivery = c.valorDe("ValorDelivery");
    v.eNome = c.flagDe("ENome");
    // The payment list may be empty, but an element of another name inside it rejects the whole
    // sale.
    for (const Elemento &p : raiz.filhos.at(1).filhos) {
        if (p.nome != QLatin1String("pagamento"))
            throw ErroLeitura(QStringLiteral("\"%1\" em \"pagamentos\"").arg(p.nome));
        p.exigirFilhos({"tipo", "valor"});
        v.pagamentos << PagamentoRecebido{p.inteiroDe("tipo"), p.valorDe("valor")};
    }
    // Positions 0 and 1 are "Config" and "pagamentos", checked above; from 2 on, only orders are
    // accepted.
    for (qsizetype i = 2; i < raiz.filhos.size(); ++i) {
        if (raiz.filhos.at(i).nome != QLatin1String("Pedido"))
            throw ErroLeitura(QStringLiteral("\"%1\" depois dos pedidos").arg(raiz.filhos.at(i).nome));
        v.pedidos << LerPedido(raiz.filhos.at(i));
    }
    return v;
}

// Holds the fields as received plus the computed total, so a reader of the sales log need not
// repeat the sum. The caller writes it in compact form, one sale per line.
QJsonObject Json(const VendaRecebida &v)
{
    QJsonArray pagamentos, pedidos;
    for (const PagamentoRecebido &p : v.pagamentos)
        pagamentos.append(QJsonObject{{"tipo", p.tipo}, {"valor", p.valor}});
    for (const PedidoRecebido &p : v.pedidos) {
        QJsonArray frutas, extras;
        for (const FrutaRecebida &f : p.frutas)
            frutas.append(QJsonObject{{"codigo", f.codigo}, {"nome", f.nome}});
        for (const ExtraRecebido &e : p.extras)
            extras.append(QJsonObject{{"codigo", e.codigo}, {"descricao", e.descricao}});
        pedidos.append(QJsonObject{{"batido", p.batido}, {"tipo", p.tipo}, {"codigo", p.codigo}, {"tamanho", p.tamanho},
                                   {"valortotal", p.valortotal}, {"frutas", frutas}, {"extras", extras}});
    }
    return QJsonObject{{"id", v.id}, {"texto", v.texto}, {"numero", v.numero}, {"imprimirCupom", v.imprimirCupom},
                       {"eDelivery", v.eDelivery}, {"nfce", v.nfce}, {"desconto", v.desconto}, {"acrescimo", v.acrescimo},
                       {"codCliente", v.codCliente}, {"cpfCliente", v.cpfCliente}, {"valorDelivery", v.valorDelivery},
                       {"eNome", v.eNome}, {"pagamentos", pagamentos}, {"pedidos", pedidos}, {"total", v.total()}};
}

} // namespace

// The delivery fee counts only when eDelivery is set. With orders of 20 and 15, a surcharge of 2,
// a discount of 5 and a fee of 4, the sum starts at 2 - 5 + 4 = 1 and ends at 36; without delivery
// it is 32.
double VendaRecebida::total() const
{
    double t = acrescimo - desconto + (eDelivery ? valorDelivery : 0);
    for (const PedidoRecebido &p : pedidos)
        t += p.valortotal;
    return t;
}

// Adds the payment amounts as the terminal sent them; no payments give 0.
double VendaRecebida::pago() const
{
    double t = 0;
    for (const PagamentoRecebido &p : pagamentos)
        t += p.valor;
    return t;
}

// Restores what an earlier run left. Without a state folder nothing is read or created, and the
// counters start from the given options.
PdvSimulado::PdvSimulado(OpcoesPdv opcoes)
    : m_opcoes(std::move(opcoes))
{
    if (m_opcoes.pastaEstado.isEmpty())
        return;
    QDir().mkpath(m_opcoes.pastaEstado);
    const QSettings estado(QDir(m_opcoes.pastaEstado).filePath(QStringLiteral("estado.ini")), QSettings::IniFormat);
    // The option serves as the default, so it counts only while the file has no number of its own.
    m_opcoes.numeroPedido = estado.value(QStringLiteral("pdv/numeroPedido"), m_opcoes.numeroPedido).toInt();
    m_opcoes.qtdBatidos = estado.value(QStringLiteral("pdv/qtdBatidos"), m_opcoes.qtdBatidos).toInt();
    const QString clientes = arquivoClientes();
    const QString origem = QDir(m_opcoes.pastaCatalogo).filePath(QStringLiteral("Clientes.txt"));
    // The catalogue's customer list is copied once, on the first run with this folder. Later runs
    // keep the existing copy, which holds the customers registered since.
    if (!QFile::exists(clientes) && QFile::exists(origem))
        QFile::copy(origem, clientes);
    // The answers of recorded sales not yet delivered; one whose request is gone was delivered
    // (a request is removed only after its answer is written).
    QFile guardadas(QDir(m_opcoes.pastaEstado).filePath(QStringLiteral("respostas_guardadas.jsonl")));
    if (guardadas.open(QIODevice::ReadOnly)) {
        for (const QByteArray &l : guardadas.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(l).object();
            // The last newline leaves an empty piece after split(); it parses to an empty object,
            // gets the id -1 and is skipped, as is a line that is not valid JSON.
            const int id = o.value(QStringLiteral("id")).toInt(-1);
            if (id < 0 || !QFile::exists(QDir(m_opcoes.pastaComandos).filePath(QStringLiteral("COMANDO%1.xml").arg(id))))
                continue;
            Guardada g;
            g.tipo = o.value(QStringLiteral("tipo")).toInt();
            g.resultado.resposta = o.value(QStringLiteral("resposta")).toString();
            g.resultado.mensagem = o.value(QStringLiteral("mensagem")).toString();
            g.resultado.relato = o.value(QStringLiteral("relato")).toString();
            m_guardadas.insert(id, g);
        }
    }
}

// Rewrites the whole file from the map, one JSON object per line, with the field names the
// constructor reads. An empty map gives an empty file. Throws ErroLeitura when the file cannot be
// written.
void PdvSimulado::gravarGuardadas() const
{
    if (m_opcoes.pastaEstado.isEmpty())
        return;
    QByteArray linhas;
    for (auto it = m_guardadas.cbegin(); it != m_guardadas.cend(); ++it) {
        const QJsonObject o{{"id", it.key()}, {"tipo", it->tipo}, {"resposta", it->resultado.resposta},
                            {"mensagem", it->resultado.mensagem}, {"relato", it->resultado.relato}};
        linhas += QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    }
    Gravar(QDir(m_opcoes.pastaEstado).filePath(QStringLiteral("respostas_guardadas.jsonl")), linhas);
}

void PdvSimulado::guardar(int id, const Guardada &g)
{
    // The map is changed before the file, so when the write throws, the answer is still available
    // for the rest of this run.
    m_guardadas.insert(id, g);
    gravarGuardadas();
}

void PdvSimulado::esquecer(int id)
{
    // Most command types store nothing, so the file is rewritten only when an entry was really
    // removed.
    if (m_guardadas.remove(id) > 0)
        gravarGuardadas();
}

// Use it only with a state folder set: for an empty path QDir means the current directory, so the
// callers test pastaEstado first.
QString PdvSimulado::arquivoClientes() const
{
    return QDir(m_opcoes.pastaEstado).filePath(QStringLiteral("Clientes.txt"));
}

void PdvSimulado::gravarEstado() const
{
    if (m_opcoes.pastaEstado.isEmpty())
        return;
    QSettings estado(QDir(m_opcoes.pastaEstado).filePath(QStringLiteral("estado.ini")), QSettings::IniFormat);
    estado.setValue(QStringLiteral("pdv/numeroPedido"), m_opcoes.numeroPedido);
    estado.setValue(QStringLiteral("pdv/qtdBatidos"), m_opcoes.qtdBatidos);
    // Written out now rather than when Qt gets to it, because the saved number is what tells after
    // a restart whether a sale was completed.
    estado.sync();
}

// A log for whoever reads the state folder, appended to and not read back here. A file that cannot
// be opened does not stop the command being served.
void PdvSimulado::anotar(const QString &arquivo, const QByteArray &linha) const
{
    if (m_opcoes.pastaEstado.isEmpty())
        return;
    QFile f(QDir(m_opcoes.pastaEstado).filePath(arquivo));
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        f.write(linha + "\n");
        f.flush();
    }
}

// Oldest request first. Files written within one tick of the file system's clock carry the
// same time; their ids then decide, so that the order is the same on every run.
QStringList PdvSimulado::EmOrdemDeChegada(const QDir &pasta)
{
    static const QRegularExpression numero(QStringLiteral("^COMANDO(\\d+)\\.xml$"));
    QFileInfoList arquivos = pasta.entryInfoList({QStringLiteral("COMANDO*.xml")}, QDir::Files);
    auto chave = [](const QFileInfo &f) {
        // The id is compared as a number: of COMANDO9.xml and COMANDO10.xml with the same time, 9
        // comes first, while the names as text would put 10 first. A name without a number counts
        // as 0 and is skipped later by processar().
        return std::make_pair(f.lastModified().toMSecsSinceEpoch(), numero.match(f.fileName()).captured(1).toLongLong());
    };
    std::stable_sort(arquivos.begin(), arquivos.end(),
                     [&](const QFileInfo &a, const QFileInfo &b) { return chave(a) < chave(b); });
    QStringList nomes;
    for (const QFileInfo &f : arquivos)
        nomes << f.fileName();
    return nomes;
}

// Tells whether a request must wait longer, measured from the first pass that saw it and not from
// the file's time. It does not block; the caller leaves the file in place and asks again on a
// later pass.
bool PdvSimulado::aindaNao(const QString &arquivo, int tipo)
{
    // A delay set for the type replaces the general one, even when it is 0, which frees that type
    // from waiting.
    const int atraso = m_opcoes.atrasoPorTipo.value(tipo, m_opcoes.atrasoMs);
    if (atraso <= 0)
        return false;
    const qint64 agora = QDateTime::currentMSecsSinceEpoch();
    // On first sight the default is the present moment, so the difference is 0 and the request
    // waits. With a delay of 500 ms, a file first seen at 1000 still waits at 1400 (400 elapsed)
    // and is released at 1600 (600 elapsed).
    const qint64 visto = m_vistos.value(arquivo, agora);
    m_vistos.insert(arquivo, visto);
    if (agora - visto < atraso)
        return true;
    // Without this, a later request under the same file name would inherit the old time and skip
    // its delay.
    m_vistos.remove(arquivo);
    return false;
}

// Makes one pass and returns the lines to report. A request left in the folder is tried again on
// the next pass, so every early "continue" below either removes the file or means to retry it.
QStringList PdvSimulado::processar()
{
    QStringList relatos;
    static const QRegularExpression nome(QStringLiteral("^COMANDO(\\d+)\\.xml$"));
    const QDir pasta(m_opcoes.pastaComandos);
    for (const QString &arquivo : EmOrdemDeChegada(pasta)) {
        const auto m = nome.match(arquivo);
        // The folder's filter accepts any text after COMANDO; only names with digits alone are
        // requests.
        if (!m.hasMatch())
            continue;
        const int id = m.captured(1).toInt();
        int tipo = 0;
        QString texto;
        try {
            const Elemento raiz = LerDocumento(Ler(pasta.filePath(arquivo)));
            raiz.exigirFilhos({"tipo", "texto"});
            tipo = raiz.inteiroDe("tipo");
            texto = raiz.textoDe("texto");
        } catch (const ErroLeitura &e) {
            // A request that does not parse is never acted on; it is reported once it is old.
            if (QFileInfo(pasta.filePath(arquivo)).lastModified().msecsTo(QDateTime::currentDateTime()) > 2000) {
                relatos << QStringLiteral("Comando %1 ilegível: %2").arg(id).arg(e.texto);
                QFile::remove(pasta.filePath(arquivo));
            }
            // A younger file is left alone without a report, as the terminal may still be writing
            // it; the next pass reads it again.
            continue;
        }
        // Checked before the request is logged or carried out, so a waiting one is not recorded
        // again on each pass.
        if (aindaNao(arquivo, tipo))
            continue;
        // A sale already recorded under this request whose answer did not reach the folder:
        // the same answer again, never a second record of the sale.
        if (const auto g = m_guardadas.constFind(id); g != m_guardadas.cend() && g->tipo == tipo) {
            // A copy, because esquecer() below removes the map entry while the report still needs
            // the answer.
            const Resultado r = g->resultado;
            // Killed after the sale's fiscal record and before its own: completed now.
            if (r.mensagem.toInt() >= m_opcoes.numeroPedido) {
                // The stored message is the sale's order number. If it is 57 and the next number
                // is still 57, the sale was never counted, and registrarVenda() gives it 57 and
                // moves on to 58. If the next number is already 58, the record is complete and
                // this is skipped.
                try {
                    VendaRecebida v = LerVenda(Ler(pasta.filePath(DadosVenda(id))));
                    v.id = id;
                    v.texto = texto;
                    registrarVenda(v);
                } catch (const ErroLeitura &e) {
                    relatos << QStringLiteral("Comando %1: %2").arg(id).arg(e.texto);
                }
            }
            try {
                Gravar(pasta.filePath(Resposta(id)), XmlResposta(tipo, r.resposta, r.mensagem));
            } catch (const ErroLeitura &e) {
                relatos << QStringLiteral("Comando %1: %2").arg(id).arg(e.texto);
                // Both the request and the stored answer stay, so the next pass tries the same
                // answer again.
                continue;
            }
            // The request goes before the stored answer. Stopped between the two, the next start
            // finds an answer without a request and drops it; in the opposite order it would find
            // a request without an answer and take the sale as new.
            concluir(id, relatos);
            esquecer(id);
            relatos << QStringLiteral("Comando %1 (tipo %2 \"%3\"): %4 %5").arg(id).arg(tipo).arg(texto, r.resposta, r.relato);
            continue;
        }
        // Reached after the stored answers are dealt with, so answering a sale again does not list
        // its command twice.
        m_comandos << ComandoRecebido{id, tipo, texto};
        anotar(QStringLiteral("comandos.txt"), QStringLiteral("%1;%2;%3").arg(id).arg(tipo).arg(texto).toUtf8());
        if (tipo == 99 && texto != QLatin1String("CANCELA") && m_opcoes.vendasSemResposta > 0) {
            // The sale is carried out as usual and only the answer is withheld, as if the PDV had
            // fallen silent after recording it. A "CANCELA" does not enter here and does not use
            // up the count.
            --m_opcoes.vendasSemResposta;
            const Resultado r = venda(texto, id);
            QFile::remove(pasta.filePath(arquivo));
            QFile::remove(pasta.filePath(DadosVenda(id)));
            relatos << QStringLiteral("Comando %1 (tipo 99): %2 %3, sem resposta").arg(id).arg(r.resposta, r.relato);
            continue;
        }
        if (m_opcoes.tiposSemResposta.contains(tipo)) {
            // Unlike the silent sales above, the command is not carried out at all; the file is
            // removed so that it is not found again on the next pass.
            QFile::remove(pasta.filePath(arquivo));
            relatos << QStringLiteral("Comando %1 (tipo %2) ignorado").arg(id).arg(tipo);
            continue;
        }
        const Resultado r = atender(tipo, texto, id);
        // Recorded: kept until its answer is in the folder, so that a failed write (a full
        // disk) or a restart answers the request again instead of recording it twice.
        std::optional<QString> mensagem = r.mensagem;
        // Only the written answer loses its message; the report below still shows how the command
        // went.
        if (m_opcoes.tiposMalformados.contains(tipo))
            mensagem.reset();
        try {
            Gravar(pasta.filePath(Resposta(id)), XmlResposta(tipo, r.resposta, mensagem));
        } catch (const ErroLeitura &e) {
            relatos << QStringLiteral("Comando %1: %2").arg(id).arg(e.texto);
            // Without an answer in the folder the request must stay. A sale that was recorded is
            // then found among the stored answers on the next pass.
            continue;
        }
        concluir(id, relatos);
        esquecer(id);
        relatos << QStringLiteral("Comando %1 (tipo %2 \"%3\"): %4 %5").arg(id).arg(tipo).arg(texto, r.resposta, r.relato);
    }
    return relatos;
}

// Clears a request whose answer is already written. Data files that this type of command does not
// have are simply not there to remove.
void PdvSimulado::concluir(int id, QStringList &relatos)
{
    const QDir pasta(m_opcoes.pastaComandos);
    // The request goes first: stopped after it, a leftover data file is harmless because nothing
    // looks for it alone, while a request without its data file would be read as a failed sale or
    // order.
    QFile::remove(pasta.filePath(QStringLiteral("COMANDO%1.xml").arg(id)));
    QFile::remove(pasta.filePath(DadosVenda(id)));
    QFile::remove(pasta.filePath(DadosPedido(id)));
    // The answer's name and the request's removal reach the disk: after a power cut the
    // request is not taken again.
    try {
        plataforma::SincronizarPasta(pasta.path());
    } catch (const comum::Erro &e) {
        // The answer is already in the folder, so a failed synchronisation is reported and the
        // command still counts as done.
        relatos << QStringLiteral("Comando %1: %2").arg(id).arg(e.mensagem());
    }
}

// Carries out one command and returns its answer without writing it. A case that sets no resposta,
// and a type not listed, keep the one Resultado starts with.
PdvSimulado::Resultado PdvSimulado::atender(int tipo, const QString &texto, int id)
{
    Resultado r;
    // Tested before the switch, so a type set to fail has no effect on the counters or files; for
    // type 99 this covers "CANCELA" too.
    if (m_opcoes.tiposComErro.contains(tipo)) {
        r.resposta = QStringLiteral("ERRO");
        r.mensagem = QStringLiteral("Falha simulada no PDV");
        return r;
    }
    switch (tipo) {
    case 2:
        r.mensagem = QString::number(m_opcoes.numeroPedido);
        break;
    case 3:
        r.mensagem = QString::number(m_opcoes.qtdBatidos);
        break;
    // The order is only checked for being readable. Nothing is counted here; the batidos are added
    // when the sale is recorded.
    case 5:
        try {
            const Elemento raiz = LerDocumento(Ler(QDir(m_opcoes.pastaComandos).filePath(DadosPedido(id))));
            for (const Elemento &p : raiz.filhos)
                LerPedido(p);
        } catch (const ErroLeitura &e) {
            r.resposta = QStringLiteral("ERRO");
            r.mensagem = QStringLiteral("Pedido ilegível: ") + e.texto;
        }
        break;
    case 8:
        // Without a callback, as when no fiscal record is configured, the closing is answered but
        // nothing is done.
        if (aoFecharCaixa) {
            try {
                aoFecharCaixa();
                r.relato = QStringLiteral("caixa fechado");
            } catch (const std::exception &e) {
                r.resposta = QStringLiteral("ERRO");
                r.mensagem = QString::fromUtf8(e.what());
            }
        }
        break;
    case 6:
        return cadastrarCliente();
    case 9:
    case 10: {
        // Both semicolons are required and neither part may contain another. "50,00;troco;" gives
        // the amount "50,00" and the reason "troco"; without the last semicolon it is refused. The
        // reason may be empty.
        static const QRegularExpression forma(QStringLiteral("^([^;]*);([^;]*);$"));
        const auto m = forma.match(texto);
        try {
            if (!m.hasMatch())
                throw ErroLeitura(QStringLiteral("texto fora da forma valor;motivo;"));
            r.relato = QStringLiteral("R$ %1 (%2)").arg(Moeda(LerValor(m.captured(1), QStringLiteral("valor"))), m.captured(2));
        } catch (const ErroLeitura &e) {
            r.resposta = QStringLiteral("ERRO");
            r.mensagem = e.texto;
        }
        break;
    }
    case 99:
        return venda(texto, id);
    case 100:
        // Takes the catalogue's text files as they are now, so a change there goes out with the
        // next export.
        exportar(QDir(m_opcoes.pastaCatalogo).entryList({QStringLiteral("*.txt")}, QDir::Files));
        r.relato = QStringLiteral("catálogo exportado");
        break;
    case 101:
        exportar({QStringLiteral("Clientes.txt")});
        break;
    default:
        break;
    }
    return r;
}

// Goes through the sale in a fixed order: the terminal's own cancellation, the simulated refusals,
// reading and checking, the fiscal record, the stored answer and at last the count. The order
// number is used up only in that last step, so a sale refused on the way leaves no gap.
PdvSimulado::Resultado PdvSimulado::venda(const QString &texto, int id)
{
    Resultado r;
    // Comes before the simulated refusals, so that a cancellation by the terminal does not consume
    // one of them.
    if (texto == QLatin1String("CANCELA")) {
        r.resposta = QStringLiteral("CANCELA");
        r.relato = QStringLiteral("venda desfeita");
        return r;
    }
    if (m_opcoes.vendasCanceladas > 0) {
        --m_opcoes.vendasCanceladas;
        r.resposta = QStringLiteral("CANCELA");
        r.relato = QStringLiteral("venda desfeita pelo PDV");
        return r;
    }
    // Cancellations run out before errors begin: with one of each configured, the first sale gets
    // CANCELA, the second ERRO and the third is read.
    if (m_opcoes.vendasComErro > 0) {
        --m_opcoes.vendasComErro;
        r.resposta = QStringLiteral("ERRO");
        r.mensagem = QStringLiteral("Impressora fiscal sem papel");
        return r;
    }
    VendaRecebida v;
    try {
        v = LerVenda(Ler(QDir(m_opcoes.pastaComandos).filePath(DadosVenda(id))));
    } catch (const ErroLeitura &e) {
        r.resposta = QStringLiteral("ERRO");
        r.mensagem = QStringLiteral("Venda ilegível: ") + e.texto;
        return r;
    }
    // LerVenda() accepts a sale without orders, so it is refused here, before the callback could
    // record it.
    if (v.pedidos.isEmpty()) {
        r.resposta = QStringLiteral("ERRO");
        r.mensagem = QStringLiteral("Venda sem itens");
        return r;
    }
    v.id = id;
    v.texto = texto;
    // Assigned without advancing the counter, so the callback sees the number while a refusal
    // still leaves it for the next sale.
    v.numero = m_opcoes.numeroPedido;
    if (aoRegistrarVenda) {
        try {
            aoRegistrarVenda(v);
        } catch (const std::exception &e) {
            r.resposta = QStringLiteral("ERRO");
            r.mensagem = QString::fromUtf8(e.what());
            return r;
        }
    }
    r.resposta = QStringLiteral("REALIZADA");
    // More than text for the terminal: processar() reads this number back to learn whether a
    // stored sale was also counted.
    r.mensagem = QString::number(v.numero);
    r.relato = QStringLiteral("pedido %1: %2 batido(s), R$ %3").arg(v.numero).arg(v.pedidos.size()).arg(Moeda(v.total()));
    // Kept before the PDV's own record: killed from here on, the request is answered again
    // with it and the record completed, never the sale recorded under a second number.
    try {
        // The type is stored too, because processar() reuses the answer only for a request with
        // the same id and the same type.
        guardar(id, Guardada{99, r});
    } catch (const ErroLeitura &) {
        // Its folder is not the installation's disk; the answer still goes out.
    }
    registrarVenda(v);
    return r;
}

// Gives the sale its final number and counts it. Called by venda() and, for a sale interrupted
// before this point, by processar(); the caller makes sure it runs once per sale.
void PdvSimulado::registrarVenda(VendaRecebida &v)
{
    // The same number venda() announced, since nothing advances the counter in between: with 57 as
    // the next number, the sale keeps 57 and the counter becomes 58.
    v.numero = m_opcoes.numeroPedido++;
    m_opcoes.qtdBatidos += int(v.pedidos.size());
    m_vendas << v;
    // Saved before the two log lines, as this counter, not the logs, decides whether the sale
    // still has to be completed.
    gravarEstado();
    anotar(QStringLiteral("vendas.txt"),
           QStringLiteral("pedido %1: %2 batido(s), R$ %3").arg(v.numero).arg(v.pedidos.size()).arg(Moeda(v.total())).toUtf8());
    anotar(QStringLiteral("vendas.jsonl"), QJsonDocument(Json(v)).toJson(QJsonDocument::Compact));
}

// Copies files from the catalogue to the terminal's data folder, replacing them whole through
// Gravar(). The customer list is the exception, as it also has to include customers registered by
// the terminal.
void PdvSimulado::exportar(const QStringList &arquivos)
{
    QDir().mkpath(m_opcoes.pastaDados);
    for (const QString &a : arquivos) {
        const bool clientes = a.compare(QLatin1String("Clientes.txt"), Qt::CaseInsensitive) == 0;
        QString origem = QDir(m_opcoes.pastaCatalogo).filePath(a);
        if (clientes && !m_opcoes.pastaEstado.isEmpty())
            origem = arquivoClientes();
        // A missing catalogue file is passed over, but the customer list is always written, even
        // empty, so the terminal that asked for it finds a file.
        if (!QFile::exists(origem) && !clientes)
            continue;
        QByteArray conteudo = QFile::exists(origem) ? Ler(origem) : QByteArray();
        // Without a state folder the new customers exist only in memory and are added after the
        // catalogue's lines; with one, the copy read above already contains them.
        if (clientes && m_opcoes.pastaEstado.isEmpty()) {
            for (const QString &linha : m_clientesNovos)
                conteudo += Cp1252(linha) + "\r\n";
        }
        Gravar(QDir(m_opcoes.pastaDados).filePath(a), conteudo);
    }
}

// Reads the customer from CLI.xml in the data folder, not from the commands folder, and adds it to
// the list. The new customer reaches the terminal only with a later export.
PdvSimulado::Resultado PdvSimulado::cadastrarCliente()
{
    Resultado r;
    ClienteRecebido c;
    try {
        const Elemento raiz = LerDocumento(Ler(QDir(m_opcoes.pastaDados).filePath(QStringLiteral("CLI.xml"))));
        raiz.exigirFilhos({"nome", "cpf", "endereco", "complemento", "numero", "bairro", "cidade", "uf", "cep",
                           "telefone1", "telefone2", "telefone3"});
        c = ClienteRecebido{raiz.textoDe("nome"), raiz.textoDe("cpf"), raiz.textoDe("endereco"), raiz.textoDe("complemento"),
                            raiz.textoDe("numero"), raiz.textoDe("bairro"), raiz.textoDe("cidade"), raiz.textoDe("uf"),
                            raiz.textoDe("cep"), raiz.textoDe("telefone1"), raiz.textoDe("telefone2"), raiz.textoDe("telefone3")};
        // Empty fields pass, digits alone pass, and punctuation does not: a CPF written with dots
        // and a dash is refused.
        static const QRegularExpression digitos(QStringLiteral("^[0-9]*$"));
        for (const QString *campo : {&c.cpf, &c.numero, &c.cep, &c.telefone1, &c.telefone2, &c.telefone3}) {
            if (!digitos.match(*campo).hasMatch())
                throw ErroLeitura(QStringLiteral("campo numérico com outros caracteres: '%1'").arg(*campo));
        }
    } catch (const ErroLeitura &e) {
        r.resposta = QStringLiteral("ERRO");
        r.mensagem = QStringLiteral("Cadastro do cliente ilegível: ") + e.texto;
        return r;
    }
    m_clientes << c;
    // Registered in the PDV's own customer list, never in the catalogue it exports from.
    const QString arquivo = arquivoClientes();
    QByteArray atual = !m_opcoes.pastaEstado.isEmpty() && QFile::exists(arquivo) ? Ler(arquivo) : QByteArray();
    // Counts lines, including a last one without its newline: "a\nb" has one newline and an
    // unfinished line, which makes 2.
    const int existentes = int(atual.count('\n')) + int(!atual.isEmpty() && !atual.endsWith('\n'));
    // With a state folder the memory list stays empty, so three lines in the file give 1003.
    // Without one the file part is 0, and the codes run 1000, 1001 and so on.
    const int codigo = existentes + int(m_clientesNovos.size()) + 1000;
    // Fields of "Clientes.txt": the address comes before the house number there.
    const QString linha = QStringList{QString::number(codigo), c.nome, c.cpf, c.endereco, c.numero, c.complemento, c.bairro,
                                      c.cidade, c.cep, c.telefone1, c.telefone2, c.telefone3}
                              .join(QLatin1Char(';'));
    if (m_opcoes.pastaEstado.isEmpty()) {
        m_clientesNovos << linha;
        return r;
    }
    // Closes an unfinished last line, which would otherwise run into the new customer's.
    if (!atual.isEmpty() && !atual.endsWith('\n'))
        atual += "\r\n";
    // The existing bytes are written back unchanged; only the new line passes through the code
    // page conversion.
    Gravar(arquivo, atual + Cp1252(linha) + "\r\n");
    return r;
}

} // namespace ferramentas
