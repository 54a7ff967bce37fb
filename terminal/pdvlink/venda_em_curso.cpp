#include "terminal/pdvlink/venda_em_curso.h"

#include "platform/erro.h"
#include "common/regional.h"
#include "platform/ponto_de_falha.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>

namespace mirtana {

TVendaEmCurso::TVendaEmCurso(TTerminal &terminal, ITelaPDV &tela, TPastaComandos &pasta, TFilaComandos &fila,
                             TContagemPdv &contagem, QObject *pai)
    : QObject(pai)
    , m_terminal(terminal)
    , m_tela(tela)
    , m_pasta(pasta)
    , m_fila(fila)
    , m_contagem(contagem)
{
    m_tmrGravacao.setInterval(2000);
    connect(&m_tmrGravacao, &QTimer::timeout, this, &TVendaEmCurso::GravarConfirmadaPendente);
}

bool TVendaEmCurso::Enviar(int tipo, const QString &texto)
{
    if (m_enviada) {
        // One sale per order: the sale already out is answered first.
        m_terminal.log(QStringLiteral("Venda não reenviada: o PDV ainda não respondeu a venda %1").arg(m_enviada->id));
        return false;
    }
    return EnviarVenda(tipo, texto, m_terminal.venda);
}

bool TVendaEmCurso::EnviarVenda(int tipo, const QString &texto, const TVenda &venda)
{
    const std::optional<TVenda> copia(venda);
    const std::optional<TVendaEnviada> anterior = m_enviada;
    TGanchosEnvio ganchos;
    ganchos.aoGravar = [&](int id) {
        const int qtdAntes = m_contagem.qtdBatidosNestaExecucao ? m_terminal.venda.QtdBatidos : -1;
        m_enviada = TVendaEnviada{id, texto, *copia, QDateTime::currentMSecsSinceEpoch(), qtdAntes, std::nullopt};
        m_tela.GravarDiarioOuFalhar();
    };
    ganchos.aoDesfazer = [&] {
        m_enviada = anterior;
        m_tela.GravarDiario();
    };
    return m_fila.Enviar(tipo, texto, copia, ganchos);
}

void TVendaEmCurso::Consultar()
{
    if (!m_enviada || m_fila.Encerrando())
        return;
    m_fila.Acompanhar(tcVenda, m_enviada->id, true);
}

void TVendaEmCurso::Restaurar(const TVendaEnviada &venda)
{
    m_enviada = venda;
    m_fila.Acompanhar(tcVenda, venda.id, false);
}

bool TVendaEmCurso::Reagir(const TComandoMirtana &cmd, const TRespostaPDV &r, const QString &arquivo)
{
    if (!m_enviada || m_enviada->id != cmd.id) {
        // Never record a sale that was not the one sent under this id.
        m_terminal.log(QStringLiteral("Resposta de venda sem venda enviada descartada: %1").arg(NomeArquivoResposta(cmd.id)));
        m_fila.fecharMensagemEspera();
        return false;
    }
    const TVendaEnviada enviada = *m_enviada;
    const QString resposta = r.resposta == QLatin1String("REALIZADA") ? QStringLiteral("OK") : r.resposta;
    if (resposta == QLatin1String("OK")) {
        m_fila.fecharMensagemEspera();
        if (!Concluir(enviada, arquivo)) {
            // Confirmed but not written: the answer stays for the next try (and for a restart).
            m_fila.Retirar(cmd);
            return true;
        }
    } else if (resposta == QLatin1String("ERRO")) {
        m_fila.fecharMensagemEspera();
        m_tela.ExibirAviso(DescricaoComando(cmd.nr).prefixoErro + QStringLiteral("\r\n") + r.mensagem);
        const int escolha = m_tela.ExibirConfirmacao(QStringLiteral("Deseja tentar novamente?"));
        m_pasta.ApagarResposta(arquivo);
        m_fila.Retirar(cmd);
        m_fila.fecharMensagemEspera();
        if (escolha != 6)
            m_fila.DefinirPasso(6);
        // The same sale, as it was sent, goes again under a new id.
        if (!EnviarVenda(tcVenda, escolha == 6 ? QStringLiteral("CONTINUA") : QStringLiteral("CANCELA"), enviada.venda))
            Esquecer();
        return true;
    } else if (resposta == QLatin1String("CANCELA")) {
        TVenda &venda = m_terminal.venda;
        if (venda.ListaPedidos == enviada.venda.ListaPedidos) {
            ReiniciarVenda(venda, true);
            m_tela.VendaEncerrada();
        }
        Esquecer();
        m_fila.fecharMensagemEspera();
    } else {
        Esquecer();
    }
    return false;
}

void TVendaEmCurso::Esquecer()
{
    m_enviada.reset();
    m_tela.GravarDiario();
}

bool TVendaEmCurso::Concluir(const TVendaEnviada &enviada, const QString &resposta)
{
    const TVenda &v = enviada.venda;
    try {
        m_tela.RegistrarVendaConfirmada(
            TVendaHistorico{v.NumeroPedido, v.TotalVenda, v.TotalPago, v.DescontoVenda, v.AcrescimoVenda, v.ListaPedidos, enviada.id});
    } catch (const comum::Erro &e) {
        const QString mensagem = e.mensagem();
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
    Esquecer();
    plataforma::PontoDeFalha("diario-limpo");
    if (ArredondarABNT(v.TotalPago) > ArredondarABNT(v.TotalVenda)) {
        m_tela.ExibirAviso(QStringLiteral("Valor total: R$") + comum::FormatarMoeda(v.TotalVenda) + QStringLiteral("\r\n")
                           + QStringLiteral("Troco: R$ ") + comum::FormatarMoeda(v.TotalPago - v.TotalVenda));
    }
    if (naTela)
        m_tela.VendaEncerrada();
    return true;
}

void TVendaEmCurso::GravarConfirmadaPendente()
{
    if (!m_gravacaoPendente || m_fila.Encerrando())
        return;
    const TGravacaoPendente g = *m_gravacaoPendente;
    if (Concluir(g.venda, g.resposta) && !g.resposta.isEmpty() && !m_terminal.config.modoTeste)
        m_pasta.ApagarResposta(g.resposta);
}

void TVendaEmCurso::MarcarRegistro(const TMarcaRegistro &marca)
{
    if (!m_enviada)
        return;
    m_enviada->registro = marca;
    m_tela.GravarDiarioOuFalhar();
}

bool TVendaEmCurso::Vencida() const
{
    if (!m_enviada)
        return false;
    // A journal of an earlier run does not say when: its sale counts as long out.
    return m_enviada->enviadaEm <= 0
           || QDateTime::currentMSecsSinceEpoch() - m_enviada->enviadaEm >= m_terminal.config.limiteVendaSemResposta;
}

TDesfechoVenda TVendaEmCurso::Devolver(int id)
{
    m_pasta.RetirarComando(id); // its sale file, which the PDV left
    m_fila.Remover(id);
    m_fila.Descartar(id); // an answer that still comes is set aside unread
    m_enviada.reset();
    m_tela.GravarDiario();
    m_terminal.log(QStringLiteral("Venda %1 não registrada pelo PDV: comando retirado, o pedido volta para edição").arg(id));
    m_fila.ArmarTimer();
    return TDesfechoVenda::Devolvida;
}

TDesfechoVenda TVendaEmCurso::Verificar()
{
    // A sale confirmed and waiting to be written is answered: nothing to ask the PDV.
    if (!m_enviada || m_fila.Encerrando() || m_gravacaoPendente)
        return TDesfechoVenda::Respondida;
    const TVendaEnviada e = *m_enviada;
    // Not taken by the PDV yet: withdrawn, so that it can never be recorded later.
    if (QFileInfo::exists(m_pasta.Caminho(NomeArquivoComando(e.id)))) {
        if (m_pasta.RetirarComando(e.id))
            return Devolver(e.id);
        m_terminal.log(QStringLiteral("Venda %1: o comando não pôde ser retirado da pasta").arg(e.id));
        return TDesfechoVenda::Indefinida;
    }
    // Taken: the PDV's order number and drinks count tell whether it recorded it.
    m_contagem.numeroPedido.reset();
    m_contagem.qtdBatidos.reset();
    m_fila.Enviar(tcNumeroPedido, QString());
    if (!m_enviada || m_enviada->id != e.id)
        return TDesfechoVenda::Respondida;
    m_fila.Enviar(tcQtdBatidos, QString());
    if (!m_enviada || m_enviada->id != e.id)
        return TDesfechoVenda::Respondida;
    // -1: not recorded, 1: recorded, 0: this figure cannot tell.
    auto indicio = [](const std::optional<int> &agora, int antes) {
        if (!agora || antes < 0 || *agora < antes)
            return 0;
        return *agora > antes ? 1 : -1;
    };
    const std::optional<int> &numero = m_contagem.numeroPedido, &qtd = m_contagem.qtdBatidos;
    const bool numeroDoPdv = !m_terminal.bQuendal && !m_terminal.config.modoTeste;
    const int porNumero = numeroDoPdv ? indicio(numero, e.venda.NumeroPedido) : 0;
    const int porBatidos = indicio(qtd, e.qtdBatidosAntes);
    m_terminal.log(QStringLiteral("Venda %1 sem resposta: PDV informa pedido %2 (antes %3), batidos %4 (antes %5)")
                       .arg(e.id)
                       .arg(numero ? QString::number(*numero) : QStringLiteral("?"))
                       .arg(e.venda.NumeroPedido)
                       .arg(qtd ? QString::number(*qtd) : QStringLiteral("?"))
                       .arg(e.qtdBatidosAntes));
    if (porNumero > 0 || porBatidos > 0) {
        m_fila.Remover(e.id);
        m_fila.Descartar(e.id);
        if (!Concluir(e))
            return TDesfechoVenda::Respondida;
        // The PDV's count already holds this sale.
        if (qtd)
            m_terminal.venda.QtdBatidos = *qtd;
        m_fila.ArmarTimer();
        return TDesfechoVenda::Concluida;
    }
    if (porNumero < 0 || porBatidos < 0) {
        if (!Vencida()) {
            m_terminal.log(QStringLiteral("Venda %1: o PDV recebeu e ainda não registrou; fica como enviada").arg(e.id));
            return TDesfechoVenda::EmAndamento;
        }
        return Devolver(e.id);
    }
    return TDesfechoVenda::Indefinida;
}

void TVendaEmCurso::Liberar()
{
    if (!m_enviada)
        return;
    const int id = m_enviada->id;
    m_pasta.RetirarComando(id);
    m_fila.Remover(id);
    m_fila.Descartar(id);
    m_enviada.reset();
    m_tela.GravarDiario();
    m_terminal.log(QStringLiteral("Pedido liberado pelo supervisor: a venda %1 ficou sem confirmação do PDV").arg(id));
    m_fila.ArmarTimer();
}

} // namespace mirtana
