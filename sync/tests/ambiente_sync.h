/*
 * Gives a test its own database, folders and HTTP server, joined so that a synchroniser can run
 * whole passes against them. The constructor publishes the root folder through an environment
 * variable, creates the tables and starts the server. A test then adds rows with nota() and files
 * with noLugar(), chooses the service's answers through the two status maps, and runs the object
 * from sincronizador(). Results are read back from the database, the log file and the requests the
 * server recorded, so this environment must outlive the synchroniser it hands out.
 */
#pragma once

#include "sync/sincronizador.h"
#include "sync/tests/nfce_exemplo.h"
#include "tests/suporte/banco_firebird_teste.h"
#include "tests/suporte/servidor_http_teste.h"

#include "common/texto.h"

#include <QDate>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTime>
#include <memory>

// A store for the synchroniser's tests: PDV database with its three tables, installation
// root with the NFC-e folders, program folder, and the chain's web service on 127.0.0.1.
struct AmbienteSync
{
    // The same CNPJ in two forms: the emitente table gets the punctuated one, while the XML files
    // carry digits only.
    static inline const QString kCnpj = QStringLiteral("12.345.678/0001-99");
    static inline const QString kCnpjDigitos = QStringLiteral("12345678000199");
    static inline const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

    QTemporaryDir raiz;
    QTemporaryDir programa;
    ferramentas::BancoFirebirdTeste banco{QStringLiteral("DATPDV.FDB")};
    ferramentas::ServidorHttpTeste web;
    QMutex mutex;
    QHash<QByteArray, int> statusPorAlvo; // "/api/import_nf/" -> status; default 200
    // The key is the exact text sent, leading zeros included: an entry for "123" does not match a
    // body with "00000123".
    QHash<QByteArray, int> statusPorNumero; // nd_id -> status
    // The primary key counts on its own, so one invoice number can be inserted in several rows.
    int proximoId = 1;

    AmbienteSync()
    {
        // The variable belongs to the whole process: with two environments alive, it holds the
        // path of the one built last.
        qputenv("VIVIVOZOZA_RAIZ", raiz.path().toUtf8());
        banco.executarScript(
            "create table cupom (id integer not null primary key, nfce_num integer, chave_nfce varchar(44),"
            " data date, hora time, cancelado integer default 0, offline integer default 0, web_ex integer default 0);"
            "create table emitente (cnpj varchar(20));"
            "create table WEB_FECHAMENTOS (codigo integer, json blob sub_type text, ex integer default 0,"
            " erro_envio varchar(200))");
        banco.executar("insert into emitente values (?)", {kCnpj});
        web.iniciar();
        web.definirTratador([this](const ferramentas::RequisicaoHttp &req) {
            QMutexLocker trava(&mutex);
            ferramentas::RespostaHttp r;
            r.status = statusPorAlvo.value(req.alvo, 200);
            static const QRegularExpression nd(QStringLiteral("\"nd_id\":\"(\\d+)\""));
            const auto m = nd.match(QString::fromUtf8(req.corpo));
            // The invoice's status wins over the target's. With 503 for the target and 400 for
            // "00000005", invoice 5 gets 400 and the others 503; bodies without a numeric nd_id
            // keep the target's status.
            if (m.hasMatch())
                r.status = statusPorNumero.value(m.captured(1).toUtf8(), r.status);
            // The body says "erro" even with status 200, so only the status tells success from
            // refusal.
            r.corpo = "<html><body>erro " + QByteArray::number(r.status) + "</body></html>";
            return r;
        });
    }

    sincronizador::Configuracao configuracao() const
    {
        sincronizador::Configuracao c;
        c.banco = banco.caminho();
        c.bancoEmbutido = true;
        c.usuario = QStringLiteral("SYSDBA");
        c.urlBase = web.base();
        c.token = kToken;
        c.esperaEnvio = std::chrono::milliseconds(0);
        c.limiteHttp = std::chrono::milliseconds(5000);
        return c;
    }

    std::unique_ptr<sincronizador::Sincronizador> sincronizador()
    {
        auto s = std::make_unique<sincronizador::Sincronizador>(configuracao(), programa.path());
        s->conectar();
        return s;
    }

    // The prefix has 25 characters and the number is padded to 19 digits, which gives the 44 that
    // chave_nfce holds.
    static QString Chave(int numero) { return QStringLiteral("3526121234567800019965001%1").arg(numero, 19, 10, QLatin1Char('0')); }

    // A pending invoice row; returns its access key.
    QString nota(int numero, int cancelado = 0, int offline = 0, const QDate &data = QDate(2026, 12, 14))
    {
        const QString chave = Chave(numero);
        banco.executar("insert into cupom (id, nfce_num, chave_nfce, data, hora, cancelado, offline, web_ex)"
                       " values (?, ?, ?, ?, ?, ?, ?, 0)",
                       {proximoId++, numero, chave, data, QTime(23, 59, 0), cancelado, offline});
        return chave;
    }

    QString nfce(const QString &relativo) const { return raiz.filePath("PDV/NFCe/" + relativo); }

    // The file where the PDV puts an authorised invoice.
    QString noLugar(int numero, const QByteArray &conteudo)
    {
        // The month folder is fixed, whatever date was given to nota().
        const QString caminho = nfce("Transmitidas/202612/" + Chave(numero) + "-nfe.xml");
        exemplo::Gravar(caminho, conteudo);
        return caminho;
    }

    // Invoice 123 gets the cNF "00000123". The access key inside the XML stays the sample's own,
    // not Chave(numero).
    static QByteArray Arquivo(int numero) { return exemplo::Nfce("12345678000199", QString::number(numero).rightJustified(8, '0')); }

    int webEx(int numero) { return banco.valor("select web_ex from cupom where nfce_num = ?", {numero}).toInt(); }

    // Log lines without their time stamps.
    QStringList log() const
    {
        const QString arq = programa.filePath("log_mirtanasync.txt");
        if (!QFile::exists(arq))
            return {};
        QStringList linhas = comum::DividirLinhas(comum::LerArquivoTexto(arq).texto);
        // "[14/12/2026 10:30:00] : texto" becomes "texto"; a line without a stamp is left whole.
        static const QRegularExpression carimbo(QStringLiteral("^\\[\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\] : "));
        for (QString &l : linhas)
            l.remove(carimbo);
        return linhas;
    }

    QList<ferramentas::RequisicaoHttp> pedidos(const QByteArray &alvo) const
    {
        QList<ferramentas::RequisicaoHttp> r;
        for (const auto &req : web.requisicoes()) {
            if (req.alvo == alvo)
                r << req;
        }
        return r;
    }
};
