/*
 * Brings the terminal from an empty state to a loaded catalogue and an open sale. Inicializar
 * creates the folders, reads the settings and calls CarregarCatalogos, which asks for the master
 * data before it reads any catalogue file. The hooks let the screen and the PDV link act at fixed
 * points of that sequence. AplicarArgumentos comes afterwards, because Inicializar replaces
 * config.
 */
#include "terminal/core/terminal.h"

#include "platform/erro.h"
#include "terminal/core/catalogos.h"

#include <QDir>
#include <QFileInfo>

namespace mirtana {

// m_log takes its path from pastas, so pastas must stay declared before it in the class.
TTerminal::TTerminal(const QString &pastaPrograma)
    : pastas(TPastas::Para(pastaPrograma))
    , m_log(pastas.PastaPrograma + QStringLiteral("logMirtanaModule.txt"), comum::kTagTerminal)
{
}

void TTerminal::log(const QString &texto) const
{
    m_log.gravar(texto);
}

void TTerminal::Inicializar(IGanchosInicializacao &ganchos)
{
    venda = TVenda();
    avisosPartida.clear();
    if (!QDir().mkpath(pastas.PastaComandos))
        throw comum::Erro(QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(pastas.PastaComandos));
    venda.LimparCliente();
    catalogo = TCatalogo();
    config = LerConfiguracao(pastas.ArquivoDados(QStringLiteral("MirtanaConfig.ini")));
    // Only the presence of the file counts; its content is not read.
    bQuendal = QFileInfo::exists(pastas.ArquivoPrograma(QStringLiteral("quendal.txt")));
    CarregarCatalogos(ganchos);
    // The recent-orders loader borrows ListaPedidos; the sale starts empty all the same.
    venda.ListaPedidos.clear();
    venda.TotalVenda = 0;
    venda.DescontoVenda = 0;
    venda.AcrescimoVenda = 0;
    // Comes last: the clearing above would wipe a restored order, and its lines need the
    // catalogue.
    ganchos.RestaurarPedidoAberto();
}

void TTerminal::CarregarCatalogos(IGanchosInicializacao &ganchos)
{
    // ErroEncerramento is also a comum::Erro, so a handler that treats it differently must catch
    // it first.
    if (!ganchos.SolicitarDadosMestres())
        throw ErroEncerramento(QStringLiteral("Erro na coleta de dados Majoritários"));
    // Loaded into a fresh catalogue first, so a bad file leaves nothing half-loaded.
    TCatalogo novo;
    novo.ListaClasses = CarregarClasses(pastas.ArquivoDados(QStringLiteral("Classes.txt")));
    novo.ListaBatidos = CarregarBatidos(pastas.ArquivoDados(QStringLiteral("Batidos.txt")));
    novo.ListaFrutas = CarregarFrutas(pastas.ArquivoDados(QStringLiteral("Frutas.txt")));
    novo.ListaExtras = CarregarExtras(pastas.ArquivoDados(QStringLiteral("Extras.txt")));
    novo.ListaBatidoFrutas = CarregarBatidoFrutas(pastas.ArquivoDados(QStringLiteral("BatidoFrutas.txt")));
    novo.ListaFormas = CarregarFormas(pastas.ArquivoDados(QStringLiteral("Formas.txt")));
    novo.QtdFormasPorTipo = CalcularQtdFormasPorTipo(novo.ListaFormas);
    novo.ListaSenhas = CarregarSenhas(pastas.ArquivoDados(QStringLiteral("SenhaSup.txt")));
    const QString peds = pastas.ArquivoDados(QStringLiteral("PEDs.txt"));
    // No sale needs the customers: a broken list is reported and the terminal starts empty of them.
    try {
        novo.ListaClientes = CarregaClientes(pastas.ArquivoDados(QStringLiteral("Clientes.txt")));
    } catch (const comum::Erro &e) {
        log(QStringLiteral("Lista de clientes não carregada: ") + e.mensagem());
        avisosPartida << QStringLiteral("A lista de clientes não pôde ser lida e fica vazia:\r\n") + e.mensagem();
    }
    // Reached only when the required lists have loaded; the hooks below then find the new
    // catalogue in place.
    catalogo = novo;
    ganchos.CriarBotoesFormas(catalogo.QtdFormasPorTipo);
    if (QFileInfo::exists(peds))
        ganchos.CarregarPedidosRecentes(peds);
    ganchos.IniciarRedesenho();
}

void TTerminal::AplicarArgumentos(const QStringList &argumentos)
{
    if (ArgumentoForcaOffline(argumentos))
        config.forcaOffline = true;
}

} // namespace mirtana
