#include "terminal/pdvlink/historico.h"

#include "common/erro.h"
#include "common/regional.h"
#include "common/texto.h"
#include "terminal/pdvlink/protocolo.h"

#include <QFileInfo>
#include <QSet>

namespace mirtana {

namespace {

QString Registro(const QStringList &campos)
{
    QString linha;
    for (const QString &c : campos)
        linha += c + QLatin1Char(';');
    return linha;
}

// Lines of the file taken from the bottom up, empty ones passed over. The text is kept once
// and the lines are only indexed, so a long file costs little more than its text.
class LeitorAscendente
{
public:
    LeitorAscendente(const QString &arquivo, QString texto)
        : m_arquivo(arquivo)
        , m_texto(std::move(texto))
    {
        qsizetype inicio = 0;
        const qsizetype n = m_texto.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = m_texto.at(i);
            if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
                continue;
            m_linhas.append({inicio, i - inicio});
            if (c == QLatin1Char('\r') && i + 1 < n && m_texto.at(i + 1) == QLatin1Char('\n'))
                ++i;
            inicio = i + 1;
        }
        if (inicio < n)
            m_linhas.append({inicio, n - inicio});
        m_pos = m_linhas.size();
    }

    bool fim()
    {
        while (m_pos > 0 && Linha(m_pos - 1).trimmed().isEmpty())
            --m_pos;
        return m_pos == 0;
    }

    QStringList proxima(const char *oQue)
    {
        if (fim())
            falhar(m_linhas.size(), QStringLiteral("o arquivo termina antes da linha de %1.").arg(QLatin1String(oQue)));
        --m_pos;
        m_atual = m_pos + 1;
        QList<QStringView> partes = Linha(m_pos).split(QLatin1Char(';'));
        partes.removeLast(); // every field is followed by ";"
        // A long history repeats the same codes, names and sizes over and over: one shared
        // copy of each keeps it small in memory.
        QStringList campos;
        campos.reserve(partes.size());
        for (const QStringView parte : partes) {
            const QString campo = parte.toString();
            const auto visto = m_textos.constFind(campo);
            if (visto != m_textos.constEnd()) {
                campos.append(*visto);
            } else {
                m_textos.insert(campo);
                campos.append(campo);
            }
        }
        return campos;
    }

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

    [[noreturn]] void falhar(qsizetype linha, const QString &motivo) const
    {
        throw comum::Erro(QStringLiteral("Erro no arquivo \"%1\", linha %2: %3").arg(m_arquivo).arg(linha).arg(motivo));
    }

private:
    struct Trecho
    {
        qsizetype inicio;
        qsizetype tamanho;
    };
    QStringView Linha(qsizetype k) const { return QStringView(m_texto).mid(m_linhas.at(k).inicio, m_linhas.at(k).tamanho); }

    QString m_arquivo;
    QString m_texto;
    QList<Trecho> m_linhas;
    QSet<QString> m_textos;
    qsizetype m_pos = 0;
    qsizetype m_atual = 0;
};

} // namespace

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

void GravarVendaNoArquivo(const QString &arquivo, const TVendaHistorico &venda)
{
    QStringList linhas = LinhasDaVenda(venda);
    std::reverse(linhas.begin(), linhas.end());
    comum::Codificacao codificacao = comum::Codificacao::Windows1252;
    if (QFileInfo::exists(arquivo)) {
        const comum::TextoLido antigo = comum::LerArquivoTexto(arquivo);
        linhas += comum::DividirLinhas(antigo.texto);
        codificacao = antigo.codificacao;
    }
    comum::GravarArquivoTexto(arquivo, comum::JuntarLinhas(linhas), codificacao);
}

namespace {

TVendaHistorico LerVenda(LeitorAscendente &leitor)
{
    const QStringList venda = leitor.proxima("venda");
    TVendaHistorico v;
    v.numero = leitor.inteiro(venda, 0);
    v.totalVenda = leitor.decimal(venda, 1);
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

} // namespace

TLeituraHistorico LerHistorico(const QString &arquivo)
{
    TLeituraHistorico r;
    r.proximoNumero = 1;
    LeitorAscendente leitor(arquivo, comum::LerArquivoTexto(arquivo).texto);
    try {
        while (!leitor.fim()) {
            TVendaHistorico v = LerVenda(leitor);
            r.qtdBatidos += int(v.pedidos.size());
            r.proximoNumero = v.numero + 1;
            r.vendas.append(std::move(v));
        }
    } catch (const comum::Erro &e) {
        r.erro = e.mensagem();
    }
    return r;
}

QString TextoDetalhePedido(const TPedido &pedido, const QList<TFruta> &frutas)
{
    const QString quebra = QStringLiteral("\r\n");
    QString texto = QStringLiteral("Informações do Pedido: ") + pedido.FBatido.nome + quebra + QStringLiteral("Tamanho: ")
                    + pedido.Ftamanho + quebra + QStringLiteral("Total Individual: R$") + comum::FormatarMoeda(pedido.Ftotal)
                    + quebra + quebra + QStringLiteral("Frutas: ");
    for (qsizetype i = 0; i < pedido.Ffrutas.size(); ++i) {
        const QString &codigo = pedido.Ffrutas.at(i).codigo;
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
