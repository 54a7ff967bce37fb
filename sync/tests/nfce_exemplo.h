/*
 * Builds a small authorised invoice in memory and writes files to disk, so a test can lay out a
 * folder tree with one call per file.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// NFC-e files as the PDV writes them, for the synchroniser's tests and benchmark.
namespace exemplo {

// Only the CNPJ, cNF, issue date and the tail of the product name vary; `extra` is inserted
// without escaping, so it must be valid XML text.
inline QByteArray Nfce(const QString &cnpj, const QString &cnf, const QString &dhEmi = "2026-12-14T10:30:00-03:00",
                       const QString &extra = QString())
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">\n"
               "<NFe><infNFe Id=\"NFe35261212345678000199650010000001231000001234\" versao=\"4.00\">\n"
               "<ide><cUF>35</cUF><cNF>%2</cNF><natOp>VENDA</natOp><mod>65</mod><serie>1</serie>"
               "<nNF>123</nNF><dhEmi>%3</dhEmi><tpNF>1</tpNF></ide>\n"
               "<emit><CNPJ>%1</CNPJ><xNome>Loja de Sucos</xNome></emit>\n"
               "<det nItem=\"1\"><prod><cProd>1</cProd><xProd>SUCO LARANJA 500ML%4</xProd>"
               "<vProd>12.50</vProd></prod></det>\n"
               "<total><ICMSTot><vNF>12.50</vNF></ICMSTot></total>\n"
               "</infNFe></NFe>\n"
               "<protNFe versao=\"4.00\"><infProt><chNFe>35261212345678000199650010000001231000001234</chNFe>"
               "<cStat>100</cStat></infProt></protNFe>\n"
               "</nfeProc>\n")
        .arg(cnpj, cnf, dhEmi, extra)
        .toUtf8();
}

inline void Gravar(const QString &caminho, const QByteArray &conteudo)
{
    QDir().mkpath(QFileInfo(caminho).path());
    QFile f(caminho);
    // WriteOnly empties an existing file, so a second call rewrites it in place.
    if (f.open(QIODevice::WriteOnly))
        f.write(conteudo);
}

} // namespace exemplo
