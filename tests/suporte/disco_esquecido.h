#pragma once

#include "tests/suporte/prazo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>

namespace teste {

// The file system that forgets what a power cut would (tests/suporte/disco_esquecido), mounted
// on a folder over a backing folder: what the backing folder holds is the disk at the start;
// `cortar` forgets every change not made durable, by the rule named ("tudo", "prefixo",
// "nomes", "sorteio") and the seed, and the mount goes on as the disk after the reboot. Kill
// every process that uses it before the cut. Mounting needs /dev/fuse and root; `montar` says
// why when it cannot, so the test can skip with that reason.
class DiscoEsquecido
{
public:
    ~DiscoEsquecido() { desmontar(); }

    bool montar(const QString &fundo, const QString &ponto, QString *motivo)
    {
#ifndef DISCO_ESQUECIDO_PROGRAMA
        Q_UNUSED(fundo);
        Q_UNUSED(ponto);
        *motivo = QStringLiteral("o disco que esquece (FUSE) existe só no Linux");
        return false;
#else
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
            *motivo = QStringLiteral("sem /dev/fuse nesta máquina: o disco que esquece não pode ser montado");
            return false;
        }
        // A name of its own: processes of other PID namespaces share /tmp and their ids.
        m_controle = QStringLiteral("/tmp/disco_esquecido-%1.sock").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        QDir().mkpath(fundo);
        QDir().mkpath(ponto);
        m_processo.setProcessChannelMode(QProcess::SeparateChannels);
        m_processo.start(QStringLiteral(DISCO_ESQUECIDO_PROGRAMA), {fundo, ponto, m_controle});
        if (!m_processo.waitForStarted(Prazo(10000))) {
            *motivo = QStringLiteral("disco_esquecido não iniciou: ") + m_processo.errorString();
            return false;
        }
        while (!m_processo.canReadLine() && m_processo.state() == QProcess::Running)
            m_processo.waitForReadyRead(Prazo(10000));
        if (m_processo.readLine().trimmed() != "montado") {
            m_processo.waitForFinished(Prazo(10000));
            *motivo = QStringLiteral("não foi possível montar o disco que esquece (é preciso ser root): ")
                      + QString::fromLocal8Bit(m_processo.readAllStandardError()).trimmed();
            return false;
        }
        m_ponto = ponto;
        return true;
#endif
    }

    // One command, its one-line answer ("ok ..." or "erro ..."; empty when it did not answer).
    QString comando(const QString &linha)
    {
        QLocalSocket s;
        s.connectToServer(m_controle);
        if (!s.waitForConnected(Prazo(5000)))
            return QString();
        s.write(linha.toUtf8() + '\n');
        s.waitForBytesWritten(Prazo(5000));
        while (!s.canReadLine() && s.state() == QLocalSocket::ConnectedState)
            if (!s.waitForReadyRead(Prazo(60000)))
                break;
        return QString::fromUtf8(s.readLine()).trimmed();
    }

    QString cortar(const QString &regra, quint64 semente)
    {
        return comando(QStringLiteral("corte %1 %2").arg(regra).arg(semente));
    }

    // Unmounts; the backing folder then holds the tree as it stood (a clean shutdown).
    void desmontar()
    {
        if (m_ponto.isEmpty())
            return;
        if (QProcess::execute(QStringLiteral("umount"), {m_ponto}) != 0)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_ponto});
        if (!m_processo.waitForFinished(Prazo(30000))) {
            m_processo.kill();
            m_processo.waitForFinished(Prazo(5000));
        }
        m_ponto.clear();
    }

    QString ponto() const { return m_ponto; }

private:
    QProcess m_processo;
    QString m_controle, m_ponto;
};

} // namespace teste
