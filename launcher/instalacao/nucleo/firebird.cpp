#include "launcher/instalacao/nucleo/firebird.h"

#include "platform/erro.h"
#include "common/firebird.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <future>
#include <memory>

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
    return comum::AbrirFirebird(nome, EnderecoBanco(config, caminho), QStringLiteral("SYSDBA"), config.senhaFirebird,
                                std::chrono::milliseconds(config.tempoLimiteBancoMs));
}

void FecharFirebird(const QString &nome)
{
    comum::FecharFirebird(nome);
}

QString TestarConexao(const QString &host, const QString &senha, const QString &caminho, int tempoLimiteMs,
                      const Configuracao &config)
{
    comum::EnderecoFirebird endereco = comum::EnderecoNoServidor(host, caminho);
    endereco.exigirSrp = config.firebirdExigirSrp;
    endereco.exigirCriptografia = config.firebirdExigirCriptografia;
    static QAtomicInt contador;
    const QString nome = QStringLiteral("teste_host_") + QString::number(contador.fetchAndAddRelaxed(1));
    auto resultado = std::make_shared<std::promise<QString>>();
    std::future<QString> futuro = resultado->get_future();
    // A thread of Qt's own, left to end by itself: the client library may outlast the limit. A
    // plain thread that used Qt would be adopted by it, and the end of adopted threads crashed
    // the wizard under wine.
    QThread *t = QThread::create([resultado, nome, endereco, senha]() {
        QString erro;
        try {
            comum::AbrirFirebird(nome, endereco, QStringLiteral("SYSDBA"), senha, std::chrono::milliseconds(30000));
        } catch (const comum::Erro &e) {
            erro = e.mensagem();
        }
        FecharFirebird(nome);
        resultado->set_value(erro);
    });
    QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
    t->start();
    // The screen keeps drawing meanwhile (its "Testando conexão..."), without taking input.
    QElapsedTimer relogio;
    relogio.start();
    while (futuro.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (relogio.elapsed() >= tempoLimiteMs)
            return QStringLiteral("O host não respondeu em ") + QString::number(tempoLimiteMs / 1000) + QStringLiteral(" s");
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return futuro.get();
}

} // namespace launcher::instalacao
