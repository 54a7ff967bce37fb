#include "sync/sincronizador.h"

#include "common/digitos.h"
#include "platform/erro.h"
#include "common/firebird.h"
#include "common/relogio.h"
#include "common/texto.h"
#include "platform/encerramento.h"
#include "platform/raiz.h"
#include "sync/envio.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <limits>
#include <optional>

namespace sincronizador {

namespace {

// Ends in a separator because folder names are appended directly. Both users pass the result
// through plataforma::CaminhoLocal() before it reaches the disk.
const QString kPastaNfce = QStringLiteral("C:\\ViviVozoza\\PDV\\NFCe\\");

// A failure of the database itself: the connection is opened again before the next pass.
struct ErroBanco : comum::Erro
{
    using comum::Erro::Erro;
};

// The service asked for a pause, or did not answer: the pass ends, logged at the point of failure.
struct ServicoEmPausa : comum::Erro
{
    using comum::Erro::Erro;
};

// "Retry-After": seconds, or the moment as an HTTP date; nothing when absent or unreadable.
std::optional<qint64> TentarDepoisMs(const QByteArray &valor)
{
    const QByteArray t = valor.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 segundos = t.toLongLong(&ok);
    if (ok)
        return segundos >= 0 && segundos < std::numeric_limits<qint64>::max() / 1000 ? std::optional<qint64>(segundos * 1000)
                                                                                     : std::nullopt;
    const QDateTime quando = QDateTime::fromString(QString::fromLatin1(t), Qt::RFC2822Date);
    if (!quando.isValid())
        return std::nullopt;
    return qMax<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(quando));
}

QString Segundos(qint64 ms)
{
    return QString::number((ms + 999) / 1000);
}

QString ErroSql(const QString &oque, const QSqlError &e)
{
    return QStringLiteral("Erro no banco de dados (%1): %2").arg(oque, e.text());
}

// Runs one statement in a transaction of its own and returns the rows in memory, so neither a
// cursor nor a transaction stays open while the caller spends time on uploads.
QList<QSqlRecord> Consultar(QSqlDatabase &db, const QString &sql, std::chrono::milliseconds limite)
{
    const comum::LimiteEspera espera(db, limite);
    if (!db.transaction())
        throw ErroBanco(ErroSql(sql, db.lastError()));
    QList<QSqlRecord> linhas;
    {
        // The block destroys the query before the commit, so no open result set outlives its
        // transaction.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            // Copied first, so that finish() and rollback() cannot replace the error to be
            // reported.
            const QSqlError e = q.lastError();
            q.finish();
            db.rollback();
            throw ErroBanco(ErroSql(sql, e));
        }
        while (q.next())
            linhas.append(q.record());
    }
    db.commit();
    return linhas;
}

// Primary-key columns of a table, so an update touches exactly the row that was read.
QStringList ChavePrimaria(QSqlDatabase &db, const QString &tabela, std::chrono::milliseconds limite)
{
    const comum::LimiteEspera espera(db, limite);
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "select trim(s.rdb$field_name) from rdb$relation_constraints c "
        "join rdb$index_segments s on s.rdb$index_name = c.rdb$index_name "
        "where c.rdb$relation_name = ? and c.rdb$constraint_type = 'PRIMARY KEY' "
        "order by s.rdb$field_position"));
    // Firebird stores unquoted names in upper case, and this comparison is case-sensitive.
    q.addBindValue(tabela.toUpper());
    QStringList campos;
    // A failed query gives the same empty list as a table without a primary key, and
    // AtualizarLinha() then uses its semChave columns.
    if (q.exec()) {
        while (q.next())
            campos << q.value(0).toString();
    }
    return campos;
}

// Updates the row that was read and commits at once. Without a primary key the row is
// found by the columns that identify it for the PDV.
void AtualizarLinha(QSqlDatabase &db, const QString &tabela, const QString &atribuicao,
                    const QVariantList &valores, const QSqlRecord &linha, const QStringList &semChave,
                    std::chrono::milliseconds limite)
{
    QStringList campos = ChavePrimaria(db, tabela, limite);
    if (campos.isEmpty())
        campos = semChave;
    QString sql = QStringLiteral("update %1 set %2 where ").arg(tabela, atribuicao);
    // Placeholders are bound by position: the values of the set clause come first, then those of
    // the where clause in the order the loop appends them.
    QVariantList params = valores;
    for (qsizetype i = 0; i < campos.size(); ++i) {
        if (i > 0)
            sql += QLatin1String(" and ");
        // With "= ?" a null column would match no row; this form treats two nulls as equal. With
        // codigo as the key, the text becomes "update WEB_FECHAMENTOS set ex = 1 where codigo is
        // not distinct from ?".
        sql += campos[i] + QLatin1String(" is not distinct from ?");
        params << linha.value(campos[i]);
    }
    // A row that the PDV holds is waited for only so long.
    const comum::LimiteEspera espera(db, limite);
    if (!db.transaction())
        throw ErroBanco(ErroSql(sql, db.lastError()));
    QSqlQuery q(db);
    bool ok = q.prepare(sql);
    for (const QVariant &p : params)
        q.addBindValue(p);
    // A failed prepare skips the execution and shares its rollback and error report.
    ok = ok && q.exec();
    if (!ok) {
        const QSqlError e = q.lastError();
        q.finish();
        db.rollback();
        throw ErroBanco(ErroSql(sql, e));
    }
    // Raising here keeps the caller from counting the row as sent.
    if (!db.commit())
        throw ErroBanco(ErroSql(sql, db.lastError()));
}

// An answer that says the service cannot take uploads for now, whatever the upload.
bool ServicoOcupado(int status)
{
    return status == 429 || status == 502 || status == 503 || status == 504;
}

bool ExisteArquivo(const QString &caminho)
{
    const QFileInfo info(caminho);
    return info.exists() && info.isFile();
}

} // namespace

bool ResumoPasse::agiu() const
{
    // Missing files and skipped invoices do not count as acting, so an invoice whose file stays
    // absent does not bring a summary line at each pass.
    return notasEnviadas + notasRecusadas + fechamentosEnviados + fechamentosRecusados > 0 || !falha.isEmpty();
}

QString ResumoDePassagens::texto(const ResumoPasse &r)
{
    QString t = r.falha.isEmpty() ? QStringLiteral("Passagem: ") : QStringLiteral("Passagem interrompida (%1): ").arg(r.falha);
    t += QStringLiteral("notas pendentes %1 (enviadas %2, recusadas %3, sem arquivo %4, puladas %5); "
                        "fechamentos pendentes %6 (enviados %7, recusados %8); %9 ms")
             .arg(r.notasPendentes)
             .arg(r.notasEnviadas)
             .arg(r.notasRecusadas)
             .arg(r.notasSemArquivo)
             .arg(r.notasPuladas)
             .arg(r.fechamentosPendentes)
             .arg(r.fechamentosEnviados)
             .arg(r.fechamentosRecusados)
             .arg(r.duracaoMs);
    return t;
}

QString ResumoDePassagens::linha(const ResumoPasse &r, const QDateTime &agora)
{
    if (!r.agiu() && m_ultima.isValid() && m_ultima.secsTo(agora) < 3600 && m_ultima <= agora)
        return QString();
    m_ultima = agora;
    return texto(r);
}

Sincronizador::Sincronizador(Configuracao configuracao, QString pastaPrograma)
    : m_cfg(std::move(configuracao))
    , m_pastaPrograma(std::move(pastaPrograma))
    , m_log(QDir(m_pastaPrograma).filePath(QStringLiteral("log_mirtanasync.txt")), comum::kTagTerminal)
    , m_sorteio(comum::Sorteio::DaIdentidade(comum::IdentidadeDaMaquina() + "|mirtana_sync"))
    , m_recuoServico(m_sorteio, m_cfg.atrasoRepeticao.count(), m_cfg.atrasoRepeticaoMax.count())
{
    static QAtomicInt contador;
    m_conexao = QStringLiteral("mirtana_sync_%1").arg(contador.fetchAndAddRelaxed(1));
    m_web = std::make_unique<ClienteWeb>(m_cfg.urlBase, m_cfg.token, m_cfg.limiteHttp, m_cfg.urlBaseCA);
}

Sincronizador::~Sincronizador()
{
    if (QSqlDatabase::contains(m_conexao)) {
        // The false argument keeps Qt from opening a closed connection just to close it. The
        // temporary handle is gone at the end of this statement, as removeDatabase() requires that
        // none be in use.
        QSqlDatabase::database(m_conexao, false).close();
        QSqlDatabase::removeDatabase(m_conexao);
    }
}

void Sincronizador::conectar()
{
    m_conectado = false;
    comum::EnderecoFirebird end = InterpretarBanco(m_cfg.banco, m_cfg.bancoEmbutido);
    end.exigirSrp = m_cfg.exigirSrp;
    end.exigirCriptografia = m_cfg.exigirCriptografia;
    // The embedded engine would create nothing, but its message for a missing file is obscure.
    if (end.embutido && !QFileInfo::exists(end.arquivo))
        throw comum::Erro(QStringLiteral("Banco de dados não encontrado: %1").arg(end.arquivo));
    try {
        comum::AbrirFirebird(m_conexao, end, m_cfg.usuario, m_cfg.senha, m_cfg.limiteBanco);
    } catch (const comum::Erro &e) {
        throw comum::Erro(QStringLiteral("Erro ao conectar ao banco de dados %1: %2").arg(end.descricao(), e.mensagem()));
    }
    m_conectado = true;
}

void Sincronizador::esperarEntreEnvios() const
{
    // In slices, so a request to end is not kept waiting.
    const QDeadlineTimer prazo(m_cfg.esperaEnvio);
    // The upper bound of 50 ms limits how late a request to end is noticed; the lower bound of 1
    // ms avoids spinning on zero-length sleeps. A wait of 120 ms sleeps about 50, 50 and 20 ms.
    while (!prazo.hasExpired() && !plataforma::EncerramentoPedido())
        QThread::msleep(static_cast<unsigned long>(qBound(qint64(1), prazo.remainingTime(), qint64(50))));
}

// Reports failure as false and logs it, so executarPasse() can still return a summary. A
// connection found dead is not given up: control falls through to conectar() within the same call.
bool Sincronizador::garantirConexao()
{
    if (m_conectado) {
        // One round trip tells whether the server still knows this connection.
        QSqlDatabase db = QSqlDatabase::database(m_conexao, false);
        try {
            // rdb$database is Firebird's own one-row table, so the probe does not depend on the
            // application's tables.
            Consultar(db, QStringLiteral("select 1 from rdb$database"), m_cfg.limiteBanco);
            return true;
        } catch (const comum::Erro &e) {
            m_log.gravar(QStringLiteral("Conexão com o banco de dados perdida: ") + e.mensagem());
            m_conectado = false;
        }
    }
    try {
        conectar();
        m_log.gravar(QStringLiteral("Conexão com o banco de dados restabelecida."));
        return true;
    } catch (const comum::Erro &e) {
        m_log.gravar(e.mensagem());
        return false;
    }
}

ResumoPasse Sincronizador::executarPasse()
{
    ResumoPasse resumo;
    QElapsedTimer relogio;
    relogio.start();
    m_busca.novaPassagem();
    // A connection lost in an earlier pass (the server restarted) is opened again here.
    if (!garantirConexao()) {
        resumo.falha = QStringLiteral("banco de dados inacessível");
        resumo.duracaoMs = relogio.elapsed();
        return resumo;
    }
    try {
        if (!QDir().mkpath(QDir(m_pastaPrograma).filePath(QStringLiteral("mt_errors"))))
            throw comum::Erro(QStringLiteral("Não foi possível criar a pasta mt_errors em %1").arg(m_pastaPrograma));
        // A pass that comes before the service's pause is over (a single pass run by hand)
        // sends nothing.
        if (!m_pausaAte.hasExpired()) {
            resumo.falha = QStringLiteral("serviço de importação em pausa por mais %1 s").arg(Segundos(m_pausaAte.remainingTime()));
            resumo.duracaoMs = relogio.elapsed();
            return resumo;
        }
        enviarNotas(resumo);
        enviarFechamentos(resumo);
    } catch (const ServicoEmPausa &e) {
        resumo.falha = e.mensagem();
    } catch (const ErroBanco &e) {
        m_log.gravar(e.mensagem());
        resumo.falha = e.mensagem();
        m_conectado = false;
    } catch (const comum::Erro &e) {
        m_log.gravar(e.mensagem());
        resumo.falha = e.mensagem();
    }
    resumo.duracaoMs = relogio.elapsed();
    return resumo;
}

// Goes through all four folders even after a hit, so the last one wins: an invoice present in both
// "Validadas" and "Canceladas" gives the path in "Canceladas". Both texts must already have the
// form used in the files, as they are compared exactly.
QString Sincronizador::procurarNasPastas(const QString &emitente, const QString &numero)
{
    QString caminho;
    const std::pair<const char *, const char *> pastas[] = {
        {"Procurando na Validadas...", "Validadas"},
        {"Contigencias...", "Contigencias"},
        {"Transmitidas...", "Transmitidas"},
        {"Canceladas...", "Canceladas"},
    };
    for (const auto &[mensagem, pasta] : pastas) {
        m_log.gravar(QString::fromUtf8(mensagem));
        const QString achado = m_busca.procurar(plataforma::CaminhoLocal(kPastaNfce + QLatin1String(pasta)),
                                                emitente, numero);
        if (!achado.isEmpty())
            caminho = achado;
    }
    return caminho;
}

// Only builds the path from the sale month and the key, with the month padded to two digits, so
// March ends in "03". The result may name a file that does not exist or contain a key that
// ChaveSegura() refuses; the caller has to test both.
QString Sincronizador::caminhoEsperado(const QSqlRecord &linha) const
{
    // A time of day never moves the date: the month is the sale date's.
    const QString mes = linha.value(QStringLiteral("data")).toDate().toString(QStringLiteral("yyyyMM"));
    const QString chave = linha.value(QStringLiteral("chave_nfce")).toString().trimmed();
    const QString arquivo = QLatin1Char('\\') + mes + QLatin1Char('\\') + chave + QLatin1String("-nfe.xml");
    const auto local = [&](const char *pasta) {
        return plataforma::CaminhoLocal(kPastaNfce + QLatin1String(pasta) + arquivo);
    };
    if (linha.value(QStringLiteral("cancelado")).toInt() != 1)
        return local("Transmitidas");
    // A cancelled invoice's file lies under "Canceladas", or under "Contingencias" when it
    // was issued offline.
    const QString cancelada = local("Canceladas");
    // The key is tested first, so one that names another folder does not reach the disk here.
    if (ChaveSegura(chave) && ExisteArquivo(cancelada))
        return cancelada;
    return local("Contingencias");
}

void Sincronizador::enviarNotas(ResumoPasse &resumo)
{
    QSqlDatabase db = QSqlDatabase::database(m_conexao, false);
    const QList<QSqlRecord> notas
        = Consultar(db, QStringLiteral("select * from cupom where web_ex = 0 and offline <> 2"), m_cfg.limiteBanco);
    resumo.notasPendentes = int(notas.size());
    if (notas.isEmpty())
        return;
    const QList<QSqlRecord> emitentes = Consultar(db, QStringLiteral("select cnpj from emitente"), m_cfg.limiteBanco);
    const QString cnpj = emitentes.isEmpty() ? QString() : emitentes.first().value(0).toString();
    for (const QSqlRecord &linha : notas) {
        if (plataforma::EncerramentoPedido())
            return;
        // Refused in this run: nothing to look for and nothing to wait for until a restart.
        const qint64 numero = linha.value(QStringLiteral("nfce_num")).toLongLong();
        if (m_notasComErro.contains(numero)) {
            ++resumo.notasPuladas;
            continue;
        }
        enviarNota(linha, cnpj, resumo);
        esperarEntreEnvios();
    }
}

void Sincronizador::enviarNota(const QSqlRecord &linha, const QString &cnpjEmitente, ResumoPasse &resumo)
{
    const QString e = comum::SomenteNumeros(cnpjEmitente);
    const qint64 numero = linha.value(QStringLiteral("nfce_num")).toLongLong();
    const QString n = NumeroComOitoDigitos(numero);
    const bool cancelada = linha.value(QStringLiteral("cancelado")).toInt() == 1;
    const bool chaveSegura = ChaveSegura(linha.value(QStringLiteral("chave_nfce")).toString().trimmed());

    const QString esperado = caminhoEsperado(linha);
    QString caminho = esperado;
    const auto existe = [&] { return (chaveSegura || caminho != esperado) && ExisteArquivo(caminho); };
    if (!existe()) {
        m_log.gravar(QStringLiteral("Nota não encontrada, tentando procurar pelas pastas... ") + e + QStringLiteral(". ") + n);
        const QString achado = procurarNasPastas(e, n);
        if (!achado.isEmpty())
            caminho = achado;
    }
    if (existe())
        m_log.gravar(QStringLiteral("Arquivo encontrado em: ") + caminho);

    if (m_notasComErro.contains(numero)) {
        ++resumo.notasPuladas;
        return;
    }
    if (!existe()) {
        m_log.gravar(QStringLiteral("Arquivo não encontrado: ") + caminho + QStringLiteral(". Numero da nota: ")
                     + QString::number(numero));
        ++resumo.notasSemArquivo;
        return;
    }

    QString data;
    try {
        data = LerDataEmissao(caminho);
    } catch (const comum::Erro &erro) {
        // One broken file must not hold back every later invoice and all closings.
        m_log.gravar(QStringLiteral("Nota numero %1 não enviada: %2").arg(numero).arg(erro.mensagem()));
        m_notasComErro.append(numero);
        ++resumo.notasRecusadas;
        return;
    }
    const QByteArray corpo = CorpoNota(TextoXmlParaEnvio(comum::LerArquivo(caminho)), e, data, n);
    RespostaWeb resposta;
    try {
        resposta = m_web->postar(QStringLiteral("/api/import_nf/"), corpo);
        if (!resposta.aviso.isEmpty())
            m_log.gravar(resposta.aviso);
    } catch (const comum::Erro &) {
        // No answer: the pass ends, and the service is left alone for a while.
        if (!plataforma::EncerramentoPedido())
            pausarServico(QByteArray());
        throw;
    }

    if (resposta.status == 200) {
        m_recuoServico.sucesso();
        m_log.gravar(cancelada ? QStringLiteral("Nota numero %1 cancelada no servidor.").arg(numero)
                               : QStringLiteral("Nota numero %1 enviada.").arg(numero));
        QSqlDatabase db = QSqlDatabase::database(m_conexao, false);
        AtualizarLinha(db, QStringLiteral("cupom"), QStringLiteral("web_ex = 1"), {}, linha,
                       {QStringLiteral("nfce_num"), QStringLiteral("chave_nfce"), QStringLiteral("web_ex")},
                       m_cfg.limiteBanco);
        ++resumo.notasEnviadas;
        return;
    }
    ++resumo.notasRecusadas;
    const QString dump = QDir(m_pastaPrograma)
                             .filePath(QStringLiteral("mt_errors/mt_Sync_%1_%2.html")
                                           .arg(numero)
                                           .arg(comum::Relogio::agora().date().year(), 4, 10, QLatin1Char('0')));
    // Every answer but 200 leaves its status line in the log and its body in the file the log
    // names (empty when the answer had none).
    m_log.gravar(QStringLiteral("Erro ao enviar Post JSON:") + resposta.linhaStatus + QStringLiteral(". "));
    comum::GravarArquivo(dump, resposta.corpo);
    m_log.gravar(QStringLiteral("Nota numero %1 Erro: ").arg(numero) + QDir::toNativeSeparators(dump));
    if (ServicoOcupado(resposta.status)) {
        // The service as a whole is busy: this invoice and every later upload wait.
        pausarServico(resposta.tentarDepois);
        throw ServicoEmPausa(resposta.linhaStatus);
    }
    m_recuoServico.sucesso();
    m_notasComErro.append(numero);
}

qint64 Sincronizador::pausarServico(const QByteArray &tentarDepois)
{
    m_recuoServico.definirLimites(m_cfg.atrasoRepeticao.count(), m_cfg.atrasoRepeticaoMax.count());
    qint64 ms = m_recuoServico.falhou();
    if (const std::optional<qint64> pedido = TentarDepoisMs(tentarDepois))
        ms = std::max(ms, std::min<qint64>(*pedido, m_cfg.tentarDepoisMax.count()));
    m_pausaAte = QDeadlineTimer(ms);
    m_log.gravar(QStringLiteral("Serviço de importação indisponível: nada será enviado a ele nos próximos %1 s.").arg(Segundos(ms)));
    return ms;
}

qint64 Sincronizador::proximaPassagemMs()
{
    if (!m_pausaAte.hasExpired())
        return std::max<qint64>(1, m_pausaAte.remainingTime());
    return m_sorteio.intervalo(m_cfg.intervalo.count(), m_cfg.espalhamento / 100.0);
}

qint64 Sincronizador::primeiraPassagemMs()
{
    const qint64 maximo = m_cfg.primeiraPassagemMax.count() < 0 ? m_cfg.intervalo.count() : m_cfg.primeiraPassagemMax.count();
    return m_sorteio.uniforme(0, maximo);
}

void Sincronizador::enviarFechamentos(ResumoPasse &resumo)
{
    QSqlDatabase db = QSqlDatabase::database(m_conexao, false);
    const QList<QSqlRecord> fechamentos
        = Consultar(db, QStringLiteral("select * from WEB_FECHAMENTOS where ex = 0"), m_cfg.limiteBanco);
    resumo.fechamentosPendentes = int(fechamentos.size());
    for (const QSqlRecord &linha : fechamentos) {
        if (plataforma::EncerramentoPedido())
            return;
        const QString codigo = linha.value(QStringLiteral("codigo")).toString();
        try {
            RespostaWeb resposta;
            try {
                resposta = m_web->postar(QStringLiteral("/api/import_fechamento/"),
                                         linha.value(QStringLiteral("json")).toString().toUtf8());
                if (!resposta.aviso.isEmpty())
                    m_log.gravar(resposta.aviso);
            } catch (const comum::Erro &erro) {
                // No answer: the next closing would meet the same service; the pass ends.
                m_log.gravar(QStringLiteral("Erro ao enviar fechamento: ") + erro.mensagem());
                ++resumo.fechamentosRecusados;
                if (plataforma::EncerramentoPedido())
                    return;
                pausarServico(QByteArray());
                throw ServicoEmPausa(erro.mensagem());
            }
            if (ServicoOcupado(resposta.status)) {
                m_log.gravar(QStringLiteral("Erro ao enviar fechamento: ") + resposta.linhaStatus);
                ++resumo.fechamentosRecusados;
                pausarServico(resposta.tentarDepois);
                throw ServicoEmPausa(resposta.linhaStatus);
            }
            m_recuoServico.sucesso();
            if (resposta.status >= 400)
                throw comum::Erro(resposta.linhaStatus);
            if (resposta.status == 200) {
                m_log.gravar(QStringLiteral("Fechamento numero ") + codigo + QStringLiteral(" enviado."));
                AtualizarLinha(db, QStringLiteral("WEB_FECHAMENTOS"), QStringLiteral("ex = 1"), {}, linha,
                               {QStringLiteral("codigo")}, m_cfg.limiteBanco);
                ++resumo.fechamentosEnviados;
            } else {
                ++resumo.fechamentosRecusados;
                m_log.gravar(QStringLiteral("Fechamento numero ") + codigo + QStringLiteral(" Erro: ") + resposta.linhaStatus);
                AtualizarLinha(db, QStringLiteral("WEB_FECHAMENTOS"), QStringLiteral("erro_envio = ?"),
                               {resposta.linhaStatus}, linha, {QStringLiteral("codigo")}, m_cfg.limiteBanco);
            }
            esperarEntreEnvios();
        } catch (const ErroBanco &) {
            throw;
        } catch (const ServicoEmPausa &) {
            throw;
        } catch (const comum::Erro &erro) {
            m_log.gravar(QStringLiteral("Erro ao enviar fechamento: ") + erro.mensagem());
            ++resumo.fechamentosRecusados;
        }
    }
}

} // namespace sincronizador
