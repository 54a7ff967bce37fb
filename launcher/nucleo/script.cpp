#include "launcher/nucleo/script.h"

#include "common/erro.h"
#include "common/firebird.h"
#include "common/texto.h"
#include "launcher/nucleo/lancador.h"
#include "platform/raiz.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace launcher {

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

// Beside a script: how many of its statements are committed, for the script's exact text.
QString ArquivoAndamento(const QString &script)
{
    return script + QStringLiteral(".andamento");
}

qsizetype InstrucoesFeitas(const QString &script, const QByteArray &resumo)
{
    if (!QFileInfo::exists(ArquivoAndamento(script)))
        return 0;
    const QList<QByteArray> partes = comum::LerArquivo(ArquivoAndamento(script)).trimmed().split(';');
    if (partes.size() != 2 || partes[0] != resumo)
        return 0;
    return qMax<qsizetype>(0, partes[1].toLongLong());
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
    const QByteArray resumo = QCryptographicHash::hash(texto.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QList<InstrucaoScript> instrucoes = DividirScript(comum::DividirLinhas(texto));
    // Every statement commits on its own: after a failure the next start resumes at the
    // statement that failed instead of running the committed ones again.
    const qsizetype feitas = InstrucoesFeitas(caminho, resumo);
    for (qsizetype k = 0; k < instrucoes.size(); ++k) {
        const InstrucaoScript &instrucao = instrucoes[k];
        const QString indice = QString::number(instrucao.ultimaLinha);
        if (k < feitas) {
            RegistrarLog(QStringLiteral("Linha ") + indice + QStringLiteral(" já processada anteriormente."), true);
            continue;
        }
        QString erro = instrucao.erro;
        if (erro.isEmpty())
            erro = ExecutarInstrucao(instrucao.texto, banco);
        if (!erro.isEmpty()) {
            RegistrarLog(QStringLiteral("Erro na linha ") + indice + QStringLiteral(": ") + erro, true);
            try {
                comum::GravarArquivo(ArquivoAndamento(caminho), resumo + ';' + QByteArray::number(k) + "\r\n");
            } catch (const comum::Erro &) {
                // Without the mark the next start runs the whole script again.
            }
            return false;
        }
        RegistrarLog(QStringLiteral("Linha ") + indice + QStringLiteral(" Processada."), true);
    }
    QFile::remove(ArquivoAndamento(caminho));
    return true;
}

QString Lancador::ExecutarInstrucao(const QString &texto, QSqlDatabase banco)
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
    if (erro.isEmpty() && !banco.commit())
        erro = comum::MensagemFirebird(banco.lastError());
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
