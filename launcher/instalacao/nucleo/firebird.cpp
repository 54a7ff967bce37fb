#include "launcher/instalacao/nucleo/firebird.h"

#include "common/erro.h"
#include "common/firebird.h"

#include <QAtomicInt>
#include <QSqlError>
#include <future>
#include <memory>
#include <thread>

namespace launcher::instalacao {

QSqlDatabase AbrirFirebird(const QString &nome, const QString &host, const QString &senha, const QString &caminho,
                           bool embutido, int tempoLimiteMs)
{
    comum::EnderecoFirebird e = comum::EnderecoNoServidor(host, caminho);
    e.embutido = embutido;
    return comum::AbrirFirebird(nome, e, QStringLiteral("SYSDBA"), senha, std::chrono::milliseconds(tempoLimiteMs));
}

QSqlDatabase AbrirFirebird(const QString &nome, const Configuracao &config, const QString &caminho)
{
    return AbrirFirebird(nome, config.hostFirebird, config.senhaFirebird, caminho, config.firebirdEmbutido,
                         config.tempoLimiteBancoMs);
}

void FecharFirebird(const QString &nome)
{
    comum::FecharFirebird(nome);
}

QString TestarConexao(const QString &host, const QString &senha, const QString &caminho, int tempoLimiteMs)
{
    static QAtomicInt contador;
    const QString nome = QStringLiteral("teste_host_") + QString::number(contador.fetchAndAddRelaxed(1));
    auto resultado = std::make_shared<std::promise<QString>>();
    std::future<QString> futuro = resultado->get_future();
    std::thread([resultado, nome, host, senha, caminho]() {
        QString erro;
        try {
            AbrirFirebird(nome, host, senha, caminho);
        } catch (const comum::Erro &e) {
            erro = e.mensagem();
        }
        FecharFirebird(nome);
        resultado->set_value(erro);
    }).detach();
    if (futuro.wait_for(std::chrono::milliseconds(tempoLimiteMs)) != std::future_status::ready)
        return QStringLiteral("O host não respondeu em ") + QString::number(tempoLimiteMs / 1000) + QStringLiteral(" s");
    return futuro.get();
}

} // namespace launcher::instalacao
