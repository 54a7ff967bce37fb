#include "terminal/pdvlink/fila_comandos.h"

#include "platform/erro.h"
#include "common/regional.h"
#include "common/texto.h"
#include "platform/arquivo_em_uso.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>

namespace mirtana {

namespace {

// An answer file that is not being written (not locked) and still does not read as an answer
// this long after the terminal first read it never will.
constexpr qint64 kIdadeRespostaIlegivel = 2000;

// A failure reading or removing the response file: the step is simply tried again.
class ErroES : public comum::Erro
{
public:
    using comum::Erro::Erro;
};

} // namespace

TFilaComandos::TFilaComandos(TTerminal &terminal, ITelaPDV &tela, TPastaComandos &pasta, IReacoesPDV &reacoes, int intervaloMs,
                             QObject *pai)
    : QObject(pai)
    , m_terminal(terminal)
    , m_tela(tela)
    , m_pasta(pasta)
    , m_reacoes(reacoes)
    , m_intervalo(intervaloMs)
{
    m_tmrResposta.setSingleShot(true);
    connect(&m_tmrResposta, &QTimer::timeout, this, &TFilaComandos::Passo);
    QDir().mkpath(m_terminal.pastas.PastaComandos);
    m_vigia.addPath(m_terminal.pastas.PastaComandos);
    connect(&m_vigia, &QFileSystemWatcher::directoryChanged, this, &TFilaComandos::PastaMudou);
}

void TFilaComandos::ArmarTimer()
{
    m_tmrResposta.start(m_intervalo);
}

void TFilaComandos::PastaMudou()
{
    // An answer written at once is handled at once; the timer stays the fallback. Only an
    // armed timer is brought forward, so no step starts that would not have started anyway.
    if (m_tmrResposta.isActive())
        m_tmrResposta.start(0);
}

bool TFilaComandos::Reservado(int id) const
{
    return NaFila(id) || m_descartados.contains(id) || m_reacoes.IdReservado(id);
}

void TFilaComandos::AfastarRespostasOrfas()
{
    if (!m_afastarPermitido)
        return;
    for (const auto &[id, caminho] : m_pasta.Respostas()) {
        if (id >= 0 && (NaFila(id) || m_reacoes.IdReservado(id)))
            continue;
        if (plataforma::ArquivoEmUso(caminho))
            continue;
        m_descartados.removeAll(id);
        m_pasta.AfastarResposta(caminho, QStringLiteral("nenhum comando pendente com esse número"));
    }
}

bool TFilaComandos::NaFila(int id) const
{
    return std::any_of(m_fila.begin(), m_fila.end(), [id](const TComandoMirtana &c) { return c.id == id; });
}

bool TFilaComandos::Aguardando() const
{
    return std::any_of(m_fila.begin(), m_fila.end(), [](const TComandoMirtana &c) { return !c.expirado; });
}

void TFilaComandos::Remover(int id)
{
    m_fila.removeIf([id](const TComandoMirtana &c) { return c.id == id; });
}

void TFilaComandos::Retirar(const TComandoMirtana &cmd)
{
    Remover(cmd.id);
    m_ultimoProcesso = cmd.nr;
}

void TFilaComandos::DescartarExpirados()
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

void TFilaComandos::DescartarRespostasAtrasadas()
{
    for (const int id : QList<int>(m_descartados)) {
        const QString arquivo = m_pasta.Caminho(NomeArquivoResposta(id));
        if (!QFile::exists(arquivo) || plataforma::ArquivoEmUso(arquivo))
            continue;
        m_descartados.removeAll(id);
        m_terminal.log(QStringLiteral("Resposta atrasada descartada sem ser lida: %1").arg(NomeArquivoResposta(id)));
        m_pasta.AfastarResposta(arquivo, QStringLiteral("resposta atrasada a um comando já retirado da fila"));
    }
}

bool TFilaComandos::Enviar(int tipo, const QString &texto, const std::optional<TVenda> &venda, const TGanchosEnvio &ganchos)
{
    if (m_encerrando)
        return false;
    DescartarExpirados();
    TComandoMirtana cmd{tipo, -1};
    try {
        cmd.id = m_pasta.SortearId([this](int id) { return Reservado(id); });
        // Journaled as sent before the PDV can see it: after a crash it is never sent twice.
        m_pasta.Gravar(cmd.id, tipo, texto, venda, [&] {
            if (ganchos.aoGravar)
                ganchos.aoGravar(cmd.id);
        });
    } catch (const comum::Erro &e) {
        if (ganchos.aoDesfazer)
            ganchos.aoDesfazer();
        const QString motivo = e.mensagem();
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
    if (m_tela.EsperaAberta() || DescricaoComando(tipo).semEspera) {
        ArmarTimer();
        return true;
    }
    m_tela.BloquearEntrada(true);
    const ITelaPDV::TEspera espera{cmd.id, m_terminal.venda.NumeroPedido, m_terminal.config.timeOut};
    ArmarTimer();
    m_tela.ExecutarEspera(espera);
    return true;
}

void TFilaComandos::Acompanhar(int tipo, int id, bool esperar)
{
    if (esperar) {
        for (TComandoMirtana &c : m_fila) {
            if (c.id == id)
                c.expirado = false;
        }
    }
    if (!NaFila(id))
        m_fila.append(TComandoMirtana{tipo, id, !esperar});
    ArmarTimer();
    if (!esperar || m_tela.EsperaAberta())
        return;
    m_tela.Desfocar();
    m_tela.BloquearEntrada(true);
    m_tela.ExecutarEspera(ITelaPDV::TEspera{id, m_terminal.venda.NumeroPedido, m_terminal.config.timeOut});
}

void TFilaComandos::fecharMensagemEspera()
{
    if (!m_tela.EsperaAberta() || Aguardando())
        return;
    try {
        m_tela.FecharEspera();
        m_tela.BloquearEntrada(false);
    } catch (const comum::Erro &e) {
        m_terminal.log(e.mensagem());
    }
}

void TFilaComandos::Passo()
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
        if (m_terminal.config.modoTeste ? cmd.expirado : !QFile::exists(m_pasta.Caminho(NomeArquivoResposta(cmd.id))))
            continue;
        if (TratarResposta(cmd))
            break;
    }
    if (!Aguardando())
        fecharMensagemEspera();
    if (!m_fila.isEmpty() || !m_descartados.isEmpty())
        ArmarTimer();
}

bool TFilaComandos::LerResposta(const TComandoMirtana &cmd, const QString &arquivo, TRespostaPDV &resposta, QString &tipoLido)
{
    if (m_terminal.config.modoTeste) {
        tipoLido = QString::number(cmd.nr);
        resposta = TRespostaPDV{tipoLido, QStringLiteral("OK"),
                                cmd.nr == tcVenda ? QString::number(m_terminal.venda.NumeroPedido) : QStringLiteral("0")};
        m_terminal.log(QString::number(cmd.id));
        return true;
    }
    m_passo = 2;
    if (!m_pasta.EsperarArquivoLivre(arquivo, [this] { m_tela.ProcessarEventos(); }))
        return false;
    m_passo = 3;
    tipoLido = QStringLiteral("-1");
    const qint64 tamanho = QFileInfo(arquivo).size();
    const qint64 limite = m_terminal.config.tamanhoMaximoResposta;
    if (tamanho > limite) {
        // Never read: set aside once, with one notice; the request stays unanswered.
        const QString destino = m_pasta.AfastarResposta(arquivo, QStringLiteral("%1 bytes, acima do limite de %2").arg(tamanho).arg(limite));
        if (!destino.isEmpty())
            m_tela.ExibirAviso(QStringLiteral("A resposta do PDV \"%1\" tem %2 bytes, acima do limite de %3, e foi guardada sem ser lida em \"%4\".")
                                   .arg(NomeArquivoResposta(cmd.id)).arg(tamanho).arg(limite).arg(destino));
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
            m_ilegiveis.remove(cmd.id);
        } else if (const auto visto = m_ilegiveis.constFind(cmd.id); visto == m_ilegiveis.cend()) {
            // Perhaps still being written by a PDV that neither locks nor renames: looked at
            // again by the next steps (timed here: file times are not the terminal's clock).
            QElapsedTimer desde;
            desde.start();
            m_ilegiveis.insert(cmd.id, desde);
        } else if (visto->elapsed() >= kIdadeRespostaIlegivel) {
            // Free, and still not an answer this long after it was first read: it never will
            // be one. Set aside once; the sale is settled by asking the PDV (an empty answer
            // held an order on "O PDV ainda não respondeu" for good). A query's wait ends at
            // its time-out.
            m_ilegiveis.remove(cmd.id);
            const QString destino = m_pasta.AfastarResposta(arquivo, QStringLiteral("resposta ilegível"));
            m_terminal.log(QStringLiteral("Resposta %1 ilegível (%2 bytes)").arg(cmd.id).arg(conteudo.size()));
            if (destino.isEmpty() || !m_reacoes.IdReservado(cmd.id))
                return false;
            for (TComandoMirtana &c : m_fila) {
                if (c.id == cmd.id)
                    c.expirado = true;
            }
            fecharMensagemEspera();
            QTimer::singleShot(0, this, [this, cmd, destino] { m_reacoes.Ilegivel(cmd, destino); });
            return false;
        }
    }
    m_passo = 4;
    return true;
}

bool TFilaComandos::TratarResposta(const TComandoMirtana &cmd)
{
    const bool modoTeste = m_terminal.config.modoTeste;
    const QString arquivo = m_pasta.Caminho(NomeArquivoResposta(cmd.id));
    QString tipoLido = QStringLiteral("-2");
    m_passo = 1;
    try {
        TRespostaPDV resposta;
        if (!LerResposta(cmd, arquivo, resposta, tipoLido))
            return false;
        bool tipoInteiro = false;
        tipoLido.trimmed().toInt(&tipoInteiro);
        if (!tipoInteiro && NaFila(cmd.id)) {
            // It would fail the same way at every step: one notice, and the file set aside.
            fecharMensagemEspera();
            const QString destino = modoTeste ? QString() : m_pasta.AfastarResposta(arquivo, QStringLiteral("\"tipo\" ilegível"));
            m_tela.ExibirAviso(QStringLiteral("Erro no processamento: iPassoAtual %1| Processo %2\r\n'%2' não é um valor inteiro válido")
                                   .arg(m_passo)
                                   .arg(tipoLido)
                               + (destino.isEmpty() ? QString() : QStringLiteral("\r\nResposta guardada em \"%1\".").arg(destino)));
            return false;
        }
        if (!NaFila(cmd.id) || InteiroDaResposta(tipoLido) != cmd.nr)
            return false; // the file stays and is read again
        if (cmd.expirado && !DescricaoComando(cmd.nr).segueAposTempo) {
            m_terminal.log(QStringLiteral("Resposta atrasada descartada sem ser lida: %1").arg(NomeArquivoResposta(cmd.id)));
            m_pasta.AfastarResposta(arquivo, QStringLiteral("resposta atrasada a uma consulta"));
            Remover(cmd.id);
            return true;
        }
        m_terminal.log(QStringLiteral("Resposta %1 tratada: tipo %2, resultado %3%4")
                           .arg(cmd.id)
                           .arg(cmd.nr)
                           .arg(resposta.resposta,
                                resposta.mensagem.isEmpty() ? QString() : QStringLiteral(", mensagem: ") + resposta.mensagem));
        m_tratando.insert(cmd.id);
        const bool removido = m_reacoes.Reagir(cmd, resposta, arquivo);
        m_tratando.remove(cmd.id);
        m_passo = 5;
        if (!removido) {
            if (!modoTeste)
                m_pasta.ApagarResposta(arquivo);
            m_passo = 6;
            Retirar(cmd);
            fecharMensagemEspera();
        }
        AfastarRespostasOrfas();
        return true;
    } catch (const ErroES &) {
        m_tratando.remove(cmd.id);
        return false;
    } catch (const comum::Erro &e) {
        m_tratando.remove(cmd.id);
        fecharMensagemEspera();
        m_tela.ExibirAviso(QStringLiteral("Erro no processamento: iPassoAtual %1| Processo %2\r\n%3")
                               .arg(m_passo)
                               .arg(tipoLido, e.mensagem()));
        return false;
    }
}

void TFilaComandos::TempoEsgotado(int idEspera, int pedidoEspera)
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

} // namespace mirtana
