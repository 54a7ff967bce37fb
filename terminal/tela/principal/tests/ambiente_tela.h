#pragma once

#include "platform/erro.h"
#include "common/relogio.h"
#include "tests/suporte/controles.h"
#include "terminal/tela/principal/frmmirtana.h"
#include "terminal/tela/dialogos/batido.h"
#include "terminal/tela/dialogos/dialogos.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

// A demo installation in a temporary folder and the main window over it, shown on the
// offscreen platform. The clock stands at noon; the timers are stopped so that only the
// test redraws.
class TAmbienteTela
{
public:
    explicit TAmbienteTela(QSize tamanho = QSize(1366, 788))
    {
        comum::Relogio::definir([] { return QDateTime(QDate(2019, 9, 20), QTime(12, 0)); });
        const QDir dados(QStringLiteral(DADOS_DEMO));
        const QString destino = m_pasta.filePath(QStringLiteral("mirtana_module"));
        QDir().mkpath(destino);
        for (const QString &arquivo : dados.entryList(QDir::Files))
            QFile::copy(dados.filePath(arquivo), destino + QLatin1Char('/') + arquivo);
        terminal = std::make_unique<mirtana::TTerminal>(m_pasta.path());
        tela = std::make_unique<mirtana::TfrmMirtana>(*terminal);
        tela->DefinirTamanhoTela(tamanho);
        tela->FormCreate();
        tela->PararTemporizadores();
        tela->resize(tamanho);
        tela->show();
        tela->AtualizarTela();
    }

    ~TAmbienteTela() { comum::Relogio::restaurar(); }

    QString pasta() const { return m_pasta.path(); }
    mirtana::TVenda &venda() { return terminal->venda; }

    template <typename T = QWidget>
    T *Controle(const QString &nome)
    {
        return tela->findChild<T *>(nome);
    }

    // A tap on a control by its name.
    void Tocar(const QString &nome)
    {
        QWidget *alvo = Controle(nome);
        QVERIFY2(alvo, qPrintable(nome));
        if (auto *botao = qobject_cast<QAbstractButton *>(alvo); botao && !botao->isVisible())
            botao->click();
        else
            QTest::mouseClick(alvo, Qt::LeftButton, {}, QPoint(2, alvo->height() / 2));
    }

    // A drink button the menu does not show (classes 6, 7 and 9 come only from the catalogue).
    QPushButton *BotaoAvulso(const QString &codigo, const QString &legenda)
    {
        auto *botao = new QPushButton(legenda, tela.get());
        botao->setObjectName(codigo);
        botao->hide();
        QObject::connect(botao, &QPushButton::clicked, tela.get(), [this, botao] { tela->AdicionarBatido(botao); });
        return botao;
    }

    // Answers the next drink dialog: the option taps, then "Confirmar" (or "Cancelar").
    void ResponderBatido(const QStringList &toques, bool confirmar = true)
    {
        auto *espera = new QTimer(tela.get());
        espera->setInterval(5);
        QObject::connect(espera, &QTimer::timeout, espera, [espera, toques, confirmar, this] {
            auto *dialogo = qobject_cast<mirtana::TfrmMirtanaMensagemBatido *>(QApplication::activeModalWidget());
            if (!dialogo || !dialogo->isVisible())
                return;
            espera->stop();
            espera->deleteLater();
            ultimoDialogo = dialogo->titulo()->text();
            for (const QString &toque : toques)
                QTest::mouseClick(dialogo->findChild<QPushButton *>(toque), Qt::LeftButton);
            QTest::mouseClick(confirmar ? dialogo->btnConfirmar : dialogo->btnCancelar, Qt::LeftButton);
        });
        espera->start();
    }

    // A tap on a drink button whose dialog is answered as given.
    void Pedir(const QString &codigo, const QStringList &toques = {}, bool confirmar = true)
    {
        ResponderBatido(toques, confirmar);
        Tocar(codigo);
    }

    QStringList CodigosExtras(int indice)
    {
        QStringList codigos;
        for (const mirtana::TExtra &e : venda().ListaPedidos.at(indice)->Fextras)
            codigos << e.codigo;
        return codigos;
    }

    std::unique_ptr<mirtana::TTerminal> terminal;
    std::unique_ptr<mirtana::TfrmMirtana> tela;
    QString ultimoDialogo;

private:
    QTemporaryDir m_pasta;
};
