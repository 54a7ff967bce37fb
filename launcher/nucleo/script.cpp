#include "launcher/nucleo/script.h"

#include "platform/erro.h"
#include "common/firebird.h"
#include "common/texto.h"
#include "launcher/nucleo/lancador.h"
#include "platform/raiz.h"
#include "platform/ponto_de_falha.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace launcher {

// Both loops advance the same index: the inner one stops on the line ending in ";", and the outer
// increment steps past it. Empty lines are dropped, inside a statement too, but the recorded index
// still counts them: "A", "", "B;", "" gives the single statement "A\nB;" with index 2.
QList<InstrucaoScript> DividirScript(const QStringList &linhas)
{
    QList<InstrucaoScript> r;
    const int n = int(linhas.size());
    for (int i = 0; i < n - 1; ++i) {
        if (linhas[i].isEmpty())
            continue;
        QStringList partes;
        while (i < n && !linhas[i].endsWith(QLatin1Char(';'))) {
            if (!linhas[i].isEmpty())
                partes << linhas[i];
            ++i;
        }
        // The index now equals the line count, one past the last line. The unfinished text is
        // still appended, with its error, so the complete statements before it run first.
        if (i >= n) {
            r.append({partes.join(QLatin1Char('\n')), i,
                      QStringLiteral("Fim do arquivo antes do ';' que encerra a instrução")});
            break;
        }
        partes << linhas[i];
        r.append({partes.join(QLatin1Char('\n')), i, QString()});
    }
    return r;
}

namespace {

// How many statements of a script are committed is kept in the database itself, in the
// transaction of each statement: a crash between a commit and any mark outside the
// database cannot make a statement run twice.
const QString kTabelaAndamento = QStringLiteral("BRELSYS_SCRIPTS");

// Returns an empty string when the table exists or was created, otherwise the error text. Creation
// gets its own committed transaction because Firebird lets statements use a new table only after
// the commit.
QString GarantirTabelaAndamento(QSqlDatabase banco)
{
    {
        QSqlQuery q(banco);
        // Firebird stores unquoted names in upper case, so the constant must stay upper case to
        // match here.
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '")
                    + kTabelaAndamento + QLatin1Char('\'')))
            return comum::MensagemFirebird(q.lastError());
        if (q.next() && q.value(0).toInt() > 0)
            return QString();
    }
    if (!banco.transaction())
        return comum::MensagemFirebird(banco.lastError());
    QString erro;
    {
        QSqlQuery q(banco);
        if (!q.exec(QStringLiteral("CREATE TABLE ") + kTabelaAndamento
                    + QStringLiteral(" (CHAVE VARCHAR(100) NOT NULL PRIMARY KEY, FEITAS INTEGER NOT NULL)")))
            erro = comum::MensagemFirebird(q.lastError());
    }
    if (erro.isEmpty() && !banco.commit())
        erro = comum::MensagemFirebird(banco.lastError());
    if (!erro.isEmpty())
        banco.rollback();
    return erro;
}

// Returns 0 both for a key without a row and for a failed query; only the error text tells them
// apart, so the caller must check it before trusting the count.
qsizetype InstrucoesFeitas(QSqlDatabase banco, const QString &chave, QString *erro)
{
    QSqlQuery q(banco);
    q.prepare(QStringLiteral("SELECT FEITAS FROM ") + kTabelaAndamento + QStringLiteral(" WHERE CHAVE = ?"));
    q.addBindValue(chave);
    if (!q.exec()) {
        *erro = comum::MensagemFirebird(q.lastError());
        return 0;
    }
    return q.next() ? qMax<qsizetype>(0, q.value(0).toLongLong()) : 0;
}

} // namespace

bool Lancador::ExecutarScript(const QString &caminho, QSqlDatabase banco)
{
    RegistrarLog(QStringLiteral("Executando Linhas do Script: ") + caminho);
    if (!QFileInfo(caminho).isFile()) {
        RegistrarLog(QStringLiteral("Script não encontrado: ") + caminho, true);
        return true;
    }
    const QString texto = comum::LerArquivoTexto(caminho).texto;
    // One record per release and script text.
    const QString chave = QString::number(versaoGeralUp, 'g', 17) + QLatin1Char(':')
                          + QString::fromLatin1(QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha256).toHex());
    const QList<InstrucaoScript> instrucoes = DividirScript(comum::DividirLinhas(texto));
    QString erro = GarantirTabelaAndamento(banco);
    const qsizetype feitas = erro.isEmpty() ? InstrucoesFeitas(banco, chave, &erro) : 0;
    if (!erro.isEmpty()) {
        RegistrarLog(QStringLiteral("Erro ao ler o andamento do script: ") + erro, true);
        return false;
    }
    // Every statement commits on its own: after a failure the next start resumes at the
    // statement that failed instead of running the committed ones again.
    for (qsizetype k = 0; k < instrucoes.size(); ++k) {
        const InstrucaoScript &instrucao = instrucoes[k];
        const QString indice = QString::number(instrucao.ultimaLinha);
        if (k < feitas) {
            RegistrarLog(QStringLiteral("Linha ") + indice + QStringLiteral(" já processada anteriormente."), true);
            continue;
        }
        QString erroInstrucao = instrucao.erro;
        if (erroInstrucao.isEmpty())
            erroInstrucao = ExecutarInstrucao(instrucao.texto, banco, chave, k + 1);
        if (!erroInstrucao.isEmpty()) {
            RegistrarLog(QStringLiteral("Erro na linha ") + indice + QStringLiteral(": ") + erroInstrucao, true);
            return false;
        }
        plataforma::PontoDeFalha("instrucao");
        RegistrarLog(QStringLiteral("Linha ") + indice + QStringLiteral(" Processada."), true);
    }
    return true;
}

// Here the count includes the statement being run. An empty key runs the statement without
// recording progress.
QString Lancador::ExecutarInstrucao(const QString &texto, QSqlDatabase banco, const QString &chave, qsizetype feitas)
{
    // The driver takes one statement without its terminator.
    QString sql = texto;
    sql.chop(1);
    // A row that the PDV holds is waited for only so long.
    const comum::LimiteEspera espera(banco, std::chrono::milliseconds(m_config.tempoLimiteBancoMs));
    if (!banco.transaction())
        return comum::MensagemFirebird(banco.lastError());
    QString erro;
    {
        QSqlQuery q(banco);
        if (!q.exec(sql))
            erro = comum::MensagemFirebird(q.lastError());
    }
    // Written before the commit, in the statement's own transaction; committing it separately
    // could leave a statement applied but not counted.
    if (erro.isEmpty() && !chave.isEmpty()) {
        QSqlQuery q(banco);
        q.prepare(QStringLiteral("UPDATE OR INSERT INTO ") + kTabelaAndamento
                  + QStringLiteral(" (CHAVE, FEITAS) VALUES (?, ?) MATCHING (CHAVE)"));
        q.addBindValue(chave);
        q.addBindValue(int(feitas));
        if (!q.exec())
            erro = comum::MensagemFirebird(q.lastError());
    }
    if (erro.isEmpty() && !banco.commit())
        erro = comum::MensagemFirebird(banco.lastError());
    // Also reached when the commit itself fails. The database's message is substituted last, so a
    // "%" sequence in it is not taken for a placeholder.
    if (!erro.isEmpty()) {
        banco.rollback();
        if (espera.expirou())
            erro = QStringLiteral("sem resposta do banco em %1 ms (%2)").arg(m_config.tempoLimiteBancoMs).arg(erro);
    }
    return erro;
}

bool Lancador::AplicarScriptServidor(const QString &script)
{
    const QString base = plataforma::CaminhoLocal(QStringLiteral("C:\\Vivivozoza\\Server\\BD\\BASE.FDB"));
    if (!QFileInfo(base).isFile()) {
        RegistrarLog(QStringLiteral("Banco do servidor não encontrado, script ignorado: ") + script, true);
        return true;
    }
    static const QString kConexao = QStringLiteral("servidor_script");
    bool ok = false;
    if (QFileInfo(script).isFile() && !ConferirAntesDeExecutar(script, Execucao::DaRelease)) {
        scriptPendente = true;
        RegistrarLog(QStringLiteral("O script ") + script
                     + QStringLiteral(" não foi aplicado; a atualização fica pendente para a próxima inicialização."));
        return false;
    }
    try {
        QSqlDatabase banco = comum::AbrirFirebird(kConexao, EnderecoBanco(m_config, base), QStringLiteral("SYSDBA"),
                                                  m_config.senhaFirebird,
                                                  std::chrono::milliseconds(m_config.tempoLimiteBancoMs));
        ok = ExecutarScript(script, banco);
    } catch (const comum::Erro &e) {
        RegistrarLog(QStringLiteral("Erro ao conectar no banco do servidor: ") + e.mensagem());
    }
    comum::FecharFirebird(kConexao);
    if (!ok) {
        scriptPendente = true;
        RegistrarLog(QStringLiteral("O script ") + script
                     + QStringLiteral(" não foi aplicado; a atualização fica pendente para a próxima inicialização."));
    }
    return ok;
}

} // namespace launcher
