/*
 * Normalises customer text, searches the customer list with it and writes the chosen
 * identification into the sale. The search text and the fields it is compared with both go through
 * NormalizarTexto, so "123.456" finds a CPF stored as "12345678909". The identification functions
 * set their own fields of TVenda and reset no others, so switching from a name to a document needs
 * the earlier identification cleared first.
 */
#include "terminal/operacoes/clientes.h"

#include "common/digitos.h"

namespace mirtana {

namespace {

// Built once, on the first call, because NormalizarTexto consults it for each character. The
// apostrophe is not listed, so "D'Avila" keeps it.
const QString &Removidos()
{
    static const QString removidos = [] {
        QString r;
        for (char16_t c : {u'!', u'"', u'#', u'$', u'%', u'&', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/', u':', u';',
                           u'<', u'=', u'>', u'?', u'@', u'[', u'\\', u']', u'^', u'_', u'`', u'{', u'|', u'}', u'~',
                           u'\u00A3', u'\u00A8', u'\u00AA', u'\u00AE', u'\u00B4', u'\u00B5', u'\u00BA', u'\u00BC',
                           u'\u00BD', u'\u00BF', u'\u00C6', u'\u00D8', u'\u00DD', u'\u00DF', u'\u00E6', u'\u00F8',
                           u'\u00FD', u'\u00FE', u'\u0192'})
            r.append(QChar(c));
        return r;
    }();
    return removidos;
}

// Each row maps all the letters of one string to a single plain letter. A character found in no
// row comes back unchanged, which is how digits, spaces and letters such as "ê" pass through.
QChar Substituto(QChar c)
{
    static const struct
    {
        const char16_t *de;
        char16_t por;
    } tabela[] = {
        {u"áàãâä", u'a'}, {u"ÁÀÃÂÄ", u'A'}, {u"éè", u'e'}, {u"ÉÈ", u'E'}, {u"íì", u'i'}, {u"ÍÌ", u'I'},
        {u"óòöõô", u'o'}, {u"ÓÒÖÕÔ", u'O'}, {u"úùüÚÙÜ", u'u'}, {u"ç", u'c'}, {u"Ç", u'C'}, {u"ñ", u'n'}, {u"Ñ", u'N'},
    };
    for (const auto &linha : tabela) {
        // The scan ends at the zero that terminates the row's string.
        for (const char16_t *p = linha.de; *p; ++p) {
            if (c.unicode() == *p)
                return QChar(linha.por);
        }
    }
    return c;
}

} // namespace

QString NormalizarTexto(const QString &texto)
{
    QString r;
    r.reserve(texto.size());
    for (const QChar c : texto) {
        const QChar s = Substituto(c);
        if (!Removidos().contains(s))
            r.append(s);
    }
    return r;
}

QList<TCliente> ProcurarClientes(const QString &busca, const QList<TCliente> &clientes)
{
    QList<TCliente> r;
    const QString s = NormalizarTexto(busca);
    // Every string contains the empty string, so without this test a search for "..." would list
    // every customer.
    if (s.isEmpty())
        return r;
    for (const TCliente &c : clientes) {
        for (const QString *campo : {&c.nome, &c.cpf, &c.cep, &c.telefone1, &c.telefone2, &c.telefone3}) {
            if (NormalizarTexto(*campo).contains(s, Qt::CaseInsensitive)) {
                r.append(c);
                // One matching field is enough; going on would add the same customer again for a
                // second match.
                break;
            }
        }
    }
    return r;
}

QString TextoCliente(const TCliente &c)
{
    return QStringList{QStringLiteral("Nome: ") + c.nome,
                       QStringLiteral("CPF/CNPJ: ") + c.cpf,
                       QStringLiteral("Endereço: ") + c.endereco,
                       QStringLiteral("Num: ") + c.numero,
                       QStringLiteral("Complemento: ") + c.complemento,
                       QStringLiteral("Bairro: ") + c.bairro,
                       QStringLiteral("Cidade: ") + c.cidade,
                       QStringLiteral("CEP: ") + c.cep,
                       QStringLiteral("Telefone 1: ") + c.telefone1,
                       QStringLiteral("Telefone 2: ") + c.telefone2,
                       QStringLiteral("Telefone 3: ") + c.telefone3}
        .join(QStringLiteral("\r\n"));
}

TIdentificacaoAvulsa AnalisarIdentificacaoAvulsa(const QString &texto)
{
    TIdentificacaoAvulsa r;
    r.digitos = comum::SomenteNumeros(texto);
    // Length alone decides and check digits are not verified: "123.456.789-00" leaves 11 digits
    // and counts as a document.
    r.documento = r.digitos.size() == 11 || r.digitos.size() == 14;
    return r;
}

void IdentificarPorDocumento(TVenda &venda, const QString &digitos)
{
    venda.bCliSomenteCPF = true;
    venda.sCliCPF = digitos;
}

void IdentificarPorNome(TVenda &venda, const QString &nome)
{
    // Set for a name as well as for a document; bENome is what tells the two apart.
    venda.bCliSomenteCPF = true;
    venda.bENome = true;
    venda.sCliNome = nome;
}

bool SelecionarCliente(TVenda &venda, const TCliente &cliente)
{
    if (cliente.cpf.isEmpty())
        return false;
    // The sale is written only after the code has proved to be an integer, so a false result
    // leaves the earlier selection as it was.
    bool ok = false;
    const int codigo = cliente.codigo.toInt(&ok);
    if (!ok)
        return false;
    venda.iCodCliente = codigo;
    return true;
}

} // namespace mirtana
