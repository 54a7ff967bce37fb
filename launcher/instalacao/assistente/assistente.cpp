/*
 * Builds the installation wizard's pages inside the launcher's tab widget and moves between them.
 * Choosing an install type stores it in the launcher and leads either to the CNPJ page, whose
 * lookup fills the company data to confirm, or to the server address page, whose connection must
 * be tested first. Both paths end in IniciaInstalacao, which hands the collected fields to the
 * installation object; its signals then bring up the main tab or the failure page. The enabled
 * state of the fields and the text of the server button hold the progress of each step, so the
 * methods that go back must restore them.
 */
#include "launcher/instalacao/assistente/assistente.h"

#include "platform/erro.h"
#include "launcher/instalacao/nucleo/consultacnpj.h"
#include "launcher/nucleo/lancador.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <QHBoxLayout>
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
#include <future>
#include <memory>

namespace launcher {

namespace {

// This text is also state: btn_hostClick tests the server while the button shows it and installs
// when it shows another. Code that asks for a new test must put it back.
const QString kVerificar = QStringLiteral("Verificar conexão");
const QString kConexaoOk = QStringLiteral("✔ Conexão Ok. Clique para instalar");
const QString kConsultar = QStringLiteral("Consultar CNPJ");
const QString kConsultando = QStringLiteral("Consultando...");
const QString kTestando = QStringLiteral("Testando conexão...");
// Shared by the field's limit, the warning's text and the check that hides the warning, so the
// three stay in step.
constexpr int kTamanhoHost = 14;

// The wizard's own look, for a finger on a touch screen as well as a mouse: fields and
// buttons of 48 pixels or more, white texts on the launcher's green.
QString FolhaPagina(const QString &nome)
{
    // %1 is the page's object name, which keeps the gradient on the page itself and off the
    // widgets inside it. Buttons carrying the property "voltar" get the white look.
    return QStringLiteral(
               "QWidget#%1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #0f5132, stop:1 #198754); }"
               "QLabel { color: white; font-size: 15pt; background: transparent; }"
               "QLineEdit { background: white; color: #10281b; border: 2px solid #a3cfbb; border-radius: 8px;"
               " padding: 4px 10px; font-size: 16pt; min-height: 38px; }"
               "QLineEdit:disabled { background: #d1e7dd; color: #33564a; }"
               "QPushButton { background: #ffc107; color: #10281b; border: none; border-radius: 10px;"
               " padding: 10px 24px; font-size: 15pt; font-weight: bold; min-height: 30px; }"
               "QPushButton:pressed { background: #e0a800; }"
               "QPushButton:disabled { background: #a3cfbb; color: #10281b; }"
               "QPushButton[voltar=\"true\"] { background: white; color: #0f5132; }"
               "QToolButton { background: white; color: #0f5132; border: none; border-radius: 12px;"
               " font-size: 14pt; font-weight: bold; padding: 8px; }"
               "QToolButton:pressed { background: #d1e7dd; }")
        .arg(nome);
}

// Finds a page by object name, not by its title or position; null when no tab has it.
QWidget *Procurar(QTabWidget &tab, const QString &nome)
{
    for (int i = 0; i < tab.count(); ++i) {
        if (tab.widget(i)->objectName() == nome)
            return tab.widget(i);
    }
    return nullptr;
}

// Starts hidden and without a parent; the page takes ownership when the label is added to its
// layout.
QLabel *LinhaDeErro(const QString &nome)
{
    auto *l = new QLabel;
    l->setObjectName(nome);
    l->setStyleSheet(QStringLiteral("color: #ffe5e5; font-weight: bold;"));
    l->setWordWrap(true);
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
    // Null when there is no such tab, in which case MostrarStatus changes nothing, because
    // Deslizar ignores a null target.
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
    // Each row ties a button's object name, text and icon to the method its click calls. The
    // position in the table decides the place in the grid.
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
        // Three buttons to a row: index 4, "PDV + SERVER", goes to row 1, column 1.
        grade->addWidget(botao, i / 3, i % 3);
        ++i;
    }
    // The cast holds because Pagina gives every page a QVBoxLayout; the plain QLayout has no
    // addLayout or addStretch.
    static_cast<QVBoxLayout *>(m_tabinstalacao->layout())->addLayout(grade);
    static_cast<QVBoxLayout *>(m_tabinstalacao->layout())->addStretch();

    // CNPJ.
    m_tabinstalacao2 = Pagina(QStringLiteral("tabinstalacao2"), QStringLiteral("Digite o CNPJ do cliente"));
    m_edtCnpj = new QLineEdit;
    m_edtCnpj->setObjectName(QStringLiteral("edt_cnpj"));
    m_edtCnpj->setMaxLength(14);
    // Keeps out anything but digits, yet the pattern also matches an empty or partial number, so
    // Enter still starts a lookup with fewer than 14 digits, as the button does.
    m_edtCnpj->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edtCnpj));
    m_edtCnpj->setPlaceholderText(QStringLiteral("Ex.: 11222333000181"));
    connect(m_edtCnpj, &QLineEdit::returnPressed, this, &Assistente::ConsultarCNPJ);
    m_lblRetornoReceita = LinhaDeErro(QStringLiteral("lbl_retorno_receita"));
    m_btnConsultarCnpj = new QPushButton(kConsultar);
    m_btnConsultarCnpj->setObjectName(QStringLiteral("btn_consultar_cnpj"));
    connect(m_btnConsultarCnpj, &QPushButton::clicked, this, &Assistente::ConsultarCNPJ);
    m_tabinstalacao2->layout()->addWidget(m_lblRetornoReceita);
    m_tabinstalacao2->layout()->addWidget(m_edtCnpj);
    m_tabinstalacao2->layout()->addWidget(m_btnConsultarCnpj);
    static_cast<QVBoxLayout *>(m_tabinstalacao2->layout())->addStretch();
    m_tabinstalacao2->layout()->addWidget(BotaoVoltar(m_tabinstalacao2));

    // Company data.
    m_tabinstalacao3 = Pagina(QStringLiteral("tabinstalacao3"), QStringLiteral("Confirme os dados"));
    // Two fields in a row, so the eleven fit a screen 768 high.
    auto *formulario = new QGridLayout;
    formulario->setHorizontalSpacing(16);
    formulario->setVerticalSpacing(8);
    int n = 0;
    // The order of kCamposEmpresa is the order of m_empresa, and both the lookup's values and the
    // data handed to the installation are matched to it by index alone.
    for (const instalacao::CampoEmpresa &campo : instalacao::kCamposEmpresa) {
        auto *edit = new QLineEdit;
        edit->setObjectName(QLatin1String(campo.edit));
        auto *rotulo = new QLabel(QString::fromUtf8(campo.rotulo));
        rotulo->setBuddy(edit);
        // Each field takes two columns, label then edit. Field 3 goes to row 1, with its label in
        // column 2 and its edit in column 3.
        formulario->addWidget(rotulo, n / 2, (n % 2) * 2);
        formulario->addWidget(edit, n / 2, (n % 2) * 2 + 1);
        m_empresa << edit;
        ++n;
    }
    static_cast<QVBoxLayout *>(m_tabinstalacao3->layout())->addLayout(formulario);
    m_btnIniciar = new QPushButton(QStringLiteral("Fazer instalação"));
    m_btnIniciar->setObjectName(QStringLiteral("btn_iniciar_instalacao"));
    connect(m_btnIniciar, &QPushButton::clicked, this, &Assistente::btn_iniciar_instalacaoClick);
    m_tabinstalacao3->layout()->addWidget(m_btnIniciar);
    static_cast<QVBoxLayout *>(m_tabinstalacao3->layout())->addStretch();
    m_tabinstalacao3->layout()->addWidget(BotaoVoltar(m_tabinstalacao3));

    // Server address.
    m_tabinstalacao4 = Pagina(QStringLiteral("tabinstalacao4"), QStringLiteral("Digite o endereço do servidor"));
    m_edHost = new QLineEdit;
    m_edHost->setObjectName(QStringLiteral("ed_host"));
    m_edHost->setMaxLength(kTamanhoHost);
    m_edHost->setPlaceholderText(QStringLiteral("Ex.: SERVIDOR ou 192.168.0.10"));
    connect(m_edHost, &QLineEdit::returnPressed, this, &Assistente::btn_hostClick);
    // The field takes 14 characters: a longer name is not cut silently.
    m_lblAvisoHost = new QLabel(QStringLiteral("O endereço do servidor tem no máximo %1 caracteres. "
                                               "Use o endereço IP ou um nome mais curto.").arg(kTamanhoHost));
    m_lblAvisoHost->setObjectName(QStringLiteral("lbl_aviso_host"));
    m_lblAvisoHost->setStyleSheet(QStringLiteral("color: #fff3cd; font-weight: bold;"));
    m_lblAvisoHost->setWordWrap(true);
    m_lblAvisoHost->hide();
    // Qt emits inputRejected when typed or pasted text does not fit the limit, which is the moment
    // the user would otherwise lose characters unnoticed.
    connect(m_edHost, &QLineEdit::inputRejected, m_lblAvisoHost, &QWidget::show);
    connect(m_edHost, &QLineEdit::textEdited, this, [this](const QString &texto) {
        // At exactly 14 characters the warning stays, since a paste that was cut leaves the field
        // that full.
        if (texto.size() < kTamanhoHost)
            m_lblAvisoHost->hide();
    });
    m_btnHost = new QPushButton(kVerificar);
    m_btnHost->setObjectName(QStringLiteral("btn_host"));
    connect(m_btnHost, &QPushButton::clicked, this, &Assistente::btn_hostClick);
    m_lblRetornoHost = LinhaDeErro(QStringLiteral("lbl_retorno_host"));
    m_tabinstalacao4->layout()->addWidget(m_edHost);
    m_tabinstalacao4->layout()->addWidget(m_lblAvisoHost);
    m_tabinstalacao4->layout()->addWidget(m_btnHost);
    m_tabinstalacao4->layout()->addWidget(m_lblRetornoHost);
    static_cast<QVBoxLayout *>(m_tabinstalacao4->layout())->addStretch();
    m_tabinstalacao4->layout()->addWidget(BotaoVoltar(m_tabinstalacao4));

    // A failed installation: the reason, and a way to try again or to leave.
    m_tabfalha = Pagina(QStringLiteral("tabinstalacao_falha"), QStringLiteral("A instalação não foi concluída"));
    m_lblFalha = new QLabel;
    m_lblFalha->setObjectName(QStringLiteral("lbl_falha_instalacao"));
    m_lblFalha->setWordWrap(true);
    m_lblFalha->setAlignment(Qt::AlignCenter);
    auto *tentar = new QPushButton(QStringLiteral("Tentar novamente"));
    tentar->setObjectName(QStringLiteral("btn_tentar_novamente"));
    connect(tentar, &QPushButton::clicked, this, &Assistente::btn_tentar_novamenteClick);
    auto *sair = new QPushButton(QStringLiteral("Sair"));
    sair->setObjectName(QStringLiteral("btn_sair_instalacao"));
    // Selects the white button rule in FolhaPagina. It is set before the style is applied, because
    // changing a property later does not restyle a widget by itself.
    sair->setProperty("voltar", true);
    connect(sair, &QPushButton::clicked, this, &Assistente::sairSolicitado);
    auto *escolha = new QHBoxLayout;
    escolha->addWidget(sair);
    escolha->addStretch();
    escolha->addWidget(tentar);
    m_tabfalha->layout()->addWidget(m_lblFalha);
    static_cast<QVBoxLayout *>(m_tabfalha->layout())->addStretch();
    static_cast<QVBoxLayout *>(m_tabfalha->layout())->addLayout(escolha);

    for (QWidget *pagina : {m_tabinstalacao, m_tabinstalacao2, m_tabinstalacao3, m_tabinstalacao4, m_tabfalha}) {
        // Has the page paint the background its style sheet gives.
        pagina->setAttribute(Qt::WA_StyledBackground);
        pagina->setStyleSheet(FolhaPagina(pagina->objectName()));
    }

    // The installation reports back through these two signals: the first shows the main tab, the
    // second leads to the failure page when it did not succeed.
    connect(&m_instalacao, &instalacao::Instalacao::mostrarStatus, this, &Assistente::MostrarStatus);
    connect(&m_instalacao, &instalacao::Instalacao::terminada, this, &Assistente::InstalacaoTerminada);
}

// Returns the page of that name ready to be filled: an existing tab is reused, otherwise one is
// added at the end. Either way it gets a new column layout with the title as its first item.
QWidget *Assistente::Pagina(const QString &nome, const QString &titulo)
{
    QWidget *pagina = Procurar(m_tabctrl, nome);
    if (!pagina) {
        pagina = new QWidget;
        pagina->setObjectName(nome);
        m_tabctrl.addTab(pagina, QString());
    }
    m_tabctrl.setTabText(m_tabctrl.indexOf(pagina), titulo);
    // A widget that already has a layout does not accept another, so the old one goes first.
    // Deleting null, for a new page, does nothing.
    delete pagina->layout();
    auto *coluna = new QVBoxLayout(pagina);
    coluna->setContentsMargins(60, 40, 60, 30);
    coluna->setSpacing(16);
    auto *rotulo = new QLabel(titulo);
    rotulo->setObjectName(nome + QStringLiteral("_titulo"));
    rotulo->setAlignment(Qt::AlignCenter);
    rotulo->setStyleSheet(QStringLiteral("font-size: 22pt; font-weight: bold;"));
    coluna->addWidget(rotulo);
    return pagina;
}

// Switches to the target page at once; the slide is only a picture moving over it, so callers need
// not wait for the animation. A null target or the current page is ignored.
void Assistente::Deslizar(QWidget *alvo)
{
    QWidget *atual = m_tabctrl.currentWidget();
    if (!alvo || atual == alvo)
        return;
    // With the tab widget hidden there is nothing to see, and the page just changes.
    const bool animar = m_tabctrl.isVisible() && atual;
    // The picture has to be taken before the switch, while the old page is still the one shown.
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
    // The animation is a child of the cover label, so deleting the label when the slide ends frees
    // both.
    auto *animacao = new QPropertyAnimation(capa, "pos", capa);
    animacao->setDuration(300);
    animacao->setEasingCurve(QEasingCurve::OutCubic);
    animacao->setStartValue(capa->pos());
    // The cover moves left by its own width: one 1024 wide starting at x = 0 ends at x = -1024.
    animacao->setEndValue(capa->pos() - QPoint(capa->width(), 0));
    connect(animacao, &QPropertyAnimation::finished, capa, &QObject::deleteLater);
    animacao->start();
}

// The type is stored in the launcher, not here, and stays there until btnVoltarClick or
// btn_tentar_novamenteClick resets it to -1.
void Assistente::EscolherTipo(int tipo, QWidget *proxima)
{
    m_lancador.tipoInstalacao = tipo;
    Deslizar(proxima);
}

// Types 0, 4 and 5 go to the CNPJ page, and 1, 2 and 3 to the server address page.
// ResponderAssistente relies on the same numbers and the same split, so a change here must be made
// there too.
void Assistente::btn_i_serverClick() { EscolherTipo(0, m_tabinstalacao2); }
void Assistente::btn_i_retaguardaClick() { EscolherTipo(1, m_tabinstalacao4); }
void Assistente::btn_i_pdvClick() { EscolherTipo(2, m_tabinstalacao4); }
void Assistente::btn_i_pdvretClick() { EscolherTipo(3, m_tabinstalacao4); }
void Assistente::btn_i_pdvserverClick() { EscolherTipo(4, m_tabinstalacao2); }
void Assistente::btn_i_tudoClick() { EscolherTipo(5, m_tabinstalacao2); }

QPushButton *Assistente::BotaoVoltar(QWidget *pagina)
{
    auto *voltar = new QPushButton(QStringLiteral("Voltar"));
    voltar->setObjectName(QStringLiteral("btn_voltar_") + pagina->objectName());
    voltar->setProperty("voltar", true);
    // The lambda remembers which page the button is on, so one method serves them all.
    connect(voltar, &QPushButton::clicked, this, [this, pagina] { btnVoltarClick(pagina); });
    return voltar;
}

QString Assistente::VerifiqueOLog() const
{
    return QStringLiteral("Verifique o log.") + QStringLiteral("\n") + QDir::toNativeSeparators(m_lancador.caminhoLog());
}

// The company data page goes back one step and keeps the chosen type. The other pages return to
// the choice of type and clear it.
void Assistente::btnVoltarClick(QWidget *pagina)
{
    if (pagina == m_tabinstalacao3) {
        // The lookup can be made again, for this CNPJ or another.
        m_edtCnpj->setEnabled(true);
        // A successful lookup leaves the field and this button disabled; without this the CNPJ
        // page would come back locked.
        m_btnConsultarCnpj->setEnabled(true);
        Deslizar(m_tabinstalacao2);
        return;
    }
    if (pagina == m_tabinstalacao4) {
        // Another type may need another server: the test is made again.
        m_btnHost->setText(kVerificar);
        // A successful test leaves the address disabled, so that what gets installed is the
        // address that was tested. Editing it again goes together with resetting the button to
        // kVerificar.
        m_edHost->setEnabled(true);
        m_lblRetornoHost->hide();
    }
    m_lancador.tipoInstalacao = -1;
    Deslizar(m_tabinstalacao);
}

void Assistente::btn_tentar_novamenteClick()
{
    // IniciaInstalacao disabled the push buttons on all pages, and the search goes through all of
    // them again to undo it. The two fields are not buttons and are enabled separately. Their
    // texts are kept, so nothing has to be typed twice.
    for (QPushButton *b : m_tabctrl.findChildren<QPushButton *>())
        b->setEnabled(true);
    m_edtCnpj->setEnabled(true);
    m_edHost->setEnabled(true);
    m_btnHost->setText(kVerificar);
    m_lblRetornoHost->hide();
    m_lblRetornoReceita->hide();
    // No type is chosen again, as after going back to the first page.
    m_lancador.tipoInstalacao = -1;
    Deslizar(m_tabinstalacao);
}

// Acts only on failure; after a success the wizard leaves the screen as it is. The message shown
// is the launcher's status at the moment of the signal, followed by the path of the log.
void Assistente::InstalacaoTerminada(bool concluida)
{
    if (concluida)
        return;
    m_lblFalha->setText(m_lancador.statusAtual() + QStringLiteral("\n\n") + VerifiqueOLog());
    // Only this page's buttons come back here. The rest stay disabled until
    // btn_tentar_novamenteClick, so the pages behind cannot start a second installation.
    for (QPushButton *b : m_tabfalha->findChildren<QPushButton *>())
        b->setEnabled(true);
    Deslizar(m_tabfalha);
}

// Looks the CNPJ up and fills the company page, returning only when the answer or the failure is
// in. The disabled field doubles as the guard against a second call, since Enter and the button
// both lead here and events are processed during the wait. It stays disabled after a success,
// which ResponderAssistente reads as the result.
void Assistente::ConsultarCNPJ()
{
    if (!m_edtCnpj->isEnabled())
        return; // a lookup is under way, or done
    m_edtCnpj->setEnabled(false);
    m_btnConsultarCnpj->setEnabled(false);
    m_btnConsultarCnpj->setText(kConsultando);
    m_lblRetornoReceita->hide();
    // Draws the new text now, as the event loop does not run again until the wait below.
    m_btnConsultarCnpj->repaint();
    try {
        // Read inside the try, so that a comum::Erro from the configuration is shown like a failed
        // lookup.
        const instalacao::ConfiguracaoAssistente config = instalacao::LerConfiguracaoAssistente();
        // The text and the time limit are copied here, on the interface thread, because widgets
        // may not be touched from the worker.
        const QString cnpj = m_edtCnpj->text();
        const int limite = m_lancador.configuracao().tempoLimiteHttpMs;
        // On a thread of Qt's own (the lookup is bounded in time, so it always ends), while the
        // screen keeps drawing its "Consultando..." without taking input.
        auto resultado = std::make_shared<std::promise<QStringList>>();
        // The shared pointer keeps the promise alive for as long as the worker or this method
        // holds it; a promise itself cannot be copied into the lambda.
        std::future<QStringList> futuro = resultado->get_future();
        QThread *consulta = QThread::create([resultado, config, cnpj, limite]() {
            try {
                resultado->set_value(instalacao::ConsultarCnpj(config.urlConsultaCnpj, cnpj, limite, config.permitirConsultaCnpjSemTls));
            } catch (...) {
                // An exception must not leave the thread's function. Stored in the promise, it is
                // thrown again by futuro.get() on this thread, where the catch below handles it.
                resultado->set_exception(std::current_exception());
            }
        });
        // Connected before the start, so that even a lookup that ends at once has its thread
        // object deleted.
        connect(consulta, &QThread::finished, consulta, &QObject::deleteLater);
        consulta->start();
        // Waits in slices of 20 ms and handles events between them. Clicks and keys are not lost
        // but held back by Qt until normal processing resumes; timers and signals do run
        // meanwhile.
        while (futuro.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const QStringList valores = futuro.get();
        // value(i) gives an empty text past the end of the list, so a short answer clears the
        // remaining fields instead of leaving those of an earlier lookup.
        for (int i = 0; i < m_empresa.size(); ++i)
            m_empresa[i]->setText(valores.value(i));
        m_lblRetornoReceita->hide();
        m_btnConsultarCnpj->setText(kConsultar);
        Deslizar(m_tabinstalacao3);
    } catch (const comum::Erro &e) {
        FalhaNaConsulta(e.mensagem());
    }
}

// The detailed reason goes to the log, and the user sees a fixed message. The typed CNPJ stays in
// the field, ready to be corrected and sent again.
void Assistente::FalhaNaConsulta(const QString &motivo)
{
    m_lancador.RegistrarLog(QStringLiteral("Consulta de CNPJ: ") + motivo, true);
    m_edtCnpj->setEnabled(true);
    m_btnConsultarCnpj->setEnabled(true);
    m_btnConsultarCnpj->setText(kConsultar);
    m_lblRetornoReceita->setText(instalacao::kFalhaConsulta);
    m_lblRetornoReceita->show();
}

void Assistente::btn_iniciar_instalacaoClick()
{
    IniciaInstalacao();
}

// One button, two presses: the first tests the address, and once the text has changed to
// kConexaoOk the next one installs. Enter in the address field comes here as well, but a disabled
// field no longer sends it.
void Assistente::btn_hostClick()
{
    if (m_btnHost->text() != kVerificar) {
        IniciaInstalacao();
        return;
    }
    if (!m_edHost->isEnabled())
        return; // a test is under way
    m_edHost->setEnabled(false);
    m_btnHost->setEnabled(false);
    m_btnHost->setText(kTestando);
    m_lblRetornoHost->hide();
    // The test below holds this thread, so "Testando conexão..." has to be drawn before it begins.
    m_btnHost->repaint();
    const bool ok = m_instalacao.TestarHost(m_edHost->text());
    // Enabled whatever the result: after a success it is needed for the press that installs, after
    // a failure for a new test.
    m_btnHost->setEnabled(true);
    if (ok) {
        m_lblRetornoHost->hide();
        m_btnHost->setText(kConexaoOk);
        return;
    }
    m_btnHost->setText(kVerificar);
    m_lblRetornoHost->setText(QStringLiteral("Erro ao fazer conexão com o host. ") + VerifiqueOLog());
    m_lblRetornoHost->show();
    // Left for the failure case alone; the field still being disabled is how ResponderAssistente
    // knows the server answered.
    m_edHost->setEnabled(true);
}

// Both paths end here, so the company data and the address are always collected together. For a
// type that skips one of those pages, its fields go as they stand, empty if never filled.
void Assistente::IniciaInstalacao()
{
    instalacao::DadosInstalacao dados;
    for (const QLineEdit *edit : std::as_const(m_empresa))
        dados.empresa << edit->text();
    dados.host = m_edHost->text();
    // One installation per run, however often the button is pressed.
    for (QPushButton *b : m_tabctrl.findChildren<QPushButton *>())
        b->setEnabled(false);
    // The type is not part of the data: EscolherTipo has already put it in the launcher, which the
    // installation object was built with.
    m_instalacao.IniciaInstalacao(dados);
}

// May be called repeatedly during an installation, since Deslizar does nothing when the main tab
// is already current.
void Assistente::MostrarStatus()
{
    Deslizar(m_tabprincipal);
}

} // namespace launcher
