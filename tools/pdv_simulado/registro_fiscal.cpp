/*
 * Records a sale for the fiscal side in two places, an NFC-e XML file in a month folder and a
 * "cupom" row in Firebird, and turns a till closing into one WEB_FECHAMENTOS row. File name, XML
 * and row share one access key, computed from the sale's number and month and the configured CNPJ.
 * Statements go through executar(), which takes its connection from banco() and reopens it once
 * after a failure. The count and total since the last closing live in the object: a sale adds to
 * them after its row is committed, and a closing clears them after its own.
 */
#include "tools/pdv_simulado/registro_fiscal.h"

#include "platform/erro.h"
#include "common/ini.h"
#include "common/texto.h"
#include "platform/gravacao.h"
#include "platform/encerramento.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace ferramentas {

namespace {

// An empty value counts as missing, so a key written without a value stops the start just as an
// absent one does.
QString Obrigatorio(const comum::ArquivoIni &ini, const char *chave)
{
    const QString v = ini.lerTexto(QStringLiteral("registro"), QString::fromLatin1(chave));
    if (v.isEmpty())
        throw comum::Erro(QStringLiteral("Configuração do registro fiscal sem \"%1\"").arg(QLatin1String(chave)));
    return v;
}

// Number 42 gives cNF "00000042", the same eight digits chave() puts before the check digit. The
// texts go into one arg() call, which fills the markers in a single pass, so a "%" inside a value
// is not taken for a marker; %1 and %7 are each used twice.
QByteArray XmlNfce(const QString &chave, const QString &cnpj, int numero, const VendaFiscal &v)
{
    const QString cnf = QString::number(numero).rightJustified(8, QLatin1Char('0'));
    const QString valor = QString::number(v.total, 'f', 2);
    // A local QDateTime prints its ISO date without an offset; converting it to an explicit offset
    // makes dhEmi end in one, such as "-03:00".
    const QString dh = v.quando.toOffsetFromUtc(v.quando.offsetFromUtc()).toString(Qt::ISODate);
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">\n"
               "<NFe><infNFe Id=\"NFe%1\" versao=\"4.00\">\n"
               "<ide><cUF>35</cUF><cNF>%2</cNF><natOp>VENDA</natOp><mod>65</mod><serie>1</serie>"
               "<nNF>%3</nNF><dhEmi>%4</dhEmi><tpNF>1</tpNF></ide>\n"
               "<emit><CNPJ>%5</CNPJ><xNome>Loja de Sucos</xNome></emit>\n"
               "<det nItem=\"1\"><prod><cProd>1</cProd><xProd>BATIDOS (%6)</xProd><vProd>%7</vProd></prod></det>\n"
               "<total><ICMSTot><vNF>%7</vNF></ICMSTot></total>\n"
               "</infNFe></NFe>\n"
               "<protNFe versao=\"4.00\"><infProt><chNFe>%1</chNFe><cStat>100</cStat></infProt></protNFe>\n"
               "</nfeProc>\n")
        .arg(chave, cnf, QString::number(numero), dh, cnpj, QString::number(v.batidos), valor)
        .toUtf8();
}

} // namespace

ConfiguracaoRegistro LerConfiguracaoRegistro(const QString &arquivo)
{
    const comum::ArquivoIni ini(arquivo);
    ConfiguracaoRegistro c;
    c.hostFirebird = Obrigatorio(ini, "hostFirebird");
    c.banco = Obrigatorio(ini, "banco");
    c.senha = Obrigatorio(ini, "senha");
    c.pastaNfce = Obrigatorio(ini, "pastaNfce");
    c.cnpj = Obrigatorio(ini, "cnpj");
    return c;
}

// Qt keeps its connections in one table per process, by name, and adding a name again replaces the
// connection there. The counter gives each object a name of its own.
RegistroFiscal::RegistroFiscal(ConfiguracaoRegistro config)
    : m_config(std::move(config))
{
    static QAtomicInt contador;
    m_conexao = QStringLiteral("registro_fiscal_%1").arg(contador.fetchAndAddRelaxed(1));
}

RegistroFiscal::~RegistroFiscal()
{
    if (QSqlDatabase::contains(m_conexao)) {
        // The handle is a temporary that is gone by the end of this statement; one still alive
        // would make removeDatabase() warn that the connection is in use. The "false" keeps Qt
        // from opening a closed connection just to close it.
        QSqlDatabase::database(m_conexao, false).close();
        QSqlDatabase::removeDatabase(m_conexao);
    }
}

// Padding and right() hold each field to its width, so the text before the check digit has
// 2+4+14+5+9+1+8 = 43 digits and the key 44. The CNPJ must be digits only, since digitValue()
// gives -1 for other characters.
QString RegistroFiscal::chave(int numero, const QDateTime &quando) const
{
    // cUF, AAMM, CNPJ, model 65, series 001, number, emission type 1, cNF, check digit.
    const QString semDv = QStringLiteral("35") + quando.toString(QStringLiteral("yyMM"))
                          + m_config.cnpj.rightJustified(14, QLatin1Char('0')).right(14) + QStringLiteral("65001")
                          + QString::number(numero).rightJustified(9, QLatin1Char('0')).right(9) + QStringLiteral("1")
                          + QString::number(numero).rightJustified(8, QLatin1Char('0')).right(8);
    int soma = 0;
    int peso = 2;
    // Weights run from the last digit leftwards, 2 to 9 and then 2 again: a key ending in "41"
    // starts the sum with 1*2 + 4*3 = 14.
    for (qsizetype i = semDv.size() - 1; i >= 0; --i) {
        soma += semDv.at(i).digitValue() * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    // A remainder of 4 gives digit 7; 0 and 1 would give 11 and 10, which do not fit one digit, so
    // they become 0.
    return semDv + QString::number(resto < 2 ? 0 : 11 - resto);
}

QString RegistroFiscal::arquivoNfce(int numero, const QDateTime &quando) const
{
    return QDir(m_config.pastaNfce).filePath(QStringLiteral("Transmitidas/") + quando.toString(QStringLiteral("yyyyMM"))
                                             + QLatin1Char('/') + chave(numero, quando) + QStringLiteral("-nfe.xml"));
}

QSqlDatabase RegistroFiscal::banco()
{
    // "false" leaves opening to the block below, where the settings are applied and the end
    // signals restored.
    QSqlDatabase db = QSqlDatabase::contains(m_conexao) ? QSqlDatabase::database(m_conexao, false)
                                                         : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_conexao);
    if (!db.isOpen()) {
        db.setHostName(m_config.hostFirebird);
        db.setDatabaseName(m_config.banco);
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setPassword(m_config.senha);
        // The result is kept aside so that the signals are restored after a failed attempt too,
        // before the exception leaves.
        const bool aberto = db.open();
        // The client library takes over the end signals at its first connection.
        plataforma::ReafirmarEncerramento();
        if (!aberto)
            throw comum::Erro(QStringLiteral("Banco do PDV indisponível: ") + db.lastError().text());
    }
    return db;
}

// One statement in a transaction of its own: it is committed whole or rolled back, and either
// failure is raised with the driver's text.
void RegistroFiscal::executarUmaVez(const QString &sql, const QVariantList &parametros)
{
    QSqlDatabase db = banco();
    if (!db.transaction())
        throw comum::Erro(QStringLiteral("Transação no banco do PDV: ") + db.lastError().text());
    QSqlQuery q(db);
    bool ok = q.prepare(sql);
    for (const QVariant &p : parametros)
        q.addBindValue(p);
    ok = ok && q.exec();
    // Read before finish(), which can clear the error, and before the rollback. finish() then
    // releases the statement ahead of the end of the transaction.
    const QString erro = q.lastError().text();
    q.finish();
    if (!ok) {
        db.rollback();
        throw comum::Erro(QStringLiteral("Gravação no banco do PDV: ") + erro);
    }
    if (!db.commit())
        throw comum::Erro(QStringLiteral("Gravação no banco do PDV: ") + db.lastError().text());
}

// Runs the statement at most twice: once the connection is closed here, banco() finds it so and
// opens it anew for the second attempt.
void RegistroFiscal::executar(const QString &sql, const QVariantList &parametros)
{
    try {
        executarUmaVez(sql, parametros);
    } catch (const comum::Erro &) {
        // A connection the server dropped (a restart) is only found when it is used: open
        // it again and try once more; a second failure is the sale's.
        QSqlDatabase::database(m_conexao, false).close();
        ++m_reconexoes;
        executarUmaVez(sql, parametros);
    }
}

void RegistroFiscal::registrarVenda(const VendaFiscal &venda)
{
    const QString arquivo = arquivoNfce(venda.numero, venda.quando);
    // A month's new folder reaches the disk with its name, as the file in it does: after a
    // power cut no recorded sale is left without its invoice.
    QString motivo;
    if (!plataforma::CriarPasta(QFileInfo(arquivo).path(), &motivo))
        throw comum::Erro(QStringLiteral("Pasta das notas %1: %2").arg(QFileInfo(arquivo).path(), motivo));
    // Should the row fail, this file stays; the same number in the same month leads to the same
    // path again.
    comum::GravarArquivo(arquivo, XmlNfce(chave(venda.numero, venda.quando), m_config.cnpj, venda.numero, venda));
    executar(QStringLiteral("insert into cupom (id, nfce_num, chave_nfce, data, hora, valor, cancelado, offline, web_ex)"
                            " values (next value for gen_cupom, ?, ?, ?, ?, ?, 0, 0, 0)"),
             {venda.numero, chave(venda.numero, venda.quando), venda.quando.date(), venda.quando.time(), venda.total});
    // Reached only once the row is committed, so a sale answered "ERRO" is not in the next
    // closing.
    ++m_vendasDesdeFechamento;
    m_totalDesdeFechamento += venda.total;
}

// Sales of 31.80 and 10 since the last closing give "vendas":2 and "total":41.80. With no sale in
// between, a row is still written, with 0 and 0.00.
void RegistroFiscal::fecharCaixa(const QDateTime &quando)
{
    const QString json = QStringLiteral("{\"cnpj\":\"%1\",\"data\":\"%2\",\"vendas\":%3,\"total\":%4}")
                             .arg(m_config.cnpj, quando.toString(Qt::ISODate))
                             .arg(m_vendasDesdeFechamento)
                             .arg(QString::number(m_totalDesdeFechamento, 'f', 2));
    executar(QStringLiteral("insert into WEB_FECHAMENTOS (codigo, json, ex) values (next value for gen_fechamento, ?, 0)"),
             {json});
    // Cleared only after the insert: if it raises, the figures stay for the next attempt.
    m_vendasDesdeFechamento = 0;
    m_totalDesdeFechamento = 0;
}

} // namespace ferramentas
