#include "tests/suporte/impostor_firebird.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <memory>

namespace ferramentas {

namespace {

// The wire protocol's words (XDR: big-endian 32-bit integers).
constexpr quint32 kOpConnect = 1;
constexpr quint32 kOpAccept = 3;
constexpr quint32 kOpAttach = 19;
constexpr quint32 kProtocolo10 = 10; // the oldest: no authentication plug-ins, legacy only
constexpr quint32 kArquiteturaGenerica = 1;
constexpr quint32 kTipoRpc = 2;
constexpr quint32 kOpResponse = 9;
constexpr quint32 kArgGds = 1;
constexpr quint32 kErroLogin = 335544472; // "Your user name and password are not defined"

quint32 Palavra(const QByteArray &b, qsizetype pos)
{
    return pos + 4 <= b.size() ? qFromBigEndian<quint32>(b.constData() + pos) : 0;
}

// The attach's parameter block (op_attach, object, database name, parameters), when it has
// come whole.
bool ParametrosDaAnexacao(const QByteArray &b, QByteArray &dpb)
{
    const auto alinhado = [](qsizetype n) { return (n + 3) / 4 * 4; };
    const qsizetype posNome = 8;
    if (b.size() < posNome + 4)
        return false;
    const qsizetype posDpb = posNome + 4 + alinhado(Palavra(b, posNome));
    if (b.size() < posDpb + 4)
        return false;
    const qsizetype tamanho = Palavra(b, posDpb);
    if (b.size() < posDpb + 4 + tamanho)
        return false;
    dpb = b.mid(posDpb + 4, tamanho);
    return true;
}

// The password, or the legacy method's hash of it, among the parameters.
bool TemSenha(const QByteArray &dpb)
{
    constexpr char kSenha = 29;
    constexpr char kSenhaCifrada = 30;
    constexpr char kDadosDoMetodo = 84;
    constexpr char kNomeDoMetodo = 86;
    bool dadosDoMetodo = false;
    bool metodoLegado = false;
    for (qsizetype i = 1; i + 1 < dpb.size();) {
        const char etiqueta = dpb[i];
        const qsizetype n = static_cast<unsigned char>(dpb[i + 1]);
        const QByteArray valor = dpb.mid(i + 2, n);
        if ((etiqueta == kSenha || etiqueta == kSenhaCifrada) && n > 0)
            return true;
        dadosDoMetodo = dadosDoMetodo || (etiqueta == kDadosDoMetodo && n > 0);
        metodoLegado = metodoLegado || (etiqueta == kNomeDoMetodo && valor == "Legacy_Auth");
        i += 2 + n;
    }
    return dadosDoMetodo && metodoLegado;
}

QByteArray Palavras(std::initializer_list<quint32> palavras)
{
    QByteArray r;
    for (const quint32 p : palavras) {
        char b[4];
        qToBigEndian(p, b);
        r.append(b, 4);
    }
    return r;
}

} // namespace

ImpostorFirebird::~ImpostorFirebird()
{
    m_parar = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool ImpostorFirebird::iniciar()
{
    m_thread = std::thread([this] { executar(); });
    QDeadlineTimer prazo(10000);
    while (!m_pronto && !prazo.hasExpired())
        std::this_thread::yield();
    return m_porta != 0;
}

void ImpostorFirebird::executar()
{
    QTcpServer escuta;
    for (int tentativa = 0; tentativa < 200 && m_porta == 0; ++tentativa) {
        const auto porta = quint16(3100 + QRandomGenerator::global()->bounded(6800));
        if (escuta.listen(QHostAddress::LocalHost, porta))
            m_porta = porta;
    }
    m_pronto = true;
    if (m_porta == 0)
        return;
    while (!m_parar) {
        if (!escuta.waitForNewConnection(50))
            continue;
        std::unique_ptr<QTcpSocket> s(escuta.nextPendingConnection());
        if (!s)
            continue;
        ++m_conexoes;
        // The client's connect: its operation first; the rest (database, user, protocols)
        // is not needed to answer with the oldest protocol, which every client offers.
        QByteArray pedido;
        QDeadlineTimer prazo(5000);
        while (pedido.size() < 4 && !prazo.hasExpired() && s->state() == QAbstractSocket::ConnectedState) {
            if (s->waitForReadyRead(50))
                pedido += s->readAll();
        }
        if (Palavra(pedido, 0) != kOpConnect)
            continue;
        ++m_pedidos;
        // Whatever else of the connect is on its way belongs to it.
        if (s->waitForReadyRead(100))
            pedido += s->readAll();
        s->write(Palavras({kOpAccept, kProtocolo10, kArquiteturaGenerica, kTipoRpc}));
        s->waitForBytesWritten(1000);
        QByteArray depois;
        QDeadlineTimer fim(5000);
        while (!fim.hasExpired() && !m_parar && s->state() == QAbstractSocket::ConnectedState) {
            if (s->waitForReadyRead(50))
                depois += s->readAll();
            QByteArray dpb;
            if (Palavra(depois, 0) == kOpAttach && ParametrosDaAnexacao(depois, dpb)) {
                ++m_anexacoes;
                if (TemSenha(dpb)) {
                    ++m_senhas;
                    break;
                }
                // Without a password, as an old server does: the sign-in is refused (object,
                // blob id, no data, the status vector), and the client may try another way.
                s->write(Palavras({kOpResponse, 0, 0, 0, 0, kArgGds, kErroLogin, 0}));
                s->waitForBytesWritten(1000);
                // The next try comes on a connection of its own.
                break;
            }
        }
        s->abort();
    }
}

} // namespace ferramentas
