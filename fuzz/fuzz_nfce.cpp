// An NFC-e file of the PDV and an invoice's access key. Contract: any bytes give the
// fields or a reason naming the line; the fields are those a document reader finds at
// nfeProc/NFe/infNFe/{emit/CNPJ, ide/cNF, ide/dhEmi} (first element of each name at every
// level); an access key accepted for a file name keeps the file in its month's folder.

#include "fuzz/apoio.h"

#include "sync/nfce.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The same reading by way of a whole document, as an independent witness.
bool Campo(const QDomDocument &doc, const QStringList &caminho, QString *texto)
{
    QDomElement e = doc.documentElement();
    if (e.isNull() || e.localName() != caminho.first())
        return false;
    for (qsizetype i = 1; i < caminho.size(); ++i) {
        QDomElement filho;
        for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
            if (n.isElement() && n.localName() == caminho.at(i)) {
                filho = n.toElement();
                break;
            }
        }
        if (filho.isNull())
            return false;
        e = filho;
    }
    *texto = e.text();
    return true;
}

// The witness document drops every text node that is only white space (Qt's DOM does, XML
// does not: the reader hands every character on), so texts are compared without it.
bool MesmoTexto(const QString &lido, const QString &testemunha)
{
    static const QRegularExpression espaco(QStringLiteral("[ \\t\\r\\n]"));
    return QString(lido).remove(espaco) == QString(testemunha).remove(espaco);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho)
{
    fuzz::PrepararAmbiente();
    const QByteArray bytes = fuzz::Bytes(dados, tamanho);
    QString erro;
    const auto campos = sincronizador::LerCamposNfce(bytes, &erro);
    if (!campos) {
        fuzz::Exigir(erro.contains(QLatin1String("linha")), QStringLiteral("motivo sem a linha: ") + erro);
    } else {
        QDomDocument doc;
        if (doc.setContent(bytes, true)) {
            const QStringList base{QStringLiteral("nfeProc"), QStringLiteral("NFe"), QStringLiteral("infNFe")};
            QString t;
            const bool cnpj = Campo(doc, base + QStringList{QStringLiteral("emit"), QStringLiteral("CNPJ")}, &t);
            fuzz::Exigir(cnpj == campos->cnpjPresente && (!cnpj || MesmoTexto(campos->cnpj, t)), QStringLiteral("CNPJ diferente"));
            const bool cnf = Campo(doc, base + QStringList{QStringLiteral("ide"), QStringLiteral("cNF")}, &t);
            fuzz::Exigir(cnf == campos->cnfPresente && (!cnf || MesmoTexto(campos->cnf, t)), QStringLiteral("cNF diferente"));
            const bool dh = Campo(doc, base + QStringList{QStringLiteral("ide"), QStringLiteral("dhEmi")}, &t);
            fuzz::Exigir(dh == campos->dhEmiPresente && (!dh || MesmoTexto(campos->dhEmi, t)), QStringLiteral("dhEmi diferente"));
        }
    }

    // The same bytes as the access key that names the invoice's file.
    const QString chave = QString::fromUtf8(bytes.left(128)).trimmed();
    if (sincronizador::ChaveSegura(chave)) {
        const QString pasta = QStringLiteral("/raiz/PDV/NFCe/Transmitidas/202401");
        const QString arquivo = QDir::cleanPath(pasta + QLatin1Char('/') + chave + QStringLiteral("-nfe.xml"));
        fuzz::Exigir(QFileInfo(arquivo).path() == pasta, QStringLiteral("a chave \"%1\" sai da pasta: %2").arg(chave, arquivo));
    }
    return 0;
}
