/*
 * Puts requests into the shared folder, takes them back, and finds, sets aside or deletes the
 * answers. A caller draws an id with SortearId, passes it to Gravar and later matches it against
 * the ids from Respostas. No state is kept between calls besides the reference to the terminal,
 * which must outlive this object; the folder's own files are the record, and its path is read from
 * the terminal again on each use.
 */
#include "terminal/pdvlink/pasta_comandos.h"

#include "platform/erro.h"
#include "platform/arquivo_em_uso.h"
#include "platform/gravacao.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace mirtana {

namespace {

// Writes the content under the temporary name only; the destination name appears in Publicar. The
// first step that fails stops the chain, and its reason goes into the error.
void Preparar(plataforma::GravacaoAtomica &g, const QByteArray &conteudo)
{
    if (!g.Abrir() || !g.Escrever(conteudo) || !g.Preparar())
        throw comum::Erro(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(g.destino(), g.motivo()));
}

void Publicar(plataforma::GravacaoAtomica &g)
{
    if (!g.Concluir())
        throw comum::Erro(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(g.destino(), g.motivo()));
}

} // namespace

TPastaComandos::TPastaComandos(TTerminal &terminal)
    : m_terminal(terminal)
{
}

QString TPastaComandos::Caminho(const QString &nome) const
{
    return QDir(m_terminal.pastas.PastaComandos).filePath(nome);
}

QString TPastaComandos::PastaDescartadas() const
{
    return QDir(m_terminal.pastas.PastaComandos).filePath(QStringLiteral("Descartadas"));
}

// Random draws come first and nearly always succeed at once in a folder with few files. The
// callback is called without a check, so it must not be empty.
int TPastaComandos::SortearId(const std::function<bool(int)> &reservado) const
{
    auto livre = [&](int id) { return !reservado(id) && !IdEmUso(id); };
    for (int tentativa = 0; tentativa < 1000; ++tentativa) {
        const int id = SortearIdComando();
        if (livre(id))
            return id;
    }
    // A folder nearly full of ids: the free ones are looked for in turn from a random place.
    const int inicio = SortearIdComando();
    // The sum wraps round, so the 99999 possible ids are tried once each: from 99990, step 9 gives
    // 0 and step 10 gives 1. The limit must stay equal to the one in SortearIdComando.
    for (int i = 0; i < 99999; ++i) {
        const int id = (inicio + i) % 99999;
        if (livre(id))
            return id;
    }
    throw comum::Erro(QStringLiteral("Nenhum número de comando livre na pasta \"%1\".").arg(m_terminal.pastas.PastaComandos));
}

bool TPastaComandos::IdEmUso(int id) const
{
    // One leftover file of these four kinds is enough to block the id, because a new request would
    // overwrite it or be matched with an old answer.
    for (const QString &nome : {NomeArquivoComando(id), NomeArquivoVenda(id), NomeArquivoPedido(id), NomeArquivoResposta(id)}) {
        if (QFileInfo::exists(Caminho(nome)))
            return true;
    }
    return false;
}

void TPastaComandos::Gravar(int id, int tipo, const QString &texto, const std::optional<TVenda> &venda,
                            const std::function<void()> &antesDePublicar)
{
    std::optional<plataforma::GravacaoAtomica> dados;
    // A sale passed in decides the data file by itself; the table of types is consulted only
    // without one. The ticket is built from the terminal's open line, not from a parameter.
    if (venda) {
        dados.emplace(Caminho(NomeArquivoVenda(id)));
        Preparar(*dados, XmlVenda(*venda, m_terminal.catalogo, m_terminal.config.forcaOffline, m_terminal.config.valorDelivery));
    } else if (DescricaoComando(tipo).dados == TDadosComando::Pedido) {
        dados.emplace(Caminho(NomeArquivoPedido(id)));
        Preparar(*dados, XmlPedido(m_terminal.venda.PedidoAtual, m_terminal.catalogo));
    }
    plataforma::GravacaoAtomica comando(Caminho(NomeArquivoComando(id)));
    Preparar(comando, XmlComando(tipo, texto));
    // Runs outside the try block: no file has its final name yet, so an exception here leaves
    // nothing to take back.
    if (antesDePublicar)
        antesDePublicar();
    try {
        if (dados)
            Publicar(*dados);
        Publicar(comando);
    } catch (...) {
        // The data file may already be in place when the request fails to publish, so both are
        // removed before the error goes on to the caller.
        RetirarComando(id);
        throw;
    }
}

bool TPastaComandos::RetirarComando(int id)
{
    // The request first: the PDV never finds a request without its data file.
    const QString comando = Caminho(NomeArquivoComando(id));
    QFile::remove(comando);
    // The remove call also fails when there was no file, so existence decides. While the request
    // remains its data files are kept, because the PDV may still read them.
    if (QFileInfo::exists(comando))
        return false;
    QFile::remove(Caminho(NomeArquivoVenda(id)));
    QFile::remove(Caminho(NomeArquivoPedido(id)));
    return true;
}

QList<std::pair<int, QString>> TPastaComandos::Respostas() const
{
    static const QRegularExpression nome(QStringLiteral("^RESPOSTA(\\d+)\\.xml$"), QRegularExpression::CaseInsensitiveOption);
    const QDir pasta(m_terminal.pastas.PastaComandos);
    QList<std::pair<int, QString>> respostas;
    for (const QString &arquivo : pasta.entryList(QDir::Files)) {
        const auto m = nome.match(arquivo);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const int id = m.captured(1).toInt(&ok);
        // Digits too large for an int give -1, which no drawn id can equal, so the file is still
        // reported. The real path is returned because rebuilding it from the id would lose leading
        // zeros or another letter case.
        respostas.append({ok ? id : -1, pasta.filePath(arquivo)});
    }
    return respostas;
}

bool TPastaComandos::EsperarArquivoLivre(const QString &arquivo, const std::function<void()> &processarEventos) const
{
    // The PDV is still writing; the wait is bounded and the next step tries again.
    QElapsedTimer relogio;
    relogio.start();
    // Gives up after about two seconds, checking every 5 ms. The callback runs between checks and
    // must not be empty.
    while (plataforma::ArquivoEmUso(arquivo)) {
        if (relogio.elapsed() > 2000)
            return false;
        processarEventos();
        QThread::msleep(5);
    }
    return true;
}

QString TPastaComandos::AfastarResposta(const QString &arquivo, const QString &motivo) const
{
    const QString pasta = PastaDescartadas();
    QDir().mkpath(pasta);
    const QString base = QFileInfo(arquivo).fileName() + QLatin1Char('.')
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    QString destino = QDir(pasta).filePath(base);
    // Two files set aside in the same millisecond would get the same name, so "-1", "-2" and so on
    // are added until one is free.
    for (int n = 1; QFileInfo::exists(destino); ++n)
        destino = QDir(pasta).filePath(base + QStringLiteral("-%1").arg(n));
    QString erro;
    if (!plataforma::MoverArquivo(arquivo, destino, &erro)) {
        m_terminal.log(QStringLiteral("Não foi possível afastar a resposta \"%1\" (%2): %3").arg(arquivo, motivo, erro));
        return QString();
    }
    m_terminal.log(QStringLiteral("Resposta %1 afastada para \"%2\": %3").arg(QFileInfo(arquivo).fileName(), destino, motivo));
    return destino;
}

// A file that is already gone counts as deleted and is not logged.
void TPastaComandos::ApagarResposta(const QString &arquivo) const
{
    // A file the terminal may read but not delete must not hold the polling up.
    if (!QFile::remove(arquivo) && QFile::exists(arquivo))
        m_terminal.log(QStringLiteral("Não foi possível apagar \"%1\".").arg(arquivo));
}

} // namespace mirtana
