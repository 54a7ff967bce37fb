/*
 * Turns the semicolon-separated catalogue files into typed lists, and derives per-type counts and
 * captions for the payment forms. Most loaders hand a lambda to ParaCadaLinha, which wraps each
 * non-blank line in a LinhaCatalogo; the lambda checks the field count first and then converts
 * fields by position. A failed check or conversion throws out of the loader, so the caller gets a
 * complete list or none. CarregarFormas runs its own loop because it needs the line index and the
 * previous record, and CalcularQtdFormasPorTipo depends on the ordering it enforces.
 */
#include "terminal/core/catalogos.h"

#include "platform/erro.h"
#include "common/regional.h"
#include "common/texto.h"

#include <QFileInfo>
#include <functional>

namespace mirtana {

namespace {

// One line of a catalogue file, split at ";" (the number of fields is the number of
// separators plus one), with conversions that name the file and line when they fail.
class LinhaCatalogo
{
public:
    LinhaCatalogo(const QString &arquivo, int numero, const QString &texto)
        : m_arquivo(arquivo)
        , m_numero(numero)
        , m_campos(texto.split(QLatin1Char(';')))
    {
    }

    qsizetype quantidade() const { return m_campos.size(); }

    // Must run before fields are read by position, since texto() gives an empty string for a
    // missing field instead of failing. Surplus fields are accepted and ignored.
    void exigir(qsizetype minimo) const
    {
        if (m_campos.size() < minimo)
            falhar(QStringLiteral("a linha tem %1 campo(s) e são necessários %2.").arg(m_campos.size()).arg(minimo));
    }

    QString texto(qsizetype i) const { return m_campos.value(i); }

    // falhar() never returns, so the dereference is reached only when the conversion produced a
    // value. nome serves only to identify the field in the message.
    int inteiro(qsizetype i, const QString &nome) const
    {
        const auto v = comum::LerInteiro(m_campos.value(i));
        if (!v)
            falhar(QStringLiteral("o campo %1 (\"%2\") não é um número inteiro.").arg(nome, m_campos.value(i)));
        return *v;
    }

    double decimal(qsizetype i, const QString &nome) const
    {
        // Catalogue amounts carry no thousands separator: "12.900" is refused, never 12900.
        const auto v = comum::LerDecimalSemMilhar(m_campos.value(i));
        if (!v)
            falhar(QStringLiteral("o campo %1 (\"%2\") não é um número decimal (escrito sem separador de milhar).")
                       .arg(nome, m_campos.value(i)));
        return *v;
    }

    [[noreturn]] void falhar(const QString &motivo) const
    {
        throw comum::Erro(QStringLiteral("Erro no arquivo \"%1\", linha %2: %3").arg(m_arquivo).arg(m_numero).arg(motivo));
    }

private:
    QString m_arquivo;
    int m_numero;
    QStringList m_campos;
};

QStringList Linhas(const QString &arquivo)
{
    return comum::DividirLinhas(comum::LerArquivoTexto(arquivo).texto);
}

// Calls trata for every non-empty line with its 1-based number.
void ParaCadaLinha(const QString &arquivo, const std::function<void(const LinhaCatalogo &)> &trata)
{
    // Blank lines are skipped but still counted, so the number in an error matches the line seen
    // in a text editor. Trimming is only for the blank test; the fields keep their surrounding
    // spaces.
    const QStringList linhas = Linhas(arquivo);
    for (int i = 0; i < linhas.size(); ++i) {
        if (linhas.at(i).trimmed().isEmpty())
            continue;
        trata(LinhaCatalogo(arquivo, i + 1, linhas.at(i)));
    }
}

} // namespace

// Keeps blank lines, because position is the class number: dropping one would shift the name of
// every class after it.
QStringList CarregarClasses(const QString &arquivo)
{
    return Linhas(arquivo);
}

QList<TBatido> CarregarBatidos(const QString &arquivo)
{
    QList<TBatido> lista;
    ParaCadaLinha(arquivo, [&](const LinhaCatalogo &l) {
        l.exigir(4);
        TBatido b;
        b.codigo = l.texto(0);
        b.classe = l.inteiro(1, QStringLiteral("classe"));
        b.precoM = l.decimal(2, QStringLiteral("precoM"));
        b.precoG = l.decimal(3, QStringLiteral("precoG"));
        lista.append(b);
    });
    return lista;
}

QList<TFruta> CarregarFrutas(const QString &arquivo)
{
    QList<TFruta> lista;
    ParaCadaLinha(arquivo, [&](const LinhaCatalogo &l) {
        l.exigir(2);
        lista.append(TFruta{l.texto(0), l.texto(1)});
    });
    return lista;
}

QList<TExtra> CarregarExtras(const QString &arquivo)
{
    QList<TExtra> lista;
    ParaCadaLinha(arquivo, [&](const LinhaCatalogo &l) {
        l.exigir(3);
        TExtra e;
        e.codigo = l.texto(0);
        e.extra = l.texto(1);
        e.preco = l.decimal(2, QStringLiteral("preço"));
        lista.append(e);
    });
    return lista;
}

QList<TFrutaBatido> CarregarBatidoFrutas(const QString &arquivo)
{
    QList<TFrutaBatido> lista;
    ParaCadaLinha(arquivo, [&](const LinhaCatalogo &l) {
        l.exigir(9);
        TFrutaBatido fb;
        fb.batido = l.texto(0);
        // Field 0 is the code and fields 1 to 8 are fruit codes, hence the minimum of nine. An
        // empty field still appends a fruit with an empty code, and the second member of TFruta is
        // left empty here.
        for (int i = 1; i <= 8; ++i)
            fb.fruta.append(TFruta{l.texto(i), QString()});
        lista.append(fb);
    });
    return lista;
}

QList<TForma> CarregarFormas(const QString &arquivo)
{
    QList<TForma> lista;
    const QStringList linhas = Linhas(arquivo);
    for (int i = 0; i < linhas.size(); ++i) {
        if (linhas.at(i).trimmed().isEmpty())
            continue;
        const LinhaCatalogo l(arquivo, i + 1, linhas.at(i));
        TForma f;
        f.nome = l.texto(0);
        f.id = i;
        // The launcher registers a store's own forms as lines holding only the name.
        f.tipo = l.quantidade() < 2 ? 10 : l.inteiro(1, QStringLiteral("tipo"));
        // Types run from 0 to 10; a larger one would size the per-type table after it.
        if (f.tipo < 0 || f.tipo > kTipoFormaMaximo)
            l.falhar(QStringLiteral("o tipo %1 não é um tipo de pagamento (0 a %2).").arg(f.tipo).arg(kTipoFormaMaximo));
        // Equal types may repeat, but a drop is refused because CalcularQtdFormasPorTipo sizes its
        // table from the last form and restarts its count whenever the type changes.
        if (!lista.isEmpty() && f.tipo < lista.last().tipo)
            l.falhar(QStringLiteral("as formas devem vir agrupadas por tipo em ordem crescente (tipo %1 depois do tipo %2).")
                         .arg(f.tipo)
                         .arg(lista.last().tipo));
        lista.append(f);
    }
    // A file holding nothing but blank lines ends up here too.
    if (lista.isEmpty())
        throw comum::Erro(QStringLiteral("Erro no arquivo \"%1\": o arquivo não tem nenhuma forma de pagamento.").arg(arquivo));
    return lista;
}

QStringList CarregarSenhas(const QString &arquivo)
{
    QStringList lista;
    // Each line is kept whole, neither trimmed nor split at ";".
    for (const QString &l : Linhas(arquivo)) {
        if (!l.trimmed().isEmpty())
            lista.append(l);
    }
    return lista;
}

QList<TCliente> CarregaClientes(const QString &arquivo)
{
    QList<TCliente> lista;
    ParaCadaLinha(arquivo, [&](const LinhaCatalogo &l) {
        l.exigir(12);
        TCliente c;
        // The order of these pointers is the column order of the file. Adding or moving a column
        // means changing this array, the loop bound and the minimum above together.
        QString *campos[] = {&c.codigo, &c.nome, &c.cpf, &c.endereco, &c.numero, &c.complemento,
                             &c.bairro, &c.cidade, &c.cep, &c.telefone1, &c.telefone2, &c.telefone3};
        for (int i = 0; i < 12; ++i)
            *campos[i] = l.texto(i);
        lista.append(c);
    });
    return lista;
}

// Requires forms grouped by ascending type, as CarregarFormas returns them. Types 0, 0, 2 give a
// table of three entries, {2, 0, 1}: type 1 has no form and keeps its initial zero. With an
// unordered list the last type might not be the highest, and the write by type could fall outside
// the table.
QList<int> CalcularQtdFormasPorTipo(const QList<TForma> &formas)
{
    QList<int> qtd;
    if (formas.isEmpty())
        return qtd;
    qtd.fill(0, formas.last().tipo + 1);
    int contador = 0;
    int tipoAnterior = -1;
    for (const TForma &f : formas) {
        if (f.tipo != tipoAnterior)
            contador = 0;
        ++contador;
        qtd[f.tipo] = contador;
        tipoAnterior = f.tipo;
    }
    return qtd;
}

QString LegendaTipoForma(int tipo)
{
    static const char *const legendas[] = {
        "Dinheiro", "Cheque", "Cartão de Crédito", "Cartão de Débito", "Crediário", "Convenio",
        "Vale Alimentação", "Vale Refeição", "Vale Combustível", "Vale Presente", "Outras",
    };
    // The check guards the array index. The table has one caption for each type from 0 to
    // kTipoFormaMaximo, so raising that constant requires another entry.
    if (tipo < 0 || tipo > kTipoFormaMaximo)
        return QString();
    return QString::fromUtf8(legendas[tipo]);
}

} // namespace mirtana
