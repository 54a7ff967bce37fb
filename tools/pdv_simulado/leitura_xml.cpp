/*
 * Turns an XML document held in memory into a tree of Elemento and hands out its values under
 * strict rules. LerDocumento drives the stream reader and LerElemento builds the tree by
 * recursion; the members of Elemento then find children by name and pass their text to LerInteiro
 * or LerValor. Departures from the expected form raise ErroLeitura instead of yielding a default
 * value.
 */
#include "tools/pdv_simulado/leitura_xml.h"

#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace ferramentas {

namespace {

Elemento LerElemento(QXmlStreamReader &r)
{
    Elemento e;
    e.nome = r.name().toString();
    if (!r.attributes().isEmpty())
        throw ErroLeitura(QStringLiteral("\"%1\" tem atributos").arg(e.nome));
    QString texto;
    // Each nested call consumes its child up to the child's end tag, so the end tag that stops
    // this loop is the element's own. A read error stops it too, and LerDocumento then rejects the
    // partial tree through hasError.
    while (r.readNext() != QXmlStreamReader::EndElement && !r.atEnd()) {
        if (r.isStartElement())
            e.filhos << LerElemento(r);
        else if (r.isCharacters())
            texto += r.text();
    }
    // A leaf keeps its text untrimmed, so "<tipo> 5</tipo>" later fails in LerInteiro; beside
    // children, only white space such as indentation is accepted.
    if (e.filhos.isEmpty())
        e.texto = texto;
    else if (!texto.trimmed().isEmpty())
        throw ErroLeitura(QStringLiteral("\"%1\" mistura texto e elementos").arg(e.nome));
    return e;
}

} // namespace

Elemento LerDocumento(const QByteArray &conteudo)
{
    QXmlStreamReader r(conteudo);
    while (!r.atEnd() && !r.isStartElement()) {
        r.readNext();
        if (r.isStartDocument() && r.documentEncoding().compare(QLatin1String("utf-8"), Qt::CaseInsensitive) != 0)
            throw ErroLeitura(QStringLiteral("codificação \"%1\" em vez de utf-8").arg(r.documentEncoding()));
    }
    if (!r.isStartElement())
        throw ErroLeitura(QStringLiteral("documento vazio ou malformado: %1").arg(r.errorString()));
    Elemento raiz = LerElemento(r);
    // Reads on past the root, because a stray element after it is only reported once the reader
    // gets there.
    while (!r.atEnd())
        r.readNext();
    if (r.hasError())
        throw ErroLeitura(QStringLiteral("XML malformado: %1").arg(r.errorString()));
    if (raiz.nome != QLatin1String("MIRTANA"))
        throw ErroLeitura(QStringLiteral("raiz \"%1\" em vez de MIRTANA").arg(raiz.nome));
    return raiz;
}

const Elemento &Elemento::filho(const QString &n) const
{
    const Elemento *achado = nullptr;
    for (const Elemento &f : filhos) {
        if (f.nome != n)
            continue;
        // The search goes on after the first match because a repeated name must raise. The
        // reference returned points into filhos and is good only while this element lives
        // unchanged.
        if (achado)
            throw ErroLeitura(QStringLiteral("\"%1\" repetido em \"%2\"").arg(n, nome));
        achado = &f;
    }
    if (!achado)
        throw ErroLeitura(QStringLiteral("falta \"%1\" em \"%2\"").arg(n, nome));
    return *achado;
}

QList<Elemento> Elemento::todos(const QString &n) const
{
    QList<Elemento> r;
    for (const Elemento &f : filhos) {
        if (f.nome == n)
            r << f;
    }
    return r;
}

void Elemento::exigirFilhos(const QStringList &nomes) const
{
    QStringList achados;
    for (const Elemento &f : filhos)
        achados << f.nome;
    if (achados != nomes)
        throw ErroLeitura(QStringLiteral("\"%1\" tem [%2] em vez de [%3]").arg(nome, achados.join(','), nomes.join(',')));
}

int LerInteiro(const QString &texto, const QString &onde)
{
    static const QRegularExpression forma(QStringLiteral("^-?[0-9]+$"));
    bool ok = false;
    // The pattern refuses what toInt would let through, such as "+5"; ok refuses what has the form
    // but does not fit an int, such as 3000000000.
    const int v = texto.toInt(&ok);
    if (!forma.match(texto).hasMatch() || !ok)
        throw ErroLeitura(QStringLiteral("\"%1\" não é um inteiro: '%2'").arg(onde, texto));
    return v;
}

double LerValor(const QString &texto, const QString &onde)
{
    // The general format of the machine's regional settings: no thousands separator.
    const QString virgula = QRegularExpression::escape(QLocale::system().decimalPoint());
    // With a comma as the separator, "12,50" passes and becomes 12.5 below, while "1.234,50" and
    // "12," raise.
    const QRegularExpression forma(QStringLiteral("^-?[0-9]+(%1[0-9]+)?$").arg(virgula));
    if (!forma.match(texto).hasMatch())
        throw ErroLeitura(QStringLiteral("\"%1\" não é um valor: '%2'").arg(onde, texto));
    QString ponto = texto;
    ponto.replace(QLocale::system().decimalPoint(), QStringLiteral("."));
    return ponto.toDouble();
}

int Elemento::inteiroDe(const QString &n) const
{
    return LerInteiro(textoDe(n), n);
}

bool Elemento::flagDe(const QString &n) const
{
    const QString t = textoDe(n);
    if (t != QLatin1String("-1") && t != QLatin1String("0"))
        throw ErroLeitura(QStringLiteral("\"%1\" não é \"-1\" nem \"0\": '%2'").arg(n, t));
    return t == QLatin1String("-1");
}

double Elemento::valorDe(const QString &n) const
{
    return LerValor(textoDe(n), n);
}

} // namespace ferramentas
