/*
 * Builds the dialog shown while the PDV is awaited and the one that picks a payment form. In the
 * first, m_passo drives Avancar, which moves the dots and refreshes the elapsed time, while
 * tTimeOut is only configured: whoever opens the dialog connects and starts it. In the second, the
 * object name of each button carries the form's id, which SelecionarForma reads back.
 */
#include "terminal/tela/pdvlink/espera.h"

#include "terminal/pdvlink/situacao_venda.h"
#include "terminal/tela/dialogos/botao.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirtana {

namespace {

// Eight dots around a circle, the brightest one a step further at every tick.
class TIndicadorEspera : public QWidget
{
public:
    explicit TIndicadorEspera(QWidget *pai)
        : QWidget(pai)
    {
        setObjectName(QStringLiteral("indicadorEspera"));
        // The dots reach 17 + 5 = 22 pixels from the centre, inside the half width of 24.
        setFixedSize(48, 48);
    }
    void Avancar()
    {
        m_passo = (m_passo + 1) % 8;
        update();
    }
    int Passo() const { return m_passo; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 8; ++i) {
            // Steps this dot lies behind the brightest; the + 8 keeps the remainder from going
            // negative. With m_passo 2, dot 2 gives 0 (alpha 255), dot 1 gives 1 (alpha 227) and
            // dot 3 gives 7 (alpha 59).
            const int distancia = (m_passo - i + 8) % 8;
            p.setBrush(QColor(255, 255, 255, 255 - distancia * 28));
            p.drawEllipse(QPointF(0, -17), 5, 5);
            // Each dot is drawn at the same point; turning the painter by 45 degrees spreads the
            // eight over the full circle.
            p.rotate(45);
        }
    }

private:
    int m_passo = 0;
};

} // namespace

TfrmMirtanaMessageEspera::TfrmMirtanaMessageEspera(QWidget *dono, int idEspera, int pedidoEspera, int tempoLimiteMs)
    : TQuadroDialogo(dono, 560, 260)
    , IdEspera(idEspera)
    , PedidoEspera(pedidoEspera)
{
    setObjectName(QStringLiteral("TfrmMirtanaMessageEspera"));
    QWidget *corpo = MontarMoldura(QStringLiteral("Envio de Comando"));
    auto *layout = new QVBoxLayout(corpo);
    auto *mensagem = new QLabel(QStringLiteral("Aguardando retorno..."), corpo);
    mensagem->setObjectName(QStringLiteral("lblMensagem"));
    mensagem->setFont(FonteMirtana(30));
    mensagem->setAlignment(Qt::AlignCenter);
    layout->addWidget(mensagem);
    auto *linha = new QHBoxLayout;
    m_indicador = new TIndicadorEspera(corpo);
    m_tempo = new QLabel(TempoDecorrido(0), corpo);
    m_tempo->setObjectName(QStringLiteral("lblTempoEspera"));
    m_tempo->setFont(FonteMirtana(26, true));
    linha->addStretch();
    linha->addWidget(m_indicador);
    linha->addSpacing(12);
    linha->addWidget(m_tempo);
    linha->addStretch();
    layout->addLayout(linha);
    tTimeOut.setSingleShot(true);
    tTimeOut.setInterval(tempoLimiteMs);
    m_desde.start();
    // Eight steps of 125 ms make one turn a second.
    m_passo.setInterval(125);
    connect(&m_passo, &QTimer::timeout, this, &TfrmMirtanaMessageEspera::Avancar);
    m_passo.start();
}

void TfrmMirtanaMessageEspera::Avancar()
{
    static_cast<TIndicadorEspera *>(m_indicador)->Avancar();
    // The time counts from the construction of the dialog. The label is set only when its text
    // differs, as several ticks can yield the same text.
    const QString tempo = TempoDecorrido(m_desde.elapsed());
    if (m_tempo->text() != tempo)
        m_tempo->setText(tempo);
}

TfrmMirtanaSelecionarForma::TfrmMirtanaSelecionarForma(QWidget *dono)
    : TQuadroDialogo(dono, 420, 140)
{
    setObjectName(QStringLiteral("TfrmMirtanaSelecionarForma"));
    QWidget *corpo = MontarMoldura(QStringLiteral("Selecione a Forma"));
    auto *layout = new QVBoxLayout(corpo);
    layout->setContentsMargins(0, 0, 0, 10);
    m_lista = new QWidget(corpo);
    m_lista->setObjectName(QStringLiteral("sbPrincipal"));
    auto *lista = new QVBoxLayout(m_lista);
    lista->setContentsMargins(10, 0, 10, 0);
    lista->setSpacing(10);
    layout->addWidget(m_lista, 1);
    QPushButton *cancela = CriarBotao(corpo, QStringLiteral("btncancela"), QStringLiteral("X"),
                                      {.foco = Qt::StrongFocus, .fixo = {50, 50}});
    connect(cancela, &QPushButton::clicked, this, [this] { done(mrCancelar); });
    layout->addWidget(cancela, 0, Qt::AlignHCenter);
}

void TfrmMirtanaSelecionarForma::AdicionarForma(const QString &nome, int id)
{
    // The name holds id + 1, so id 0 becomes btnforma_1; SelecionarForma depends on this format.
    QPushButton *botao = CriarBotao(m_lista, QStringLiteral("btnforma_%1").arg(id + 1), nome,
                                    {.fonte = 20, .negrito = false, .foco = Qt::StrongFocus, .fixo = {0, 40}});
    connect(botao, &QPushButton::clicked, this, [this, botao] { SelecionarForma(botao); });
    m_lista->layout()->addWidget(botao);
    // Room for the button's 40 pixels and the spacing of 10: three forms take the dialog from 140
    // to 290.
    DefinirAltura(height() + 50);
}

void TfrmMirtanaSelecionarForma::SelecionarForma(QObject *Sender)
{
    bool ok = false;
    // Undoes the naming of AdicionarForma: btnforma_12 gives 12, hence iForma 11.
    const int numero = Sender->objectName().mid(QStringLiteral("btnforma_").size()).toInt(&ok);
    if (ok)
        iForma = numero - 1;
    done(mrOk);
}

} // namespace mirtana
