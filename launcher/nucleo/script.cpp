#include "launcher/nucleo/script.h"

#include "common/erro.h"
#include "common/texto.h"
#include "launcher/nucleo/lancador.h"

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

void Lancador::ExecutarScript(const QString &caminho, QSqlDatabase banco)
{
    RegistrarLog(QStringLiteral("Executando Linhas do Script: ") + caminho);
    if (!QFileInfo(caminho).isFile()) {
        RegistrarLog(QStringLiteral("Script não encontrado: ") + caminho, true);
        return;
    }
    const QStringList linhas = comum::DividirLinhas(comum::LerArquivoTexto(caminho).texto);
    for (const InstrucaoScript &instrucao : DividirScript(linhas)) {
        const QString indice = QString::number(instrucao.ultimaLinha);
        if (!instrucao.erro.isEmpty()) {
            RegistrarLog(QStringLiteral("Erro na linha ") + indice + QStringLiteral(": ") + instrucao.erro, true);
            continue;
        }
        // The driver takes one statement without its terminator.
        QString sql = instrucao.texto;
        sql.chop(1);
        if (!banco.transaction()) {
            RegistrarLog(QStringLiteral("Erro na linha ") + indice + QStringLiteral(": ") + banco.lastError().text(), true);
            continue;
        }
        QString erro;
        {
            QSqlQuery q(banco);
            if (!q.exec(sql))
                erro = q.lastError().text();
        }
        if (erro.isEmpty() && !banco.commit())
            erro = banco.lastError().text();
        if (!erro.isEmpty()) {
            banco.rollback();
            RegistrarLog(QStringLiteral("Erro na linha ") + indice + QStringLiteral(": ") + erro, true);
            continue;
        }
        RegistrarLog(QStringLiteral("Linha ") + indice + QStringLiteral(" Processada."), true);
    }
}

} // namespace launcher
