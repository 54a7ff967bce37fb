#include "terminal/pdvlink/ligacao.h"

#include "common/erro.h"
#include "common/regional.h"
#include "common/texto.h"
#include "platform/arquivo_em_uso.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

namespace mirtana {

namespace {

// A failure reading or removing the response file: the step is simply tried again.
class ErroES : public comum::Erro
{
public:
    using comum::Erro::Erro;
};

int Inteiro(const QString &texto)
{
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    if (!ok)
        throw comum::Erro(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto));
    return v;
}

QString PrefixoDeErro(int tipo)
{
    switch (tipo) {
    case 0: return QStringLiteral("Erro na abertura de Gaveta: ");
    case 2: return QStringLiteral("Erro ao puxar numero do pedido: ");
    case 3: return QStringLiteral("Erro ao puxar numero de batidos: ");
    case 4: return QStringLiteral("Erro ao cancelar ultimo cupom: ");
    case 5: return QStringLiteral("Erro ao imprimir o pedido: ");
    case 6: return QStringLiteral("Erro ao cadastrar cliente: ");
    case 7: return QStringLiteral("Erro ao imprimir cliente: ");
    case 9: return QStringLiteral("Erro ao fazer Sangria: ");
    case 10: return QStringLiteral("Erro ao fazer Suprimento: ");
    case 11: return QStringLiteral("Erro ao cancelar cupom: ");
    case 12: return QStringLiteral("Erro ao reimprimir cupom: ");
    case 100: return QStringLiteral("Erro na coleta de dados Majoritários: ");
    default: return QString();
    }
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

bool TLigacaoPDV::GerarXmlVenda(int id)
{
    try {
        comum::GravarArquivo(Caminho(NomeArquivoVenda(id)),
                             XmlVenda(m_terminal.venda, m_terminal.catalogo, m_terminal.config.forcaOffline,
                                      m_terminal.config.valorDelivery));
        return true;
    } catch (const comum::Erro &) {
        return false;
    }
}

bool TLigacaoPDV::GerarXmlPedido(int id)
{
    try {
        comum::GravarArquivo(Caminho(NomeArquivoPedido(id)), XmlPedido(m_terminal.venda.PedidoAtual, m_terminal.catalogo));
        return true;
    } catch (const comum::Erro &) {
        return false;
    }
}

void TLigacaoPDV::EnviarComando(int tipo, const QString &texto)
{
    const TComandoMirtana cmd{tipo, SortearIdComando()};
    m_fila.append(cmd);
    if (tipo == 99)
        GerarXmlVenda(cmd.id);
    else if (tipo == 5)
        GerarXmlPedido(cmd.id);
    // Written under another name and renamed: the PDV never sees half a request, and the
    // data file above is complete before this one appears.
    comum::GravarArquivo(Caminho(NomeArquivoComando(cmd.id)), XmlComando(tipo, texto));
    m_tela.Desfocar();
    if (m_tela.EsperaAberta() || tipo == 8 || tipo == 13) {
        ArmarTimer();
        return;
    }
    m_tela.BloquearEntrada(true);
    const ITelaPDV::TEspera espera{m_fila.first().id, m_terminal.venda.NumeroPedido, m_terminal.config.timeOut};
    ArmarTimer();
    m_tela.ExecutarEspera(espera);
}

void TLigacaoPDV::fecharMensagemEspera()
{
    if (!m_tela.EsperaAberta() || !m_fila.isEmpty())
        return;
    try {
        m_tela.FecharEspera();
        m_tela.BloquearEntrada(false);
    } catch (const std::exception &e) {
        m_terminal.log(QString::fromUtf8(e.what()));
    }
}

void TLigacaoPDV::Passo()
{
    m_tmrResposta.stop();
    bool feito = false;
    m_passo = 0;
    QString tipoLido;
    if (!m_fila.isEmpty()) {
        const bool modoTeste = m_terminal.config.modoTeste;
        try {
            const TComandoMirtana cmd = m_fila.first();
            const QString arquivo = Caminho(NomeArquivoResposta(cmd.id));
            m_passo = 1;
            tipoLido = QStringLiteral("-2");
            if (!modoTeste && !QFile::exists(arquivo)) {
                if (!m_fila.isEmpty())
                    ArmarTimer();
                else
                    fecharMensagemEspera();
                return;
            }
            TRespostaPDV resposta;
            if (modoTeste) {
                tipoLido = QString::number(cmd.nr);
                resposta = TRespostaPDV{tipoLido, QStringLiteral("OK"),
                                        cmd.nr == 99 ? QString::number(m_terminal.venda.NumeroPedido) : QStringLiteral("0")};
                m_terminal.log(QString::number(cmd.id));
            } else {
                m_passo = 2;
                while (plataforma::ArquivoEmUso(arquivo)) {
                    m_tela.ProcessarEventos();
                    QThread::msleep(5);
                }
                m_passo = 3;
                tipoLido = QStringLiteral("-1");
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
                    }
                }
                m_passo = 4;
            }

            TResultadoReacao reacao;
            if (!m_fila.isEmpty()) {
                if (Inteiro(tipoLido) == m_fila.first().nr) {
                    reacao = Reagir(m_fila.first(), resposta, arquivo);
                    feito = reacao.feito;
                } else {
                    tipoLido = QStringLiteral("-1");
                    ArmarTimer();
                }
            }
            m_passo = 5;
            if (modoTeste) {
                m_passo = 6;
                if (!reacao.removido && !m_fila.isEmpty()) {
                    m_ultimoProcesso = m_fila.first().nr;
                    m_fila.removeFirst();
                }
                fecharMensagemEspera();
            } else if (Inteiro(tipoLido) >= 0 && !reacao.removido) {
                if (!QFile::remove(arquivo) && QFile::exists(arquivo))
                    throw ErroES(QStringLiteral("Não foi possível apagar \"%1\".").arg(arquivo));
                m_passo = 6;
                if (!m_fila.isEmpty()) {
                    m_ultimoProcesso = m_fila.first().nr;
                    m_fila.removeFirst();
                }
                fecharMensagemEspera();
            }
        } catch (const ErroES &) {
            ArmarTimer();
            return;
        } catch (const std::exception &e) {
            fecharMensagemEspera();
            const QString mensagem = dynamic_cast<const comum::Erro *>(&e) ? static_cast<const comum::Erro &>(e).mensagem()
                                                                           : QString::fromUtf8(e.what());
            m_tela.ExibirAviso(QStringLiteral("Erro no processamento: iPassoAtual %1| Processo %2\r\n%3")
                                   .arg(m_passo)
                                   .arg(tipoLido, mensagem));
            ArmarTimer();
            return;
        }
    }
    if (!feito || !m_fila.isEmpty())
        ArmarTimer();
}

void TLigacaoPDV::Aviso(const QString &prefixo, const QString &mensagem)
{
    m_tela.ExibirAviso(prefixo + QStringLiteral("\r\n") + mensagem);
}

TLigacaoPDV::TResultadoReacao TLigacaoPDV::Reagir(const TComandoMirtana &cmd, const TRespostaPDV &r, const QString &arquivo)
{
    TResultadoReacao res;
    const bool ok = r.resposta == QLatin1String("OK");
    TVenda &venda = m_terminal.venda;
    switch (cmd.nr) {
    case 1:
        if (m_terminal.config.forcaOffline) {
            m_tela.DefinirStatusSefaz(QString());
            fecharMensagemEspera();
        } else {
            m_tela.DefinirStatusSefaz(ok ? QStringLiteral("SEFAZ ONLINE") : QStringLiteral("SEFAZ OFFLINE"));
            fecharMensagemEspera();
            res.feito = true;
        }
        break;
    case 2:
        if (ok) {
            if (!m_terminal.config.modoTeste && !m_terminal.bQuendal)
                venda.NumeroPedido = Inteiro(r.mensagem);
            res.feito = true;
            fecharMensagemEspera();
        } else {
            fecharMensagemEspera();
            Aviso(PrefixoDeErro(cmd.nr), r.mensagem);
        }
        break;
    case 3:
        if (ok) {
            if (!m_terminal.config.modoTeste) {
                venda.QtdBatidos = Inteiro(r.mensagem);
                m_qtdBatidosDoPdv = true;
            }
            fecharMensagemEspera();
            res.feito = true;
        } else {
            fecharMensagemEspera();
            Aviso(PrefixoDeErro(cmd.nr), r.mensagem);
        }
        break;
    case 8:
    case 13:
    case 14:
        fecharMensagemEspera();
        res.feito = true;
        break;
    case 99:
        return ReagirVenda(r, arquivo);
    case 100:
        fecharMensagemEspera();
        if (ok) {
            res.feito = true;
        } else {
            Aviso(PrefixoDeErro(cmd.nr), r.mensagem);
            m_tela.ExibirAviso(QStringLiteral("A aplicação será encerrada."));
            m_tela.EncerrarAplicacao();
        }
        break;
    case 101:
        break;
    default:
        if (PrefixoDeErro(cmd.nr).isEmpty())
            break;
        fecharMensagemEspera();
        if (ok)
            res.feito = true;
        else
            Aviso(PrefixoDeErro(cmd.nr), r.mensagem);
        break;
    }
    return res;
}

TLigacaoPDV::TResultadoReacao TLigacaoPDV::ReagirVenda(const TRespostaPDV &r, const QString &arquivo)
{
    TResultadoReacao res;
    const QString resposta = r.resposta == QLatin1String("REALIZADA") ? QStringLiteral("OK") : r.resposta;
    if (resposta == QLatin1String("OK")) {
        res.feito = true;
        fecharMensagemEspera();
        ConcluirVenda();
    } else if (resposta == QLatin1String("ERRO")) {
        fecharMensagemEspera();
        Aviso(QStringLiteral("Erro ao realizar venda: "), r.mensagem);
        const int escolha = m_tela.ExibirConfirmacao(QStringLiteral("Deseja tentar novamente?"));
        QFile::remove(arquivo);
        if (!m_fila.isEmpty())
            m_fila.removeFirst();
        res.removido = true;
        fecharMensagemEspera();
        if (escolha == 6) {
            EnviarComando(99, QStringLiteral("CONTINUA"));
        } else {
            m_passo = 6;
            EnviarComando(99, QStringLiteral("CANCELA"));
        }
    } else if (resposta == QLatin1String("CANCELA")) {
        ReiniciarVenda(m_terminal.venda, true);
        m_tela.VendaEncerrada();
        fecharMensagemEspera();
    }
    return res;
}

void TLigacaoPDV::ConcluirVenda()
{
    TVenda &venda = m_terminal.venda;
    try {
        m_tela.RegistrarVendaConfirmada(venda.ListaPedidos);
    } catch (const std::exception &e) {
        const QString mensagem = dynamic_cast<const comum::Erro *>(&e) ? static_cast<const comum::Erro &>(e).mensagem()
                                                                       : QString::fromUtf8(e.what());
        m_terminal.log(QStringLiteral("Erro ao adicionar batidos na lista: ") + mensagem);
    }
    venda.QtdBatidos += venda.ListaPedidos.size();
    if (venda.TotalPago > venda.TotalVenda) {
        m_tela.ExibirAviso(QStringLiteral("Valor total: R$") + comum::FormatarMoeda(venda.TotalVenda) + QStringLiteral("\r\n")
                           + QStringLiteral("Troco: R$ ") + comum::FormatarMoeda(venda.TotalPago - venda.TotalVenda));
    }
    ReiniciarVenda(m_terminal.venda, false);
    venda.NumeroPedido += m_terminal.bQuendal ? static_cast<int>(QRandomGenerator::global()->bounded(10)) : 1;
    m_tela.VendaEncerrada();
}

void TLigacaoPDV::TempoEsgotado(int idEspera, int pedidoEspera)
{
    if (m_fila.isEmpty() || !m_tela.EsperaAberta() || m_fila.first().id != idEspera
        || m_terminal.venda.NumeroPedido != pedidoEspera)
        return;
    m_tmrResposta.stop();
    // The unanswered command stays queued; the operator gets the terminal back.
    m_tela.FecharEspera();
    m_tela.BloquearEntrada(false);
    const TComandoMirtana cabeca = m_fila.first();
    if (cabeca.nr != 99)
        m_tela.ExibirAviso(QStringLiteral("Time Out! Favor verificar o PDV"));
    m_terminal.log(QStringLiteral("Time out\r\nProcessamento na fila: %1\r\nUltimo Processo: %2\r\nPasso: %3")
                       .arg(cabeca.nr)
                       .arg(m_ultimoProcesso)
                       .arg(m_passo));
}

} // namespace mirtana
