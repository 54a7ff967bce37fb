/*
 * Brings an interrupted order back at start-up and records confirmed sales once. Restaurar runs
 * first: it reads the journal, asks VendaJaGravada whether a sent sale already reached Peds.txt,
 * and otherwise refills the terminal's sale and hands the sent one back to the link. Until that
 * read has happened, m_diarioLido keeps both journal writers silent. GravarNoHistorico leaves the
 * traces that VendaJaGravada looks for after a stop: the registered id and the mark of the file's
 * top.
 */
#include "terminal/pdvlink/recuperacao.h"

#include "platform/erro.h"
#include "platform/gravacao.h"
#include "platform/ponto_de_falha.h"

#include <functional>

namespace mirtana {

// Both references are kept, so the terminal and the link must outlive this object.
TRecuperacao::TRecuperacao(TTerminal &terminal, TLigacaoPDV &ligacao)
    : m_terminal(terminal)
    , m_ligacao(ligacao)
    , m_diario(terminal.pastas.ArquivoDados(kArquivoDiario))
    , m_registradas(terminal.pastas.ArquivoDados(QStringLiteral("VendasRegistradas.txt")))
{
}

QString TRecuperacao::ArquivoPeds() const
{
    return m_terminal.pastas.ArquivoDados(QStringLiteral("PEDs.txt"));
}

TPedidoRecuperado TRecuperacao::Restaurar()
{
    auto removerTemporarios = [this](const QString &pasta) {
        for (const QString &nome : plataforma::RemoverTemporariosAbandonados(pasta))
            m_terminal.log(QStringLiteral("Arquivo temporário de uma gravação interrompida removido: %1").arg(nome));
    };
    removerTemporarios(m_terminal.pastas.PastaDados);
    m_ligacao.RetomarNumeroInformado();
    QString afastado, erro;
    std::optional<TDiarioLido> lido = m_diario.Recuperar(m_terminal.catalogo, afastado, erro);
    // Set even when there was no journal or it was damaged; otherwise a single bad file would keep
    // the journal off for the whole run.
    m_diarioLido = true;
    // From here on answers that match nothing pending are set aside (the sale of the journal,
    // if any, is pending by now), and the commands folder's temporary files go (a sale of the
    // journal has published its own by then).
    struct Varredura
    {
        TLigacaoPDV &l;
        std::function<void()> limpar;
        // Runs on every return below, so the early exits also enable the setting aside of answers.
        // By then RestaurarVendaEnviada has been called if a sale is still out; sweeping earlier
        // would treat its answer as an orphan.
        ~Varredura()
        {
            limpar();
            l.PermitirAfastarRespostas();
            l.AfastarRespostasOrfas();
        }
    } varredura{m_ligacao, [&] { removerTemporarios(m_terminal.pastas.PastaComandos); }};
    TPedidoRecuperado r;
    if (lido && lido->enviada && VendaJaGravada(*lido->enviada)) {
        // Killed after the sale reached "Peds.txt": it is over, never recorded again.
        try {
            // Writing an empty sale with nothing sent clears the journal. If that fails, the
            // finished order is still not restored.
            m_diario.Gravar(TVenda(), std::nullopt);
        } catch (const comum::Erro &e) {
            m_terminal.log(QStringLiteral("Erro ao gravar o diário do pedido em aberto: ") + e.mensagem());
        }
        return r;
    }
    if (!erro.isEmpty()) {
        m_terminal.log(QStringLiteral("Diário do pedido em aberto danificado, ignorado")
                       + (afastado.isEmpty() ? QString() : QStringLiteral(" e guardado como \"%1\"").arg(afastado))
                       + QStringLiteral(": ") + erro);
        return r;
    }
    if (!lido)
        return r;
    TVenda &v = m_terminal.venda;
    const TVenda &d = lido->venda;
    // Copied field by field: the journal's totals and NumeroPedido are not taken over, and a new
    // field of TVenda comes back only if it is added here.
    v.ListaPedidos = d.ListaPedidos;
    v.ListaPagamentos = d.ListaPagamentos;
    v.DescontoVenda = d.DescontoVenda;
    v.AcrescimoVenda = d.AcrescimoVenda;
    v.bEDelivery = d.bEDelivery;
    v.bImprimirCupom = d.bImprimirCupom;
    v.iCodCliente = d.iCodCliente;
    v.bCliSomenteCPF = d.bCliSomenteCPF;
    v.sCliCPF = d.sCliCPF;
    v.sCliNome = d.sCliNome;
    v.bENome = d.bENome;
    r.restaurado = true;
    r.avisos << QStringLiteral("Pedido em aberto recuperado.");
    for (const QString &nome : lido->retirados)
        r.avisos << QStringLiteral("O batido \"%1\" não está mais no catálogo e foi retirado do pedido.").arg(nome);
    if (lido->enviada) {
        m_ligacao.RestaurarVendaEnviada(*lido->enviada);
        r.avisos << QStringLiteral("A venda deste pedido já foi enviada ao PDV e aguarda a resposta dele.");
    }
    // A sent sale goes to the finalisation even with no payments listed. With no sent sale,
    // payments or lines, the page stays Nenhuma although restaurado is true.
    if (lido->enviada || !v.ListaPagamentos.isEmpty())
        r.pagina = TPaginaRecuperada::Finalizacao;
    else if (!v.ListaPedidos.isEmpty())
        r.pagina = TPaginaRecuperada::ListaPedidos;
    return r;
}

bool TRecuperacao::VendaJaGravada(const TVendaEnviada &e)
{
    bool gravada = m_registradas.Contem(e.id, e.venda.NumeroPedido);
    // The id is missing when the run stopped between writing Peds.txt and registering the sale.
    // The journaled mark settles that case by comparing the file's size and the digest of its
    // first bytesTopo bytes.
    if (!gravada && e.registro) {
        gravada = VendaNoTopoDoArquivo(ArquivoPeds(), e.registro->tamanhoDepois, e.registro->resumoTopo, e.registro->bytesTopo);
        if (gravada) {
            try {
                // Registering the id now lets later checks succeed without the mark; a failure
                // here does not change the answer.
                m_registradas.Adicionar(e.id, e.venda.NumeroPedido);
            } catch (const comum::Erro &erro) {
                m_terminal.log(QStringLiteral("Erro ao gravar as vendas registradas: ") + erro.mensagem());
            }
        }
    }
    if (gravada)
        m_terminal.log(QStringLiteral("Venda %1 (pedido %2) já estava gravada em Peds.txt quando o terminal parou: concluída, não é gravada de novo")
                           .arg(e.id)
                           .arg(e.venda.NumeroPedido));
    return gravada;
}

void TRecuperacao::GravarDiarioOuFalhar()
{
    // Returns without raising before Restaurar has read the journal, so a normal return does not
    // prove that anything was written.
    if (!m_diarioLido)
        return;
    m_diario.Gravar(m_terminal.venda, m_ligacao.VendaEnviada());
    m_erroDiario.clear();
}

void TRecuperacao::GravarDiario()
{
    if (!m_diarioLido)
        return;
    try {
        m_diario.Gravar(m_terminal.venda, m_ligacao.VendaEnviada());
        m_erroDiario.clear();
    } catch (const comum::Erro &e) {
        // Only a message equal to the previous one is muted. A success clears it, so the same
        // failure is logged again if it comes back later.
        if (e.mensagem() != m_erroDiario)
            m_terminal.log(QStringLiteral("Erro ao gravar o diário do pedido em aberto: ") + e.mensagem());
        m_erroDiario = e.mensagem();
    }
}

std::optional<qsizetype> TRecuperacao::GravarNoHistorico(const TVendaHistorico &venda)
{
    if (venda.id >= 0 && m_registradas.Contem(venda.id, venda.numero)) {
        m_terminal.log(QStringLiteral("Venda %1 (pedido %2) já gravada em Peds.txt: não é gravada de novo").arg(venda.id).arg(venda.numero));
        return std::nullopt;
    }
    const QString peds = ArquivoPeds();
    const TVendaPreparada preparada = PrepararVendaNoArquivo(peds, venda);
    // The mark must come before the file is written: in the opposite order, a stop between the two
    // would leave a sale in Peds.txt that nothing identifies. A negative id gets no mark,
    // duplicate check or registration.
    if (venda.id >= 0)
        m_ligacao.MarcarRegistro(TMarcaRegistro{preparada.tamanhoDepois, preparada.topo.size(), ResumoTopo(preparada.topo)});
    plataforma::PontoDeFalha("antes-peds");
    GravarVendaPreparada(peds, preparada);
    plataforma::PontoDeFalha("peds-gravado");
    if (venda.id >= 0) {
        try {
            m_registradas.Adicionar(venda.id, venda.numero);
        } catch (const comum::Erro &e) {
            // Not raised, because the sale is already in the file and reporting failure would
            // invite a second write.
            m_terminal.log(QStringLiteral("Erro ao gravar as vendas registradas: ") + e.mensagem());
        }
        plataforma::PontoDeFalha("registro-gravado");
    }
    return preparada.linhas;
}

} // namespace mirtana
