#include "launcher/instalacao/assistente/assistente.h"

#include "common/erro.h"
#include "launcher/instalacao/nucleo/consultacnpj.h"
#include "launcher/nucleo/lancador.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace launcher {

namespace {

const QString kVerificar = QStringLiteral("Verificar conexão");
const QString kConexaoOk = QStringLiteral("✔ Conexão Ok. Clique para instalar");

QWidget *Procurar(QTabWidget &tab, const QString &nome)
{
    for (int i = 0; i < tab.count(); ++i) {
        if (tab.widget(i)->objectName() == nome)
            return tab.widget(i);
    }
    return nullptr;
}

QLabel *LinhaDeErro(const QString &nome)
{
    auto *l = new QLabel;
    l->setObjectName(nome);
    l->setStyleSheet(QStringLiteral("color: #ffdddd; font-weight: bold;"));
    l->setAlignment(Qt::AlignCenter);
    l->hide();
    return l;
}

} // namespace

Assistente::Assistente(QTabWidget &tabctrl, Lancador &lancador, QObject *parent)
    : QObject(parent)
    , m_tabctrl(tabctrl)
    , m_lancador(lancador)
    , m_instalacao(lancador)
{
    m_tabprincipal = Procurar(m_tabctrl, QStringLiteral("tabprincipal"));

    // Install type.
    m_tabinstalacao = Pagina(QStringLiteral("tabinstalacao"), QStringLiteral("Selecione um tipo de instalação"));
    auto *grade = new QGridLayout;
    struct Botao
    {
        const char *nome;
        const char *texto;
        QStyle::StandardPixmap icone;
        void (Assistente::*clique)();
    };
    const Botao botoes[] = {
        {"btn_i_server", "Server", QStyle::SP_DriveNetIcon, &Assistente::btn_i_serverClick},
        {"btn_i_retaguarda", "Retaguarda", QStyle::SP_FileDialogDetailedView, &Assistente::btn_i_retaguardaClick},
        {"btn_i_pdv", "PDV", QStyle::SP_ComputerIcon, &Assistente::btn_i_pdvClick},
        {"btn_i_pdvret", "PDV + RET", QStyle::SP_DesktopIcon, &Assistente::btn_i_pdvretClick},
        {"btn_i_pdvserver", "PDV + SERVER", QStyle::SP_DriveHDIcon, &Assistente::btn_i_pdvserverClick},
        {"btn_i_tudo", "Tudo", QStyle::SP_DialogYesButton, &Assistente::btn_i_tudoClick},
    };
    int i = 0;
    for (const Botao &b : botoes) {
        auto *botao = new QToolButton;
        botao->setObjectName(QLatin1String(b.nome));
        botao->setText(QString::fromUtf8(b.texto));
        botao->setIcon(m_tabctrl.style()->standardIcon(b.icone));
        botao->setIconSize(QSize(64, 64));
        botao->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        botao->setMinimumSize(160, 120);
        connect(botao, &QToolButton::clicked, this, b.clique);
        grade->addWidget(botao, i / 3, i % 3);
        ++i;
    }
    static_cast<QVBoxLayout *>(m_tabinstalacao->layout())->addLayout(grade);
    static_cast<QVBoxLayout *>(m_tabinstalacao->layout())->addStretch();

    // CNPJ.
    m_tabinstalacao2 = Pagina(QStringLiteral("tabinstalacao2"), QStringLiteral("Digite o CNPJ do cliente"));
    m_edtCnpj = new QLineEdit;
    m_edtCnpj->setObjectName(QStringLiteral("edt_cnpj"));
    m_edtCnpj->setMaxLength(14);
    m_edtCnpj->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edtCnpj));
    m_edtCnpj->setPlaceholderText(QStringLiteral("Ex.: 11222333000181"));
    connect(m_edtCnpj, &QLineEdit::returnPressed, this, &Assistente::ConsultarCNPJ);
    m_lblRetornoReceita = LinhaDeErro(QStringLiteral("lbl_retorno_receita"));
    m_tabinstalacao2->layout()->addWidget(m_lblRetornoReceita);
    m_tabinstalacao2->layout()->addWidget(m_edtCnpj);
    static_cast<QVBoxLayout *>(m_tabinstalacao2->layout())->addStretch();

    // Company data.
    m_tabinstalacao3 = Pagina(QStringLiteral("tabinstalacao3"), QStringLiteral("Confirme os dados"));
    auto *formulario = new QFormLayout;
    for (const instalacao::CampoEmpresa &campo : instalacao::kCamposEmpresa) {
        auto *edit = new QLineEdit;
        edit->setObjectName(QLatin1String(campo.edit));
        formulario->addRow(QString::fromUtf8(campo.rotulo), edit);
        m_empresa << edit;
    }
    static_cast<QVBoxLayout *>(m_tabinstalacao3->layout())->addLayout(formulario);
    auto *iniciar = new QPushButton(QStringLiteral("Fazer instalação"));
    iniciar->setObjectName(QStringLiteral("btn_iniciar_instalacao"));
    connect(iniciar, &QPushButton::clicked, this, &Assistente::btn_iniciar_instalacaoClick);
    m_tabinstalacao3->layout()->addWidget(iniciar);
    static_cast<QVBoxLayout *>(m_tabinstalacao3->layout())->addStretch();

    // Server address.
    m_tabinstalacao4 = Pagina(QStringLiteral("tabinstalacao4"), QStringLiteral("Digite o endereço do servidor"));
    m_edHost = new QLineEdit;
    m_edHost->setObjectName(QStringLiteral("ed_host"));
    m_edHost->setMaxLength(14);
    m_edHost->setPlaceholderText(QStringLiteral("Ex.: SERVIDOR ou 192.168.0.10"));
    connect(m_edHost, &QLineEdit::returnPressed, this, &Assistente::btn_hostClick);
    m_btnHost = new QPushButton(kVerificar);
    m_btnHost->setObjectName(QStringLiteral("btn_host"));
    connect(m_btnHost, &QPushButton::clicked, this, &Assistente::btn_hostClick);
    m_lblRetornoHost = LinhaDeErro(QStringLiteral("lbl_retorno_host"));
    m_tabinstalacao4->layout()->addWidget(m_edHost);
    m_tabinstalacao4->layout()->addWidget(m_btnHost);
    m_tabinstalacao4->layout()->addWidget(m_lblRetornoHost);
    static_cast<QVBoxLayout *>(m_tabinstalacao4->layout())->addStretch();

    connect(&m_instalacao, &instalacao::Instalacao::mostrarStatus, this, &Assistente::MostrarStatus);
}

QWidget *Assistente::Pagina(const QString &nome, const QString &titulo)
{
    QWidget *pagina = Procurar(m_tabctrl, nome);
    if (!pagina) {
        pagina = new QWidget;
        pagina->setObjectName(nome);
        m_tabctrl.addTab(pagina, QString());
    }
    m_tabctrl.setTabText(m_tabctrl.indexOf(pagina), titulo);
    delete pagina->layout();
    auto *coluna = new QVBoxLayout(pagina);
    coluna->setContentsMargins(120, 60, 120, 40);
    coluna->setSpacing(16);
    auto *rotulo = new QLabel(titulo);
    rotulo->setObjectName(nome + QStringLiteral("_titulo"));
    rotulo->setAlignment(Qt::AlignCenter);
    rotulo->setStyleSheet(QStringLiteral("font-size: 22pt; font-weight: bold;"));
    coluna->addWidget(rotulo);
    return pagina;
}

void Assistente::Deslizar(QWidget *alvo)
{
    QWidget *atual = m_tabctrl.currentWidget();
    if (!alvo || atual == alvo)
        return;
    const bool animar = m_tabctrl.isVisible() && atual;
    QPixmap antes;
    if (animar)
        antes = atual->grab();
    m_tabctrl.setCurrentWidget(alvo);
    if (!animar)
        return;
    // The old page, as a picture over the new one, leaves to the left.
    auto *capa = new QLabel(&m_tabctrl);
    capa->setPixmap(antes);
    capa->setGeometry(alvo->geometry());
    capa->show();
    capa->raise();
    auto *animacao = new QPropertyAnimation(capa, "pos", capa);
    animacao->setDuration(300);
    animacao->setEasingCurve(QEasingCurve::OutCubic);
    animacao->setStartValue(capa->pos());
    animacao->setEndValue(capa->pos() - QPoint(capa->width(), 0));
    connect(animacao, &QPropertyAnimation::finished, capa, &QObject::deleteLater);
    animacao->start();
}

void Assistente::EscolherTipo(int tipo, QWidget *proxima)
{
    m_lancador.tipoInstalacao = tipo;
    Deslizar(proxima);
}

void Assistente::btn_i_serverClick() { EscolherTipo(0, m_tabinstalacao2); }
void Assistente::btn_i_retaguardaClick() { EscolherTipo(1, m_tabinstalacao4); }
void Assistente::btn_i_pdvClick() { EscolherTipo(2, m_tabinstalacao4); }
void Assistente::btn_i_pdvretClick() { EscolherTipo(3, m_tabinstalacao4); }
void Assistente::btn_i_pdvserverClick() { EscolherTipo(4, m_tabinstalacao2); }
void Assistente::btn_i_tudoClick() { EscolherTipo(5, m_tabinstalacao2); }

void Assistente::ConsultarCNPJ()
{
    m_edtCnpj->setEnabled(false);
    try {
        const instalacao::ConfiguracaoAssistente config = instalacao::LerConfiguracaoAssistente();
        const QStringList valores = instalacao::ConsultarCnpj(config.urlConsultaCnpj, m_edtCnpj->text(),
                                                              m_lancador.configuracao().tempoLimiteHttpMs,
                                                              config.permitirConsultaCnpjSemTls);
        for (int i = 0; i < m_empresa.size(); ++i)
            m_empresa[i]->setText(valores.value(i));
        m_lblRetornoReceita->hide();
        Deslizar(m_tabinstalacao3);
    } catch (const comum::Erro &e) {
        m_lancador.RegistrarLog(QStringLiteral("Consulta de CNPJ: ") + e.mensagem(), true);
        m_edtCnpj->setEnabled(true);
        m_lblRetornoReceita->setText(instalacao::kFalhaConsulta);
        m_lblRetornoReceita->show();
    }
}

void Assistente::btn_iniciar_instalacaoClick()
{
    IniciaInstalacao();
}

void Assistente::btn_hostClick()
{
    if (m_btnHost->text() != kVerificar) {
        IniciaInstalacao();
        return;
    }
    m_edHost->setEnabled(false);
    if (m_instalacao.TestarHost(m_edHost->text())) {
        m_lblRetornoHost->hide();
        m_btnHost->setText(kConexaoOk);
        return;
    }
    m_lblRetornoHost->setText(QStringLiteral("Erro ao fazer conexão com o host. Verifique o log."));
    m_lblRetornoHost->show();
    m_edHost->setEnabled(true);
}

void Assistente::IniciaInstalacao()
{
    instalacao::DadosInstalacao dados;
    for (const QLineEdit *edit : std::as_const(m_empresa))
        dados.empresa << edit->text();
    dados.host = m_edHost->text();
    // One installation per run, however often the button is pressed.
    for (QPushButton *b : m_tabctrl.findChildren<QPushButton *>())
        b->setEnabled(false);
    m_instalacao.IniciaInstalacao(dados);
}

void Assistente::MostrarStatus()
{
    Deslizar(m_tabprincipal);
}

} // namespace launcher
