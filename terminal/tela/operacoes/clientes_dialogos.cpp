/*
 * Two touch dialogs: one picks a sale's customer from a list, the other takes the data of a new
 * customer. In the first, a change of the search text runs CarregarListaClientes, which finds
 * positions in the single text built by Indexar and lets ConstruirMais fill reusable rows in
 * batches as the list scrolls. Row buttons carry the customer's code in their object name, and the
 * click handlers read it back. Positions hold only for the indexed list, so a reload must go
 * through ListaRecarregada. Both dialogs close with 1 when done and 2 when cancelled.
 */
#include "terminal/tela/operacoes/clientes_dialogos.h"

#include "common/digitos.h"
#include "platform/erro.h"
#include "common/texto.h"
#include "terminal/core/tipo_comando.h"
#include "terminal/tela/dialogos/botao.h"
#include "terminal/tela/dialogos/dialogos.h"
#include "terminal/operacoes/clientes.h"
#include "terminal/tela/dialogos/teclado_letras.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace mirtana {

namespace {

// The square keys beside the letter keyboard; Enter in the search field must not press them.
constexpr TModeloBotao Icone(int lado = 60)
{
    return {.padraoAutomatico = false, .fixo = {lado, lado}};
}

// The dialog's own keys beside a row of the letter keyboard.
void AoFimDaLinha(TTecladoLetras *teclado, int linha, QWidget *tecla)
{
    // The row must exist, since itemAt gives null past the last one; a row that is not itself a
    // layout is left without the key.
    if (auto *layout = teclado->layout()->itemAt(linha)->layout())
        layout->addWidget(tecla);
}

QLabel *RotuloCampo(const QString &texto, QWidget *pai)
{
    auto *rotulo = new QLabel(texto, pai);
    rotulo->setFont(FonteMirtana(18, true));
    return rotulo;
}

// The prefixes "btnver_", "btnimp_" and "btnsel_" are all 7 characters long, so "btnsel_42" gives
// "42". A new row button needs a prefix of the same length.
QString CodigoDoNome(QObject *sender)
{
    return sender->objectName().mid(7);
}

} // namespace

// The sale and the customer list are held by reference and must outlive the dialog. The list may
// be refilled by the AtualizarClientes action while the dialog is open.
Tfrmmirtana_identificarcliente::Tfrmmirtana_identificarcliente(QWidget *dono, TDialogos &dialogos, TVenda &venda,
                                                               const QList<TCliente> &clientes, TAcoesClientes acoes)
    : TQuadroDialogo(dono, 1100, 700, QStringLiteral("rtudo"))
    , m_dialogos(dialogos)
    , m_venda(venda)
    , m_clientes(clientes)
    , m_acoes(std::move(acoes))
{
    // The sale is cleared before the user chooses anything, so an identification from an earlier
    // visit does not survive a dialog that closes without one.
    m_venda.iCodCliente = -1;
    m_venda.bCliSomenteCPF = false;
    m_venda.sCliCPF.clear();
    m_venda.bENome = false;
    m_venda.sCliNome.clear();

    auto *coluna = new QVBoxLayout(raiz());
    edtcliente = new QLineEdit(raiz());
    edtcliente->setObjectName(QStringLiteral("edtcliente"));
    edtcliente->setFont(FonteMirtana(24));
    edtcliente->setPlaceholderText(QStringLiteral("Nome, Apelido, CNPJ/CPF ou Número de Telefone"));
    edtcliente->setValidator(new TValidadorMaiusculas(edtcliente));
    lbl_semresultado = new QLabel(QStringLiteral("Sem resultados."), raiz());
    lbl_semresultado->setObjectName(QStringLiteral("lbl_semresultado"));
    lbl_semresultado->hide();
    sb_clientes = new QScrollArea(raiz());
    sb_clientes->setObjectName(QStringLiteral("sb_clientes"));
    sb_clientes->setWidgetResizable(true);
    sb_clientes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it and the rows inside.
    m_linhas = new QWidget;
    m_layoutLinhas = new QVBoxLayout(m_linhas);
    m_layoutLinhas->setContentsMargins(0, 0, 0, 0);
    m_layoutLinhas->setSpacing(0);
    // The stretch stays the last item and pushes a short list to the top; CriarLinha inserts its
    // rows just before it.
    m_layoutLinhas->addStretch(1);
    sb_clientes->setWidget(m_linhas);

    teclado = new TTecladoLetras(TTecladoLetras::Modo::Direto, raiz());
    teclado->DefinirCampo(edtcliente);
    btnclear = CriarBotao(raiz(), QStringLiteral("btnclear"), QStringLiteral("CL"), Icone(56));
    btnApenasCPF = CriarBotao(raiz(), QStringLiteral("btnApenasCPF"), QStringLiteral("Apenas CPF/Nome"),
                              {.fonte = 20, .padraoAutomatico = false, .minimo = {0, 56}});
    AoFimDaLinha(teclado, 1, btnclear);
    AoFimDaLinha(teclado, 2, btnApenasCPF);
    auto *icones = new QVBoxLayout;
    btnatualizalista = CriarBotao(raiz(), QStringLiteral("btnatualizalista"), QStringLiteral("O"), Icone());
    btncadastrarcliente = CriarBotao(raiz(), QStringLiteral("btncadastrarcliente"), QStringLiteral("+"), Icone());
    btncancela = CriarBotao(raiz(), QStringLiteral("btncancela"), QStringLiteral("X"), Icone());
    icones->addWidget(btnatualizalista);
    icones->addWidget(btncadastrarcliente);
    icones->addWidget(btncancela);
    auto *baixo = new QHBoxLayout;
    baixo->addWidget(teclado, 1);
    baixo->addLayout(icones);

    coluna->addWidget(edtcliente);
    coluna->addWidget(lbl_semresultado);
    coluna->addWidget(sb_clientes, 1);
    coluna->addLayout(baixo);

    // Typing, deleting and clearing all reach the search through this one signal, so no key needs
    // a call of its own.
    connect(edtcliente, &QLineEdit::textChanged, this, &Tfrmmirtana_identificarcliente::CarregarListaClientes);
    connect(btnclear, &QPushButton::clicked, teclado, &TTecladoLetras::Limpar);
    connect(btnApenasCPF, &QPushButton::clicked, this, &Tfrmmirtana_identificarcliente::btnApenasCPFClick);
    connect(btnatualizalista, &QPushButton::clicked, this, &Tfrmmirtana_identificarcliente::btnatualizalistaClick);
    connect(btncadastrarcliente, &QPushButton::clicked, this, &Tfrmmirtana_identificarcliente::btncadastrarclienteClick);
    connect(btncancela, &QPushButton::clicked, this, &Tfrmmirtana_identificarcliente::btncancelaClick);
    // Coming within 100 pixels of the bottom adds the next batch before the user runs out of rows.
    // The flag keeps the jump to the top made by a new search from adding one as well.
    connect(sb_clientes->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int valor) {
        if (!m_recarregando && valor >= sb_clientes->verticalScrollBar()->maximum() - 100)
            ConstruirMais();
    });
    // The icons are fetched from the style once and shared by the rows, so this has to come before
    // the first CriarLinha.
    for (const auto icone : {QStyle::SP_FileDialogContentsView, QStyle::SP_DialogSaveButton, QStyle::SP_DialogApplyButton})
        m_icones.insert(icone, style()->standardIcon(icone));
    Indexar();
    // The rows of a first search are made with the dialog, not on its first key.
    for (int k = 0; k < kLinhasPorVez; ++k)
        m_linhasProntas << CriarLinha();
}

void Tfrmmirtana_identificarcliente::showEvent(QShowEvent *evento)
{
    TQuadroDialogo::showEvent(evento);
    edtcliente->setFocus();
}

// Works out where each customer's part starts while joining the six fields, each closed by a line
// break even when empty. If the first customer gives only the name "ana", its part is 3 letters
// and 6 breaks, so the second customer starts at 9. Must run again whenever the list changes.
void Tfrmmirtana_identificarcliente::Indexar()
{
    // The customers' fields are normalised once per list, not on every key, into one text,
    // so a search is one pass over it.
    m_indice.clear();
    m_inicios.clear();
    m_inicios.reserve(m_clientes.size() + 1);
    for (const TCliente &c : m_clientes) {
        m_inicios << m_indice.size();
        for (const QString *campo : {&c.nome, &c.cpf, &c.cep, &c.telefone1, &c.telefone2, &c.telefone3}) {
            m_indice += NormalizarTexto(*campo).toLower();
            m_indice += QLatin1Char('\n');
        }
    }
    // The end of the text closes the last customer's part, so m_inicios.at(i + 1) is valid for the
    // last i too.
    m_inicios << m_indice.size();
    // Old results are positions in the previous list. With the remembered search emptied as well,
    // the next search goes over the whole text instead of narrowing them.
    m_resultados.clear();
    m_buscaDosResultados.clear();
}

// Replaces the results with the positions of the customers that match the field, in list order,
// then refills the rows from the top. An empty search matches nobody and shows the "no results"
// label.
void Tfrmmirtana_identificarcliente::CarregarListaClientes()
{
    // The search text holds no line break, so it cannot match across two fields.
    const QString busca = NormalizarTexto(edtcliente->text()).toLower();
    QList<int> resultados;
    if (!busca.isEmpty() && !busca.contains(QLatin1Char('\n'))) {
        const QStringView indice(m_indice);
        // A customer that matches a text also matches every part of it: a key added to the
        // search looks only among the customers found before it.
        if (!m_buscaDosResultados.isEmpty() && busca.contains(m_buscaDosResultados)) {
            for (const int i : std::as_const(m_resultados))
                if (indice.sliced(m_inicios.at(i), m_inicios.at(i + 1) - m_inicios.at(i)).contains(busca))
                    resultados << i;
        } else {
            // Full search: jumps from hit to hit in the joined text and turns each offset into a
            // customer position.
            for (qsizetype pos = indice.indexOf(busca); pos >= 0;) {
                // The part holding pos is the one before the first start greater than pos. With
                // starts 0, 9 and 20, offset 9 finds the 20 at index 2 and gives customer 1, while
                // offset 8 finds the 9 and gives customer 0.
                const int i = int(std::upper_bound(m_inicios.cbegin(), m_inicios.cend(), pos) - m_inicios.cbegin()) - 1;
                resultados << i;
                // Going on from the next customer's start lists a customer once even if several
                // fields match. After the last customer this is the end of the text, where indexOf
                // finds nothing and the loop ends.
                pos = indice.indexOf(busca, m_inicios.at(i + 1));
            }
        }
    }
    m_resultados = std::move(resultados);
    m_buscaDosResultados = m_resultados.isEmpty() ? QString() : busca;
    lbl_semresultado->setVisible(m_resultados.isEmpty());
    // The number of rows on show before this search tells the loop below how many may need hiding.
    // With 60 before and 12 now, rows 12 to 59 are hidden.
    const int antes = m_construidas;
    m_construidas = 0;
    // Moving the bar emits valueChanged at once. In a short list, position 0 already counts as
    // near the bottom, and without the flag a second batch would be filled.
    m_recarregando = true; // back at the top, the rows are filled below
    sb_clientes->verticalScrollBar()->setValue(0);
    m_recarregando = false;
    ConstruirMais();
    for (int k = m_construidas; k < antes && k < m_linhasProntas.size(); ++k) {
        const TLinhaCliente &l = m_linhasProntas.at(k);
        l.painel->hide();
        // A hidden row names no customer.
        for (QWidget *w : {l.painel, static_cast<QWidget *>(l.ver), static_cast<QWidget *>(l.imprimir),
                           static_cast<QWidget *>(l.selecionar)})
            w->setObjectName(QString());
    }
}

// Makes one empty, hidden row at the end of the list; ConstruirMais gives it a customer and shows
// it. The widgets belong to the row's panel and the panel to m_linhas, so the returned struct only
// points at them and can be copied freely.
Tfrmmirtana_identificarcliente::TLinhaCliente Tfrmmirtana_identificarcliente::CriarLinha()
{
    TLinhaCliente l;
    l.painel = new QWidget(m_linhas);
    l.painel->hide();
    l.painel->setFixedHeight(50);
    auto *linha = new QHBoxLayout(l.painel);
    linha->setContentsMargins(5, 5, 5, 5);
    linha->setSpacing(5);
    l.nome = new QLabel(l.painel);
    l.nome->setFont(FonteMirtana(20));
    l.cpf = new QLabel(l.painel);
    l.cpf->setFont(FonteMirtana(16));
    linha->addWidget(l.nome, 55);
    linha->addWidget(l.cpf, 22);
    // Ties each button's member in the row to its icon and its handler, so the loop below can
    // create all three in the same way.
    const struct
    {
        QPushButton *TLinhaCliente::*botao;
        QStyle::StandardPixmap icone;
        void (Tfrmmirtana_identificarcliente::*acao)(QObject *);
    } botoes[] = {{&TLinhaCliente::ver, QStyle::SP_FileDialogContentsView, &Tfrmmirtana_identificarcliente::verclick},
                  {&TLinhaCliente::imprimir, QStyle::SP_DialogSaveButton, &Tfrmmirtana_identificarcliente::imprimeclick},
                  {&TLinhaCliente::selecionar, QStyle::SP_DialogApplyButton, &Tfrmmirtana_identificarcliente::confirmaclick}};
    for (const auto &b : botoes) {
        QPushButton *botao = CriarBotao(l.painel, QString(), QString(), Icone(40));
        botao->setIcon(m_icones.value(b.icone));
        // The handler reads the customer's code from the name the row carries when touched.
        connect(botao, &QPushButton::clicked, this, [this, botao, acao = b.acao] { (this->*acao)(botao); });
        linha->addWidget(botao);
        l.*(b.botao) = botao;
    }
    // count() - 1 is the place of the closing stretch, so the new row lands after the existing
    // rows and before it.
    m_layoutLinhas->insertWidget(m_layoutLinhas->count() - 1, l.painel);
    // Has the style applied to the hidden row now, so that this work does not fall on the key that
    // first shows it.
    l.painel->ensurePolished();
    return l;
}

// Fills the next kLinhasPorVez results, or the few that remain: 70 results take three calls,
// reaching 30, 60 and 70. Once all are filled, a further call does nothing.
void Tfrmmirtana_identificarcliente::ConstruirMais()
{
    const int ate = qMin(int(m_resultados.size()), m_construidas + kLinhasPorVez);
    for (; m_construidas < ate; ++m_construidas) {
        const int indice = m_resultados.at(m_construidas);
        if (indice >= m_clientes.size())
            break; // the list changed under the results; CarregarListaClientes rebuilds them
        const TCliente &c = m_clientes.at(indice);
        // Row k shows result k, so a widget is added only when the count reaches the number
        // already made; otherwise an earlier search's row is refilled.
        if (m_construidas == m_linhasProntas.size())
            m_linhasProntas << CriarLinha();
        const TLinhaCliente &l = m_linhasProntas.at(m_construidas);
        // A reused row still has the previous customer's texts and names. All of them must be
        // replaced here, because the click handlers know the customer only by the button's name.
        l.painel->setObjectName(QStringLiteral("clipanel_") + c.codigo);
        l.nome->setText(c.nome);
        l.cpf->setText(c.cpf.isEmpty() ? QStringLiteral("SEM CPF") : c.cpf);
        l.ver->setObjectName(QStringLiteral("btnver_") + c.codigo);
        l.imprimir->setObjectName(QStringLiteral("btnimp_") + c.codigo);
        l.selecionar->setObjectName(QStringLiteral("btnsel_") + c.codigo);
        l.painel->show();
    }
}

// Looks the code up in the current list instead of trusting a row position, and gives null if the
// customer has gone since the row was filled. The pointer is into m_clientes, so it must not be
// kept across a reload.
const TCliente *Tfrmmirtana_identificarcliente::Cliente(QObject *sender) const
{
    const QString codigo = CodigoDoNome(sender);
    for (const TCliente &c : m_clientes)
        if (c.codigo == codigo)
            return &c;
    return nullptr;
}

void Tfrmmirtana_identificarcliente::verclick(QObject *sender)
{
    if (const TCliente *c = Cliente(sender)) {
        m_dialogos.ExibirMensagemAviso(TextoCliente(*c));
        m_dialogos.RestaurarBlur();
    }
}

// Only the code is passed on, so unlike the other two row actions this one does not look the
// customer up in the list.
void Tfrmmirtana_identificarcliente::imprimeclick(QObject *sender)
{
    m_acoes.Imprimir(CodigoDoNome(sender));
    m_dialogos.RestaurarBlur();
}

void Tfrmmirtana_identificarcliente::confirmaclick(QObject *sender)
{
    const TCliente *c = Cliente(sender);
    if (!c)
        return;
    // A refusal leaves the dialog open for another choice; it closes with 1 only after the sale
    // has taken the customer.
    if (!SelecionarCliente(m_venda, *c)) {
        m_dialogos.ExibirMensagemAviso(QStringLiteral("Impossível identificar cliente sem CPF/CNPJ"));
        m_dialogos.RestaurarBlur();
        return;
    }
    done(1);
}

// Uses the typed text without the list. A text accepted as a document wins; otherwise the user is
// asked whether to use it as a name only, and a refusal leaves the dialog open with the text still
// there.
void Tfrmmirtana_identificarcliente::btnApenasCPFClick()
{
    const QString texto = edtcliente->text();
    const TIdentificacaoAvulsa avulsa = AnalisarIdentificacaoAvulsa(texto);
    if (avulsa.documento) {
        IdentificarPorDocumento(m_venda, avulsa.digitos);
        done(1);
        return;
    }
    // An answer of 6 is the "yes" that goes ahead, here and in the other questions of these
    // dialogs.
    if (m_dialogos.ExibirMensagemConfirmacao(QStringLiteral("CPF/CNPJ Invalido, usar somente o nome ") + texto +
                                             QStringLiteral("?")) == 6) {
        IdentificarPorNome(m_venda, texto);
        done(1);
        return;
    }
    m_dialogos.ExibirMensagemAviso(QStringLiteral("CPF/CNPJ inválido, favor conferir."));
    m_dialogos.RestaurarBlur();
}

void Tfrmmirtana_identificarcliente::btnatualizalistaClick()
{
    // The action has to return with the list already reloaded, because the index is rebuilt from
    // it on the next line.
    m_acoes.AtualizarClientes();
    ListaRecarregada();
    m_dialogos.RestaurarBlur();
}

// The list is reloaded after the registration dialog returns whatever its outcome, since the
// callback reports none.
void Tfrmmirtana_identificarcliente::btncadastrarclienteClick()
{
    m_acoes.CadastrarCliente();
    m_acoes.AtualizarClientes();
    ListaRecarregada();
    m_dialogos.RestaurarBlur();
}

void Tfrmmirtana_identificarcliente::ListaRecarregada()
{
    // Rows and results held positions in the old list; a shorter or reordered list would
    // make them point at other customers, or past its end.
    Indexar();
    // Searches again with the text still in the field, so the user keeps the search over the new
    // list. Indexar must come first, as this reads the index it builds.
    CarregarListaClientes();
}

void Tfrmmirtana_identificarcliente::btncancelaClick()
{
    if (m_dialogos.ExibirMensagemConfirmacao(QStringLiteral("Deseja cancelar e retornar?")) == 6) {
        // A confirmed cancel leaves this code in the sale in place of the -1 set on creation,
        // besides closing with 2.
        m_venda.iCodCliente = 99999999;
        done(2);
        return;
    }
    m_dialogos.RestaurarBlur();
}

Tfrmmirtana_cadastrarcliente::Tfrmmirtana_cadastrarcliente(QWidget *dono, TDialogos &dialogos,
                                                           std::function<void(const TDadosCadastro &)> gravar,
                                                           std::function<void(int, const QString &)> enviar)
    : TQuadroDialogo(dono, 1100, 720, QStringLiteral("rtudo"))
    , m_dialogos(dialogos)
    , m_gravar(std::move(gravar))
    , m_enviar(std::move(enviar))
{
    auto *coluna = new QVBoxLayout(raiz());
    auto *topo = new QHBoxLayout;
    auto *titulo = new QLabel(QStringLiteral("Cadastro de Clientes"), raiz());
    titulo->setFont(FonteMirtana(28, true));
    btncancela = CriarBotao(raiz(), QStringLiteral("btncancela"), QStringLiteral("X"), Icone());
    topo->addWidget(titulo, 1);
    topo->addWidget(btncancela);
    coluna->addLayout(topo);

    // Created before the fields because the helper below registers each one with it.
    teclado = new TTecladoLetras(TTecladoLetras::Modo::Teclas, raiz());
    auto *grade = new QGridLayout;
    int n = 0;
    // Places the fields three to a line, with the label in one grid row and the field in the row
    // under it. For n = 4, the label goes to row 2, column 1 and the field to row 3, column 1. The
    // order of the calls is therefore the order on screen.
    auto campo = [&](const char *nome, const QString &rotulo, const QString &prompt = QString()) {
        auto *e = new QLineEdit(raiz());
        e->setObjectName(QLatin1String(nome));
        e->setPlaceholderText(prompt);
        e->setValidator(new TValidadorMaiusculas(e));
        teclado->RegistrarCampo(e);
        grade->addWidget(RotuloCampo(rotulo, raiz()), n / 3 * 2, n % 3);
        grade->addWidget(e, n / 3 * 2 + 1, n % 3);
        ++n;
        return e;
    };
    edtnome = campo("edtnome", QStringLiteral("Nome"));
    edtcpf = campo("edtcpf", QStringLiteral("CPF"), QStringLiteral("000.000.000-00"));
    edtendereco = campo("edtendereco", QStringLiteral("Endereço"));
    edtnumero = campo("edtnumero", QStringLiteral("Número"));
    edtcomplemento = campo("edtcomplemento", QStringLiteral("Complemento"));
    edtbairro = campo("edtbairro", QStringLiteral("Bairro"));
    edtcidade = campo("edtcidade", QStringLiteral("Cidade"));
    edtuf = new QComboBox(raiz());
    edtuf->setObjectName(QStringLiteral("edtuf"));
    // Must come before lineEdit() is used below, which is null for a combo box that is not
    // editable.
    edtuf->setEditable(true);
    edtuf->addItems(QStringLiteral("AC AL AM AP BA CE DF ES GO MA MG MS MT PA PB PE PI PR RJ RN RO RR RS SC SE SP TO")
                        .split(QLatin1Char(' ')));
    edtuf->setCurrentText(QStringLiteral("RJ"));
    edtuf->lineEdit()->setValidator(new TValidadorMaiusculas(edtuf));
    // The keyboard leaves nothing selected after a key, so an inline completion would stay
    // as typed letters ("S" would become "SC" before the "P").
    edtuf->setCompleter(nullptr);
    teclado->RegistrarCampo(edtuf);
    // The combo box cannot go through the helper, which makes line edits, so it repeats the same
    // cell arithmetic and advances n for the CEP to take the next cell.
    grade->addWidget(RotuloCampo(QStringLiteral("UF"), raiz()), n / 3 * 2, n % 3);
    grade->addWidget(edtuf, n / 3 * 2 + 1, n % 3);
    ++n;
    edtcep = campo("edtcep", QStringLiteral("CEP"));
    telefone1 = campo("telefone1", QStringLiteral("Telefone 1"), QStringLiteral("(099)99999-9999"));
    telefone2 = campo("telefone2", QStringLiteral("Telefone 2"), QStringLiteral("(099)99999-9999"));
    telefone3 = campo("telefone3", QStringLiteral("Telefone 3"), QStringLiteral("(099)99999-9999"));
    coluna->addLayout(grade);

    btnkOK = CriarBotao(raiz(), QStringLiteral("btnkOK"), QStringLiteral("OK"), Icone(56));
    AoFimDaLinha(teclado, 1, btnkOK);
    coluna->addWidget(teclado);
    teclado->focarEditClick(edtnome);

    connect(btnkOK, &QPushButton::clicked, this, &Tfrmmirtana_cadastrarcliente::btnkOKClick);
    connect(btncancela, &QPushButton::clicked, this, &Tfrmmirtana_cadastrarcliente::btncancelaClick);
}

void Tfrmmirtana_cadastrarcliente::showEvent(QShowEvent *evento)
{
    TQuadroDialogo::showEvent(evento);
    edtnome->setFocus();
}

// Asks first, then saves the data and only then sends the request. The form closes with 1 only
// when both calls have returned.
void Tfrmmirtana_cadastrarcliente::btnkOKClick()
{
    if (m_dialogos.ExibirMensagemConfirmacao(QStringLiteral("Confirma o cadastro do cliente ") + edtnome->text() +
                                             QStringLiteral("?")) != 6) {
        m_dialogos.RestaurarBlur();
        return;
    }
    TDadosCadastro dados;
    dados.nome = edtnome->text();
    // The document, house number, CEP and telephones go through SomenteNumeros, since they may be
    // typed with punctuation as in the prompts; the other fields go as typed.
    dados.cpf = comum::SomenteNumeros(edtcpf->text());
    dados.endereco = edtendereco->text();
    dados.numero = comum::SomenteNumeros(edtnumero->text());
    dados.complemento = edtcomplemento->text();
    dados.bairro = edtbairro->text();
    dados.cidade = edtcidade->text();
    dados.uf = edtuf->currentText();
    dados.cep = comum::SomenteNumeros(edtcep->text());
    dados.telefone1 = comum::SomenteNumeros(telefone1->text());
    dados.telefone2 = comum::SomenteNumeros(telefone2->text());
    dados.telefone3 = comum::SomenteNumeros(telefone3->text());
    try {
        // Only comum::Erro is handled here; an exception of another type would leave this method
        // before the request is sent.
        m_gravar(dados);
    } catch (const comum::Erro &erro) {
        // Without its data file the request is not sent; the form stays filled for another try.
        m_dialogos.ExibirMensagemAviso(erro.mensagem());
        m_dialogos.RestaurarBlur();
        return;
    }
    // The request carries an empty text: the customer's data travels only through the callback
    // above, which is why that has to succeed first.
    m_enviar(tcCadastrarCliente, QString());
    done(1);
}

void Tfrmmirtana_cadastrarcliente::btncancelaClick()
{
    if (m_dialogos.ExibirMensagemConfirmacao(QStringLiteral("Deseja cancelar e retornar?")) == 6) {
        done(2);
        return;
    }
    m_dialogos.RestaurarBlur();
}

} // namespace mirtana
