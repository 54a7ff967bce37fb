#pragma once

#include "common/texto.h"
#include "terminal/pdvlink/tests/tela_gravada.h"
#include "tests/suporte/ambiente_pdv.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// What the tests of the PDV link share: a terminal in a folder of its own, the recording
// screen, the link under test and the PDV stand-in working its commands folder.

// An answer file as the PDV writes it.
inline QByteArray Resposta(const QString &tipo, const QString &resposta, const QString &mensagem)
{
    return ("<?xml version=\"1.0\" encoding=\"utf-8\"?><MIRTANA><tipo>" + tipo + "</tipo><resposta>" + resposta
            + "</resposta><mensagem>" + mensagem + "</mensagem></MIRTANA>")
        .toUtf8();
}

// Each test case starts with a new terminal and screen (init) and ends checking the screen
// did not hang (cleanup); the test classes derive from this one and declare only their cases.
class TLigacaoEmTeste : public QObject
{
    Q_OBJECT

protected slots:
    void init() { Preparar(); }
    void cleanup()
    {
        QVERIFY(!m_tela->travou());
        Desmontar();
    }

protected:
    using TTerminal = mirtana::TTerminal;
    using TLigacaoPDV = mirtana::TLigacaoPDV;
    using TVenda = mirtana::TVenda;
    using ITelaPDV = mirtana::ITelaPDV;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TTerminal> m_terminal;
    std::unique_ptr<TelaGravada> m_tela;
    std::unique_ptr<TLigacaoPDV> m_ligacao;
    PdvNaPasta m_pdv;

    QString Comandos(const QString &nome = QString()) const { return m_terminal->pastas.PastaComandos + nome; }

    void Montar(int intervaloMs = 500)
    {
        m_ligacao = std::make_unique<TLigacaoPDV>(*m_terminal, *m_tela, intervaloMs);
        m_tela->ligacao = m_ligacao.get();
    }

    void LigarPdv(ferramentas::OpcoesPdv op = {}) { m_pdv.ligar(*m_terminal, op); }

    // One drink twice, R$ 20,00, paid with R$ 25,00.
    TVenda &VendaDeDoisBatidosPagaCom25()
    {
        TVenda &v = m_terminal->venda;
        const mirtana::PedidoRef linha = LinhaDeTeste(10);
        v.ListaPedidos = {linha, linha};
        v.ListaPagamentos = {mirtana::TPagamento{25, 0}};
        v.TotalVenda = 20;
        v.TotalPago = 25;
        return v;
    }

    // Answers the head command by hand when its wait opens.
    void ResponderAoAbrir(const QString &tipo, const QString &resposta, const QString &mensagem)
    {
        m_tela->aoAbrirEspera = [=, this](const ITelaPDV::TEspera &e) {
            comum::GravarArquivo(Comandos(mirtana::NomeArquivoResposta(e.idEspera)), Resposta(tipo, resposta, mensagem));
        };
    }

    QByteArray Log() const
    {
        QFile f(m_terminal->pastas.PastaPrograma + "logMirtanaModule.txt");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Each case's start: a new terminal and screen, the stand-in stopped.
    void Preparar()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_terminal = std::make_unique<TTerminal>(m_dir->path());
        QDir().mkpath(m_terminal->pastas.PastaComandos);
        m_tela = std::make_unique<TelaGravada>();
        m_pdv.desligar();
    }
    // Each case's end, once the screen was checked not to have hung.
    void Desmontar()
    {
        m_pdv.desligar();
        m_ligacao.reset();
    }
};
