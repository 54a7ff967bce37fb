#include "tools/loja/caos/caos.h"

#include "tools/loja/caos/verificador.h"

#include "common/ini.h"
#include "common/regional.h"
#include "common/texto.h"
#include "platform/disco.h"
#include "platform/erro.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <array>
#include <iterator>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/mount.h>
#include <unistd.h>

namespace ferramentas {

namespace {

std::atomic_bool g_interromper{false};

qint64 Agora()
{
    return QDateTime::currentMSecsSinceEpoch();
}

const QString kSync = QStringLiteral("devedid_ezid.exe");
const QString kDownloader = QStringLiteral("brelsys_downloader.exe");
const QString kLauncher = QStringLiteral("Brelsys_launcher.exe");

QByteArray LerSe(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Anexar(const QString &arquivo, const QByteArray &linha)
{
    QFile f(arquivo);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        f.write(linha + '\n');
        f.flush();
    }
}

} // namespace

namespace {

// Durations drawn for every fault of the draw (those that end at once too, unused there); a row
// with other bounds draws its own after these, so the schedules of earlier seeds stay as they were.
constexpr int kDuracaoMin = 1500;
constexpr int kDuracaoMax = 12000;

// Not checked here: the row's function (every row names one). GCC cannot compare a pointer to a
// member in a constant expression under -fsanitize=undefined, which ./run test-asan builds with.
constexpr bool NaOrdemDoEnum(std::span<const TipoDeFalha> tabela)
{
    for (size_t i = 0; i < tabela.size(); ++i) {
        if (tabela[i].tipo != TipoFalha(i) || tabela[i].nome == nullptr)
            return false;
    }
    return true;
}

} // namespace

// The kinds of fault, in the order of TipoFalha. Adding one: its value in TipoFalha, its row
// here and its function in Caos. A row with a weight changes the schedule of every seed.
std::span<const TipoDeFalha> TiposDeFalha()
{
    using M = MedidaRecuperacao;
    static constexpr std::array<TipoDeFalha, size_t(TipoFalha::Quantidade)> tabela{{
        {TipoFalha::MatarTerminal, "kill-terminal", 6, kDuracaoMin, kDuracaoMax, SIGKILL, M::Terminal, &Caos::pararTerminal},
        {TipoFalha::TermTerminal, "term-terminal", 3, kDuracaoMin, kDuracaoMax, SIGTERM, M::Terminal, &Caos::pararTerminal},
        {TipoFalha::MatarSync, "kill-sync", 5, kDuracaoMin, kDuracaoMax, SIGKILL, M::Servico, &Caos::pararSync},
        {TipoFalha::TermSync, "term-sync", 3, kDuracaoMin, kDuracaoMax, SIGTERM, M::Servico, &Caos::pararSync},
        {TipoFalha::MatarDownloader, "kill-downloader", 3, kDuracaoMin, kDuracaoMax, SIGKILL, M::Servico, &Caos::pararDownloader},
        {TipoFalha::TermDownloader, "term-downloader", 2, kDuracaoMin, kDuracaoMax, SIGTERM, M::Servico, &Caos::pararDownloader},
        {TipoFalha::MatarLauncher, "kill-launcher", 4, kDuracaoMin, kDuracaoMax, SIGKILL, M::Servico, &Caos::pararLauncher},
        {TipoFalha::TermLauncher, "term-launcher", 2, kDuracaoMin, kDuracaoMax, SIGTERM, M::Servico, &Caos::pararLauncher},
        {TipoFalha::MatarPdv, "kill-pdv", 4, kDuracaoMin, kDuracaoMax, SIGKILL, M::Servico, &Caos::pararPdv},
        {TipoFalha::TermPdv, "term-pdv", 2, kDuracaoMin, kDuracaoMax, SIGTERM, M::Servico, &Caos::pararPdv},
        {TipoFalha::Logon, "logon", 0, 0, 0, 0, M::Nenhuma, &Caos::iniciarLogon},
        {TipoFalha::FirebirdReinicio, "firebird-reinicio", 2, kDuracaoMin, kDuracaoMax, 0, M::Servico, &Caos::reiniciarFirebird},
        {TipoFalha::FirebirdCongelado, "firebird-congelado", 2, 1500, 6000, 0, M::Servico, &Caos::congelarFirebird},
        {TipoFalha::ImportacaoFora, "importacao-fora", 3, kDuracaoMin, kDuracaoMax, 0, M::Servico, &Caos::importacaoFora},
        {TipoFalha::Importacao500, "importacao-500", 2, kDuracaoMin, kDuracaoMax, 0, M::Servico, &Caos::importacao500},
        {TipoFalha::Importacao429, "importacao-429", 2, kDuracaoMin, kDuracaoMax, 0, M::Servico, &Caos::importacao429},
        {TipoFalha::Importacao503, "importacao-503", 2, kDuracaoMin, kDuracaoMax, 0, M::Servico, &Caos::importacao503},
        {TipoFalha::ImportacaoPendurada, "importacao-pendurada", 2, kDuracaoMin, kDuracaoMax, 0, M::Servico, &Caos::importacaoPendurada},
        {TipoFalha::ReleaseFora, "release-fora", 2, kDuracaoMin, kDuracaoMax, 0, M::Servico, &Caos::releaseFora},
        {TipoFalha::ReleaseLenta, "release-lenta", 2, kDuracaoMin, kDuracaoMax, 0, M::Servico, &Caos::releaseLenta},
        {TipoFalha::Publicar, "publicar", 0, 0, 0, 0, M::Nenhuma, &Caos::publicarRelease},
        {TipoFalha::DiscoCheio, "disco-cheio", 2, 1500, 6000, 0, M::Servico, &Caos::encherDisco},
        {TipoFalha::CorteEnergia, "corte-energia", 2, kDuracaoMin, kDuracaoMax, 0, M::Servico, &Caos::corteDeEnergia},
        {TipoFalha::ArquivoEmUso, "arquivo-em-uso", 0, 3000, 15000, 0, M::Servico, &Caos::arquivoEmUso, 3},
        {TipoFalha::ProgramaEmUso, "programa-em-uso", 0, 3000, 15000, 0, M::Servico, &Caos::programaEmUso, 1},
    }};
    static_assert(NaOrdemDoEnum(tabela), "a row a kind, in the order of TipoFalha");
    return tabela;
}

const TipoDeFalha &DadosFalha(TipoFalha tipo)
{
    return TiposDeFalha()[size_t(tipo)];
}

QString NomeFalha(TipoFalha tipo)
{
    return QString::fromLatin1(DadosFalha(tipo).nome);
}

bool FalhaPeloNome(const QString &nome, TipoFalha *tipo)
{
    for (const TipoDeFalha &d : TiposDeFalha()) {
        if (nome == QLatin1String(d.nome)) {
            *tipo = d.tipo;
            return true;
        }
    }
    return false;
}

QList<EventoPlano> GerarPlano(quint64 semente, qint64 janelaMs, bool windows)
{
    // One generator, drawn in a fixed order: the schedule depends on the seed alone.
    std::mt19937_64 g(semente);
    auto entre = [&g](qint64 a, qint64 b) { return a + qint64(g() % quint64(b - a + 1)); };
    // Kills and service faults often, the heavier ones less: the weights of the table.
    int total = 0;
    for (const TipoDeFalha &d : TiposDeFalha())
        total += d.peso;

    QList<EventoPlano> plano;
    // A new release once in every ten minutes of the window, at least once.
    const int publicacoes = int(std::max<qint64>(1, janelaMs / 600000));
    for (int i = 0; i < publicacoes; ++i)
        plano.append({entre(janelaMs / 8, janelaMs * 3 / 4), TipoFalha::Publicar, 0, 0, 0});
    // A power cut at least once, the commonest fault of a store.
    plano.append({entre(janelaMs / 4, janelaMs * 3 / 4), TipoFalha::CorteEnergia, 0, 0, 0});
    // The log-on start now and then, as on a store's mornings (and after every kill, below).
    for (qint64 t = entre(15000, 30000); t < janelaMs - 10000; t += entre(25000, 45000))
        plano.append({t, TipoFalha::Logon, 0, 0, 0});
    for (qint64 t = entre(3000, 6000); t < janelaMs - 8000; t += entre(3000, 9000)) {
        int r = int(entre(0, total - 1));
        const TipoDeFalha *tipo = nullptr;
        for (const TipoDeFalha &d : TiposDeFalha()) {
            if (r < d.peso) {
                tipo = &d;
                break;
            }
            r -= d.peso;
        }
        EventoPlano ev{t, tipo->tipo, int(entre(kDuracaoMin, kDuracaoMax)), int(entre(200, 5000)), int(entre(0, 1))};
        if (tipo->duracaoMinMs != kDuracaoMin || tipo->duracaoMaxMs != kDuracaoMax)
            ev.duracaoMs = int(entre(tipo->duracaoMinMs, tipo->duracaoMaxMs));
        plano.append(ev);
    }
    if (windows) {
        // What only Windows has, from a generator of its own: the draws above stay the same.
        std::mt19937_64 w(semente ^ 0x57696e646f7773ull);
        auto entreW = [&w](qint64 a, qint64 b) { return a + qint64(w() % quint64(b - a + 1)); };
        int totalW = 0;
        for (const TipoDeFalha &d : TiposDeFalha())
            totalW += d.pesoWindows;
        for (qint64 t = entreW(8000, 20000); t < janelaMs - 10000; t += entreW(20000, 40000)) {
            int r = int(entreW(0, totalW - 1));
            const TipoDeFalha *tipo = nullptr;
            for (const TipoDeFalha &d : TiposDeFalha()) {
                if (r < d.pesoWindows) {
                    tipo = &d;
                    break;
                }
                r -= d.pesoWindows;
            }
            plano.append({t, tipo->tipo, int(entreW(tipo->duracaoMinMs, tipo->duracaoMaxMs)), int(entreW(200, 5000)), 0});
        }
    }
    std::stable_sort(plano.begin(), plano.end(), [](const EventoPlano &a, const EventoPlano &b) { return a.emMs < b.emMs; });
    return plano;
}

QString LinhaDoPlano(const EventoPlano &ev)
{
    return QStringLiteral("%1 %2 duracao=%3 atraso=%4 variante=%5")
        .arg(ev.emMs)
        .arg(NomeFalha(ev.tipo))
        .arg(ev.duracaoMs)
        .arg(ev.atrasoMs)
        .arg(ev.variante);
}

void Caos::Interromper()
{
    g_interromper = true;
}

bool Caos::Interrompido()
{
    return g_interromper;
}

Caos::Caos(OpcoesCaos opcoes)
    : m_op(std::move(opcoes))
{
    if (!m_op.windows.falhasWin.isEmpty())
        m_win = std::make_unique<FormasWindows>(m_op.windows);
    m_atendente = m_win ? QStringLiteral("atendente.exe") : QStringLiteral("atendente");
}

Caos::~Caos()
{
    encerrarLoja();
    desmontarDisco();
}

void Caos::dizer(const QString &texto)
{
    const QString linha = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz ")) + texto;
    Anexar(QDir(m_op.registro).filePath(QStringLiteral("caos.log")), linha.toUtf8());
    if (m_op.saida)
        m_op.saida(linha);
}

void Caos::montarDisco()
{
    if (m_op.tamanhoDiscoMb <= 0) {
        m_avisoDisco = QStringLiteral("sem sistema de arquivos próprio (pedido)");
        m_avisoCorte = QStringLiteral("corte de energia não injetado: sem sistema de arquivos próprio");
        return;
    }
    const QString raiz = QDir(m_op.loja.pasta).filePath(QStringLiteral("raiz"));
    // Beside the store's folder, which the store empties when it is set up.
    const QString disco = QFileInfo(m_op.loja.pasta).absolutePath() + QStringLiteral("/disco");
    QDir(m_op.loja.pasta).removeRecursively();
    QDir(disco).removeRecursively();
    QDir().mkpath(raiz);
    QDir().mkpath(disco);
    // The disk of a size of its own (to fill up), and on it the file system that forgets what
    // a power cut would: the installation root. Without that one, the tmpfs is the root.
    const QByteArray opcoes = "size=" + QByteArray::number(m_op.tamanhoDiscoMb) + "m,mode=0755";
    m_pontoTmpfs = disco;
    if (::mount("tmpfs", QFile::encodeName(disco).constData(), "tmpfs", 0, opcoes.constData()) != 0) {
        m_avisoDisco = QStringLiteral("disco cheio não injetado: o tmpfs não montou (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
        m_avisoCorte = QStringLiteral("corte de energia não injetado: o tmpfs não montou");
        return;
    }
    m_montado = true;
    QString motivo;
    if (m_esquecido.montar(disco, raiz, &motivo)) {
        m_esquece = true;
        return;
    }
    m_avisoCorte = QStringLiteral("corte de energia não injetado: ") + motivo;
    ::umount2(QFile::encodeName(disco).constData(), MNT_DETACH);
    m_montado = false;
    m_pontoTmpfs = raiz;
    if (::mount("tmpfs", QFile::encodeName(raiz).constData(), "tmpfs", 0, opcoes.constData()) != 0) {
        m_avisoDisco = QStringLiteral("disco cheio não injetado: o tmpfs não montou (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    m_montado = true;
}

void Caos::desmontarDisco()
{
    if (!m_montado)
        return;
    const QString raiz = QDir(m_op.loja.pasta).filePath(QStringLiteral("raiz"));
    // The folder keeps what the run left (logs, databases, the installation) for whoever reads it.
    const QString copia = QDir(m_op.loja.pasta).filePath(QStringLiteral("raiz-final"));
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), raiz, copia});
    if (m_esquece) {
        m_esquecido.desmontar();
        m_esquece = false;
    }
    if (::umount2(QFile::encodeName(m_pontoTmpfs).constData(), MNT_DETACH) == 0)
        m_montado = false;
}

QString Caos::cortarEnergia(quint64 semente, FalhaInjetada &f)
{
    // Every process of the store at once: the programs of the installation (the terminal, the
    // synchroniser, the downloader, the launcher), the PDV stand-in and the database server.
    QList<qint64> pids;
    for (const QString &p : {m_atendente, kSync, kDownloader, kLauncher})
        pids << m_loja->processos(p);
    // On Windows the whole machine goes down: wine's server and services with the programs.
    if (m_win)
        pids << m_win->processosDoPrefixo();
    const bool pdv = m_loja->pdvAtivo();
    QElapsedTimer t;
    t.start();
    for (qint64 pid : std::as_const(pids))
        ::kill(pid_t(pid), SIGKILL);
    if (pdv)
        m_loja->matarPdv();
    QString resposta;
    m_loja->firebird().matarEReiniciar([&] {
        // Gone, each of them, before the disk forgets.
        auto todos = [&] {
            return std::none_of(pids.cbegin(), pids.cend(), [](qint64 pid) {
                const QByteArray stat = LerSe(QStringLiteral("/proc/%1/stat").arg(pid));
                return !stat.isEmpty() && !stat.contains(") Z ");
            });
        };
        const bool terminaram = Loja::Esperar(todos, 5000);
        f.respostaSinalMs = terminaram ? t.elapsed() : -2;
        resposta = m_esquecido.cortar(QStringLiteral("sorteio"), semente);
    });
    m_congelado = false;
    // The store as at the next morning: the PDV, then the log-on (the launcher starts the
    // downloader and the synchroniser); the terminal comes back with the attendant.
    if (pdv)
        m_loja->iniciarPdv();
    m_terminalForaAte = 0;
    logon();
    return resposta;
}

void Caos::anotarFalha(const FalhaInjetada &f)
{
    m_falhas.append(f);
    QJsonObject o{{QStringLiteral("tipo"), NomeFalha(f.tipo)},
                  {QStringLiteral("planejado_ms"), f.planejadoMs},
                  {QStringLiteral("inicio"), f.inicioMs},
                  {QStringLiteral("fim"), f.fimMs},
                  {QStringLiteral("resposta_sinal_ms"), f.respostaSinalMs},
                  {QStringLiteral("detalhe"), f.detalhe}};
    Anexar(QDir(m_op.registro).filePath(QStringLiteral("falhas.jsonl")), QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void Caos::agendar(qint64 quandoMs, std::function<void()> acao)
{
    m_agenda.append({quandoMs, std::move(acao)});
}

void Caos::executarAgendadas()
{
    const qint64 agora = Agora();
    for (qsizetype i = 0; i < m_agenda.size();) {
        if (m_agenda.at(i).quandoMs <= agora) {
            auto acao = std::move(m_agenda[i].acao);
            m_agenda.removeAt(i);
            try {
                acao();
            } catch (const std::exception &e) {
                dizer(QStringLiteral("fim de falha: ") + QString::fromUtf8(e.what()));
            }
            i = 0; // an action may have scheduled another
        } else {
            ++i;
        }
    }
}

qint64 Caos::sinalizar(const QString &arquivo, int sinal)
{
    const QList<qint64> pids = m_loja->processos(arquivo);
    if (pids.isEmpty())
        return -1;
    QElapsedTimer t;
    t.start();
    for (qint64 pid : pids)
        ::kill(pid_t(pid), sinal);
    // The processes signalled: one that a log-on starts meanwhile is a new one, not a hung one.
    auto terminaram = [&] {
        const QList<qint64> agora = m_loja->processos(arquivo);
        return std::none_of(pids.cbegin(), pids.cend(), [&](qint64 pid) { return agora.contains(pid); });
    };
    if (Loja::Esperar(terminaram, 5000))
        return t.elapsed();
    m_loja->matar(arquivo);
    return -2;
}

qint64 Caos::encerrarPrograma(const QString &arquivo, int sinal)
{
    if (!m_win)
        return sinalizar(arquivo, sinal);
    const QString imagem = QFileInfo(arquivo).fileName();
    if (sinal == SIGKILL) {
        const QList<FormasWindows::Fim> fins = m_win->terminar(imagem);
        if (fins.isEmpty())
            return -1;
        qint64 ms = 0;
        for (const auto &f : fins)
            ms = f.como == QLatin1String("falhou") ? -2 : qMax(ms, f.ms);
        return ms;
    }
    // The synchroniser is a console program: its console closed; the others see the session end.
    return FormasWindows::Resposta(arquivo == kSync ? m_win->fecharConsole(imagem) : m_win->fimDeSessao(imagem, 5000));
}

void Caos::logon()
{
    // One log-on at a time: a launcher still running is this morning's.
    if (!m_loja->processos(kLauncher).isEmpty())
        return;
    if (m_win) {
        // What the Run key names, started as Explorer starts it at log-on.
        QByteArray saida;
        if (m_win->logon(&saida).isEmpty())
            dizer(QStringLiteral("logon: nada da chave Run iniciou: ") + QString::fromUtf8(saida).simplified());
        return;
    }
    try {
        m_loja->iniciarPrograma(kLauncher);
    } catch (const std::exception &e) {
        dizer(QStringLiteral("logon não iniciou: ") + QString::fromUtf8(e.what()));
    }
}

bool Caos::atendenteAtivo() const
{
    return !m_loja->processos(m_atendente).isEmpty();
}

QString Caos::ultimaLinhaAtendente() const
{
    const QByteArray todo = LerSe(QDir(m_op.registro).filePath(QStringLiteral("atendente.txt")));
    const QList<QByteArray> linhas = todo.trimmed().split('\n');
    return QString::fromUtf8(linhas.isEmpty() ? QByteArray() : linhas.last());
}

void Caos::iniciarAtendente()
{
    QProcess p;
    m_loja->prepararProcesso(p, m_atendenteNaRaiz,
                             {QStringLiteral("--pasta"), m_loja->raiz() + QStringLiteral("/PDV"), QStringLiteral("--registro"),
                              QDir(m_op.registro).filePath(QStringLiteral("atendente.txt"))});
    p.setStandardOutputFile(QDir(m_op.registro).filePath(QStringLiteral("atendente_saida.txt")), QIODevice::Append);
    p.setStandardErrorFile(QDir(m_op.registro).filePath(QStringLiteral("atendente_saida.txt")), QIODevice::Append);
    if (!p.startDetached())
        dizer(QStringLiteral("o atendente não iniciou"));
    Loja::Esperar([this] { return atendenteAtivo(); }, 3000);
}

void Caos::vender()
{
    if (Agora() < m_proximaVenda || m_pdvFora)
        return;
    m_proximaVenda = Agora() + 1500;
    const int batidos = 1 + m_vendas % 3;
    ++m_vendas;
    const qint64 antes = Agora();
    try {
        const int numero = m_loja->venderPeloPdv(batidos);
        Anexar(QDir(m_op.registro).filePath(QStringLiteral("vendas.txt")),
               QStringLiteral("%1 %2 REALIZADA %3").arg(antes).arg(Agora()).arg(numero).toUtf8());
    } catch (const std::exception &e) {
        Anexar(QDir(m_op.registro).filePath(QStringLiteral("vendas.txt")),
               QStringLiteral("%1 %2 RECUSADA %3").arg(antes).arg(Agora()).arg(QString::fromUtf8(e.what())).toUtf8());
    }
}

void Caos::aplicar(const EventoPlano &ev)
{
    Injecao i{ev, DadosFalha(ev.tipo), {}};
    i.f.tipo = ev.tipo;
    i.f.planejadoMs = ev.emMs;
    i.f.inicioMs = Agora();
    dizer(QStringLiteral("falha: %1 (%2 ms)").arg(NomeFalha(ev.tipo)).arg(ev.duracaoMs));
    (this->*i.tipo.aplicar)(i);
}

void Caos::registrarFim(FalhaInjetada &f)
{
    f.fimMs = Agora();
    anotarFalha(f);
}

// Faults that end on their own schedule are recorded when they end.
void Caos::desfazerDepois(const Injecao &i, std::function<void()> desfazer)
{
    agendar(Agora() + i.ev.duracaoMs, [this, f = i.f, desfazer]() mutable {
        desfazer();
        registrarFim(f);
        dizer(QStringLiteral("fim: ") + NomeFalha(f.tipo));
    });
}

void Caos::pararTerminal(Injecao &i)
{
    FalhaInjetada &f = i.f;
    if (i.ev.variante == 1 && m_loja->pidPdv() != 0) {
        // The sale out at the PDV: the PDV held while the attendant sends, answering once
        // the terminal is gone.
        const qint64 pdv = m_loja->pidPdv();
        ::kill(pid_t(pdv), SIGSTOP);
        Loja::Esperar([this] { return ultimaLinhaAtendente().contains(QLatin1String(" ENVIANDO ")); }, 6000);
        f.detalhe = QStringLiteral("venda no PDV; ") + ultimaLinhaAtendente();
        f.respostaSinalMs = encerrarPrograma(m_atendente, i.tipo.sinal);
        ::kill(pid_t(pdv), SIGCONT);
    } else {
        Loja::Esperar([this] { return ultimaLinhaAtendente().contains(QLatin1String(" ABERTO ")); }, 4000);
        f.detalhe = QStringLiteral("pedido aberto; ") + ultimaLinhaAtendente();
        f.respostaSinalMs = encerrarPrograma(m_atendente, i.tipo.sinal);
    }
    m_terminalForaAte = Agora() + i.ev.duracaoMs;
    f.fimMs = m_terminalForaAte;
    anotarFalha(f);
}

void Caos::pararSync(Injecao &i)
{
    if (i.ev.variante == 1) {
        std::atomic_bool chegou{false};
        m_loja->importacao().aoReceber([&chegou](const ServicoImportacao::Recebido &) { chegou = true; });
        Loja::Esperar([&] { return chegou.load(); }, 4000);
        m_loja->importacao().aoReceber({});
        i.f.detalhe = chegou ? QStringLiteral("no meio do envio") : QStringLiteral("sem envio em curso");
    }
    i.f.respostaSinalMs = encerrarPrograma(kSync, i.tipo.sinal);
    desfazerDepois(i, [this] { logon(); });
}

void Caos::pararDownloader(Injecao &i)
{
    if (m_loja->processos(kDownloader).isEmpty()) {
        m_loja->iniciarPrograma(kDownloader, {QStringLiteral("-umciclo")});
        QThread::msleep(ulong(i.ev.atrasoMs / 4));
        i.f.detalhe = QStringLiteral("ciclo iniciado %1 ms antes").arg(i.ev.atrasoMs / 4);
    }
    i.f.respostaSinalMs = encerrarPrograma(kDownloader, i.tipo.sinal);
    desfazerDepois(i, [this] { logon(); });
}

void Caos::pararLauncher(Injecao &i)
{
    // A log-on start lasts a second or two here: the kill falls inside it.
    const int atraso = i.ev.atrasoMs / 4;
    logon();
    Loja::Esperar([] { return false; }, atraso);
    i.f.detalhe = QStringLiteral("logon iniciado %1 ms antes").arg(atraso);
    i.f.respostaSinalMs = encerrarPrograma(kLauncher, i.tipo.sinal);
    desfazerDepois(i, [this] { logon(); });
}

void Caos::pararPdv(Injecao &i)
{
    if (m_pdvFora)
        return;
    if (i.tipo.sinal == SIGKILL) {
        i.f.respostaSinalMs = m_loja->matarPdv();
    } else {
        // SIGTERM, SIGKILL after 5 s.
        QElapsedTimer t;
        t.start();
        i.f.respostaSinalMs = m_loja->pararPdv() ? t.elapsed() : -2;
    }
    m_pdvFora = true;
    desfazerDepois(i, [this] {
        m_loja->iniciarPdv();
        m_pdvFora = false;
    });
}

void Caos::iniciarLogon(Injecao &i)
{
    logon();
    registrarFim(i.f);
}

void Caos::reiniciarFirebird(Injecao &i)
{
    try {
        m_loja->firebird().reiniciar();
    } catch (const std::exception &e) {
        i.f.detalhe = QString::fromUtf8(e.what());
    }
    registrarFim(i.f);
}

void Caos::congelarFirebird(Injecao &i)
{
    if (m_congelado)
        return;
    const qint64 pid = m_loja->firebird().pid();
    ::kill(pid_t(pid), SIGSTOP);
    m_congelado = true;
    desfazerDepois(i, [this, pid] {
        ::kill(pid_t(pid), SIGCONT);
        m_congelado = false;
    });
}

bool Caos::falharImportacao(Injecao &i, const std::function<void(ServicoImportacao &)> &falhar)
{
    if (m_falhasImportacao > 0)
        return false;
    falhar(m_loja->importacao());
    ++m_falhasImportacao;
    desfazerDepois(i, [this] {
        ServicoImportacao &servico = m_loja->importacao();
        servico.definirFora(false);
        servico.definirPendurado(false);
        servico.definirStatusFixo(0);
        --m_falhasImportacao;
    });
    return true;
}

void Caos::importacaoFora(Injecao &i)
{
    falharImportacao(i, [](ServicoImportacao &s) { s.definirFora(true); });
}

void Caos::importacao500(Injecao &i)
{
    if (falharImportacao(i, [](ServicoImportacao &s) { s.definirStatusFixo(500); }))
        m_houve500 = true;
}

void Caos::importacao429(Injecao &i)
{
    falharImportacao(i, [](ServicoImportacao &s) { s.definirStatusFixo(429); });
}

void Caos::importacao503(Injecao &i)
{
    falharImportacao(i, [](ServicoImportacao &s) { s.definirStatusFixo(503); });
}

void Caos::importacaoPendurada(Injecao &i)
{
    falharImportacao(i, [](ServicoImportacao &s) { s.definirPendurado(true); });
}

void Caos::falharRelease(Injecao &i, Loja::ModoRelease modo)
{
    if (m_falhasRelease > 0)
        return;
    m_loja->definirRelease(modo, 2000);
    ++m_falhasRelease;
    desfazerDepois(i, [this] {
        m_loja->definirRelease(Loja::ModoRelease::Normal);
        --m_falhasRelease;
    });
}

void Caos::releaseFora(Injecao &i)
{
    falharRelease(i, Loja::ModoRelease::Fora);
}

void Caos::releaseLenta(Injecao &i)
{
    falharRelease(i, Loja::ModoRelease::Lento);
}

void Caos::publicarRelease(Injecao &i)
{
    try {
        m_loja->publicar();
        // The downloader's own cycle would stage it within minutes; one cycle now.
        encerrarPrograma(kDownloader, SIGTERM);
        m_loja->iniciarPrograma(kDownloader, {QStringLiteral("-umciclo")});
        i.f.detalhe = QStringLiteral("release %1").arg(m_loja->versao());
    } catch (const std::exception &e) {
        i.f.detalhe = QString::fromUtf8(e.what());
    }
    registrarFim(i.f);
}

void Caos::encherDisco(Injecao &i)
{
    if (!m_montado || !m_enchimento.isEmpty())
        return;
    m_enchimento = m_loja->raiz() + QStringLiteral("/.enchimento");
    const int fd = ::open(QFile::encodeName(m_enchimento).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        // Everything that is left, in large steps and then small ones.
        for (off_t passo : {off_t(64) << 20, off_t(1) << 20, off_t(4096)}) {
            off_t tamanho = ::lseek(fd, 0, SEEK_END);
            while (::posix_fallocate(fd, tamanho, passo) == 0)
                tamanho += passo;
        }
        ::close(fd);
    }
    desfazerDepois(i, [this] {
        // Its removal flushed: a store's file system commits it within seconds, while the one
        // that forgets keeps a removed file's data for as long as the removal is not durable
        // (a filler whose name a power cut had kept durable stayed on the disk for good:
        // chaos seed 3604 ended with the disk full and the terminal unable to send).
        QFile::remove(m_enchimento);
        try {
            plataforma::SincronizarPasta(QFileInfo(m_enchimento).absolutePath());
        } catch (const comum::Erro &e) {
            dizer(QStringLiteral("disco cheio: a remoção do enchimento não foi gravada: ") + e.mensagem());
        }
        m_enchimento.clear();
    });
}

void Caos::corteDeEnergia(Injecao &i)
{
    if (!m_esquece)
        return;
    const quint64 semente = m_op.semente * 1000003u + quint64(i.ev.emMs);
    i.f.detalhe = cortarEnergia(semente, i.f);
    dizer(QStringLiteral("corte de energia: ") + i.f.detalhe);
    if (!i.f.detalhe.startsWith(QLatin1String("ok")))
        throw Loja::Falha(("o disco não esqueceu: " + i.f.detalhe).toStdString());
    registrarFim(i.f);
}

void Caos::arquivoEmUso(Injecao &i)
{
    if (!m_win)
        return;
    // As a Windows PDV holds a file it reads or writes: each new request and answer of the
    // commands folder (the documented names, all "*.xml"; never a writer's temporary file), for
    // a while that is sometimes longer than the terminal waits for it.
    const int ms = 200 + i.ev.atrasoMs / 2;
    m_win->segurarNovos(m_loja->pastaDados() + QStringLiteral("/Comandos"), ms, i.ev.duracaoMs, QStringLiteral("*.xml"));
    i.f.detalhe = QStringLiteral("cada arquivo novo segurado %1 ms").arg(ms);
    desfazerDepois(i, [this] { Loja::Esperar([this] { return m_win->segurados() >= 0; }, 30000); });
}

void Caos::programaEmUso(Injecao &i)
{
    if (!m_win)
        return;
    try {
        // A release staged and applied at once by a log-on start, with the terminal (its
        // libraries in "PDV") and the synchroniser running: their files are in use.
        m_loja->publicar();
        m_loja->cicloDownloader(120000);
        i.f.detalhe = QStringLiteral("release %1 aplicada com os programas rodando").arg(m_loja->versao());
        logon();
    } catch (const std::exception &e) {
        i.f.detalhe = QString::fromUtf8(e.what());
    }
    registrarFim(i.f);
}

void Caos::terminarFalhas()
{
    // Every pending end now, in order.
    for (auto &a : m_agenda)
        a.quandoMs = 0;
    executarAgendadas();
    m_terminalForaAte = 0;
}

void Caos::quieto()
{
    QElapsedTimer t;
    t.start();
    dizer(QStringLiteral("período de calma: falhas desfeitas, um ciclo do downloader e um logon"));
    terminarFalhas();
    if (!m_loja->pdvAtivo())
        m_loja->iniciarPdv();
    m_loja->definirRelease(Loja::ModoRelease::Normal);
    // The launcher of the last log-on ends first; then the downloader's next cycle and the
    // next morning's log-on.
    Loja::Esperar([this] { return m_loja->processos(kLauncher).isEmpty(); }, 120000);
    try {
        const int rc = m_loja->cicloDownloader();
        dizer(QStringLiteral("ciclo do downloader: %1").arg(rc));
        m_loja->iniciarLauncher(180000);
    } catch (const std::exception &e) {
        dizer(QStringLiteral("logon da calma: ") + QString::fromUtf8(e.what()));
    }
    if (!atendenteAtivo())
        iniciarAtendente();
    // Two more sales and a till closing, then until everything recorded is accepted (bounded).
    m_proximaVenda = 0;
    vender();
    try {
        m_loja->fecharCaixaPeloPdv();
    } catch (const std::exception &e) {
        dizer(QStringLiteral("fechamento de caixa: ") + QString::fromUtf8(e.what()));
    }
    auto tudoAceito = [this] {
        try {
            const auto pendentes = m_loja->consultarPdv(QStringLiteral("select count(*) from cupom where web_ex = 0"));
            const auto fech = m_loja->consultarPdv(QStringLiteral("select count(*) from WEB_FECHAMENTOS where ex = 0"));
            return pendentes.value(0).value(0).toInt() == 0 && fech.value(0).value(0).toInt() == 0
                   && !ultimaLinhaAtendente().contains(QLatin1String(" ENVIANDO "));
        } catch (const std::exception &) {
            return false;
        }
    };
    if (!Loja::Esperar(tudoAceito, 90000) && m_houve500) {
        // An invoice answered 500 waits, as the synchroniser is meant to, for its next start:
        // the next morning's log-on, played here, must send it.
        dizer(QStringLiteral("calma: notas recusadas com 500 aguardam o próximo início do sincronizador; reiniciando-o"));
        const qint64 ms = encerrarPrograma(kSync, SIGTERM);
        if (ms == -2)
            fim.sinaisSemResposta << kSync;
        try {
            m_loja->iniciarLauncher(180000);
        } catch (const std::exception &e) {
            dizer(QStringLiteral("logon da calma: ") + QString::fromUtf8(e.what()));
        }
        Loja::Esperar(tudoAceito, 90000);
    }
    m_quietoMs = t.elapsed();
    dizer(QStringLiteral("calma: %1 s").arg(m_quietoMs / 1000.0, 0, 'f', 1));
}

void Caos::encerrarLoja()
{
    if (!m_loja)
        return;
    if (!m_instalada) {
        // The store did not come up: only its programs are ended.
        m_loja.reset();
        return;
    }
    const QStringList necessarios{kSync, kDownloader, m_atendente};
    for (const QString &p : necessarios) {
        if (m_loja->processos(p).isEmpty())
            fim.faltando << p;
    }
    if (!m_loja->pdvAtivo())
        fim.faltando << QStringLiteral("pdv_simulado");
    GravarRegistrosDaLoja(*m_loja, m_op.registro);
    fim.versaoGeral = comum::ArquivoIni(m_loja->brelsysIni()).lerTexto(QStringLiteral("config"), QStringLiteral("versaoGeral"));
    fim.versaoPublicada = m_loja->versao();
    for (const QString &p : {m_atendente, kSync, kDownloader, kLauncher}) {
        const qint64 ms = encerrarPrograma(p, SIGTERM);
        if (ms == -2)
            fim.sinaisSemResposta << p;
        dizer(QStringLiteral("%1 %2: %3").arg(m_win ? QStringLiteral("fim da sessão") : QStringLiteral("SIGTERM"), p).arg(ms == -1 ? QStringLiteral("não rodava") : ms == -2 ? QStringLiteral("NÃO terminou em 5 s") : QStringLiteral("%1 ms").arg(ms)));
    }
    const QString pasta = QFileInfo(m_op.loja.pasta).canonicalFilePath();
    if (m_win) {
        // Under wine a program's process is not its file: what is left is found by the command
        // line, before the store ends wine's server (and with it whatever still runs).
        Loja::Esperar([this] { return m_loja->processos({}).isEmpty(); }, 5000);
        for (qint64 pid : m_loja->processos({}))
            fim.restantes << QStringLiteral("%1 %2").arg(pid).arg(QString::fromUtf8(LerSe(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0').value(0)));
    }
    m_loja.reset();
    // What is left of the store after it ended, by the processes' program files.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &p : pids) {
        bool ok = false;
        p.toLongLong(&ok);
        if (!ok)
            continue;
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/") + p + QStringLiteral("/exe"));
        if (!pasta.isEmpty() && exe.startsWith(pasta + QLatin1Char('/'))) {
            const QByteArray stat = LerSe(QStringLiteral("/proc/") + p + QStringLiteral("/stat"));
            if (!stat.contains(") Z "))
                fim.restantes << QStringLiteral("%1 %2").arg(p, exe);
        }
    }
}

void Caos::executar()
{
    QDir().mkpath(m_op.registro);
    dizer(QStringLiteral("semente %1").arg(m_op.semente));
    const QList<EventoPlano> plano = GerarPlano(m_op.semente, m_op.janelaMs, m_win != nullptr);
    for (const EventoPlano &ev : plano)
        Anexar(QDir(m_op.registro).filePath(QStringLiteral("plano.txt")), LinhaDoPlano(ev).toUtf8());
    montarDisco();
    if (!m_avisoDisco.isEmpty())
        dizer(m_avisoDisco);
    if (!m_avisoCorte.isEmpty())
        dizer(m_avisoCorte);
    m_loja = std::make_unique<Loja>(m_op.loja);
    m_loja->montar();
    dizer(QStringLiteral("instalando pelo launcher..."));
    m_loja->instalar();
    m_instalada = true;
    if (m_win && (!m_loja->windows() || !LerSe(m_loja->raiz() + QStringLiteral("/Brelsys_launcher.exe")).startsWith("MZ")))
        throw Loja::Falha("as falhas na forma do Windows pedem a loja com os programas do Windows sob o wine");
    // The databases as the store's server has them: forced writes (every page written through
    // to the disk at its commit) is what makes a confirmed sale survive a power cut.
    try {
        const auto pdv = m_loja->consultarPdv(QStringLiteral("select mon$forced_writes from mon$database"));
        const auto base = m_loja->consultarServidor(QStringLiteral("select mon$forced_writes from mon$database"));
        dizer(QStringLiteral("gravação forçada (forced writes): DATPDV.FDB %1, BASE.FDB %2")
                  .arg(pdv.value(0).value(0).toInt() == 1 ? QStringLiteral("sim") : QStringLiteral("não"),
                       base.value(0).value(0).toInt() == 1 ? QStringLiteral("sim") : QStringLiteral("não")));
    } catch (const std::exception &e) {
        dizer(QStringLiteral("gravação forçada não consultada: ") + QString::fromUtf8(e.what()));
    }
    // The attendant's program sits in the installation, so the store's processes are found by it.
    m_atendenteNaRaiz = m_loja->instalarAtendente(m_op.atendente);
    // The store as installed days before the run: all of it on the disk (the installation
    // itself is not under power cuts).
    if (m_esquece && m_esquecido.comando(QStringLiteral("sincronizar")) != QLatin1String("ok"))
        throw Loja::Falha("o disco que esquece não respondeu");
    iniciarAtendente();

    dizer(QStringLiteral("janela de falhas: %1 s, %2 eventos").arg(m_op.janelaMs / 1000).arg(plano.size()));
    const qint64 inicio = Agora();
    qsizetype proximo = 0;
    while (Agora() - inicio < m_op.janelaMs && !g_interromper) {
        executarAgendadas();
        while (proximo < plano.size() && plano.at(proximo).emMs <= Agora() - inicio) {
            try {
                aplicar(plano.at(proximo++));
            } catch (const std::exception &e) {
                dizer(QStringLiteral("a falha não pôde ser injetada: ") + QString::fromUtf8(e.what()));
            }
        }
        if (Agora() >= m_terminalForaAte && !atendenteAtivo())
            iniciarAtendente();
        vender();
        Loja::Esperar([] { return false; }, 100);
    }
    if (g_interromper) {
        dizer(QStringLiteral("interrompida: as falhas são desfeitas e a loja encerrada"));
        terminarFalhas();
    } else {
        quieto();
    }
    encerrarLoja();
}

} // namespace ferramentas
