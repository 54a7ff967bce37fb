#include "platform/conexoes_rede.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace plataforma;

// This program's own TCP connections to a server: found by the server's port, and ended
// from outside so that a wait on them fails at once.
class TstConexoesRede : public QObject
{
    Q_OBJECT

private slots:
    void achaEEncerra()
    {
        QTcpServer servidor;
        QVERIFY(servidor.listen(QHostAddress::LocalHost));
        const int porta = servidor.serverPort();
        const QList<int> antes = ConexoesTcpPara(porta);
        QTcpSocket cliente;
        cliente.connectToHost(QHostAddress::LocalHost, quint16(porta));
        QVERIFY(cliente.waitForConnected(5000));
        QVERIFY(servidor.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> lado(servidor.nextPendingConnection());

        QList<int> novas;
        QVERIFY(QTest::qWaitFor([&] {
            novas.clear();
            for (const int c : ConexoesTcpPara(porta))
                if (!antes.contains(c))
                    novas.append(c);
            return novas.size() == 1;
        }, 5000));
        QVERIFY(!EncerrarConexao(novas.first(), porta == 65535 ? 1 : porta + 1));

        if (!EncerrarConexao(novas.first(), porta))
            QSKIP("este sistema não deixa este programa encerrar a conexão (no Windows, só um administrador)");
        // The client's side learns at once: its next read or write fails.
        QVERIFY(QTest::qWaitFor([&] {
            cliente.write("x");
            cliente.waitForBytesWritten(100);
            return cliente.state() != QAbstractSocket::ConnectedState || cliente.error() != QAbstractSocket::UnknownSocketError;
        }, 5000));
    }
};

QTEST_GUILESS_MAIN(TstConexoesRede)
#include "tst_conexoes_rede.moc"
