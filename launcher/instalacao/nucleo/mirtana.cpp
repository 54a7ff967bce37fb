#include "launcher/instalacao/nucleo/mirtana.h"

#include "common/digitos.h"
#include "platform/erro.h"
#include "common/firebird.h"
#include "common/ini.h"
#include "common/texto.h"
#include "launcher/instalacao/nucleo/firebird.h"
#include "launcher/instalacao/nucleo/instalacao.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/bancoweb.h"
#include "launcher/nucleo/lancador.h"
#include "platform/raiz.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <optional>

namespace launcher::instalacao {

namespace {

const QString kConexaoServidor = QStringLiteral("mirtana_servidor");
const QString kConexaoWeb = QStringLiteral("mirtana_web");

QString Raiz()
{
    return plataforma::RaizInstalacao();
}

// Prefers the database's own words. An error raised by the driver alone may carry none, and then
// Qt's general text is used.
QString MensagemSql(const QSqlError &e)
{
    const QString t = e.databaseText().trimmed();
    return t.isEmpty() ? e.text().trimmed() : t;
}

// A column that is NULL or absent reads as empty text or false, since Qt converts an invalid value
// that way.
struct LojaMirtana
{
    QString formasAdc;
    bool promo1 = false;
    bool promo2 = false;
    bool attCafe = false;
};

// Closes its connections whatever way the adjustments end.
struct Conexoes
{
    // A member, so it is destroyed after the destructor's body: the temporary file outlasts the
    // web connection opened with it.
    std::unique_ptr<QTemporaryFile> opcoesWeb;

    ~Conexoes()
    {
        FecharFirebird(kConexaoServidor);
        // The adjustments may end before the web connection is created, so the name is tested
        // first. The false argument fetches the handle without opening the connection, and that
        // temporary handle is gone before the removal.
        if (QSqlDatabase::contains(kConexaoWeb)) {
            QSqlDatabase::database(kConexaoWeb, false).close();
            QSqlDatabase::removeDatabase(kConexaoWeb);
        }
    }
};

// The caller keeps `opcoes` for as long as the connection lives. If opening throws, the name is
// already registered, and Conexoes removes it.
QSqlDatabase AbrirWeb(const Configuracao &c, std::unique_ptr<QTemporaryFile> &opcoes)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), kConexaoWeb);
    AbrirConexaoWeb(db, c, opcoes);
    return db;
}

// No row for the CNPJ is a normal answer, given as nullopt; a failing query throws. Of several
// rows the first is used.
std::optional<LojaMirtana> LerLoja(QSqlDatabase web, const QString &cnpj)
{
    QSqlQuery q(web);
    q.prepare(QStringLiteral("select * from mirtana_lojas where cnpj = :cnpj"));
    q.bindValue(QStringLiteral(":cnpj"), cnpj);
    if (!q.exec())
        throw comum::Erro(MensagemSql(q.lastError()));
    if (!q.next())
        return std::nullopt;
    const QSqlRecord r = q.record();
    LojaMirtana loja;
    loja.formasAdc = r.value(QStringLiteral("formas_adc")).toString();
    loja.promo1 = r.value(QStringLiteral("promo_a1")).toInt() != 0;
    loja.promo2 = r.value(QStringLiteral("promo_a2")).toInt() != 0;
    loja.attCafe = r.value(QStringLiteral("att_cafe")).toInt() != 0;
    return loja;
}

bool CodigoExiste(QSqlDatabase db, const QString &codigo, std::chrono::milliseconds limite)
{
    const comum::LimiteEspera espera(db, limite);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM C000014 WHERE CODIGO = :CODIGO"));
    q.bindValue(QStringLiteral(":CODIGO"), codigo);
    // A COUNT query yields a row even when the count is 0, so a missing row is treated as an error
    // too.
    if (!q.exec() || !q.next())
        throw comum::Erro(MensagemSql(q.lastError()));
    return q.value(0).toInt() > 0;
}

// Each form has a transaction of its own, so forms committed earlier stay when a later one fails.
void InserirForma(QSqlDatabase db, const QString &codigo, const QString &nome, std::chrono::milliseconds limite)
{
    const comum::LimiteEspera espera(db, limite);
    if (!db.transaction())
        throw comum::Erro(MensagemSql(db.lastError()));
    // Carries the message out of the query's block: the statement must be finished before the
    // commit or rollback.
    QString erro;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO C000014 (CODIGO, FORMAPGTO, TIPO) VALUES (:CODIGO, :DESC, 10)"));
        q.bindValue(QStringLiteral(":CODIGO"), codigo);
        q.bindValue(QStringLiteral(":DESC"), nome);
        if (!q.exec())
            erro = MensagemSql(q.lastError());
    }
    if (erro.isEmpty() && !db.commit())
        erro = MensagemSql(db.lastError());
    if (!erro.isEmpty()) {
        db.rollback();
        throw comum::Erro(erro);
    }
}

// A line of "Formas.txt" names its form in its first field.
bool FormaListada(const QStringList &linhas, const QString &nome)
{
    for (const QString &linha : linhas) {
        // The whole first field must match, case included: "Vale;1" names "Vale" but not "Vale
        // Extra". A line without a semicolon counts whole, so a name appended on its own is found
        // at the next start.
        if (linha.section(QLatin1Char(';'), 0, 0) == nome)
            return true;
    }
    return false;
}

} // namespace

QString CodigoFormaAdicional(int posicao)
{
    // The number is not padded: 3 gives "000103" and 12 gives "0001012".
    return QStringLiteral("00010") + QString::number(posicao);
}

void VerificarArquivosMirtana(Lancador &l)
{
    // Set before the list is applied, because the test after AplicarListagem reads it as the
    // outcome of that call.
    l.atualizacaoOk = true;
    l.RegistrarLog(QStringLiteral("Verificando arquivos do Mirtana..."));
    // Creates missing parents too and accepts a folder that already exists. The adjustments later
    // look for their files in it.
    QDir().mkpath(plataforma::CaminhoLocal(QStringLiteral("PDV\\mirtana_module")));
    const QStringList lista = comum::DividirLinhas(
        comum::LerArquivoTexto(plataforma::ResolverSemCaixa(Raiz(), QStringLiteral("ListaArquivosMirtana.txt"))).texto);
    l.AplicarListagem(lista, QStringLiteral("Mirtana/"), false, false);
    if (!l.atualizacaoOk)
        return;
    // The chain's script runs only as the maker signed it, as the release's own script.
    l.AplicarNoBanco(ChavePublicaDoTexto(l.configuracao().chavePublicaRelease) ? QStringLiteral("PDV\\SQL MIRTANA.fsql")
                                                                                : QString());
    AplicarModificacoesMirtana(l);
}

void AplicarModificacoesMirtana(Lancador &l)
{
    l.RegistrarLog(QStringLiteral("Procurando por modificações especiais Mirtana..."));
    Conexoes conexoes;
    try {
        const Configuracao &c = l.configuracao();
        QSqlDatabase servidor = AbrirFirebird(kConexaoServidor, c, CaminhoBaseServidor());
        // The server database's statements never wait without end on a row or a server.
        const std::chrono::milliseconds limite(c.tempoLimiteBancoMs);
        QString cnpj;
        {
            const comum::LimiteEspera espera(servidor, limite);
            QSqlQuery q(servidor);
            if (!q.exec(QStringLiteral("select cnpj from c000004")))
                throw comum::Erro(MensagemSql(q.lastError()));
            if (q.next())
                cnpj = comum::SomenteNumeros(q.value(0).toString());
        }

        const std::optional<LojaMirtana> loja = LerLoja(AbrirWeb(c, conexoes.opcoesWeb), cnpj);
        if (!loja)
            return;
        l.RegistrarLog(QStringLiteral("Modificações encontradas."));

        const QString pasta = plataforma::CaminhoLocal(QStringLiteral("PDV\\mirtana_module"));
        if (!loja->formasAdc.isEmpty()) {
            const QString formas = plataforma::ResolverSemCaixa(pasta, QStringLiteral("Formas.txt"));
            const comum::TextoLido lido = comum::LerArquivoTexto(formas);
            QStringList linhas = comum::DividirLinhas(lido.texto);
            const QStringList itens = loja->formasAdc.split(QLatin1Char(';'));
            for (int p = 0; p < itens.size(); ++p) {
                const QString &item = itens[p];
                if (item.isEmpty())
                    continue;
                // The adjustments run at every start: what an earlier start added stays once.
                const QString codigo = CodigoFormaAdicional(p);
                if (!CodigoExiste(servidor, codigo, limite))
                    InserirForma(servidor, codigo, item, limite);
                if (!FormaListada(linhas, item))
                    linhas << item;
            }
            comum::GravarArquivoTexto(formas, comum::JuntarLinhas(linhas), lido.codificacao);
        }

        comum::ArquivoIni config(plataforma::ResolverSemCaixa(pasta, QStringLiteral("MirtanaConfig.ini")));
        auto bit = [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };
        config.gravarTexto(QStringLiteral("CONFIG"), QStringLiteral("promo1"), bit(loja->promo1));
        config.gravarTexto(QStringLiteral("CONFIG"), QStringLiteral("promo2"), bit(loja->promo2));
        config.gravarTexto(QStringLiteral("CONFIG"), QStringLiteral("att_cafe"), bit(loja->attCafe));
    } catch (const comum::Erro &e) {
        l.RegistrarLog(QStringLiteral("Erro ao processar configurações do cliente: ") + e.mensagem());
    }
}

} // namespace launcher::instalacao
