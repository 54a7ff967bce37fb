#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace launcher {
class Lancador;
}

// The installation of a new machine, after the wizard: download of the install type's file
// list, database server installers, configuration, desktop shortcuts and the hand-over to
// the start procedure. Runs on a worker thread; the wizard learns of it through the signals
// and the launcher's status line.
namespace launcher::instalacao {

// What the wizard's edits hold when the installation starts.
struct DadosInstalacao
{
    QStringList empresa; // the company fields in the order of kCamposEmpresa
    QString host;        // the server machine, for the client install types
};

// Settings of the wizard in "brelsys.ini" (section "config"), beside the launcher's own.
struct ConfiguracaoAssistente
{
    QString urlConsultaCnpj;         // the CNPJ lookup service; no built-in value
    bool permitirConsultaCnpjSemTls = false; // an "http://" lookup to another machine
    int tempoLimiteConexaoMs = 15000; // the server test's longest wait
};
ConfiguracaoAssistente LerConfiguracaoAssistente();

// "C:\Vivivozoza\Server\BD\BASE.FDB" and "C:\Vivivozoza\PDV\BD\DATPDV.FDB" on this machine
// (also the path on the server machine).
QString CaminhoBaseServidor();
QString CaminhoBasePdv();

// The installers' switches: Super Server, server, administration tools and client, with
// the client library copied to the system folder; one argument each.
QStringList ParametrosDependencia();

class Instalacao : public QObject
{
    Q_OBJECT

public:
    explicit Instalacao(Lancador &lancador, QObject *parent = nullptr);

    // The server test of `btn_host`: true when the server database on `host` opened; the
    // reason of a failure is logged (shown).
    bool TestarHost(const QString &host);

    // Starts the installation on a worker thread and returns. When it completes, the start
    // procedure is called with postInstall on the launcher's thread.
    void IniciaInstalacao(const DadosInstalacao &dados);

    // The installation on the calling thread, up to "Instalação concluída" (true) or to the
    // step that stopped it (false).
    bool ExecutarInstalacao(const DadosInstalacao &dados);

    void InstalarDependencias(const QStringList &lista);
    void ConfigurarSistema(const DadosInstalacao &dados);
    void CriarAtalhos();

signals:
    // The first step: the wizard slides to the status tab.
    void mostrarStatus();
    // The worker ended: handed over to the start procedure (true) or stopped (false).
    void terminada(bool concluida);

private:
    Lancador &m_lancador;
};

} // namespace launcher::instalacao
