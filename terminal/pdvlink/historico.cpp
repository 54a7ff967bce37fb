/*
 * Keeps the sales history as a text file with the newest sale on top and reads it back piece by
 * piece. A sale becomes records of fields, which are reversed and put before the old content, so
 * reading downwards meets a sale's details first and its sale line last. TLeitorHistorico gathers
 * lines up to a sale line, turns the group round and has LerVenda rebuild the sale;
 * TContagemHistorico drives the same reader just to count. Both close the file between calls and
 * remember their place as a distance from its end. Preparing a sale and writing it are separate
 * steps, and VendaNoTopoDoArquivo can confirm the result. A separate file lists the id and number
 * of registered sales.
 */
#include "terminal/pdvlink/historico.h"

#include "platform/erro.h"
#include "common/regional.h"
#include "common/texto.h"
#include "platform/gravacao.h"
#include "terminal/pdvlink/protocolo.h"

#include <QFileInfo>
#include <QCryptographicHash>
#include <QStringDecoder>

namespace mirtana {

namespace {

// Ends each field with ";", the last one too, so a record of 6 fields holds 6 separators. The
// readers rely on that count to tell the records apart.
QString Registro(const QStringList &campos)
{
    QString linha;
    for (const QString &c : campos)
        linha += c + QLatin1Char(';');
    return linha;
}

constexpr qint64 kBloco = 64 * 1024;
// The number of ";" that marks a sale line. The other records LinhasDaVenda writes have 10
// (drink), 2 (fruit) and 4 (extra), so a change to a record's fields must keep these counts
// distinct and in step with LerVenda and Avancar.
constexpr qsizetype kCamposVenda = 6;

struct LinhaNumerada
{
    QString texto;
    qsizetype numero = 0; // counted from 1 at the top of the file
};

[[noreturn]] void Falhar(const QString &arquivo, qsizetype linha, const QString &motivo)
{
    throw comum::Erro(QStringLiteral("Erro no arquivo \"%1\", linha %2: %3").arg(arquivo).arg(linha).arg(motivo));
}

// The lines of one sale in reading order (its sale line first), taken one by one.
class LeitorVenda
{
public:
    LeitorVenda(const QString &arquivo, QList<LinhaNumerada> linhas)
        : m_arquivo(arquivo)
        , m_linhas(std::move(linhas))
    {
    }

    bool fim() const { return m_pos == m_linhas.size(); }
    qsizetype linhaAtual() const { return m_atual; }
    // Only valid while fim() is false, since it looks at the line that has not been taken yet.
    qsizetype proximaLinha() const { return m_linhas.at(m_pos).numero; }

    // Takes the next line and makes it the current one, so that a field error found afterwards by
    // inteiro or decimal names the right line. Running out of lines raises with the number of the
    // last line taken.
    QStringList proxima(const char *oQue)
    {
        if (fim())
            falhar(m_atual, QStringLiteral("a venda termina antes da linha de %1.").arg(QLatin1String(oQue)));
        const LinhaNumerada &l = m_linhas.at(m_pos++);
        m_atual = l.numero;
        QStringList campos = l.texto.split(QLatin1Char(';'));
        // Splitting "7;Uva;" gives "7", "Uva" and an empty tail, and the tail is dropped here.
        // Text after the last ";" would be dropped the same way.
        campos.removeLast(); // every field is followed by ";"
        return campos;
    }

    // The index counts from 0 but the message counts from 1: index 5 is reported as field 6. A
    // missing field is read as empty text instead of going out of range.
    int inteiro(const QStringList &c, int i) const
    {
        const auto v = comum::LerInteiro(c.value(i));
        if (!v)
            falhar(m_atual, QStringLiteral("o campo %1 (\"%2\") não é um número inteiro.").arg(i + 1).arg(c.value(i)));
        return *v;
    }

    double decimal(const QStringList &c, int i) const
    {
        const auto v = comum::LerDecimal(c.value(i));
        if (!v)
            falhar(m_atual, QStringLiteral("o campo %1 (\"%2\") não é um número.").arg(i + 1).arg(c.value(i)));
        return *v;
    }

    [[noreturn]] void falhar(qsizetype linha, const QString &motivo) const { Falhar(m_arquivo, linha, motivo); }

private:
    QString m_arquivo;
    QList<LinhaNumerada> m_linhas;
    qsizetype m_pos = 0;
    qsizetype m_atual = 0;
};

// Rebuilds a sale from lines in the order LinhasDaVenda produced them. The counts in the sale line
// and in each drink line decide how many lines are taken next, so a wrong count either raises in
// proxima or leaves lines over, which LerAnteriores reports.
TVendaHistorico LerVenda(LeitorVenda &leitor)
{
    const QStringList venda = leitor.proxima("venda");
    TVendaHistorico v;
    v.numero = leitor.inteiro(venda, 0);
    v.totalVenda = leitor.decimal(venda, 1);
    // The file holds the difference between paid and total, not the amount paid: a sale of 20 paid
    // with 50 is stored as 20 and 30, and read back as 20 + 30 = 50.
    v.totalPago = v.totalVenda + leitor.decimal(venda, 2);
    v.desconto = leitor.decimal(venda, 3);
    v.acrescimo = leitor.decimal(venda, 4);
    const int n = leitor.inteiro(venda, 5);
    for (int i = 0; i < n; ++i) {
        const QStringList c = leitor.proxima("batido");
        auto p = std::make_shared<TPedido>();
        p->FBatido = TBatido{c.value(0), leitor.inteiro(c, 1), leitor.decimal(c, 2), leitor.decimal(c, 3), c.value(4)};
        p->FCodigo = c.value(5);
        p->Ftamanho = c.value(6);
        p->Ftotal = leitor.decimal(c, 7);
        // Both counts come from the drink line and must be read before the loops, because proxima
        // moves on. With 2 fruits and 1 extra, the next two lines are fruits and the third is the
        // extra.
        const int frutas = leitor.inteiro(c, 8);
        const int extras = leitor.inteiro(c, 9);
        for (int f = 0; f < frutas; ++f) {
            const QStringList cf = leitor.proxima("fruta");
            p->Ffrutas.append(TFruta{cf.value(0), cf.value(1)});
        }
        for (int e = 0; e < extras; ++e) {
            const QStringList ce = leitor.proxima("extra");
            p->Fextras.append(TExtra{ce.value(0), ce.value(1), leitor.decimal(ce, 2), leitor.inteiro(ce, 3) != 0});
        }
        v.pedidos.append(p);
    }
    return v;
}

// The mark at the start of the file and the encoding it selects (none: Windows-1252).
qsizetype Marca(const QByteArray &inicio, comum::Codificacao *codificacao)
{
    if (inicio.startsWith("\xEF\xBB\xBF")) {
        *codificacao = comum::Codificacao::Utf8ComBom;
        return 3;
    }
    if (inicio.startsWith("\xFF\xFE")) {
        *codificacao = comum::Codificacao::Utf16LE;
        return 2;
    }
    if (inicio.startsWith("\xFE\xFF")) {
        *codificacao = comum::Codificacao::Utf16BE;
        return 2;
    }
    *codificacao = comum::Codificacao::Windows1252;
    return 0;
}

QString Decodificar(const QByteArray &bytes, comum::Codificacao codificacao)
{
    switch (codificacao) {
    case comum::Codificacao::Utf8ComBom:
    case comum::Codificacao::Utf8:
        return QString::fromUtf8(bytes);
    case comum::Codificacao::Utf16LE:
    case comum::Codificacao::Utf16BE: {
        // The byte order is given explicitly because a line from the middle of the file carries no
        // mark of its own. A new decoder for each line works because ProximaLinha cuts on whole
        // 2-byte units.
        QStringDecoder d(codificacao == comum::Codificacao::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return d.decode(bytes);
    }
    case comum::Codificacao::Windows1252:
        break;
    }
    return comum::DecodificarWindows1252(bytes);
}

} // namespace

// Gives the sale line first, then each drink followed by its fruits and its extras. This is the
// order LerVenda expects; the reversal for the file is done by PrepararVendaNoArquivo.
QStringList LinhasDaVenda(const TVendaHistorico &v)
{
    using comum::FormatarGeral;
    using comum::FormatarMoeda;
    QStringList linhas;
    linhas << Registro({QString::number(v.numero), FormatarMoeda(v.totalVenda), FormatarMoeda(v.totalPago - v.totalVenda),
                        FormatarMoeda(v.desconto), FormatarMoeda(v.acrescimo), QString::number(v.pedidos.size())});
    for (const PedidoRef &p : v.pedidos) {
        const TBatido &b = p->FBatido;
        linhas << Registro({b.codigo, QString::number(b.classe), FormatarGeral(b.precoM), FormatarGeral(b.precoG), b.nome,
                            p->FCodigo, p->Ftamanho, FormatarGeral(p->Ftotal), QString::number(p->Ffrutas.size()),
                            QString::number(p->Fextras.size())});
        for (const TFruta &f : p->Ffrutas)
            linhas << Registro({f.codigo, f.nome});
        for (const TExtra &e : p->Fextras)
            linhas << Registro({e.codigo, e.extra, FormatarGeral(e.preco), Flag(e.showbtn)});
    }
    return linhas;
}

// Works out the bytes to put on top and the file sizes before and after, without writing anything.
// A missing file counts as empty, without mark, in Windows-1252.
TVendaPreparada PrepararVendaNoArquivo(const QString &arquivo, const TVendaHistorico &venda)
{
    TVendaPreparada p;
    QStringList linhas = LinhasDaVenda(venda);
    // With the whole list reversed, the sale line ends up below its details, and a reader going
    // down knows the sale is complete when it reaches that line.
    std::reverse(linhas.begin(), linhas.end());
    // The new lines in the old file's encoding, then the old content behind its mark.
    comum::Codificacao codificacao = comum::Codificacao::Windows1252;
    QFile antigo(arquivo);
    if (antigo.exists()) {
        if (!antigo.open(QIODevice::ReadOnly))
            throw comum::Erro(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2").arg(arquivo, antigo.errorString()));
        p.marca = Marca(antigo.read(3), &codificacao);
        p.tamanhoAntes = antigo.size();
    }
    p.topo = comum::CodificarTexto(comum::JuntarLinhas(linhas), codificacao);
    // A file without mark whose first line began with "þÿ", "ÿþ" or "ï»¿" would hold a mark's
    // bytes at its start and be read back in another encoding, every sale lost. An empty
    // line, which readers pass over, keeps those bytes off the start.
    comum::Codificacao lida = comum::Codificacao::Windows1252;
    if (codificacao == comum::Codificacao::Windows1252 && Marca(p.topo.left(3), &lida) > 0) {
        p.topo.prepend("\r\n");
        // The line list gets the empty line as well, so that the count in `linhas` agrees with the
        // bytes in `topo`.
        linhas.prepend(QString());
    }
    p.linhas = linhas.size();
    // The old mark is taken off because the copy starts behind it. A file of 1000 bytes with a
    // 3-byte mark and a top of 120 bytes ends at 1000 - 3 + 120 = 1117.
    p.tamanhoDepois = p.tamanhoAntes - p.marca + p.topo.size();
    return p;
}

// Writes the prepared top and then copies the old content behind it. The file must still be the
// one that was prepared: the length of its mark is taken from `preparada` and not looked up again.
void GravarVendaPreparada(const QString &arquivo, const TVendaPreparada &preparada)
{
    auto falha = [&arquivo](const QString &acao, const QString &motivo) {
        return comum::Erro(QStringLiteral("Não foi possível %1 o arquivo \"%2\": %3").arg(acao, arquivo, motivo));
    };
    QFile antigo(arquivo);
    const bool existe = antigo.exists();
    if (existe) {
        if (!antigo.open(QIODevice::ReadOnly) || !antigo.seek(preparada.marca))
            throw falha(QStringLiteral("abrir"), antigo.errorString());
    }
    plataforma::GravacaoAtomica novo(arquivo);
    if (!novo.Abrir() || !novo.Escrever(preparada.topo))
        throw falha(QStringLiteral("gravar"), novo.motivo());
    if (existe) {
        // The old content is copied in blocks of 1 MiB, so a long history is never held in memory
        // whole.
        QByteArray bloco(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 n = antigo.read(bloco.data(), bloco.size());
            if (n < 0)
                throw falha(QStringLiteral("ler"), antigo.errorString());
            if (n == 0)
                break;
            if (!novo.Escrever(bloco.constData(), n))
                throw falha(QStringLiteral("gravar"), novo.motivo());
        }
    }
    // Windows cannot replace a file that is still open.
    antigo.close();
    if (!novo.Concluir())
        throw falha(QStringLiteral("gravar"), novo.motivo());
}

qsizetype GravarVendaNoArquivo(const QString &arquivo, const TVendaHistorico &venda)
{
    const TVendaPreparada p = PrepararVendaNoArquivo(arquivo, venda);
    GravarVendaPreparada(arquivo, p);
    return p.linhas;
}

// Tells whether the file now has the size and the first bytes that a prepared sale would give it.
// `resumoTopo` must come from ResumoTopo over the same `bytesTopo` bytes. A file that cannot be
// opened gives false, just like one that does not match.
bool VendaNoTopoDoArquivo(const QString &arquivo, qint64 tamanhoDepois, const QByteArray &resumoTopo, qint64 bytesTopo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly) || f.size() != tamanhoDepois)
        return false;
    return ResumoTopo(f.read(bytesTopo)) == resumoTopo;
}

QByteArray ResumoTopo(const QByteArray &topo)
{
    return QCryptographicHash::hash(topo, QCryptographicHash::Sha256).toHex();
}

TLeitorHistorico::TLeitorHistorico(QString arquivo)
    : m_arquivo(std::move(arquivo))
{
}

// Opens the file at the place where the last call stopped. The first call, recognised by a
// negative m_restante, also reads the mark and fixes the encoding and the unit size for the
// reader's whole life.
void TLeitorHistorico::Abrir()
{
    m_arq.setFileName(m_arquivo);
    if (!m_arq.open(QIODevice::ReadOnly))
        throw comum::Erro(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2").arg(m_arquivo, m_arq.errorString()));
    const qint64 tamanho = m_arq.size();
    if (m_restante < 0) {
        const qsizetype marca = Marca(m_arq.read(3), &m_codificacao);
        m_unidade = marca == 2 ? 2 : 1;
        m_restante = tamanho - marca;
    }
    // Measuring from the end keeps the place when sales are added on top. With 797 bytes left of
    // 1000 the offset is 203; after 50 more bytes on top it is 1050 - 797 = 253, the same line as
    // before.
    m_offsetBuffer = tamanho - m_restante;
    m_buffer.clear();
    m_pos = 0;
    m_eof = false;
    if (m_offsetBuffer < 0 || !m_arq.seek(m_offsetBuffer)) {
        // Shorter than what was read of it: someone else cut it; what is left is not ours.
        erros << QStringLiteral("Erro no arquivo \"%1\": o arquivo ficou menor durante a leitura.").arg(m_arquivo);
        m_eof = true;
        m_fim = true;
    }
}

// Gives the next line as raw bytes without its line end, and false once nothing is left. CR, LF
// and CR LF all end a line, and a last line without an end is still returned. The sum
// m_offsetBuffer + m_pos stays the file offset of the next unread byte, which the callers use to
// save their place.
bool TLeitorHistorico::ProximaLinha(QByteArray &linha)
{
    const int u = m_unidade;
    const bool be = m_codificacao == comum::Codificacao::Utf16BE;
    auto unidade = [&](qsizetype i) -> char16_t {
        const auto *d = reinterpret_cast<const unsigned char *>(m_buffer.constData());
        if (u == 1)
            return d[i];
        return be ? char16_t(d[i] << 8 | d[i + 1]) : char16_t(d[i + 1] << 8 | d[i]);
    };
    for (;;) {
        // Only whole units are examined: with u = 2 and 7 unread bytes, n leaves the last one out
        // until its other half has been read.
        const qsizetype n = m_buffer.size() - (m_buffer.size() - m_pos) % u;
        qsizetype i = m_pos;
        while (i < n && unidade(i) != u'\r' && unidade(i) != u'\n')
            i += u;
        const bool achou = i < n;
        // A CR at the end of what was read may be followed by an LF not yet read.
        if (achou && !(unidade(i) == u'\r' && i + u >= n && !m_eof)) {
            linha = m_buffer.mid(m_pos, i - m_pos);
            const bool crlf = unidade(i) == u'\r' && i + u < n && unidade(i + u) == u'\n';
            m_pos = i + (crlf ? 2 * u : u);
            return true;
        }
        if (m_eof) {
            if (m_pos >= m_buffer.size())
                return false;
            linha = m_buffer.mid(m_pos);
            m_pos = m_buffer.size();
            return true;
        }
        // Drops the bytes already handed out and moves the offset by the same amount, then adds
        // another block behind the rest. A line longer than one block simply makes the buffer
        // grow.
        m_buffer.remove(0, m_pos);
        m_offsetBuffer += m_pos;
        m_pos = 0;
        const qsizetype antes = m_buffer.size();
        m_buffer.resize(antes + kBloco);
        const qint64 lidos = m_arq.read(m_buffer.data() + antes, kBloco);
        if (lidos < 0)
            throw comum::Erro(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2").arg(m_arquivo, m_arq.errorString()));
        m_buffer.resize(antes + lidos);
        m_eof = lidos == 0;
    }
}

// Returns up to `n` sales, newest first, going on from the previous call. A damaged sale adds a
// message to `erros`, does not count towards `n`, and reading continues with the next one.
QList<TVendaHistorico> TLeitorHistorico::LerAnteriores(int n)
{
    QList<TVendaHistorico> vendas;
    if (m_fim || n <= 0)
        return vendas;
    Abrir();
    QList<LinhaNumerada> grupo; // downwards: the sale's last line first, its sale line last
    QByteArray bruta;
    while (vendas.size() < n && !m_fim && ProximaLinha(bruta)) {
        ++m_linhasAcima;
        QString texto = Decodificar(bruta, m_codificacao);
        if (texto.trimmed().isEmpty())
            continue;
        const bool linhaDeVenda = texto.count(QLatin1Char(';')) == kCamposVenda;
        // The line is kept with its number so that errors can still name it after the group has
        // been turned round. m_linhasAcima runs on from call to call and includes empty lines.
        grupo.append({std::move(texto), m_linhasAcima});
        if (!linhaDeVenda)
            continue;
        std::reverse(grupo.begin(), grupo.end());
        LeitorVenda leitor(m_arquivo, std::move(grupo));
        grupo.clear();
        try {
            // The sale is added before the check for left-over lines, so extra lines are reported
            // but do not cost the sale. If LerVenda raises, nothing is added.
            vendas.append(LerVenda(leitor));
            if (!leitor.fim())
                leitor.falhar(leitor.proximaLinha(), QStringLiteral("linha fora de qualquer venda."));
        } catch (const comum::Erro &e) {
            erros << e.mensagem();
        }
    }
    // Fewer sales than asked for means the lines ran out. When the file holds exactly `n` more,
    // m_fim stays false and the next call returns an empty list and sets it.
    if (!m_fim && vendas.size() < n) {
        m_fim = true;
        if (!grupo.isEmpty())
            erros << QStringLiteral("Erro no arquivo \"%1\", linha %2: o arquivo termina antes da linha de venda.")
                         .arg(m_arquivo)
                         .arg(grupo.last().numero);
    }
    // Reading stopped right after a sale line (or at the end): the next call goes on there.
    m_restante = m_arq.size() - (m_offsetBuffer + m_pos);
    m_arq.close();
    return vendas;
}

TContagemHistorico::TContagemHistorico(const QString &arquivo, qint64 restanteDoFim)
    : m_leitor(arquivo)
{
    // The encoding comes from the file's mark; the place from the reader that read the top.
    m_leitor.Abrir();
    m_leitor.m_arq.close();
    // A place outside the content is ignored and the count starts right behind the mark; a
    // negative value therefore counts the whole file.
    if (restanteDoFim >= 0 && restanteDoFim < m_leitor.m_restante)
        m_leitor.m_restante = restanteDoFim;
}

// Counts sales and drinks for about `bytes` bytes and returns true once the end is reached, so a
// long file can be counted in several short calls. Lines are recognised by their separators alone,
// without being decoded or checked.
bool TContagemHistorico::Avancar(qint64 bytes)
{
    if (m_leitor.m_fim)
        return true;
    m_leitor.Abrir();
    const qint64 inicio = m_leitor.m_offsetBuffer;
    QByteArray linha;
    bool acabou = false;
    while (!m_leitor.m_fim) {
        // Checked before each line, so the last line may go past the limit but is never cut in
        // two.
        if (m_leitor.m_offsetBuffer + m_leitor.m_pos - inicio >= bytes)
            break;
        if (!m_leitor.ProximaLinha(linha)) {
            acabou = true;
            break;
        }
        qsizetype campos = 0;
        if (m_leitor.m_unidade == 1) {
            campos = linha.count(';');
        } else {
            // In UTF-16 a ";" is the byte 0x3B beside a zero byte, in the order of the mark.
            const int baixo = m_leitor.m_codificacao == comum::Codificacao::Utf16BE ? 1 : 0;
            for (qsizetype i = 0; i + 1 < linha.size(); i += 2)
                campos += linha.at(i + baixo) == ';' && linha.at(i + 1 - baixo) == 0;
        }
        if (campos == kCamposVenda)
            ++vendas;
        else if (campos == 10)
            ++batidos;
    }
    m_leitor.m_restante = m_leitor.m_arq.size() - (m_leitor.m_offsetBuffer + m_leitor.m_pos);
    m_leitor.m_arq.close();
    if (acabou)
        m_leitor.m_fim = true;
    return m_leitor.m_fim;
}

// Reads the whole history in portions of 1000 and returns it oldest first, with the errors joined
// one per line.
TLeituraHistorico LerHistorico(const QString &arquivo)
{
    TLeituraHistorico r;
    r.proximoNumero = 1;
    TLeitorHistorico leitor(arquivo);
    while (!leitor.Fim()) {
        for (TVendaHistorico &v : leitor.LerAnteriores(1000)) {
            // Sales arrive newest first, so only the first one sets the next number: 41 on top
            // gives 42. With no sale read it stays 1.
            if (r.vendas.isEmpty())
                r.proximoNumero = v.numero + 1;
            r.qtdBatidos += int(v.pedidos.size());
            r.vendas.append(std::move(v));
        }
    }
    std::reverse(r.vendas.begin(), r.vendas.end());
    r.erro = leitor.erros.join(QLatin1Char('\n'));
    return r;
}

TVendasRegistradas::TVendasRegistradas(QString arquivo)
    : m_arquivo(std::move(arquivo))
{
}

void TVendasRegistradas::Ler()
{
    if (m_lido)
        return;
    // Set before reading, so a read that fails is not tried again and later calls go on with what
    // m_vendas holds.
    m_lido = true;
    if (!QFile::exists(m_arquivo))
        return;
    // A damaged line is passed over: the ids it held only guard against a rare double.
    for (const QString &linha : comum::DividirLinhas(comum::LerArquivoTexto(m_arquivo).texto)) {
        const QStringList c = linha.split(QLatin1Char(';'));
        bool okId = false, okNumero = false;
        const int id = c.value(0).toInt(&okId);
        const int numero = c.value(1).toInt(&okNumero);
        if (okId && okNumero)
            m_vendas.append({id, numero});
    }
}

// A list that cannot be read answers false, the same as a pair that is not in it.
bool TVendasRegistradas::Contem(int id, int numero)
{
    try {
        Ler();
    } catch (const comum::Erro &) {
        return false;
    }
    return m_vendas.contains(QPair<int, int>(id, numero));
}

void TVendasRegistradas::Adicionar(int id, int numero)
{
    try {
        Ler();
    } catch (const comum::Erro &) {
        m_vendas.clear();
    }
    // The change is made on a copy and taken over only after the write, so if writing raises,
    // m_vendas does not claim a pair that was not saved. Beyond kGuardadas the oldest pairs go
    // first.
    QList<QPair<int, int>> novas = m_vendas;
    novas.append({id, numero});
    while (novas.size() > kGuardadas)
        novas.removeFirst();
    QStringList linhas;
    for (const auto &v : novas)
        linhas << QStringLiteral("%1;%2;").arg(v.first).arg(v.second);
    comum::GravarArquivoTexto(m_arquivo, comum::JuntarLinhas(linhas));
    m_vendas = novas;
}

// Fruit names are looked up in `frutas` by code, while the extras use the text held in the order
// itself.
QString TextoDetalhePedido(const TPedido &pedido, const QList<TFruta> &frutas)
{
    const QString quebra = QStringLiteral("\r\n");
    QString texto = QStringLiteral("Informações do Pedido: ") + pedido.FBatido.nome + quebra + QStringLiteral("Tamanho: ")
                    + pedido.Ftamanho + quebra + QStringLiteral("Total Individual: R$") + comum::FormatarMoeda(pedido.Ftotal)
                    + quebra + quebra + QStringLiteral("Frutas: ");
    for (qsizetype i = 0; i < pedido.Ffrutas.size(); ++i) {
        const QString &codigo = pedido.Ffrutas.at(i).codigo;
        // The first fruit is looked up even when its code is empty; later empty codes are passed
        // over together with their comma, so a gap between two fruits leaves no ", , ".
        if (i == 0)
            texto += LocalizarFruta(codigo, frutas).nome;
        else if (!codigo.isEmpty())
            texto += QStringLiteral(", ") + LocalizarFruta(codigo, frutas).nome;
    }
    texto += quebra + quebra + QStringLiteral("Adicionais: ");
    for (qsizetype i = 0; i < pedido.Fextras.size(); ++i)
        texto += (i == 0 ? QString() : QStringLiteral(", ")) + pedido.Fextras.at(i).extra;
    return texto;
}

} // namespace mirtana
