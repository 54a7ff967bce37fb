/*
 * Connects the till, discount and customer buttons to the operations, giving each one this object
 * as the screen to ask and, where it sends something, m_enviar as the way to do so. Requests pass
 * through Enviar, which remembers a failure in m_envioFalhou; EncerrarAplicacao reads that flag
 * before ending the program. Actions that change the order first ask VendaTravada, which tells the
 * attendant itself when the sale is out.
 */
#include "terminal/tela/pdvlink/operacoes_tela.h"

#include "platform/erro.h"
#include "common/texto.h"
#include "terminal/core/catalogos.h"
#include "terminal/pdvlink/protocolo.h"
#include "terminal/core/terminal.h"
#include "terminal/tela/principal/tela_principal.h"
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/tela/operacoes/clientes_dialogos.h"
#include "terminal/tela/operacoes/sangria.h"
#include "terminal/tela/operacoes/teclado_dialogos.h"
#include "terminal/tela/pdvlink/controlador.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

namespace mirtana {

TOperacoesTela::TOperacoesTela(ITelaPrincipal &tela, TControladorPDV &pdv)
    : QObject(&pdv)
    , m_tela(tela)
    , m_pdv(pdv)
    , m_enviar([this](int tipo, const QString &texto) { Enviar(tipo, texto); })
{
    Ligar(QStringLiteral("btnAbrirGaveta"), &TOperacoesTela::btnAbrirGavetaClick);
    Ligar(QStringLiteral("btnCancelarCupom"), &TOperacoesTela::btnCancelarUltimoCupomClick);
    Ligar(QStringLiteral("btnSangriaSuprimento"), &TOperacoesTela::btnopemcaixaClick);
    Ligar(QStringLiteral("btnFecharCaixa"), &TOperacoesTela::btnFecharCaixaClick);
    Ligar(QStringLiteral("btnFecharOperador"), &TOperacoesTela::btnFecharOperacoesClick);
    // These three actions have a button under the plain name and another ending in Fin, such as
    // btnDesconto and btnDescontoFin.
    for (const QString &sufixo : {QString(), QStringLiteral("Fin")}) {
        Ligar(QStringLiteral("btnDesconto") + sufixo, &TOperacoesTela::btnDarDescontoNotaClick);
        Ligar(QStringLiteral("btnAcrescimo") + sufixo, &TOperacoesTela::btnAcresDescontoNotaClick);
        Ligar(QStringLiteral("btnIdentificarCliente") + sufixo, &TOperacoesTela::IdentificarCliente);
    }
}

// Finds the button by object name, so the screen must have created it before this object is
// constructed. A name that is not found is skipped without notice.
void TOperacoesTela::Ligar(const QString &nome, void (TOperacoesTela::*acao)())
{
    if (auto *botao = m_tela.Janela()->findChild<QPushButton *>(nome))
        connect(botao, &QPushButton::clicked, this, acao);
}

// EnviarComando stands first in the condition, so the request goes out even after an earlier
// failure. A later success does not clear the flag; only the two closing actions reset it.
void TOperacoesTela::Enviar(int tipo, const QString &texto)
{
    // A request that could not be written was reported by the link; closing the till or the
    // operator then does not end the program.
    m_envioFalhou = !m_pdv.ligacao().EnviarComando(tipo, texto) || m_envioFalhou;
}

void TOperacoesTela::btnAbrirGavetaClick()
{
    AbrirGaveta(m_tela.Terminal(), *this, m_enviar);
}

void TOperacoesTela::btnCancelarUltimoCupomClick()
{
    CancelarCupom(m_tela.Terminal(), *this, m_enviar);
}

void TOperacoesTela::btnopemcaixaClick()
{
    SangriaSuprimento(m_tela.Terminal(), *this, m_enviar);
}

void TOperacoesTela::btnFecharCaixaClick()
{
    // Forgets failures of earlier requests, so that only one from this closing can keep the
    // program running.
    m_envioFalhou = false;
    FecharCaixa(*this, m_enviar);
}

void TOperacoesTela::btnFecharOperacoesClick()
{
    m_envioFalhou = false;
    FecharOperador(*this, m_enviar);
}

void TOperacoesTela::btnDarDescontoNotaClick()
{
    if (m_pdv.VendaTravada())
        return;
    DescontoOuAcrescimo(m_tela.Terminal(), 0, *this);
}

void TOperacoesTela::btnAcresDescontoNotaClick()
{
    if (m_pdv.VendaTravada())
        return;
    DescontoOuAcrescimo(m_tela.Terminal(), 1, *this);
}

// The request goes out before the file is read. If reading fails, the assignment is not reached:
// the previous list stays in use and the attendant sees the error.
void TOperacoesTela::AtualizarClientes()
{
    Enviar(tcAtualizarClientes, QString());
    TTerminal &terminal = m_tela.Terminal();
    try {
        terminal.catalogo.ListaClientes =
            CarregaClientes(terminal.pastas.ArquivoDados(QStringLiteral("Clientes.txt")));
    } catch (const comum::Erro &erro) {
        ExibirAviso(erro.mensagem());
    }
}

// Also reached from the finalisation through the controller. The dialog and its actions live on
// the stack, which is enough because Executar returns only once the dialog has closed. The screen
// is redrawn whatever the outcome.
void TOperacoesTela::IdentificarCliente()
{
    if (m_pdv.VendaTravada())
        return;
    AtualizarClientes();
    TTerminal &terminal = m_tela.Terminal();
    TAcoesClientes acoes;
    acoes.AtualizarClientes = [this] { AtualizarClientes(); };
    acoes.Imprimir = [this](const QString &codigo) { Enviar(tcImprimirCliente, codigo); };
    acoes.CadastrarCliente = [this] { CadastrarCliente(); };
    acoes.Enviar = m_enviar;
    Tfrmmirtana_identificarcliente dialogo(m_tela.Janela(), *m_tela.dialogos(), terminal.venda, terminal.catalogo.ListaClientes,
                                           acoes);
    m_tela.dialogos()->Executar(&dialogo);
    m_tela.AtualizarTela();
}

void TOperacoesTela::CadastrarCliente()
{
    AtualizarClientes();
    const QString cli = QDir(m_tela.Terminal().pastas.PastaDados).filePath(kArquivoCliente);
    // The path is captured by value, so the function does not depend on this method's locals.
    auto gravar = [cli](const TDadosCadastro &dados) { comum::GravarArquivo(cli, XmlCliente(dados)); };
    Tfrmmirtana_cadastrarcliente dialogo(m_tela.Janela(), *m_tela.dialogos(), gravar, m_enviar);
    m_tela.dialogos()->Executar(&dialogo);
}

// A dialog closed with any result but 1 gives nullopt, which keeps a cancelled request apart from
// an empty password.
std::optional<QString> TOperacoesTela::PedirSenhaSupervisor()
{
    TfrmMirtanaSenhaSup dialogo(m_tela.Janela());
    if (m_tela.dialogos()->Executar(&dialogo) != 1)
        return std::nullopt;
    return dialogo.sSenha;
}

void TOperacoesTela::ExibirAviso(const QString &texto)
{
    m_tela.dialogos()->ExibirMensagemAviso(texto);
}

int TOperacoesTela::ExibirConfirmacao(const QString &texto)
{
    return m_tela.dialogos()->ExibirMensagemConfirmacao(texto);
}

QString TOperacoesTela::PedirNumeroCupom()
{
    // The confirmation opens on top of this dialog. After any answer but 6 the dialog remains, so
    // the blur behind it has to be put back.
    TfrmMirtanaCancelaCupom dialogo(m_tela.Janela(), [this](const QString &t) {
        const int resposta = ExibirConfirmacao(t);
        if (resposta != 6)
            m_tela.dialogos()->RestaurarBlur(); // the dialog stays open
        return resposta;
    });
    m_tela.dialogos()->Executar(&dialogo);
    return dialogo.lbl_codigo->text();
}

TMovimentoCaixa TOperacoesTela::PedirSangriaSuprimento()
{
    Tfrmmirtana_SangriaSuprimento dialogo(
        m_tela.Janela(), [this](const QString &t) { return ExibirConfirmacao(t); }, [this] { m_tela.dialogos()->RestaurarBlur(); });
    m_tela.dialogos()->Executar(&dialogo);
    TMovimentoCaixa movimento;
    movimento.valor = dialogo.Valor();
    // The sign carries the kind of movement: with iSangSup 0 an amount of 50 is returned as -50,
    // otherwise as 50.
    if (dialogo.iSangSup == 0)
        movimento.valor = -movimento.valor;
    movimento.razao = dialogo.edtrazao->text();
    return movimento;
}

void TOperacoesTela::EncerrarAplicacao()
{
    // A closing whose request failed leaves the program open, so the attendant can try again.
    if (m_envioFalhou)
        return;
    m_pdv.EncerrarAplicacao();
}

// Returns nullopt unless the dialog closes with 1, so the caller can tell a cancelled entry from a
// value of zero.
std::optional<TValorAplicado> TOperacoesTela::PedirValorDescAcres(double base)
{
    TfrmMirtanaDescAcres dialogo(m_tela.Janela(), base);
    if (m_tela.dialogos()->Executar(&dialogo) != 1)
        return std::nullopt;
    return TValorAplicado{dialogo.valor.iTipo(), dialogo.valor.retorno()};
}

void TOperacoesTela::AtualizarTela()
{
    m_tela.AtualizarTela();
}

void TOperacoesTela::LimparValorDigitado()
{
    // The typed amount belongs to the payment page, which is reached through the controller.
    m_pdv.LimparValorDigitado();
}

} // namespace mirtana
