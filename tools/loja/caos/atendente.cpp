// The attendant at the real order screen, for the store under faults: the order terminal's
// own screen and PDV link (the same code as mirtana_module), with a clock that taps a drink,
// opens the payment page, types a payment and finalises, over and over, answering the
// questions as an attendant would. Every step goes to a record file, written through to the
// disk before the step is taken, so that whoever kills this process knows what was on screen:
//   <ms> INICIO pid=P numero=N linhas=L pagamentos=G travada=0|1 marca=K
//   <ms> ABERTO marca=K linhas=L numero=N
//   <ms> ENVIANDO marca=K linhas=L numero=N
//   <ms> CONFIRMADO marca=K numero=N
//   <ms> PENDENTE marca=K linhas=L
//   <ms> DIALOGO <text>            (a question or notice, with the answer given)
//   <ms> SINAL n / FIM motivo
// Each order is paid with 100 + K reais (K its mark, never repeated), so that the PDV's
// record tells every order of this attendant apart from every other.
//   atendente --pasta <installation>/PDV --registro <file> [--intervalo ms]

#include "platform/erro.h"
#include "terminal/core/terminal.h"
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/tela/dialogos/mensagens.h"
#include "terminal/tela/pdvlink/montagem.h"
#include "terminal/tela/principal/frmmirtana.h"
#include "platform/sinais.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <cstdlib>
#include <memory>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

QString g_registro;

void Registrar(const QString &linha)
{
    QFile f(g_registro);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' + linha.toUtf8() + '\n');
    f.flush();
#ifdef Q_OS_WIN
    ::_commit(f.handle());
#else
    ::fsync(f.handle());
#endif
}

// The highest mark of the record so far (the marks continue across restarts).
int UltimaMarca()
{
    QFile f(g_registro);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression marca(QStringLiteral(" marca=(\\d+)"));
    int m = 0;
    for (const QByteArray &l : f.readAll().split('\n'))
        m = qMax(m, marca.match(QString::fromUtf8(l)).captured(1).toInt());
    return m;
}

class Atendente : public QObject
{
public:
    Atendente(mirtana::TTerminal &terminal, mirtana::TfrmMirtana &tela, int intervaloMs)
        : m_terminal(terminal)
        , m_tela(tela)
    {
        m_marca = UltimaMarca();
        QObject::connect(&m_passo, &QTimer::timeout, this, [this] { passo(); });
        QObject::connect(&m_respostas, &QTimer::timeout, this, [this] { responder(); });
        m_passo.start(intervaloMs);
        m_respostas.start(200);
    }

    void relatarInicio(bool travada)
    {
        const auto &v = m_terminal.venda;
        Registrar(QStringLiteral("INICIO pid=%1 numero=%2 linhas=%3 pagamentos=%4 travada=%5 marca=%6")
                      .arg(QCoreApplication::applicationPid())
                      .arg(v.NumeroPedido)
                      .arg(v.ListaPedidos.size())
                      .arg(v.ListaPagamentos.size())
                      .arg(travada ? 1 : 0)
                      .arg(m_marca));
    }

private:
    bool tocar(const char *nome)
    {
        auto *b = m_tela.findChild<QPushButton *>(QString::fromLatin1(nome));
        if (!b) {
            Registrar(QStringLiteral("DIALOGO botão ausente: ") + QString::fromLatin1(nome));
            return false;
        }
        b->click();
        return true;
    }

    void passo()
    {
        if (m_ocupado || QApplication::activeModalWidget())
            return;
        m_ocupado = true;
        auto &v = m_terminal.venda;
        if (v.ListaPedidos.isEmpty()) {
            const int batidos = 1 + (m_marca % 2);
            for (int i = 0; i < batidos; ++i)
                tocar("MTB037");
            if (!v.ListaPedidos.isEmpty()) {
                ++m_marca;
                Registrar(QStringLiteral("ABERTO marca=%1 linhas=%2 numero=%3").arg(m_marca).arg(v.ListaPedidos.size()).arg(v.NumeroPedido));
            }
        } else {
            const int linhas = int(v.ListaPedidos.size());
            const int numero = v.NumeroPedido;
            tocar("btnFinalizarNotaAux");
            // The tap may have waited on the PDV and the order completed meanwhile (a sale
            // restored as sent): the screen is looked at again, as the attendant would.
            if (v.ListaPedidos.isEmpty()) {
                m_ocupado = false;
                return;
            }
            if (v.ListaPagamentos.isEmpty() && v.TotalPago <= 0) {
                for (QChar c : QString::number(100 + m_marca))
                    tocar(QStringLiteral("btncalc%1").arg(c).toLatin1().constData());
                tocar("btnforma_1");
            }
            Registrar(QStringLiteral("ENVIANDO marca=%1 linhas=%2 numero=%3").arg(m_marca).arg(linhas).arg(numero));
            tocar("btnFinalizarNota");
            if (v.ListaPedidos.isEmpty())
                Registrar(QStringLiteral("CONFIRMADO marca=%1 numero=%2").arg(m_marca).arg(numero));
            else
                Registrar(QStringLiteral("PENDENTE marca=%1 linhas=%2").arg(m_marca).arg(v.ListaPedidos.size()));
        }
        m_ocupado = false;
    }

    // The questions and notices, answered as the attendant would: the sale confirmed, not a
    // delivery, no printed coupon, a refused sale tried again, nothing else agreed to.
    void responder()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *q = qobject_cast<mirtana::TfrmMirtanaMessage *>(modal)) {
            const QString t = q->lblMensagem->text();
            const bool sim = t.startsWith(QStringLiteral("Confirma finalização")) || t.startsWith(QStringLiteral("Deseja tentar novamente"));
            Registrar(QStringLiteral("DIALOGO %1 -> %2").arg(QString(t).replace(QLatin1Char('\n'), QLatin1Char(' ')), sim ? QStringLiteral("Sim") : QStringLiteral("Não")));
            q->done(sim ? 6 : 7);
        } else if (auto *a = qobject_cast<mirtana::TfrmMirtanaMessageAviso *>(modal)) {
            Registrar(QStringLiteral("DIALOGO %1 -> Ok").arg(a->lblMensagem->text().replace(QLatin1Char('\n'), QLatin1Char(' '))));
            a->done(1);
        }
    }

    mirtana::TTerminal &m_terminal;
    mirtana::TfrmMirtana &m_tela;
    QTimer m_passo, m_respostas;
    int m_marca = 0;
    bool m_ocupado = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser linha;
    const QCommandLineOption pasta(QStringLiteral("pasta"), QStringLiteral("pasta PDV da instalação"), QStringLiteral("pasta"));
    const QCommandLineOption registro(QStringLiteral("registro"), QStringLiteral("arquivo do registro"), QStringLiteral("arquivo"));
    const QCommandLineOption intervalo(QStringLiteral("intervalo"), QStringLiteral("ms entre passos"), QStringLiteral("ms"), QStringLiteral("1500"));
    linha.addOptions({pasta, registro, intervalo});
    linha.process(app);
    g_registro = linha.value(registro);
    if (g_registro.isEmpty() || !linha.isSet(pasta))
        return 2;

    mirtana::TTerminal terminal(linha.value(pasta));
    mirtana::TOpcoesTerminal opcoes;
    opcoes.tamanhoTela = QSize(1366, 788);
    opcoes.encerrar = [] {
        Registrar(QStringLiteral("FIM encerrada pelo terminal"));
        std::_Exit(1);
    };
    mirtana::TTerminalMontado montado;
    std::unique_ptr<Atendente> atendente; // goes before the screen it taps
    opcoes.antesDaPartida = [&](mirtana::TfrmMirtana &tela, mirtana::TControladorPDV &link) {
        plataforma::AoPedirTermino(&tela, [&terminal, &link](int sinal) {
            link.EncerrarPorSinal();
            terminal.log(QStringLiteral("Encerrado pelo sinal %1; o pedido em aberto fica guardado.").arg(sinal));
            Registrar(QStringLiteral("SINAL %1").arg(sinal));
            std::_Exit(0);
        });
        atendente = std::make_unique<Atendente>(terminal, tela, linha.value(intervalo).toInt());
    };
    try {
        montado = mirtana::MontarTerminal(terminal, opcoes);
    } catch (const comum::Erro &e) {
        Registrar(QStringLiteral("FIM início: ") + e.mensagem());
        return 1;
    } catch (...) {
        Registrar(QStringLiteral("FIM início falhou"));
        return 1;
    }
    montado.tela->resize(1366, 788);
    montado.tela->show();
    // The open order of a killed run is put back while the screen comes up.
    mirtana::TControladorPDV *link = montado.pdv;
    QTimer::singleShot(800, atendente.get(), [&atendente, link] { atendente->relatarInicio(link->ligacao().VendaPendente()); });
    return app.exec();
}
