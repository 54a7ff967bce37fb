#pragma once

#include "launcher/instalacao/nucleo/instalacao.h"

#include <QObject>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace launcher {

class Lancador;

// The installation wizard on the launcher's tab control: install type, company data looked
// up by CNPJ or the server's address, then the installation on the status tab. Fills the
// tab "tabinstalacao" and adds the three others.
class Assistente : public QObject
{
    Q_OBJECT

public:
    Assistente(QTabWidget &tabctrl, Lancador &lancador, QObject *parent = nullptr);

    instalacao::Instalacao &instalacao() { return m_instalacao; }

public slots:
    void btn_i_serverClick();
    void btn_i_retaguardaClick();
    void btn_i_pdvClick();
    void btn_i_pdvretClick();
    void btn_i_pdvserverClick();
    void btn_i_tudoClick();
    void ConsultarCNPJ();
    void btn_iniciar_instalacaoClick();
    void btn_hostClick();
    void IniciaInstalacao();
    // The slide transition of the tab control.
    void Deslizar(QWidget *alvo);
    // "Voltar" of the tabs after the first: the tab before, the state of its step undone.
    void btnVoltarClick(QWidget *pagina);
    // After a failed installation: back to the first tab ("Tentar novamente").
    void btn_tentar_novamenteClick();

signals:
    // "Sair" after a failed installation: the launcher ends.
    void sairSolicitado();

private:
    QWidget *Pagina(const QString &nome, const QString &titulo);
    void EscolherTipo(int tipo, QWidget *proxima);
    void MostrarStatus();
    void InstalacaoTerminada(bool concluida);
    void FalhaNaConsulta(const QString &motivo);
    QPushButton *BotaoVoltar(QWidget *pagina);
    // "Verifique o log." and where the log is.
    QString VerifiqueOLog() const;

    QTabWidget &m_tabctrl;
    Lancador &m_lancador;
    instalacao::Instalacao m_instalacao;
    QWidget *m_tabprincipal = nullptr;
    QWidget *m_tabinstalacao = nullptr;
    QWidget *m_tabinstalacao2 = nullptr;
    QWidget *m_tabinstalacao3 = nullptr;
    QWidget *m_tabinstalacao4 = nullptr;
    QLineEdit *m_edtCnpj = nullptr;
    QLabel *m_lblRetornoReceita = nullptr;
    QList<QLineEdit *> m_empresa; // in the order of the company fields
    QLineEdit *m_edHost = nullptr;
    QPushButton *m_btnHost = nullptr;
    QLabel *m_lblRetornoHost = nullptr;
    QLabel *m_lblAvisoHost = nullptr;
    QPushButton *m_btnConsultarCnpj = nullptr;
    QPushButton *m_btnIniciar = nullptr;
    QWidget *m_tabfalha = nullptr;
    QLabel *m_lblFalha = nullptr;
};

} // namespace launcher
