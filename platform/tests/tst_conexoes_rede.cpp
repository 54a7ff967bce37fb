#include "platform/conexoes_rede.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
using Soquete = SOCKET;
const Soquete kSemSoquete = INVALID_SOCKET;
void Fechar(Soquete s) { ::closesocket(s); }
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using Soquete = int;
const Soquete kSemSoquete = -1;
void Fechar(Soquete s) { ::close(s); }
#endif

namespace {

// A blocking socket outside Qt, as a client library opens one.
Soquete Conectar(int porta)
{
    const Soquete s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == kSemSoquete)
        return s;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
        Fechar(s);
        return kSemSoquete;
    }
    return s;
}

} // namespace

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

    // A thread of a client library blocked reading from a peer that never answers (a frozen
    // server) returns with an error once the connection is ended from outside.
    void leituraBloqueadaTermina()
    {
#ifdef Q_OS_WIN
        WSADATA wsa;
        QCOMPARE(::WSAStartup(MAKEWORD(2, 2), &wsa), 0);
#endif
        // This program's own sockets are followed, as the Firebird client's are.
        AcompanharConexoes(QString());
        QTcpServer servidor;
        QVERIFY(servidor.listen(QHostAddress::LocalHost));
        const int porta = servidor.serverPort();
        const QList<int> antes = ConexoesTcpPara(porta);
        const Soquete s = Conectar(porta);
        QVERIFY(s != kSemSoquete);
        QVERIFY(servidor.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> lado(servidor.nextPendingConnection());
        // A request, as a client library's (under wine a socket that has carried nothing yet
        // is listed as the wine server's, not this program's).
        QCOMPARE(int(::send(s, "?", 1, 0)), 1);
        QList<int> novas;
        QVERIFY2(QTest::qWaitFor([&] {
            novas.clear();
            for (const int c : ConexoesTcpPara(porta))
                if (!antes.contains(c))
                    novas.append(c);
            return novas.size() == 1;
        }, 5000), qPrintable(QString::number(novas.size())));

        std::atomic<bool> voltou{false};
        std::atomic<int> lido{1};
        std::thread leitor([&] {
            char b = 0;
            lido = int(::recv(s, &b, 1, 0));
            voltou = true;
        });
        // Blocked: the peer sends nothing.
        QVERIFY(!QTest::qWaitFor([&] { return voltou.load(); }, 300));
        const bool encerrada = EncerrarConexao(novas.first(), porta);
        const bool liberado = QTest::qWaitFor([&] { return voltou.load(); }, 5000);
        if (!liberado)
            lado.reset(); // the peer's end releases the reader, so that it can be joined
        leitor.join();
        Fechar(s);
        QVERIFY(encerrada);
        QVERIFY(liberado);
        QVERIFY2(lido <= 0, qPrintable(QString::number(lido)));
    }
};

QTEST_GUILESS_MAIN(TstConexoesRede)
#include "tst_conexoes_rede.moc"
