#include "terminal/pdvlink/ligacao.h"

#include "common/erro.h"
#include "common/regional.h"
#include "common/texto.h"
#include "platform/arquivo_em_uso.h"
#include "platform/disco.h"
#include "platform/gravacao.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace mirtana {

namespace {

// A failure reading or removing the response file: the step is simply tried again.
class ErroES : public comum::Erro
{
public:
    using comum::Erro::Erro;
};

// An answer file that is not being written (not locked) and still does not read as an answer
// this long after it was last written never will.
constexpr qint64 kIdadeRespostaIlegivel = 2000;

int Inteiro(const QString &texto)
{
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    if (!ok)
        throw comum::Erro(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto));
    return v;
}

} // namespace

TLigacaoPDV::TLigacaoPDV(TTerminal &terminal, ITelaPDV &tela, int intervaloMs, QObject *pai)
    : QObject(pai)
    , m_terminal(terminal)
    , m_tela(tela)
    , m_intervalo(intervaloMs)
{
    m_tmrResposta.setSingleShot(true);
    connect(&m_tmrResposta, &QTimer::timeout, this, &TLigacaoPDV::Passo);
    m_tmrGravacao.setInterval(2000);
    connect(&m_tmrGravacao, &QTimer::timeout, this, &TLigacaoPDV::GravarVendaConfirmadaPendente);
    QDir().mkpath(m_terminal.pastas.PastaComandos);
    m_vigia.addPath(m_terminal.pastas.PastaComandos);
    connect(&m_vigia, &QFileSystemWatcher::directoryChanged, this, &TLigacaoPDV::PastaMudou);
}

QString TLigacaoPDV::Caminho(const QString &nome) const
{
    return QDir(m_terminal.pastas.PastaComandos).filePath(nome);
}

void TLigacaoPDV::ArmarTimer()
{
    m_tmrResposta.start(m_intervalo);
}

void TLigacaoPDV::PastaMudou()
{
    // An answer written at once is handled at once; the timer stays the fallback. Only an
    // armed timer is brought forward, so no step starts that would not have started anyway.
    if (m_tmrResposta.isActive())
        m_tmrResposta.start(0);
}

void TLigacaoPDV::GerarXmlVenda(int id, const TVenda &venda)
{
    comum::GravarArquivo(Caminho(NomeArquivoVenda(id)),
                         XmlVenda(venda, m_terminal.catalogo, m_terminal.config.forcaOffline, m_terminal.config.valorDelivery));
}

void TLigacaoPDV::GerarXmlPedido(int id)
{
    comum::GravarArquivo(Caminho(NomeArquivoPedido(id)), XmlPedido(m_terminal.venda.PedidoAtual, m_terminal.catalogo));
}

int TLigacaoPDV::SortearId() const
{
    // Random as the PDV expects, but never the id of a request whose answer may still come,
    // nor one that a file of the folder already carries (a stale answer would be taken).
    auto livre = [this](int id) {
        return !NaFila(id) && !m_descartados.contains(id) && !(m_vendaEnviada && m_vendaEnviada->id == id) && !IdEmUso(id);
    };
    for (int tentativa = 0; tentativa < 1000; ++tentativa) {
        const int id = SortearIdComando();
        if (livre(id))
            return id;
    }
    // A folder nearly full of ids: the free ones are looked for in turn from a random place.
    const int inicio = SortearIdComando();
    for (int i = 0; i < 99999; ++i) {
        const int id = (inicio + i) % 99999;
        if (livre(id))
            return id;
    }
    throw comum::Erro(QStringLiteral("Nenhum número de comando livre na pasta \"%1\".").arg(m_terminal.pastas.PastaComandos));
}

bool TLigacaoPDV::IdEmUso(int id) const
{
    for (const QString &nome : {NomeArquivoComando(id), NomeArquivoVenda(id), NomeArquivoPedido(id), NomeArquivoResposta(id)}) {
        if (QFileInfo::exists(Caminho(nome)))
            return true;
    }
    return false;
}

QString TLigacaoPDV::PastaDescartadas() const
{
    return QDir(m_terminal.pastas.PastaComandos).filePath(QStringLiteral("Descartadas"));
}

QString TLigacaoPDV::AfastarResposta(const QString &arquivo, const QString &motivo)
{
    const QString pasta = PastaDescartadas();
    QDir().mkpath(pasta);
    const QString base = QFileInfo(arquivo).fileName() + QLatin1Char('.')
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    QString destino = QDir(pasta).filePath(base);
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

void TLigacaoPDV::AfastarRespostasOrfas()
{
    if (!m_afastarPermitido)
        return;
    static const QRegularExpression nome(QStringLiteral("^RESPOSTA(\\d+)\\.xml$"), QRegularExpression::CaseInsensitiveOption);
    const QDir pasta(m_terminal.pastas.PastaComandos);
    for (const QString &arquivo : pasta.entryList(QDir::Files)) {
        const auto m = nome.match(arquivo);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const int id = m.captured(1).toInt(&ok);
        if (ok && (NaFila(id) || (m_vendaEnviada && m_vendaEnviada->id == id)))
            continue;
        const QString caminho = pasta.filePath(arquivo);
        if (plataforma::ArquivoEmUso(caminho))
            continue;
        m_descartados.removeAll(id);
        AfastarResposta(caminho, QStringLiteral("nenhum comando pendente com esse número"));
    }
}

bool TLigacaoPDV::RetirarComando(int id)
{
    // The request first: the PDV never finds a request without its data file.
    const QString comando = Caminho(NomeArquivoComando(id));
    QFile::remove(comando);
    if (QFileInfo::exists(comando))
        return false;
    QFile::remove(Caminho(NomeArquivoVenda(id)));
    QFile::remove(Caminho(NomeArquivoPedido(id)));
    return true;
}

bool TLigacaoPDV::NaFila(int id) const
{
    return std::any_of(m_fila.begin(), m_fila.end(), [id](const TComandoMirtana &c) { return c.id == id; });
}

bool TLigacaoPDV::Aguardando() const
{
    return std::any_of(m_fila.begin(), m_fila.end(), [](const TComandoMirtana &c) { return !c.expirado; });
}

void TLigacaoPDV::Remover(int id)
{
    m_fila.removeIf([id](const TComandoMirtana &c) { return c.id == id; });
}

void TLigacaoPDV::DescartarExpirados()
{
    for (const TComandoMirtana &c : std::as_const(m_fila)) {
        if (!c.expirado || DescricaoComando(c.nr).segueAposTempo)
            continue;
        m_descartados.append(c.id);
        m_terminal.log(QStringLiteral("Comando %1 (tipo %2) sem resposta retirado da fila").arg(c.id).arg(c.nr));
    }
    m_fila.removeIf([](const TComandoMirtana &c) { return c.expirado && !DescricaoComando(c.nr).segueAposTempo; });
    while (m_descartados.size() > 50)
        m_descartados.removeFirst();
}

void TLigacaoPDV::DescartarRespostasAtrasadas()
{
    for (const int id : QList<int>(m_descartados)) {
        const QString arquivo = Caminho(NomeArquivoResposta(id));
        if (!QFile::exists(arquivo) || plataforma::ArquivoEmUso(arquivo))
            continue;
        m_descartados.removeAll(id);
        m_terminal.log(QStringLiteral("Resposta atrasada descartada sem ser lida: %1").arg(NomeArquivoResposta(id)));
        AfastarResposta(arquivo, QStringLiteral("resposta atrasada a um comando já retirado da fila"));
    }
}

bool TLigacaoPDV::EnviarComando(int tipo, const QString &texto)
{
    const bool venda = DescricaoComando(tipo).dados == TDadosComando::Venda;
    if (venda && m_vendaEnviada) {
        // One sale per order: the sale already out is answered first.
        m_terminal.log(QStringLiteral("Venda não reenviada: o PDV ainda não respondeu a venda %1").arg(m_vendaEnviada->id));
        return false;
    }
    return Enviar(tipo, texto, venda ? std::optional<TVenda>(m_terminal.venda) : std::nullopt);
}

bool TLigacaoPDV::Enviar(int tipo, const QString &texto, const std::optional<TVenda> &venda)
{
    if (m_encerrando)
        return false;
    DescartarExpirados();
    const TDescricaoComando descricao = DescricaoComando(tipo);
    TComandoMirtana cmd{tipo, -1};
    const std::optional<TVendaEnviada> anterior = m_vendaEnviada;
    bool publicado = false;
    try {
        cmd.id = SortearId();
        auto gravar = [](plataforma::GravacaoAtomica &g, const QByteArray &conteudo) {
            if (!g.Abrir() || !g.Escrever(conteudo) || !g.Preparar())
                throw comum::Erro(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(g.destino(), g.motivo()));
        };
        // Each file is written whole and flushed under a temporary name first; only then is
        // the sale journaled as sent, and only then do the files take their names, the data
        // file before the request: the PDV never sees half a request or a request without
        // its data, and a request that cannot be written whole is neither sent nor journaled.
        std::optional<plataforma::GravacaoAtomica> dados;
        if (venda) {
            dados.emplace(Caminho(NomeArquivoVenda(cmd.id)));
            gravar(*dados, XmlVenda(*venda, m_terminal.catalogo, m_terminal.config.forcaOffline, m_terminal.config.valorDelivery));
        } else if (descricao.dados == TDadosComando::Pedido) {
            dados.emplace(Caminho(NomeArquivoPedido(cmd.id)));
            gravar(*dados, XmlPedido(m_terminal.venda.PedidoAtual, m_terminal.catalogo));
        }
        plataforma::GravacaoAtomica comando(Caminho(NomeArquivoComando(cmd.id)));
        gravar(comando, XmlComando(tipo, texto));
        if (venda) {
            // The prepared files' names reach the disk before the journal: a sale journaled as
            // sent whose files never took their names is published at the next start
            // (PublicarPreparados), never lost with a power cut.
            try {
                plataforma::SincronizarPasta(m_terminal.pastas.PastaComandos);
            } catch (const std::runtime_error &e) {
                throw comum::Erro(QStringLiteral("Não foi possível gravar a pasta \"%1\": %2")
                                      .arg(m_terminal.pastas.PastaComandos, QString::fromLocal8Bit(e.what())));
            }
            // Journaled as sent before the PDV can see it: after a crash it is never sent twice.
            const int qtdAntes = m_qtdBatidosDoPdv ? m_terminal.venda.QtdBatidos : -1;
            m_vendaEnviada = TVendaEnviada{cmd.id, texto, *venda, QDateTime::currentMSecsSinceEpoch(), qtdAntes, std::nullopt};
            m_tela.GravarDiarioOuFalhar();
            PontoDeFalha("pedido-no-diario");
        }
        publicado = true;
        if (dados && !dados->Concluir())
            throw comum::Erro(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(dados->destino(), dados->motivo()));
        if (venda)
            PontoDeFalha("dados-publicados");
        if (!comando.Concluir())
            throw comum::Erro(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(comando.destino(), comando.motivo()));
    } catch (const std::exception &e) {
        if (publicado)
            RetirarComando(cmd.id);
        if (venda) {
            m_vendaEnviada = anterior;
            m_tela.GravarDiario();
        }
        const QString motivo = dynamic_cast<const comum::Erro *>(&e) ? static_cast<const comum::Erro &>(e).mensagem()
                                                                     : QString::fromLocal8Bit(e.what());
        m_terminal.log(QStringLiteral("Comando tipo %1 não enviado: %2").arg(tipo).arg(motivo));
        m_tela.ExibirAviso(QStringLiteral("Não foi possível enviar o comando ao PDV.\r\n") + motivo);
        return false;
    }
    // Each request in the log, so a day's sales can be followed; other texts (amounts,
    // customers) stay out of it.
    m_terminal.log(QStringLiteral("Comando %1 enviado: tipo %2").arg(cmd.id).arg(tipo)
                   + (venda ? QStringLiteral(" %1, pedido %2, total R$ %3")
                                  .arg(texto)
                                  .arg(venda->NumeroPedido)
                                  .arg(comum::FormatarMoeda(venda->TotalVenda))
                            : QString()));
    m_fila.append(cmd);
    m_tela.Desfocar();
    if (m_tela.EsperaAberta() || descricao.semEspera) {
        ArmarTimer();
        return true;
    }
    m_tela.BloquearEntrada(true);
    const ITelaPDV::TEspera espera{cmd.id, m_terminal.venda.NumeroPedido, m_terminal.config.timeOut};
    ArmarTimer();
    m_tela.ExecutarEspera(espera);
    return true;
}

void TLigacaoPDV::ConsultarVendaPendente()
{
    if (!m_vendaEnviada || m_encerrando)
        return;
    const int id = m_vendaEnviada->id;
    for (TComandoMirtana &c : m_fila) {
        if (c.id == id)
            c.expirado = false;
    }
    if (!NaFila(id))
        m_fila.append(TComandoMirtana{tcVenda, id, false});
    ArmarTimer();
    if (m_tela.EsperaAberta())
        return;
    m_tela.Desfocar();
    m_tela.BloquearEntrada(true);
    m_tela.ExecutarEspera(ITelaPDV::TEspera{id, m_terminal.venda.NumeroPedido, m_terminal.config.timeOut});
}

void TLigacaoPDV::PublicarPreparados(int id)
{
    if (QFileInfo::exists(Caminho(NomeArquivoComando(id))) || QFileInfo::exists(Caminho(NomeArquivoResposta(id))))
        return;
    // The newest temporary file of each name: written whole and flushed before the journal.
    auto preparado = [this](const QString &nome) {
        const QFileInfoList achados = QDir(m_terminal.pastas.PastaComandos)
                                          .entryInfoList({nome + QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden, QDir::Time);
        return achados.isEmpty() ? QString() : achados.first().absoluteFilePath();
    };
    const QString comando = preparado(NomeArquivoComando(id));
    if (comando.isEmpty())
        return; // renamed into place before the stop: the PDV took it
    for (const QString &nome : {NomeArquivoVenda(id), NomeArquivoPedido(id)}) {
        const QString dados = preparado(nome);
        if (!dados.isEmpty() && !QFileInfo::exists(Caminho(nome)) && !QFile::rename(dados, Caminho(nome))) {
            m_terminal.log(QStringLiteral("Venda %1: o arquivo \"%2\" não pôde ser publicado").arg(id).arg(nome));
            return;
        }
    }
    if (!QFile::rename(comando, Caminho(NomeArquivoComando(id)))) {
        m_terminal.log(QStringLiteral("Venda %1: o pedido não pôde ser publicado").arg(id));
        return;
    }
    try {
        plataforma::SincronizarPasta(m_terminal.pastas.PastaComandos);
    } catch (const std::runtime_error &e) {
        m_terminal.log(QStringLiteral("Venda %1: %2").arg(id).arg(QString::fromLocal8Bit(e.what())));
    }
    m_terminal.log(QStringLiteral("Venda %1: o pedido, preparado antes da parada e nunca visto pelo PDV, foi publicado agora").arg(id));
}

void TLigacaoPDV::RestaurarVendaEnviada(const TVendaEnviada &venda)
{
    PublicarPreparados(venda.id);
    m_vendaEnviada = venda;
    if (!NaFila(venda.id))
        m_fila.append(TComandoMirtana{tcVenda, venda.id, true});
    ArmarTimer();
}

void TLigacaoPDV::fecharMensagemEspera()
{
    if (!m_tela.EsperaAberta() || Aguardando())
        return;
    try {
        m_tela.FecharEspera();
        m_tela.BloquearEntrada(false);
    } catch (const std::exception &e) {
        m_terminal.log(QString::fromUtf8(e.what()));
    }
}

bool TLigacaoPDV::EsperarArquivoLivre(const QString &arquivo)
{
    // The PDV is still writing; the wait is bounded and the next step tries again.
    QElapsedTimer relogio;
    relogio.start();
    while (plataforma::ArquivoEmUso(arquivo)) {
        if (relogio.elapsed() > 2000)
            return false;
        m_tela.ProcessarEventos();
        QThread::msleep(5);
    }
    return true;
}

void TLigacaoPDV::ApagarResposta(const QString &arquivo)
{
    // A file the terminal may read but not delete must not hold the polling up. Its folder
    // is flushed: after a power cut a handled answer does not come back to be set aside.
    QString motivo;
    if (!plataforma::ApagarArquivo(arquivo, &motivo))
        m_terminal.log(QStringLiteral("Não foi possível apagar \"%1\": %2").arg(arquivo, motivo));
}

void TLigacaoPDV::Passo()
{
    m_tmrResposta.stop();
    m_passo = 0;
    DescartarRespostasAtrasadas();
    // An answer is matched by its id against every pending command, oldest first; one
    // answer is handled per step.
    const QList<TComandoMirtana> fila = m_fila;
    for (const TComandoMirtana &cmd : fila) {
        if (!NaFila(cmd.id))
            continue;
        if (m_terminal.config.modoTeste ? cmd.expirado : !QFile::exists(Caminho(NomeArquivoResposta(cmd.id))))
            continue;
        if (TratarResposta(cmd))
            break;
    }
    if (!Aguardando())
        fecharMensagemEspera();
    if (!m_fila.isEmpty() || !m_descartados.isEmpty())
        ArmarTimer();
}

bool TLigacaoPDV::TratarResposta(const TComandoMirtana &cmd)
{
    const bool modoTeste = m_terminal.config.modoTeste;
    const QString arquivo = Caminho(NomeArquivoResposta(cmd.id));
    QString tipoLido = QStringLiteral("-2");
    m_passo = 1;
    try {
        TRespostaPDV resposta;
        if (modoTeste) {
            tipoLido = QString::number(cmd.nr);
            resposta = TRespostaPDV{tipoLido, QStringLiteral("OK"),
                                    cmd.nr == tcVenda ? QString::number(m_terminal.venda.NumeroPedido) : QStringLiteral("0")};
            m_terminal.log(QString::number(cmd.id));
        } else {
            m_passo = 2;
            if (!EsperarArquivoLivre(arquivo))
                return false;
            m_passo = 3;
            tipoLido = QStringLiteral("-1");
            const qint64 tamanho = QFileInfo(arquivo).size();
            if (tamanho > m_terminal.config.tamanhoMaximoResposta) {
                // Never read: set aside once, with one notice; the request stays unanswered.
                const QString destino = AfastarResposta(arquivo, QStringLiteral("%1 bytes, acima do limite de %2").arg(tamanho).arg(m_terminal.config.tamanhoMaximoResposta));
                if (!destino.isEmpty())
                    m_tela.ExibirAviso(QStringLiteral("A resposta do PDV \"%1\" tem %2 bytes, acima do limite de %3, e foi guardada sem ser lida em \"%4\".")
                                           .arg(NomeArquivoResposta(cmd.id)).arg(tamanho).arg(m_terminal.config.tamanhoMaximoResposta).arg(destino));
                return false;
            }
            if (QFile::exists(arquivo)) {
                QByteArray conteudo;
                try {
                    conteudo = comum::LerArquivo(arquivo);
                } catch (const comum::Erro &e) {
                    throw ErroES(e.mensagem());
                }
                if (const auto lida = LerXmlResposta(conteudo)) {
                    resposta = *lida;
                    tipoLido = lida->tipo;
                } else if (QFileInfo(arquivo).lastModified().msecsTo(QDateTime::currentDateTime()) >= kIdadeRespostaIlegivel) {
                    // Not being written any more (free and old) and still not an answer: it
                    // never will be one. Set aside once; a sale is settled by asking the PDV
                    // (an empty answer held an order on "O PDV ainda não respondeu" for good).
                    const QString destino = AfastarResposta(arquivo, QStringLiteral("resposta ilegível"));
                    if (destino.isEmpty())
                        return false;
                    const bool venda = m_vendaEnviada && m_vendaEnviada->id == cmd.id;
                    m_terminal.log(QStringLiteral("Resposta %1 ilegível (%2 bytes)").arg(cmd.id).arg(conteudo.size()));
                    if (!venda)
                        return false; // a query: its wait ends at its time-out
                    for (TComandoMirtana &c : m_fila) {
                        if (c.id == cmd.id)
                            c.expirado = true;
                    }
                    fecharMensagemEspera();
                    const int id = cmd.id;
                    QTimer::singleShot(0, this, [this, id, destino] {
                        m_tela.ExibirAviso(QStringLiteral("A resposta do PDV à venda deste pedido está ilegível e foi guardada em \"%1\".\r\n"
                                                          "O PDV será consultado sobre o registro da venda.")
                                               .arg(destino));
                        LiquidarRespostaIlegivel(id);
                    });
                    return true;
                }
            }
            m_passo = 4;
        }
        bool tipoInteiro = false;
        tipoLido.trimmed().toInt(&tipoInteiro);
        if (!tipoInteiro && NaFila(cmd.id)) {
            // It would fail the same way at every step: one notice, and the file set aside.
            fecharMensagemEspera();
            const QString destino = modoTeste ? QString() : AfastarResposta(arquivo, QStringLiteral("\"tipo\" ilegível"));
            m_tela.ExibirAviso(QStringLiteral("Erro no processamento: iPassoAtual %1| Processo %2\r\n'%2' não é um valor inteiro válido")
                                   .arg(m_passo)
                                   .arg(tipoLido)
                               + (destino.isEmpty() ? QString() : QStringLiteral("\r\nResposta guardada em \"%1\".").arg(destino)));
            return false;
        }
        if (!NaFila(cmd.id) || Inteiro(tipoLido) != cmd.nr)
            return false; // the file stays and is read again
        if (cmd.expirado && !DescricaoComando(cmd.nr).segueAposTempo) {
            m_terminal.log(QStringLiteral("Resposta atrasada descartada sem ser lida: %1").arg(NomeArquivoResposta(cmd.id)));
            AfastarResposta(arquivo, QStringLiteral("resposta atrasada a uma consulta"));
            Remover(cmd.id);
            return true;
        }
        m_terminal.log(QStringLiteral("Resposta %1 tratada: tipo %2, resultado %3%4")
                           .arg(cmd.id)
                           .arg(cmd.nr)
                           .arg(resposta.resposta,
                                resposta.mensagem.isEmpty() ? QString() : QStringLiteral(", mensagem: ") + resposta.mensagem));
        m_tratando.insert(cmd.id);
        const TResultadoReacao reacao = Reagir(cmd, resposta, arquivo);
        m_tratando.remove(cmd.id);
        m_passo = 5;
        if (!reacao.removido) {
            if (!modoTeste)
                ApagarResposta(arquivo);
            m_passo = 6;
            m_ultimoProcesso = cmd.nr;
            Remover(cmd.id);
            fecharMensagemEspera();
        }
        AfastarRespostasOrfas();
        return true;
    } catch (const ErroES &) {
        m_tratando.remove(cmd.id);
        return false;
    } catch (const std::exception &e) {
        m_tratando.remove(cmd.id);
        fecharMensagemEspera();
        const QString mensagem = dynamic_cast<const comum::Erro *>(&e) ? static_cast<const comum::Erro &>(e).mensagem()
                                                                       : QString::fromUtf8(e.what());
        m_tela.ExibirAviso(QStringLiteral("Erro no processamento: iPassoAtual %1| Processo %2\r\n%3")
                               .arg(m_passo)
                               .arg(tipoLido, mensagem));
        return false;
    }
}

void TLigacaoPDV::LiquidarRespostaIlegivel(int id)
{
    if (!m_vendaEnviada || m_vendaEnviada->id != id)
        return;
    switch (VerificarVendaPendente(true)) {
    case TDesfechoVenda::Respondida:
    case TDesfechoVenda::Concluida:
        break;
    case TDesfechoVenda::Devolvida:
        m_tela.ExibirAviso(QStringLiteral("A venda não foi registrada pelo PDV.\r\nO pedido volta para edição."));
        break;
    case TDesfechoVenda::Indefinida:
    case TDesfechoVenda::EmAndamento:
        m_tela.ExibirAviso(QStringLiteral("O PDV não informou se a venda deste pedido foi registrada.\r\n"
                                          "O pedido fica como enviado; confira a venda no PDV."));
        break;
    }
}

void TLigacaoPDV::Aviso(const QString &prefixo, const QString &mensagem)
{
    m_tela.ExibirAviso(prefixo + QStringLiteral("\r\n") + mensagem);
}

TLigacaoPDV::TResultadoReacao TLigacaoPDV::Reagir(const TComandoMirtana &cmd, const TRespostaPDV &r, const QString &arquivo)
{
    TResultadoReacao res;
    const bool ok = r.resposta == QLatin1String("OK");
    const TDescricaoComando descricao = DescricaoComando(cmd.nr);
    TVenda &venda = m_terminal.venda;
    switch (descricao.reacao) {
    case TReacaoComando::StatusSefaz:
        if (m_terminal.config.forcaOffline) {
            m_tela.DefinirStatusSefaz(QString());
            fecharMensagemEspera();
        } else {
            m_tela.DefinirStatusSefaz(ok ? QStringLiteral("SEFAZ ONLINE") : QStringLiteral("SEFAZ OFFLINE"));
            fecharMensagemEspera();
        }
        break;
    case TReacaoComando::NumeroPedido:
        if (ok) {
            m_numeroInformado = m_terminal.config.modoTeste ? std::nullopt : std::optional<int>(Inteiro(r.mensagem));
            if (!m_terminal.config.modoTeste && !m_terminal.bQuendal) {
                venda.NumeroPedido = *m_numeroInformado;
                try {
                    comum::GravarArquivoTexto(ArquivoNumeroInformado(), QString::number(venda.NumeroPedido));
                } catch (const comum::Erro &e) {
                    m_terminal.log(QStringLiteral("Erro ao guardar o número do pedido informado pelo PDV: ") + e.mensagem());
                }
            }
            fecharMensagemEspera();
        } else {
            fecharMensagemEspera();
            Aviso(descricao.prefixoErro, r.mensagem);
        }
        break;
    case TReacaoComando::QtdBatidos:
        if (ok) {
            if (!m_terminal.config.modoTeste) {
                venda.QtdBatidos = Inteiro(r.mensagem);
                m_qtdInformada = venda.QtdBatidos;
                m_qtdBatidosDoPdv = true;
            }
            fecharMensagemEspera();
        } else {
            fecharMensagemEspera();
            Aviso(descricao.prefixoErro, r.mensagem);
        }
        break;
    case TReacaoComando::Fecha:
        fecharMensagemEspera();
        break;
    case TReacaoComando::Venda:
        return ReagirVenda(cmd, r, arquivo);
    case TReacaoComando::ColetaDados:
        fecharMensagemEspera();
        if (!ok) {
            // Nothing else is sent: the program ends after the two notices.
            m_encerrando = true;
            Aviso(descricao.prefixoErro, r.mensagem);
            m_tela.ExibirAviso(QStringLiteral("A aplicação será encerrada."));
            m_tela.EncerrarAplicacao();
        }
        break;
    case TReacaoComando::Nenhuma:
        break;
    case TReacaoComando::Operacao:
        fecharMensagemEspera();
        if (!ok)
            Aviso(descricao.prefixoErro, r.mensagem);
        else if (!descricao.confirmacao.isEmpty())
            m_tela.ConfirmarOperacao(descricao.confirmacao);
        break;
    }
    return res;
}

TLigacaoPDV::TResultadoReacao TLigacaoPDV::ReagirVenda(const TComandoMirtana &cmd, const TRespostaPDV &r,
                                                      const QString &arquivo)
{
    TResultadoReacao res;
    if (!m_vendaEnviada || m_vendaEnviada->id != cmd.id) {
        // Never record a sale that was not the one sent under this id.
        m_terminal.log(QStringLiteral("Resposta de venda sem venda enviada descartada: %1").arg(NomeArquivoResposta(cmd.id)));
        fecharMensagemEspera();
        return res;
    }
    const TVendaEnviada enviada = *m_vendaEnviada;
    const QString resposta = r.resposta == QLatin1String("REALIZADA") ? QStringLiteral("OK") : r.resposta;
    if (resposta == QLatin1String("OK")) {
        fecharMensagemEspera();
        if (!ConcluirVenda(enviada, arquivo)) {
            // Confirmed but not written: the answer stays for the next try (and for a restart).
            Remover(cmd.id);
            res.removido = true;
            m_ultimoProcesso = cmd.nr;
        }
    } else if (resposta == QLatin1String("ERRO")) {
        fecharMensagemEspera();
        Aviso(DescricaoComando(cmd.nr).prefixoErro, r.mensagem);
        const int escolha = m_tela.ExibirConfirmacao(QStringLiteral("Deseja tentar novamente?"));
        ApagarResposta(arquivo);
        Remover(cmd.id);
        res.removido = true;
        m_ultimoProcesso = cmd.nr;
        fecharMensagemEspera();
        if (escolha != 6)
            m_passo = 6;
        // The same sale, as it was sent, goes again under a new id.
        if (!Enviar(tcVenda, escolha == 6 ? QStringLiteral("CONTINUA") : QStringLiteral("CANCELA"), enviada.venda))
            LiberarVenda();
    } else if (resposta == QLatin1String("CANCELA")) {
        TVenda &venda = m_terminal.venda;
        if (venda.ListaPedidos == enviada.venda.ListaPedidos) {
            ReiniciarVenda(venda, true);
            m_tela.VendaEncerrada();
        }
        LiberarVenda();
        fecharMensagemEspera();
    } else {
        LiberarVenda();
    }
    return res;
}

void TLigacaoPDV::LiberarVenda()
{
    m_vendaEnviada.reset();
    m_tela.GravarDiario();
}

bool TLigacaoPDV::ConcluirVenda(const TVendaEnviada &enviada, const QString &resposta)
{
    const TVenda &v = enviada.venda;
    try {
        m_tela.RegistrarVendaConfirmada(
            TVendaHistorico{v.NumeroPedido, v.TotalVenda, v.TotalPago, v.DescontoVenda, v.AcrescimoVenda, v.ListaPedidos, enviada.id});
    } catch (const std::exception &e) {
        const QString mensagem = dynamic_cast<const comum::Erro *>(&e) ? static_cast<const comum::Erro &>(e).mensagem()
                                                                       : QString::fromUtf8(e.what());
        // The PDV has recorded it: forgetting it would lose it from the terminal's record and
        // take the order numbers back. It stays out (no other sale goes meanwhile), journaled
        // as sent, with its answer, and is written again until the file takes it.
        const bool primeira = !m_gravacaoPendente;
        m_gravacaoPendente = TGravacaoPendente{enviada, resposta};
        m_tmrGravacao.start();
        if (primeira) {
            m_terminal.log(QStringLiteral("Erro ao adicionar batidos na lista: ") + mensagem
                           + QStringLiteral("; a venda %1 (pedido %2) será gravada de novo").arg(enviada.id).arg(v.NumeroPedido));
            m_tela.ExibirAviso(QStringLiteral("Erro ao adicionar batidos na lista: ") + mensagem
                               + QStringLiteral("\r\nA venda foi registrada pelo PDV e será gravada neste terminal assim que for possível."));
        }
        return false;
    }
    if (m_gravacaoPendente) {
        m_gravacaoPendente.reset();
        m_tmrGravacao.stop();
        m_terminal.log(QStringLiteral("Venda %1 (pedido %2) gravada em Peds.txt").arg(enviada.id).arg(v.NumeroPedido));
    }
    TVenda &venda = m_terminal.venda;
    venda.QtdBatidos += v.ListaPedidos.size();
    // A late answer resets the screen only while it still shows that sale.
    const bool naTela = venda.ListaPedidos == v.ListaPedidos;
    if (naTela)
        ReiniciarVenda(venda, false);
    if (venda.NumeroPedido == v.NumeroPedido)
        venda.NumeroPedido += m_terminal.bQuendal ? static_cast<int>(QRandomGenerator::global()->bounded(10)) : 1;
    LiberarVenda();
    PontoDeFalha("diario-limpo");
    if (ArredondarABNT(v.TotalPago) > ArredondarABNT(v.TotalVenda)) {
        m_tela.ExibirAviso(QStringLiteral("Valor total: R$") + comum::FormatarMoeda(v.TotalVenda) + QStringLiteral("\r\n")
                           + QStringLiteral("Troco: R$ ") + comum::FormatarMoeda(v.TotalPago - v.TotalVenda));
    }
    if (naTela)
        m_tela.VendaEncerrada();
    return true;
}

void TLigacaoPDV::GravarVendaConfirmadaPendente()
{
    if (!m_gravacaoPendente || m_encerrando)
        return;
    const TGravacaoPendente g = *m_gravacaoPendente;
    if (ConcluirVenda(g.venda, g.resposta) && !g.resposta.isEmpty() && !m_terminal.config.modoTeste)
        ApagarResposta(g.resposta);
}

void TLigacaoPDV::TempoEsgotado(int idEspera, int pedidoEspera)
{
    // Every wait ends at its own time-out, whatever happened meanwhile: a late sale completed
    // during it (the order number moved) must not hold the wait open for good.
    Q_UNUSED(pedidoEspera);
    const auto cmd = std::find_if(m_fila.begin(), m_fila.end(), [idEspera](const TComandoMirtana &c) { return c.id == idEspera; });
    // Only for a command still unanswered: not while its answer is being handled.
    if (cmd == m_fila.end() || cmd->expirado || m_tratando.contains(idEspera) || !m_tela.EsperaAberta())
        return;
    const TComandoMirtana esgotado = *cmd;
    // The operator gets the terminal back; nothing pending is waited for any more.
    for (TComandoMirtana &c : m_fila)
        c.expirado = true;
    m_tela.FecharEspera();
    m_tela.BloquearEntrada(false);
    if (!DescricaoComando(esgotado.nr).segueAposTempo)
        m_tela.ExibirAviso(QStringLiteral("Time Out! Favor verificar o PDV"));
    m_terminal.log(QStringLiteral("Time out\r\nProcessamento na fila: %1\r\nUltimo Processo: %2\r\nPasso: %3")
                       .arg(esgotado.nr)
                       .arg(m_ultimoProcesso)
                       .arg(m_passo));
}

void TLigacaoPDV::MarcarRegistro(const TMarcaRegistro &marca)
{
    if (!m_vendaEnviada)
        return;
    m_vendaEnviada->registro = marca;
    m_tela.GravarDiarioOuFalhar();
}

bool TLigacaoPDV::VendaPendenteVencida() const
{
    if (!m_vendaEnviada)
        return false;
    // A journal of an earlier run does not say when: its sale counts as long out.
    return m_vendaEnviada->enviadaEm <= 0
           || QDateTime::currentMSecsSinceEpoch() - m_vendaEnviada->enviadaEm >= m_terminal.config.limiteVendaSemResposta;
}

TDesfechoVenda TLigacaoPDV::VerificarVendaPendente(bool respondida)
{
    // A sale confirmed and waiting to be written is answered: nothing to ask the PDV.
    if (!m_vendaEnviada || m_encerrando || m_gravacaoPendente)
        return TDesfechoVenda::Respondida;
    const TVendaEnviada e = *m_vendaEnviada;
    auto devolver = [&] {
        RetirarComando(e.id); // its sale file, which the PDV left
        Remover(e.id);
        m_descartados.append(e.id); // an answer that still comes is set aside unread
        m_vendaEnviada.reset();
        m_tela.GravarDiario();
        m_terminal.log(QStringLiteral("Venda %1 não registrada pelo PDV: comando retirado, o pedido volta para edição").arg(e.id));
        ArmarTimer();
        return TDesfechoVenda::Devolvida;
    };
    // Not taken by the PDV yet: withdrawn, so that it can never be recorded later.
    if (!respondida && QFileInfo::exists(Caminho(NomeArquivoComando(e.id)))) {
        if (RetirarComando(e.id))
            return devolver();
        m_terminal.log(QStringLiteral("Venda %1: o comando não pôde ser retirado da pasta").arg(e.id));
        return TDesfechoVenda::Indefinida;
    }
    // Taken: the PDV's order number and drinks count tell whether it recorded it.
    m_numeroInformado.reset();
    m_qtdInformada.reset();
    EnviarComando(tcNumeroPedido);
    if (!m_vendaEnviada || m_vendaEnviada->id != e.id)
        return TDesfechoVenda::Respondida;
    EnviarComando(tcQtdBatidos);
    if (!m_vendaEnviada || m_vendaEnviada->id != e.id)
        return TDesfechoVenda::Respondida;
    // -1: not recorded, 1: recorded, 0: this figure cannot tell.
    auto indicio = [](const std::optional<int> &agora, int antes) {
        if (!agora || antes < 0 || *agora < antes)
            return 0;
        return *agora > antes ? 1 : -1;
    };
    const bool numeroDoPdv = !m_terminal.bQuendal && !m_terminal.config.modoTeste;
    const int porNumero = numeroDoPdv ? indicio(m_numeroInformado, e.venda.NumeroPedido) : 0;
    const int porBatidos = indicio(m_qtdInformada, e.qtdBatidosAntes);
    m_terminal.log(QStringLiteral("Venda %1 sem resposta: PDV informa pedido %2 (antes %3), batidos %4 (antes %5)")
                       .arg(e.id)
                       .arg(m_numeroInformado ? QString::number(*m_numeroInformado) : QStringLiteral("?"))
                       .arg(e.venda.NumeroPedido)
                       .arg(m_qtdInformada ? QString::number(*m_qtdInformada) : QStringLiteral("?"))
                       .arg(e.qtdBatidosAntes));
    if (porNumero > 0 || porBatidos > 0) {
        Remover(e.id);
        m_descartados.append(e.id);
        if (!ConcluirVenda(e))
            return TDesfechoVenda::Respondida;
        // The PDV's count already holds this sale.
        if (m_qtdInformada)
            m_terminal.venda.QtdBatidos = *m_qtdInformada;
        ArmarTimer();
        return TDesfechoVenda::Concluida;
    }
    if (porNumero < 0 || porBatidos < 0) {
        if (!respondida && !VendaPendenteVencida()) {
            m_terminal.log(QStringLiteral("Venda %1: o PDV recebeu e ainda não registrou; fica como enviada").arg(e.id));
            return TDesfechoVenda::EmAndamento;
        }
        return devolver();
    }
    return TDesfechoVenda::Indefinida;
}

void TLigacaoPDV::LiberarVendaPendente()
{
    if (!m_vendaEnviada)
        return;
    const int id = m_vendaEnviada->id;
    RetirarComando(id);
    Remover(id);
    m_descartados.append(id);
    m_vendaEnviada.reset();
    m_tela.GravarDiario();
    m_terminal.log(QStringLiteral("Pedido liberado pelo supervisor: a venda %1 ficou sem confirmação do PDV").arg(id));
    ArmarTimer();
}

QString TLigacaoPDV::ArquivoNumeroInformado() const
{
    return m_terminal.pastas.ArquivoDados(QStringLiteral("NumeroPedido.txt"));
}

void TLigacaoPDV::RetomarNumeroInformado()
{
    if (m_terminal.config.modoTeste || m_terminal.bQuendal || m_numeroInformado)
        return;
    const QString arquivo = ArquivoNumeroInformado();
    if (!QFileInfo::exists(arquivo))
        return;
    bool ok = false;
    int numero = 0;
    try {
        numero = comum::LerArquivoTexto(arquivo).texto.trimmed().toInt(&ok);
    } catch (const comum::Erro &e) {
        m_terminal.log(QStringLiteral("Número do pedido guardado não lido: ") + e.mensagem());
        return;
    }
    if (!ok) {
        m_terminal.log(QStringLiteral("Número do pedido guardado ignorado: \"%1\" não contém um número").arg(arquivo));
        return;
    }
    if (numero <= m_terminal.venda.NumeroPedido)
        return;
    m_terminal.log(QStringLiteral("Pedido Nº %1 retomado do último número informado pelo PDV (Peds.txt daria %2)")
                       .arg(numero)
                       .arg(m_terminal.venda.NumeroPedido));
    m_terminal.venda.NumeroPedido = numero;
}

} // namespace mirtana
