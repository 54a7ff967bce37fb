#pragma once

#include "tools/loja/loja.h"
#include "tools/loja/caos/formas_windows.h"

#include "tests/suporte/disco_esquecido.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <span>

// The store under faults: a schedule of faults drawn from a seed before anything runs (the
// same seed gives the same schedule), run against a whole store while sales keep coming
// through the PDV stand-in and through the attendant at the real order screen. Every fault
// injected, and every sale made, is recorded in the run's folder for the checker.
namespace ferramentas {

enum class TipoFalha {
    MatarTerminal,     // SIGKILL of the order terminal, with an open order or with its sale out at the PDV
    TermTerminal,      // SIGTERM of the order terminal
    MatarSync,         // SIGKILL of the synchroniser (preferably mid-upload)
    TermSync,
    MatarDownloader,   // SIGKILL of the downloader (during a cycle of its own)
    TermDownloader,
    MatarLauncher,     // SIGKILL of the launcher (during a log-on start, so mid-apply when a release waits)
    TermLauncher,
    MatarPdv,          // SIGKILL of the PDV stand-in
    TermPdv,
    Logon,             // the store's log-on start (the launcher as at log-on)
    FirebirdReinicio,  // the Firebird server restarted
    FirebirdCongelado, // SIGSTOP ... SIGCONT of the Firebird server
    ImportacaoFora,    // the import service closes every connection unanswered
    Importacao500,
    Importacao429,
    Importacao503,
    ImportacaoPendurada, // accepts and never answers
    ReleaseFora,       // the release server closes every connection unanswered
    ReleaseLenta,      // every answer of the release server late
    Publicar,          // a new release published
    DiscoCheio,        // the installation's file system full
    CorteEnergia,      // a power cut: every program of the store and the Firebird server killed at
                       // once, what the disk had not made durable forgotten, the store started again
    // Windows only (drawn apart, so that a seed's schedule of the kinds above is the same on
    // both systems):
    ArquivoEmUso,      // every new file of the commands folder held open without sharing a while
    ProgramaEmUso,     // a release applied at log-on while the terminal and the synchroniser run
    Quantidade
};

struct EventoPlano
{
    qint64 emMs = 0;    // from the start of the fault window
    TipoFalha tipo = TipoFalha::Logon;
    int duracaoMs = 0;  // how long the fault lasts (a killed program stays down that long)
    int atrasoMs = 0;   // kills of a program started for the purpose: how long after its start
    int variante = 0;   // terminal: 0 open order, 1 sale out at the PDV; sync: 1 mid-upload
};

class Caos;
struct Injecao;

// How the checker measures the recovery after a fault of the kind.
enum class MedidaRecuperacao {
    Nenhuma,  // not a fault the store recovers from (the log-on start, a release published)
    Servico,  // to the next sale made after it accepted by the import service
    Terminal, // to the attendant's next confirmed sale
};

// One kind of fault: everything the run and its checker know of it. The kinds are one table
// (TiposDeFalha, in caos.cpp), a row a kind in the order of TipoFalha.
struct TipoDeFalha
{
    TipoFalha tipo;
    const char *nome;    // in the records (falhas.jsonl, plano.txt) and the recovery table
    int peso;            // share of the schedule's draw; 0: placed by the schedule itself
    int duracaoMinMs;    // how long it lasts, drawn between these two (kinds that end at once
    int duracaoMaxMs;    // draw it too, unused)
    int sinal;           // kills: the signal sent (SIGKILL or SIGTERM); 0 for the others. On the
                         // Windows store its Windows form: TerminateProcess for SIGKILL; for
                         // SIGTERM the console closed (the synchroniser) or the session ended
    MedidaRecuperacao medida;
    void (Caos::*aplicar)(Injecao &); // injects it, and schedules or records its end
    // The kinds only the Windows store has: their share of a draw of their own (peso 0), so
    // that the other kinds' schedule of a seed is the same on both systems.
    int pesoWindows = 0;
};

std::span<const TipoDeFalha> TiposDeFalha();
const TipoDeFalha &DadosFalha(TipoFalha tipo);
QString NomeFalha(TipoFalha tipo);
// The kind of that name in the records; false when there is none.
bool FalhaPeloNome(const QString &nome, TipoFalha *tipo);

// The schedule of a fault window, drawn from the seed alone. The Windows store's adds the
// faults only Windows has, from a generator of their own: the rest is the Linux schedule.
QList<EventoPlano> GerarPlano(quint64 semente, qint64 janelaMs, bool windows = false);
// "<ms> <kind> duracao=<ms> atraso=<ms> variante=<n>", a line of plano.txt and of --plano.
QString LinhaDoPlano(const EventoPlano &ev);

struct OpcoesCaos
{
    OpcoesLoja loja;
    quint64 semente = 0;
    qint64 janelaMs = 600000;
    QString registro;        // the run's own records (falhas.jsonl, vendas.txt, the attendant's record)
    QString atendente;       // the attendant program (built beside the store's programs)
    qint64 tamanhoDiscoMb = 600; // the installation's file system; 0: no file system of its own
    std::function<void(const QString &)> saida; // progress lines
    // The Windows store (its programs under wine): the faults in their Windows form. Empty
    // falhasWin: the Linux store.
    OpcoesFormasWindows windows;
};

// One fault as it was injected.
struct FalhaInjetada
{
    TipoFalha tipo = TipoFalha::Logon;
    qint64 planejadoMs = 0; // when the schedule said (from the window's start)
    qint64 inicioMs = 0;    // epoch ms
    qint64 fimMs = 0;       // epoch ms: the fault lifted (the program started again, the service back)
    qint64 respostaSinalMs = -1; // SIGTERM/SIGKILL: how long the program took to end; -2 not within 5 s
    QString detalhe;
};

// One fault being injected: the event of the schedule, its kind's row and the fault as it
// will be recorded.
struct Injecao
{
    const EventoPlano &ev;
    const TipoDeFalha &tipo;
    FalhaInjetada f;
};

class Caos
{
public:
    explicit Caos(OpcoesCaos opcoes);
    ~Caos();

    // Brings the store up, runs the fault window and the quiet period, ends the store.
    // Raises Loja::Falha when the store cannot be brought up.
    void executar();

    // Safe from a signal handler: the fault window ends now, the faults are lifted and the
    // store is ended as usual (no quiet period).
    static void Interromper();
    static bool Interrompido();

    const QList<FalhaInjetada> &falhas() const { return m_falhas; }
    bool discoProprio() const { return m_montado; }
    QString avisoDisco() const { return m_avisoDisco; }
    QString avisoCorte() const { return m_avisoCorte; }
    qint64 quietoMs() const { return m_quietoMs; }
    // Filled before the store ends: what is running at the end and what the shutdown met.
    struct Fim
    {
        QStringList faltando;          // programs the store needs that were not running
        QStringList restantes;         // processes of the store's folder left after it ended
        QStringList sinaisSemResposta; // programs that did not end within 5 s of SIGTERM
        QString versaoGeral;
        double versaoPublicada = 1;
    } fim;

private:
    void montarDisco();
    void desmontarDisco();
    // The power cut; what the file system forgot, in words.
    QString cortarEnergia(quint64 semente, FalhaInjetada &f);
    void iniciarAtendente();
    bool atendenteAtivo() const;
    QString ultimaLinhaAtendente() const;
    void vender();
    void aplicar(const EventoPlano &ev);
    // The end of a fault that ends at once, recorded; or the end of one that lasts, undone
    // and recorded when its time is up.
    void registrarFim(FalhaInjetada &f);
    void desfazerDepois(const Injecao &i, std::function<void()> desfazer);

    // One function a kind of fault (the table's "aplicar"); the kills take the row's signal.
    friend std::span<const TipoDeFalha> TiposDeFalha();
    void pararTerminal(Injecao &i);
    void pararSync(Injecao &i);
    void pararDownloader(Injecao &i);
    void pararLauncher(Injecao &i);
    void pararPdv(Injecao &i);
    void iniciarLogon(Injecao &i);
    void reiniciarFirebird(Injecao &i);
    void congelarFirebird(Injecao &i);
    void importacaoFora(Injecao &i);
    void importacao500(Injecao &i);
    void importacao429(Injecao &i);
    void importacao503(Injecao &i);
    void importacaoPendurada(Injecao &i);
    void releaseFora(Injecao &i);
    void releaseLenta(Injecao &i);
    void publicarRelease(Injecao &i);
    void encherDisco(Injecao &i);
    void corteDeEnergia(Injecao &i);
    void arquivoEmUso(Injecao &i);
    void programaEmUso(Injecao &i);
    // What the import service's and the release server's faults share: one at a time.
    bool falharImportacao(Injecao &i, const std::function<void(ServicoImportacao &)> &falhar);
    void falharRelease(Injecao &i, Loja::ModoRelease modo);
    void terminarFalhas();
    void quieto();
    void encerrarLoja();
    // SIGTERM (or SIGKILL) to every process of that file; ms until they all ended, -2 when
    // not within 5 s (then SIGKILL), -1 when none ran.
    qint64 sinalizar(const QString &arquivo, int sinal);
    // The program's end as the store's system makes it from the row's signal: SIGKILL or
    // TerminateProcess; SIGTERM or, on Windows, the end of the session (the console closed for
    // the synchroniser). The same figures as sinalizar.
    qint64 encerrarPrograma(const QString &arquivo, int sinal);
    void logon();
    void anotarFalha(const FalhaInjetada &f);
    void agendar(qint64 quandoMs, std::function<void()> acao);
    void executarAgendadas();
    void dizer(const QString &texto);

    OpcoesCaos m_op;
    std::unique_ptr<Loja> m_loja;
    std::unique_ptr<FormasWindows> m_win;
    QString m_atendente;      // the attendant's program file, as the store's processes are found
    QString m_atendenteNaRaiz; // and where the installation has it
    bool m_instalada = false;
    QList<FalhaInjetada> m_falhas;
    struct Agendada
    {
        qint64 quandoMs;
        std::function<void()> acao;
    };
    QList<Agendada> m_agenda;
    // What the faults in course hold (a kind that needs to know it is on keeps it here).
    qint64 m_terminalForaAte = 0;
    bool m_pdvFora = false;
    int m_falhasImportacao = 0;
    bool m_houve500 = false; // the import service answered 500 at some point of the run
    int m_falhasRelease = 0;
    bool m_congelado = false;
    QString m_enchimento;    // the file that fills the disk

    bool m_montado = false;
    QString m_avisoDisco;
    // The installation root on the file system that forgets what a power cut would, over the
    // tmpfs; without it no power cut is injected (m_avisoCorte says why).
    teste::DiscoEsquecido m_esquecido;
    bool m_esquece = false;
    QString m_pontoTmpfs;
    QString m_avisoCorte;
    qint64 m_quietoMs = 0;
    int m_vendas = 0;
    qint64 m_proximaVenda = 0;
};

} // namespace ferramentas
