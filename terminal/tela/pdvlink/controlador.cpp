#include "terminal/tela/pdvlink/controlador.h"

#include "platform/erro.h"
#include "common/regional.h"
#include "platform/gravacao.h"
#include "platform/gui/bloqueio_entrada.h"
#include "terminal/operacoes/supervisor.h"
#include "terminal/pdvlink/situacao_venda.h"
#include "terminal/tela/dialogos/botao.h"
#include "terminal/tela/principal/componentes.h"
#include "terminal/tela/principal/frmmirtana.h"
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/tela/pdvlink/espera.h"
#include "terminal/tela/pdvlink/operacoes_tela.h"
#include "platform/ponto_de_falha.h"

#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace mirtana {

namespace {

QLabel *RotuloHistorico(const QString &texto, int tamanho, Qt::Alignment alinhamento, QWidget *pai)
{
    auto *r = new QLabel(texto, pai);
    r->setFont(FonteMirtana(tamanho));
    r->setAlignment(alinhamento | Qt::AlignVCenter);
    r->setWordWrap(true);
    return r;
}

int NumeroDoNome(const QObject *o, const QString &prefixo)
{
    return o->objectName().mid(prefixo.size()).toInt();
}

} // namespace

TControladorPDV::TControladorPDV(TfrmMirtana &form, int intervaloMs)
    : QObject(&form)
    , m_tela(form)
    , m_janela(&form)
    , m_terminal(form.terminal)
    , m_ligacao(std::make_unique<TLigacaoPDV>(form.terminal, *this, intervaloMs))
    , m_diario(form.terminal.pastas.ArquivoDados(kArquivoDiario))
    , m_registradas(form.terminal.pastas.ArquivoDados(QStringLiteral("VendasRegistradas.txt")))
{
    encerrar = [] { QCoreApplication::exit(0); };
    form.pedidoTravado = [this] { return VendaTravada(); };
    connect(&form, &TfrmMirtana::telaRedesenhada, this, &TControladorPDV::GravarDiario);
    connect(&form, &TfrmMirtana::partidaConcluida, this, [this] {
        m_avisosPartida = m_terminal.avisosPartida + m_avisosPartida;
        m_terminal.avisosPartida.clear();
        if (m_avisosPartida.isEmpty())
            return;
        const QString texto = m_avisosPartida.join(QStringLiteral("\r\n"));
        m_avisosPartida.clear();
        m_tela.ExibirMensagemAviso(texto);
    });
    MontarFinalizacao();
    m_operacoes = new TOperacoesTela(m_tela, *this);
    connect(&form, &TfrmMirtana::finalizarNotaSolicitada, this, &TControladorPDV::btnFinalizarNotaAuxClick);
    connect(&form, &TfrmMirtana::formaPagamentoEscolhida, this, &TControladorPDV::MudaformaPagto);
    connect(&form, &TfrmMirtana::pagamentoRemovido, this, &TControladorPDV::DeletaformaPagto);
    connect(&form, &TfrmMirtana::comandoSolicitado, this, [this](int tipo) { m_ligacao->EnviarComando(tipo); });
    QScrollBar *barra = m_tela.ListaUltimosPedidos()->verticalScrollBar();
    connect(barra, &QScrollBar::rangeChanged, this, [this, barra](int, int maximo) {
        if (m_distanciaDoFim < 0)
            return;
        barra->setValue(maximo - m_distanciaDoFim);
        m_distanciaDoFim = -1;
    });
    connect(barra, &QScrollBar::valueChanged, this, [this, barra](int valor) {
        if (valor <= barra->minimum() + 10 && m_leitor && !m_leitor->Fim() && m_distanciaDoFim < 0 && !m_construindo)
            QTimer::singleShot(0, this, &TControladorPDV::ConstruirAnteriores);
    });
    connect(&form, &TfrmMirtana::consultarPDVSolicitado, this, &TControladorPDV::btnConsultarPDVClick);
    connect(&form, &TfrmMirtana::telaRedesenhada, this, &TControladorPDV::AtualizarFaixaPDV);
    m_tmrFaixa = new QTimer(this);
    m_tmrFaixa->setInterval(1000);
    connect(m_tmrFaixa, &QTimer::timeout, this, &TControladorPDV::AtualizarFaixaPDV);
    m_tmrFaixa->start();
    connect(&form, &TfrmMirtana::pedidoVazio, this, [this] {
        if (m_ligacao->UltimoProcesso() == tcVenda)
            m_ligacao->fecharMensagemEspera();
    });
}

TControladorPDV::~TControladorPDV() = default;

void TControladorPDV::MontarFinalizacao()
{
    QWidget *pagina = m_tela.PaginaFinalizacao();
    auto *coluna = new QVBoxLayout;
    edtValor = new QLineEdit(pagina);
    edtValor->setObjectName(QStringLiteral("edtValor"));
    edtValor->hide();

    auto *teclado = new QWidget(pagina);
    teclado->setObjectName(QStringLiteral("rTecladoFinalizacao"));
    auto *grade = new QGridLayout(teclado);
    grade->setSpacing(8);
    const QList<QPair<QString, QString>> teclas{
        {"7", "7"}, {"8", "8"}, {"9", "9"}, {"4", "4"}, {"5", "5"}, {"6", "6"}, {"1", "1"}, {"2", "2"},
        {"3", "3"}, {"v", ","}, {"0", "0"}, {"del", "DEL"}, {"cl", "CL"}, {"comp", "Comp."}, {"tx", "Entrega"}};
    for (int i = 0; i < teclas.size(); ++i) {
        // Five rows of keys and the buttons below them fit a screen 768 pixels high, also under
        // the banner of a sale out at the PDV.
        QPushButton *b = CriarBotao(teclado, QStringLiteral("btncalc") + teclas[i].first, teclas[i].second, {.fonte = 26, .minimo = {56, 50}});
        connect(b, &QPushButton::clicked, this, [this, b] { AdicionarNumeroCalcFin(b); });
        grade->addWidget(b, i / 3, i % 3);
    }
    coluna->addWidget(teclado);
    QPushButton *finalizar = CriarBotao(pagina, QStringLiteral("btnFinalizarNota"), QStringLiteral("Finalizar Nota"), {.fonte = 28, .minimo = {0, 64}});
    connect(finalizar, &QPushButton::clicked, this, &TControladorPDV::btnFinalizarNotaClick);
    coluna->addWidget(finalizar);
    for (const auto &[nome, legenda] : {std::pair{"btnIdentificarClienteFin", "Identificar Cliente"},
                                        std::pair{"btnDescontoFin", "Desconto"}, std::pair{"btnAcrescimoFin", "Acrescimo"}})
        coluna->addWidget(CriarBotao(pagina, QLatin1String(nome), QString::fromUtf8(legenda), {.fonte = 22, .minimo = {0, 52}}));
    // The column is as wide as the keypad: a caption takes a smaller font rather than squeeze
    // the payments beside it.
    for (int i = 0; i < coluna->count(); ++i) {
        auto *b = qobject_cast<QPushButton *>(coluna->itemAt(i)->widget());
        if (!b)
            continue;
        b->setSizePolicy(QSizePolicy::Ignored, b->sizePolicy().verticalPolicy());
        TAjusteFonte::Acompanhar(b, 14);
    }
    coluna->addStretch(1);
    if (auto *linha = qobject_cast<QBoxLayout *>(pagina->layout()))
        linha->addLayout(coluna);
}

// ---- start-up

bool TControladorPDV::SolicitarDadosMestres()
{
    m_ligacao->EnviarComando(tcColetarDados);
    return !m_ligacao->Encerrando();
}

void TControladorPDV::RestaurarPedidoAberto()
{
    for (const QString &pasta : {m_terminal.pastas.PastaDados, m_terminal.pastas.PastaComandos}) {
        for (const QString &nome : plataforma::RemoverTemporariosAbandonados(pasta))
            m_terminal.log(QStringLiteral("Arquivo temporário de uma gravação interrompida removido: %1").arg(nome));
    }
    m_ligacao->RetomarNumeroInformado();
    QString afastado, erro;
    std::optional<TDiarioLido> lido = m_diario.Recuperar(m_terminal.catalogo, afastado, erro);
    m_diarioLido = true;
    // From here on answers that match nothing pending are set aside (the sale of the journal,
    // if any, is pending by now).
    struct Varredura
    {
        TLigacaoPDV &l;
        ~Varredura()
        {
            l.PermitirAfastarRespostas();
            l.AfastarRespostasOrfas();
        }
    } varredura{*m_ligacao};
    if (lido && lido->enviada && VendaJaGravada(*lido->enviada)) {
        // Killed after the sale reached "Peds.txt": it is over, never recorded again.
        try {
            m_diario.Gravar(TVenda(), std::nullopt);
        } catch (const comum::Erro &e) {
            m_terminal.log(QStringLiteral("Erro ao gravar o diário do pedido em aberto: ") + e.mensagem());
        }
        return;
    }
    if (!erro.isEmpty()) {
        m_terminal.log(QStringLiteral("Diário do pedido em aberto danificado, ignorado")
                       + (afastado.isEmpty() ? QString() : QStringLiteral(" e guardado como \"%1\"").arg(afastado))
                       + QStringLiteral(": ") + erro);
        return;
    }
    if (!lido)
        return;
    TVenda &v = m_terminal.venda;
    const TVenda &d = lido->venda;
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
    m_avisosPartida << QStringLiteral("Pedido em aberto recuperado.");
    for (const QString &nome : lido->retirados)
        m_avisosPartida << QStringLiteral("O batido \"%1\" não está mais no catálogo e foi retirado do pedido.").arg(nome);
    if (lido->enviada) {
        m_ligacao->RestaurarVendaEnviada(*lido->enviada);
        m_avisosPartida << QStringLiteral("A venda deste pedido já foi enviada ao PDV e aguarda a resposta dele.");
    }
    if (lido->enviada || !v.ListaPagamentos.isEmpty()) {
        m_tela.MostrarFinalizacao();
    } else if (!v.ListaPedidos.isEmpty()) {
        m_tela.MostrarListaPedidos();
    }
    GravarDiario();
}

bool TControladorPDV::VendaTravada()
{
    if (!m_ligacao->VendaPendente())
        return false;
    if (!m_ligacao->VendaPendenteVencida()) {
        m_tela.ExibirMensagemAviso(QStringLiteral("O PDV ainda não respondeu à venda deste pedido.\r\n"
                                                  "O pedido fica como enviado e o PDV será consultado novamente."));
        m_ligacao->ConsultarVendaPendente();
        return true;
    }
    m_tela.ExibirMensagemAviso(QStringLiteral("O PDV não respondeu à venda deste pedido.\r\n"
                                              "O PDV será consultado sobre o registro da venda."));
    LiquidarVendaPendente();
    return true;
}

void TControladorPDV::AtualizarFaixaPDV()
{
    const std::optional<TVendaEnviada> &venda = m_ligacao->VendaEnviada();
    m_tela.DefinirFaixaPDV(TextoVendaPendente(venda ? &*venda : nullptr, QDateTime::currentMSecsSinceEpoch(),
                                              m_terminal.config.limiteVendaSemResposta));
}

void TControladorPDV::btnConsultarPDVClick()
{
    if (!m_ligacao->VendaPendente()) {
        AtualizarFaixaPDV();
        return;
    }
    if (!ExibirSenhaSup(static_cast<ITelaCaixa &>(*m_operacoes), m_terminal)) {
        m_tela.ExibirMensagemAviso(QStringLiteral("Não autorizado."));
        return;
    }
    LiquidarVendaPendente();
}

void TControladorPDV::LiquidarVendaPendente()
{
    switch (m_ligacao->VerificarVendaPendente()) {
    case TDesfechoVenda::Respondida:
    case TDesfechoVenda::Concluida:
        break;
    case TDesfechoVenda::Devolvida:
        m_tela.ExibirMensagemAviso(QStringLiteral("A venda não foi registrada pelo PDV.\r\nO pedido volta para edição."));
        break;
    case TDesfechoVenda::Indefinida:
        if (m_tela.ExibirMensagemConfirmacao(QStringLiteral("O PDV não informou se a venda deste pedido foi registrada.\r\n"
                                                            "Liberar pedido?"))
                == 6
            && ExibirSenhaSup(static_cast<ITelaCaixa &>(*m_operacoes), m_terminal)) {
            m_ligacao->LiberarVendaPendente();
            m_tela.ExibirMensagemAviso(QStringLiteral("Pedido liberado."));
        }
        break;
    case TDesfechoVenda::EmAndamento:
        m_tela.ExibirMensagemAviso(QStringLiteral("O PDV recebeu a venda deste pedido e ainda não a registrou.\r\n"
                                                  "Confira a venda no PDV; o pedido fica como enviado."));
        break;
    }
    m_tela.AtualizarTela();
    AtualizarFaixaPDV();
}

bool TControladorPDV::VendaJaGravada(const TVendaEnviada &e)
{
    bool gravada = m_registradas.Contem(e.id, e.venda.NumeroPedido);
    if (!gravada && e.registro) {
        gravada = VendaNoTopoDoArquivo(m_terminal.pastas.ArquivoDados(QStringLiteral("PEDs.txt")), e.registro->tamanhoDepois,
                                       e.registro->resumoTopo, e.registro->bytesTopo);
        if (gravada) {
            try {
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

void TControladorPDV::GravarDiarioOuFalhar()
{
    if (!m_diarioLido)
        return;
    m_diario.Gravar(m_terminal.venda, m_ligacao->VendaEnviada());
    m_erroDiario.clear();
}

void TControladorPDV::GravarDiario()
{
    if (!m_diarioLido)
        return;
    try {
        m_diario.Gravar(m_terminal.venda, m_ligacao->VendaEnviada());
        m_erroDiario.clear();
    } catch (const comum::Erro &e) {
        if (e.mensagem() != m_erroDiario)
            m_terminal.log(QStringLiteral("Erro ao gravar o diário do pedido em aberto: ") + e.mensagem());
        m_erroDiario = e.mensagem();
    }
}

void TControladorPDV::EncerrarPorSinal()
{
    m_ligacao->Encerrar();
    GravarDiario();
}

void TControladorPDV::CarregarPedidosRecentes(const QString &arquivo)
{
    m_leitor = std::make_unique<TLeitorHistorico>(arquivo);
    m_naoLidas = -1;
    // The newest sales are read now (the order number and the drinks count come from them);
    // their panels are made once the screen has shown its first frame.
    m_adiarPaineis = true;
    ConstruirAnteriores();
    m_adiarPaineis = false;
    if (m_paineisPendentes > 0)
        AdiarPaineisAteOQuadro();
    m_distanciaDoFim = 0; // the newest sale in view
    TVenda &venda = m_terminal.venda;
    venda.NumeroPedido = m_historico.isEmpty() ? 1 : m_historico.last().numero + 1;
    for (const TVendaHistorico &v : std::as_const(m_historico))
        venda.QtdBatidos += int(v.pedidos.size());
    if (!m_leitor || m_leitor->Fim()) {
        m_naoLidas = 0;
        NomearPaineis();
        return;
    }
    m_contagem = std::make_unique<TContagemHistorico>(arquivo, m_leitor->RestanteDoFim());
    m_lidasNaContagem = 0;
    // A short rest is counted at once; a long one in slices once the screen shows (after its
    // first frame, when that is still to come).
    if (m_leitor->RestanteDoFim() <= kContagemImediata)
        ContarRestante();
    else if (m_paineisPendentes > 0)
        m_contarAposQuadro = true;
    else
        QTimer::singleShot(0, this, &TControladorPDV::ContarRestante);
}

void TControladorPDV::AposPrimeiroQuadro()
{
    ConstruirPaineisPendentes();
    if (std::exchange(m_contarAposQuadro, false))
        QTimer::singleShot(0, this, &TControladorPDV::ContarRestante);
}

void TControladorPDV::ContarRestante()
{
    if (!m_contagem)
        return;
    bool fim = true;
    try {
        fim = m_contagem->Avancar(kFatiaContagem);
    } catch (const comum::Erro &e) {
        m_terminal.log(QStringLiteral("Pedidos recentes não contados: ") + e.mensagem());
        m_contagem.reset();
        return;
    }
    if (!fim) {
        QTimer::singleShot(0, this, &TControladorPDV::ContarRestante);
        return;
    }
    m_naoLidas = qMax(0, m_contagem->vendas - m_lidasNaContagem);
    // Unless the PDV has told its own count meanwhile.
    if (m_terminal.config.modoTeste || !m_ligacao->QtdBatidosDoPdv()) {
        m_terminal.venda.QtdBatidos += m_contagem->batidos;
        m_tela.AtualizarTela();
    }
    m_contagem.reset();
    NomearPaineis();
}

// ---- finalisation tab

void TControladorPDV::btnFinalizarNotaAuxClick()
{
    if (VendaTravada())
        return;
    AbrirFinalizacao(m_terminal.venda, m_valorDigitado);
    edtValor->clear();
    m_tela.MostrarFinalizacao();
    m_tela.AtualizarTela();
}

void TControladorPDV::AdicionarNumeroCalcFin(QObject *Sender)
{
    if (VendaTravada())
        return;
    const QString tecla = Sender->objectName().mid(QStringLiteral("btncalc").size());
    m_valorDigitado = TeclaFinalizacao(m_valorDigitado, tecla, m_terminal.venda, m_terminal.config.valorDelivery);
    edtValor->setText(m_valorDigitado);
    m_terminal.venda.PagamentoAtual.valor = ValorDigitado(m_valorDigitado);
    m_tela.AtualizarTela();
}

void TControladorPDV::MudaformaPagto(QObject *Sender)
{
    if (VendaTravada())
        return;
    const int tipo = NumeroDoNome(Sender, QStringLiteral("btnforma_")) - 1;
    const QList<TForma> formas = FormasDoTipo(m_terminal.catalogo, tipo);
    int id = formas.isEmpty() ? 0 : formas.first().id;
    if (m_terminal.catalogo.QtdFormasPorTipo.value(tipo) >= 2) {
        TfrmMirtanaSelecionarForma dialogo(m_tela.Janela());
        for (const TForma &f : formas)
            dialogo.AdicionarForma(f.nome, f.id);
        m_tela.dialogos()->Executar(&dialogo);
        if (dialogo.iForma == -1)
            return;
        id = dialogo.iForma;
    }
    m_terminal.venda.PagamentoAtual.tipo = id;
    m_tela.AtualizarTela();
    btnadcformapgtoClick();
}

void TControladorPDV::btnadcformapgtoClick()
{
    const QString recusa = AdicionarPagamento(m_terminal.venda, m_valorDigitado);
    edtValor->setText(m_valorDigitado);
    if (!recusa.isEmpty()) {
        m_tela.ExibirMensagemAviso(recusa);
        return;
    }
    m_tela.AtualizarTela();
}

void TControladorPDV::DeletaformaPagto(QObject *Sender)
{
    if (VendaTravada())
        return;
    const int indice = NumeroDoNome(Sender, QStringLiteral("btnformapgto_"));
    if (indice >= 0 && indice < m_terminal.venda.ListaPagamentos.size())
        m_terminal.venda.ListaPagamentos.removeAt(indice);
    m_tela.AtualizarTela();
}

void TControladorPDV::btnFinalizarNotaClick()
{
    if (VendaTravada())
        return;
    FinalizarNota(m_terminal, *m_ligacao, *this);
    AtualizarFaixaPDV();
}

// ---- recent orders

bool TControladorPDV::GravarNoHistorico(const TVendaHistorico &venda)
{
    if (venda.id >= 0 && m_registradas.Contem(venda.id, venda.numero)) {
        m_terminal.log(QStringLiteral("Venda %1 (pedido %2) já gravada em Peds.txt: não é gravada de novo").arg(venda.id).arg(venda.numero));
        return false;
    }
    const QString peds = m_terminal.pastas.ArquivoDados(QStringLiteral("PEDs.txt"));
    const TVendaPreparada preparada = PrepararVendaNoArquivo(peds, venda);
    // What the file will be is journaled first: after a crash at any point the journal and
    // the file tell whether the sale reached it.
    if (venda.id >= 0)
        m_ligacao->MarcarRegistro(TMarcaRegistro{preparada.tamanhoDepois, preparada.topo.size(), ResumoTopo(preparada.topo)});
    plataforma::PontoDeFalha("antes-peds");
    GravarVendaPreparada(peds, preparada);
    plataforma::PontoDeFalha("peds-gravado");
    if (m_leitor)
        m_leitor->LinhasInseridasNoTopo(preparada.linhas);
    if (venda.id >= 0) {
        try {
            m_registradas.Adicionar(venda.id, venda.numero);
        } catch (const comum::Erro &e) {
            m_terminal.log(QStringLiteral("Erro ao gravar as vendas registradas: ") + e.mensagem());
        }
        plataforma::PontoDeFalha("registro-gravado");
    }
    return true;
}

void TControladorPDV::AdicionaNaListagemdeUltimosBatidos(const TVendaHistorico &venda, bool gravar)
{
    ConstruirPaineisPendentes();
    // A sale the file did not take is not shown yet: it is written again and shown then.
    if (gravar && !GravarNoHistorico(venda))
        return; // in the list since the start-up that read it
    m_historico.append(venda);
    if (auto *pilha = qobject_cast<QBoxLayout *>(m_tela.ListaUltimosPedidos()->widget()->layout()))
        pilha->insertWidget(qMax(0, pilha->count() - 1), CriarPainel(int(m_historico.size()) - 1));
    m_distanciaDoFim = 0; // scrolled to the end: the newest sale in view
    LimitarPaineis();
}

void TControladorPDV::LimitarPaineis()
{
    // A day of sales keeps memory flat: the oldest panels go once the count of the file is
    // known (their history indices then stay right) and are read again when scrolled to.
    const int excesso = int(m_historico.size()) - kPaineisGuardados;
    auto *pilha = qobject_cast<QBoxLayout *>(m_tela.ListaUltimosPedidos()->widget()->layout());
    if (excesso <= 0 || !pilha || m_naoLidas < 0 || m_paineisPendentes > 0 || m_construindo)
        return;
    for (int i = 0; i < excesso; ++i) {
        QLayoutItem *item = pilha->takeAt(0);
        if (QWidget *painel = item->widget())
            painel->deleteLater();
        delete item;
    }
    m_historico.erase(m_historico.begin(), m_historico.begin() + excesso);
    m_naoLidas += excesso;
    // The reader goes on right below the sales kept, all of which are in the file.
    m_leitor = std::make_unique<TLeitorHistorico>(m_terminal.pastas.ArquivoDados(QStringLiteral("PEDs.txt")));
    try {
        m_leitor->LerAnteriores(int(m_historico.size()));
    } catch (const comum::Erro &e) {
        m_terminal.log(QStringLiteral("Pedidos recentes não lidos: ") + e.mensagem());
        m_leitor.reset();
    }
    m_errosRelatados = m_leitor ? m_leitor->erros.size() : 0;
}

void TControladorPDV::ConstruirAnteriores()
{
    ConstruirPaineisPendentes();
    auto *pilha = qobject_cast<QBoxLayout *>(m_tela.ListaUltimosPedidos()->widget()->layout());
    if (!pilha || !m_leitor || m_leitor->Fim() || m_construindo)
        return;
    m_construindo = true;
    QList<TVendaHistorico> anteriores; // newest first
    try {
        anteriores = m_leitor->LerAnteriores(kPaineisPorVez);
    } catch (const comum::Erro &e) {
        m_terminal.log(QStringLiteral("Pedidos recentes não lidos: ") + e.mensagem());
        m_leitor.reset();
    }
    if (m_leitor) {
        for (qsizetype i = m_errosRelatados; i < m_leitor->erros.size(); ++i)
            m_terminal.log(QStringLiteral("Pedidos recentes: registro danificado passado por cima: ") + m_leitor->erros.at(i));
        m_errosRelatados = m_leitor->erros.size();
    }
    if (m_naoLidas >= 0)
        m_naoLidas = qMax(0, m_naoLidas - int(anteriores.size()));
    if (m_contagem)
        m_lidasNaContagem += int(anteriores.size());
    for (TVendaHistorico &v : anteriores)
        m_historico.prepend(std::move(v));
    m_paineisPendentes = int(anteriores.size());
    const bool contado = m_leitor && m_leitor->Fim() && m_naoLidas < 0;
    if (contado) {
        // The whole file was read before its count ended: nothing is left to count.
        m_contagem.reset();
        m_naoLidas = 0;
    }
    m_construindo = false;
    if (!m_adiarPaineis)
        ConstruirPaineisPendentes();
    if (contado)
        NomearPaineis();
}

// The attendant sees the order screen first and the recent orders fill in right after: a
// screen about to be shown makes them once its window has been exposed (its first frame is
// painted while that is handled); one that is not shown, or already is, makes them now.
void TControladorPDV::AdiarPaineisAteOQuadro()
{
    if (!m_janela->isVisible())
        m_janela->installEventFilter(this);
    QTimer::singleShot(0, this, &TControladorPDV::ConstruirPaineisAposQuadro);
}

void TControladorPDV::ConstruirPaineisAposQuadro()
{
    if (m_janelaObservada && m_janela->isVisible()) {
        // Shown, its first frame still to come: a window that is never exposed (minimised
        // at start) gets its panels all the same after a while.
        QTimer::singleShot(kEsperaPrimeiroQuadroMs, this, &TControladorPDV::AposPrimeiroQuadro);
        return;
    }
    DeixarDeObservarAJanela();
    AposPrimeiroQuadro();
}

void TControladorPDV::DeixarDeObservarAJanela()
{
    m_janela->removeEventFilter(this);
    if (m_janelaObservada)
        m_janelaObservada->removeEventFilter(this);
    m_janelaObservada = nullptr;
}

bool TControladorPDV::eventFilter(QObject *objeto, QEvent *evento)
{
    if (objeto == m_janela && evento->type() == QEvent::Show && m_janela->windowHandle()) {
        m_janela->removeEventFilter(this);
        m_janelaObservada = m_janela->windowHandle();
        m_janelaObservada->installEventFilter(this);
    } else if (objeto == m_janelaObservada && evento->type() == QEvent::Expose) {
        DeixarDeObservarAJanela();
        QTimer::singleShot(0, this, &TControladorPDV::AposPrimeiroQuadro);
    }
    return QObject::eventFilter(objeto, evento);
}

void TControladorPDV::ConstruirPaineisPendentes()
{
    auto *pilha = qobject_cast<QBoxLayout *>(m_tela.ListaUltimosPedidos()->widget()->layout());
    if (!pilha || m_paineisPendentes <= 0)
        return;
    const int pendentes = std::exchange(m_paineisPendentes, 0);
    QScrollBar *barra = m_tela.ListaUltimosPedidos()->verticalScrollBar();
    const int distancia = barra->maximum() - barra->value();
    // The sales read last are the first of the history, named with the indices known now.
    for (int p = pendentes - 1; p >= 0; --p)
        pilha->insertWidget(0, CriarPainel(p));
    // Lay the new panels out and have the scroll area size its content anew (it does when
    // told it resizes its content), so the range follows at once and what was in view stays
    // in view below the new panels.
    pilha->activate();
    m_tela.ListaUltimosPedidos()->setWidgetResizable(true);
    barra->setValue(barra->maximum() - distancia);
}

QString TControladorPDV::NomeDoPainel(int posicao) const
{
    // A sale's history index counts from the oldest sale of the file, known once it is counted.
    return m_naoLidas < 0 ? QStringLiteral("panelhist_") : QStringLiteral("panelhist_%1").arg(m_naoLidas + posicao);
}

void TControladorPDV::NomearPaineis()
{
    if (m_paineisPendentes > 0)
        return; // they are named when made
    QLayout *pilha = m_tela.ListaUltimosPedidos()->widget()->layout();
    for (int p = 0; p < m_historico.size() && p < pilha->count(); ++p) {
        if (QWidget *painel = pilha->itemAt(p)->widget())
            painel->setObjectName(NomeDoPainel(p));
    }
}

QWidget *TControladorPDV::CriarPainel(int i)
{
    const TVendaHistorico &venda = m_historico.at(i);
    QWidget *lista = m_tela.ListaUltimosPedidos()->widget();
    auto *painel = new QFrame(lista);
    painel->setObjectName(NomeDoPainel(i));
    DefinirEstilo(painel, "pCMenu1Style1");
    auto *layout = new QVBoxLayout(painel);
    layout->setContentsMargins(10, 5, 10, 5);

    auto *topo = new QHBoxLayout;
    auto *reimprimir = new QPushButton(painel);
    reimprimir->setObjectName(QStringLiteral("btnreimpcupomfi_%1").arg(venda.numero));
    if (m_iconeReimprimir.isNull()) {
        // Once per run: the style draws its icons anew at every call.
        m_iconeReimprimir = painel->style()->standardIcon(QStyle::SP_BrowserReload);
        m_iconeVer = painel->style()->standardIcon(QStyle::SP_FileDialogContentsView);
    }
    reimprimir->setIcon(m_iconeReimprimir);
    reimprimir->setFixedSize(48, 48);
    reimprimir->setIconSize(QSize(28, 28));
    reimprimir->setFocusPolicy(Qt::NoFocus);
    DefinirEstilo(reimprimir, "MirtanaImageButton1");
    connect(reimprimir, &QPushButton::clicked, this, [this, reimprimir] { reimprimircupomclick(reimprimir); });
    topo->addWidget(reimprimir);
    QLabel *titulo = RotuloHistorico(QStringLiteral("Pedido Nº %1").arg(venda.numero), 30, Qt::AlignHCenter, painel);
    titulo->setObjectName(QStringLiteral("lblPedidoHist"));
    topo->addWidget(titulo, 1);
    layout->addLayout(topo);

    for (int j = 0; j < venda.pedidos.size(); ++j) {
        const TPedido &p = *venda.pedidos.at(j);
        auto *linha = new QHBoxLayout;
        linha->addWidget(RotuloHistorico(p.FBatido.nome + QLatin1Char('(') + p.Ftamanho + QLatin1Char(')')
                                             + QStringLiteral("   R$") + comum::FormatarMoeda(p.Ftotal),
                                         20, Qt::AlignLeft, painel),
                         1);
        auto *ver = new QPushButton(painel);
        ver->setObjectName(QStringLiteral("btnverhistorico_%1").arg(j));
        ver->setIcon(m_iconeVer);
        ver->setFixedSize(48, 48);
        ver->setIconSize(QSize(28, 28));
        ver->setFocusPolicy(Qt::NoFocus);
        DefinirEstilo(ver, "MirtanaImageButton1");
        connect(ver, &QPushButton::clicked, this, [this, ver] { verhistoricoClick(ver); });
        linha->addWidget(ver);
        layout->addLayout(linha);
    }

    QString totais = QStringLiteral("Total: R$") + comum::FormatarMoeda(venda.totalVenda);
    if (venda.totalPago > venda.totalVenda)
        totais += QStringLiteral("  Troco: R$") + comum::FormatarMoeda(venda.totalPago - venda.totalVenda);
    layout->addWidget(RotuloHistorico(totais, 20, Qt::AlignHCenter, painel));
    if (venda.desconto > 0)
        layout->addWidget(RotuloHistorico(QStringLiteral("Desconto: R$ -") + comum::FormatarMoeda(venda.desconto), 20, Qt::AlignHCenter, painel));
    else if (venda.acrescimo > 0)
        layout->addWidget(RotuloHistorico(QStringLiteral("Acrescimo: R$ -") + comum::FormatarMoeda(venda.acrescimo), 20, Qt::AlignHCenter, painel));
    painel->show(); // with its content, also when the list is already on screen
    return painel;
}

void TControladorPDV::verhistoricoClick(QObject *Sender)
{
    QObject *painel = Sender->parent();
    while (painel && !painel->objectName().startsWith(QStringLiteral("panelhist_")))
        painel = painel->parent();
    if (!painel)
        return;
    // The panel's place in the list is the sale's place among those read (its name carries
    // the history index, which counts the file's unread sales too).
    const int i = m_tela.ListaUltimosPedidos()->widget()->layout()->indexOf(qobject_cast<QWidget *>(painel));
    const int j = NumeroDoNome(Sender, QStringLiteral("btnverhistorico_"));
    if (i < 0 || i >= m_historico.size() || j < 0 || j >= m_historico.at(i).pedidos.size())
        return;
    m_tela.ExibirMensagemAviso(TextoDetalhePedido(*m_historico.at(i).pedidos.at(j), m_terminal.catalogo.ListaFrutas));
}

void TControladorPDV::reimprimircupomclick(QObject *Sender)
{
    // The PDV finds the coupon by the order number it gave the sale.
    m_ligacao->EnviarComando(tcReimprimirCupom, QString::number(NumeroDoNome(Sender, QStringLiteral("btnreimpcupomfi_"))));
}

// ---- what the link asks of the screen

void TControladorPDV::Desfocar()
{
    m_tela.dialogos()->BlurGeral()->ligar(true);
}

void TControladorPDV::BloquearEntrada(bool bloquear)
{
    plataforma::BloquearEntrada(bloquear);
}

void TControladorPDV::ExecutarEspera(const TEspera &espera)
{
    auto *dialogo = new TfrmMirtanaMessageEspera(m_tela.Janela(), espera.idEspera, espera.pedidoEspera, espera.tempoLimiteMs);
    m_espera = dialogo;
    connect(&dialogo->tTimeOut, &QTimer::timeout, this, [this, dialogo] {
        m_ligacao->TempoEsgotado(dialogo->IdEspera, dialogo->PedidoEspera);
    });
    dialogo->tTimeOut.start();
    m_tela.dialogos()->Executar(dialogo);
    if (m_espera == dialogo)
        m_espera = nullptr;
    delete dialogo;
}

bool TControladorPDV::EsperaAberta() const
{
    return !m_espera.isNull();
}

void TControladorPDV::FecharEspera()
{
    if (!m_espera)
        return;
    m_espera->tTimeOut.stop();
    m_espera->done(1);
    m_espera = nullptr;
}

void TControladorPDV::ConfirmarOperacao(const QString &texto)
{
    m_tela.MostrarConfirmacaoRapida(texto);
}

void TControladorPDV::ExibirAviso(const QString &texto)
{
    m_tela.ExibirMensagemAviso(texto);
}

int TControladorPDV::ExibirConfirmacao(const QString &texto)
{
    return m_tela.ExibirMensagemConfirmacao(texto);
}

void TControladorPDV::ProcessarEventos()
{
    QCoreApplication::processEvents();
}

void TControladorPDV::DefinirStatusSefaz(const QString &texto)
{
    m_tela.DefinirStatusSefaz(texto);
}

void TControladorPDV::VendaEncerrada()
{
    m_tela.VoltarAoCardapio();
}

void TControladorPDV::RegistrarVendaConfirmada(const TVendaHistorico &venda)
{
    AdicionaNaListagemdeUltimosBatidos(venda, true);
}

void TControladorPDV::EncerrarAplicacao()
{
    m_ligacao->Encerrar();
    if (encerrar)
        encerrar();
}

void TControladorPDV::AtualizarTela()
{
    m_tela.AtualizarTela();
}

void TControladorPDV::IdentificarCliente()
{
    m_operacoes->IdentificarCliente();
}

void TControladorPDV::LimparValorDigitado()
{
    m_valorDigitado.clear();
    edtValor->clear();
}

void TControladorPDV::MostrarEsperaFinalizacao()
{
    m_tela.MostrarEsperaFinalizacao();
}

} // namespace mirtana
