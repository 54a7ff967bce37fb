// The daily quota under many launchers gating one release at the same moment: K machines, each
// on a connection of its own to a real MariaDB (TLS), released together against a
// "quantidade_dia" of 5, five runs; the registrations of each run, with the gating as the
// launcher does it now (count and insert under the server's named lock) beside the gating the
// documents describe (count, then insert), in the same run. Run on demand: bench_cota [K]
#include "platform/erro.h"
#include "launcher/nucleo/bancoweb.h"
#include "launcher/nucleo/configuracao.h"
#include "tests/suporte/servidor_mariadb_teste.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace {

constexpr int kCota = 5;
constexpr int kRodadas = 5;

// The registrations of one run of `k` machines; -1 when a machine could not gate at all.
int Rodada(ferramentas::ServidorMariaDbTeste &servidor, const launcher::Configuracao &config, int k, double versao,
           bool comTrava)
{
    std::latch largada(k);
    std::atomic<int> erros = 0;
    std::vector<std::thread> maquinas;
    for (int i = 0; i < k; ++i) {
        maquinas.emplace_back([&, i] {
            bool chegou = false;
            try {
                launcher::BancoWeb web(config);
                web.abrir();
                chegou = true;
                largada.arrive_and_wait();
                const QString id = QStringLiteral("PC%1").arg(i);
                if (comTrava) {
                    web.ocuparVaga(id, 0, versao, kCota, QDateTime::currentDateTime());
                } else if (kCota > web.clientesHoje(0, versao).size()) {
                    web.registrar(id, 0, versao, QDateTime::currentDateTime());
                }
            } catch (const comum::Erro &) {
                if (!chegou)
                    largada.count_down();
                ++erros;
            }
        });
    }
    for (auto &t : maquinas)
        t.join();
    if (erros > 0)
        return -1;
    return servidor
        .valor(QStringLiteral("SELECT COUNT(*) FROM versoes_clientes WHERE prog_id = 0 AND versao = ? "
                              "AND DATE(data) = CURDATE()"),
               {versao})
        .toInt();
}

QString Lista(const QList<int> &v)
{
    QStringList t;
    for (int n : v)
        t << QString::number(n);
    return t.join(QLatin1Char(','));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int k = argc > 1 ? qMax(2, QString::fromLocal8Bit(argv[1]).toInt()) : 100;
    ferramentas::ServidorMariaDbTeste servidor;
    try {
        servidor.iniciar();
    } catch (const std::exception &e) {
        out << "bench_cota: " << e.what() << "\n";
        return 1;
    }
    launcher::Configuracao config;
    config.webHost = servidor.host();
    config.webPorta = servidor.porta();
    config.webBanco = servidor.banco();
    config.webUsuario = servidor.usuario();
    config.webSenha = servidor.senha();
    config.webTls = true;
    config.webArquivoCA = servidor.arquivoCA();

    QList<int> agora, antes;
    for (int r = 0; r < kRodadas; ++r) {
        antes << Rodada(servidor, config, k, 10.0 + r, false);
        agora << Rodada(servidor, config, k, 20.0 + r, true);
    }
    out << "cota: " << k << " máquinas de uma vez, quantidade_dia " << kCota << ", " << kRodadas
        << " rodadas; registradas por rodada: " << Lista(agora) << " (contagem e registro sob a trava), " << Lista(antes)
        << " (contagem, depois registro, como antes)\n";
    const bool falhou = agora.contains(-1) || antes.contains(-1);
    out << "bench cota_registradas_max: " << *std::max_element(agora.begin(), agora.end()) << " maquinas (meta = "
        << kCota << ")\n";
    out << "bench cota_registradas_min: " << *std::min_element(agora.begin(), agora.end()) << " maquinas (meta = "
        << kCota << ")\n";
    out << "bench cota_registradas_antes_max: " << *std::max_element(antes.begin(), antes.end())
        << " maquinas (meta nenhuma)\n";
    return falhou ? 1 : 0;
}
