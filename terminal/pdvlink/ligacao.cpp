/*
 * Routes requests to the PDV and applies its answers to the terminal's state and screen. Sales go
 * to the sale tracker in both directions, while other requests go through the command queue and
 * come back to a switch on the reaction their type is described with. Order number and drink count
 * answers update both the open sale and a shared count record. The last order number received is
 * also kept in a file, from which a later start can resume.
 */
#include "terminal/pdvlink/ligacao.h"

#include "platform/erro.h"
#include "common/texto.h"

#include <QFileInfo>

namespace mirtana {

// Members are built in the order the header declares them, not the order listed here: m_contagem,
// m_pasta and m_fila must stay declared before m_venda, which is handed all three. The queue
// receives *this while m_venda does not exist yet, so its constructor must not call back into
// Reagir or IdReservado.
TLigacaoPDV::TLigacaoPDV(TTerminal &terminal, ITelaPDV &tela, int intervaloMs, QObject *pai)
    : QObject(pai)
    , m_terminal(terminal)
    , m_tela(tela)
    , m_pasta(terminal)
    , m_fila(terminal, tela, m_pasta, *this, intervaloMs)
    , m_venda(terminal, tela, m_pasta, m_fila, m_contagem)
{
}

bool TLigacaoPDV::EnviarComando(int tipo, const QString &texto)
{
    if (DescricaoComando(tipo).dados == TDadosComando::Venda)
        return m_venda.Enviar(tipo, texto);
    return m_fila.Enviar(tipo, texto);
}

// Only the sale's handler can make this return true; any other answer is handled here and gives
// false.
bool TLigacaoPDV::Reagir(const TComandoMirtana &cmd, const TRespostaPDV &r, const QString &arquivo)
{
    const TDescricaoComando descricao = DescricaoComando(cmd.nr);
    if (descricao.reacao == TReacaoComando::Venda)
        return m_venda.Reagir(cmd, r, arquivo);
    ReagirConsulta(descricao, r);
    return false;
}

void TLigacaoPDV::ReagirConsulta(const TDescricaoComando &descricao, const TRespostaPDV &r)
{
    // The comparison is exact and case-sensitive, so any other text counts as a failure.
    const bool ok = r.resposta == QLatin1String("OK");
    TVenda &venda = m_terminal.venda;
    switch (descricao.reacao) {
    case TReacaoComando::StatusSefaz:
        if (m_terminal.config.forcaOffline) {
            m_tela.DefinirStatusSefaz(QString());
            m_fila.fecharMensagemEspera();
        } else {
            m_tela.DefinirStatusSefaz(ok ? QStringLiteral("SEFAZ ONLINE") : QStringLiteral("SEFAZ OFFLINE"));
            m_fila.fecharMensagemEspera();
        }
        break;
    case TReacaoComando::NumeroPedido:
        if (ok) {
            // Outside test mode, an answer read as 57 sets the count record to 57; unless bQuendal
            // is set, the open sale and the file get 57 too. Test mode empties the optional, so
            // the dereference below depends on its modoTeste check.
            m_contagem.numeroPedido = m_terminal.config.modoTeste ? std::nullopt : std::optional<int>(InteiroDaResposta(r.mensagem));
            if (!m_terminal.config.modoTeste && !m_terminal.bQuendal) {
                venda.NumeroPedido = *m_contagem.numeroPedido;
                try {
                    comum::GravarArquivoTexto(ArquivoNumeroInformado(), QString::number(venda.NumeroPedido));
                } catch (const comum::Erro &e) {
                    // A failed write is only logged, since the number is already in memory and the
                    // file matters only to a later start.
                    m_terminal.log(QStringLiteral("Erro ao guardar o número do pedido informado pelo PDV: ") + e.mensagem());
                }
            }
            m_fila.fecharMensagemEspera();
        } else {
            m_fila.fecharMensagemEspera();
            Aviso(descricao.prefixoErro, r.mensagem);
        }
        break;
    case TReacaoComando::QtdBatidos:
        if (ok) {
            if (!m_terminal.config.modoTeste) {
                venda.QtdBatidos = InteiroDaResposta(r.mensagem);
                m_contagem.qtdBatidos = venda.QtdBatidos;
                m_contagem.qtdBatidosNestaExecucao = true;
            }
            m_fila.fecharMensagemEspera();
        } else {
            m_fila.fecharMensagemEspera();
            Aviso(descricao.prefixoErro, r.mensagem);
        }
        break;
    case TReacaoComando::Fecha:
        m_fila.fecharMensagemEspera();
        break;
    case TReacaoComando::ColetaDados:
        m_fila.fecharMensagemEspera();
        if (!ok) {
            // Nothing else is sent: the program ends after the two notices.
            m_fila.Encerrar();
            Aviso(descricao.prefixoErro, r.mensagem);
            m_tela.ExibirAviso(QStringLiteral("A aplicação será encerrada."));
            m_tela.EncerrarAplicacao();
        }
        break;
    case TReacaoComando::Venda: // TVendaEmCurso's
    case TReacaoComando::Nenhuma:
        break;
    case TReacaoComando::Operacao:
        m_fila.fecharMensagemEspera();
        if (!ok)
            Aviso(descricao.prefixoErro, r.mensagem);
        else if (!descricao.confirmacao.isEmpty())
            m_tela.ConfirmarOperacao(descricao.confirmacao);
        break;
    }
}

void TLigacaoPDV::Aviso(const QString &prefixo, const QString &mensagem)
{
    m_tela.ExibirAviso(prefixo + QStringLiteral("\r\n") + mensagem);
}

QString TLigacaoPDV::ArquivoNumeroInformado() const
{
    return m_terminal.pastas.ArquivoDados(QStringLiteral("NumeroPedido.txt"));
}

void TLigacaoPDV::RetomarNumeroInformado()
{
    // A number the PDV gave in this run takes precedence over the stored one.
    if (m_terminal.config.modoTeste || m_terminal.bQuendal || m_contagem.numeroPedido)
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
    // An empty file or text such as "12a" ends here, leaving the current number unchanged.
    if (!ok) {
        m_terminal.log(QStringLiteral("Número do pedido guardado ignorado: \"%1\" não contém um número").arg(arquivo));
        return;
    }
    // The number only moves forward: stored 120 against a current 118 resumes at 120, while stored
    // 118 against 120 changes nothing.
    if (numero <= m_terminal.venda.NumeroPedido)
        return;
    m_terminal.log(QStringLiteral("Pedido Nº %1 retomado do último número informado pelo PDV (Peds.txt daria %2)")
                       .arg(numero)
                       .arg(m_terminal.venda.NumeroPedido));
    m_terminal.venda.NumeroPedido = numero;
}

} // namespace mirtana
