#include "tools/pdv_simulado/pdv_simulado.h"

#include "common/erro.h"
#include "common/ini.h"
#include "common/regional.h"
#include "common/texto.h"
#include "terminal/pdvlink/protocolo.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamWriter>

namespace ferramentas {

namespace {

QByteArray XmlResposta(int tipo, const QString &resposta, const QString &mensagem)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("MIRTANA"));
    w.writeTextElement(QStringLiteral("tipo"), QString::number(tipo));
    w.writeTextElement(QStringLiteral("resposta"), resposta);
    w.writeTextElement(QStringLiteral("mensagem"), mensagem);
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

double Decimal(const QDomElement &e)
{
    return comum::LerDecimal(e.text()).value_or(0);
}

} // namespace

PdvSimulado::PdvSimulado(OpcoesPdv opcoes)
    : m_opcoes(std::move(opcoes))
{
    if (m_opcoes.pastaEstado.isEmpty())
        return;
    QDir().mkpath(m_opcoes.pastaEstado);
    const comum::ArquivoIni estado(QDir(m_opcoes.pastaEstado).filePath(QStringLiteral("estado.ini")));
    m_opcoes.numeroPedido = estado.lerInteiro(QStringLiteral("pdv"), QStringLiteral("numeroPedido"), m_opcoes.numeroPedido);
    m_opcoes.qtdBatidos = estado.lerInteiro(QStringLiteral("pdv"), QStringLiteral("qtdBatidos"), m_opcoes.qtdBatidos);
    const QString clientes = arquivoClientes();
    const QString origem = QDir(m_opcoes.pastaCatalogo).filePath(QStringLiteral("Clientes.txt"));
    if (!QFile::exists(clientes) && QFile::exists(origem))
        comum::GravarArquivo(clientes, comum::LerArquivo(origem));
}

QString PdvSimulado::arquivoClientes() const
{
    return QDir(m_opcoes.pastaEstado).filePath(QStringLiteral("Clientes.txt"));
}

void PdvSimulado::gravarEstado() const
{
    if (m_opcoes.pastaEstado.isEmpty())
        return;
    comum::ArquivoIni estado(QDir(m_opcoes.pastaEstado).filePath(QStringLiteral("estado.ini")));
    estado.gravarTexto(QStringLiteral("pdv"), QStringLiteral("numeroPedido"), QString::number(m_opcoes.numeroPedido));
    estado.gravarTexto(QStringLiteral("pdv"), QStringLiteral("qtdBatidos"), QString::number(m_opcoes.qtdBatidos));
}

QStringList PdvSimulado::processar()
{
    QStringList relatos;
    static const QRegularExpression nome(QStringLiteral("^COMANDO(\\d+)\\.xml$"));
    const QDir pasta(m_opcoes.pastaComandos);
    for (const QString &arquivo : pasta.entryList({QStringLiteral("COMANDO*.xml")}, QDir::Files, QDir::Time | QDir::Reversed)) {
        const auto m = nome.match(arquivo);
        if (!m.hasMatch())
            continue;
        const int id = m.captured(1).toInt();
        if (m_opcoes.atrasoMs > 0) {
            const qint64 agora = QDateTime::currentMSecsSinceEpoch();
            const qint64 visto = m_vistos.value(arquivo, agora);
            m_vistos.insert(arquivo, visto);
            if (agora - visto < m_opcoes.atrasoMs)
                continue;
            m_vistos.remove(arquivo);
        }
        QDomDocument doc;
        QFile f(pasta.filePath(arquivo));
        if (!f.open(QIODevice::ReadOnly) || !doc.setContent(&f))
            continue; // not complete yet
        f.close();
        const QDomElement raiz = doc.documentElement();
        const int tipo = raiz.firstChildElement(QStringLiteral("tipo")).text().toInt();
        const QString texto = raiz.firstChildElement(QStringLiteral("texto")).text();
        if (m_opcoes.tiposSemResposta.contains(tipo)) {
            QFile::remove(pasta.filePath(arquivo));
            relatos << QStringLiteral("Comando %1 (tipo %2) ignorado").arg(id).arg(tipo);
            continue;
        }
        const Resultado r = atender(tipo, texto, id);
        QByteArray resposta = XmlResposta(tipo, r.resposta, r.mensagem);
        if (m_opcoes.tiposMalformados.contains(tipo))
            resposta = "<MIRTANA><tipo>" + QByteArray::number(tipo) + "</tipo><resposta>" + r.resposta.toUtf8() + "</resposta></MIRTANA>";
        comum::GravarArquivo(pasta.filePath(mirtana::NomeArquivoResposta(id)), resposta);
        QFile::remove(pasta.filePath(arquivo));
        QFile::remove(pasta.filePath(mirtana::NomeArquivoVenda(id)));
        QFile::remove(pasta.filePath(mirtana::NomeArquivoPedido(id)));
        relatos << QStringLiteral("Comando %1 (tipo %2 \"%3\"): %4 %5").arg(id).arg(tipo).arg(texto, r.resposta, r.relato);
    }
    return relatos;
}

PdvSimulado::Resultado PdvSimulado::atender(int tipo, const QString &texto, int id)
{
    Resultado r;
    if (m_opcoes.tiposComErro.contains(tipo)) {
        r.resposta = QStringLiteral("ERRO");
        r.mensagem = QStringLiteral("Falha simulada no PDV");
        return r;
    }
    switch (tipo) {
    case 2:
        r.mensagem = QString::number(m_opcoes.numeroPedido);
        break;
    case 3:
        r.mensagem = QString::number(m_opcoes.qtdBatidos);
        break;
    case 6:
        if (!cadastrarCliente()) {
            r.resposta = QStringLiteral("ERRO");
            r.mensagem = QStringLiteral("Cadastro do cliente ilegível");
        }
        break;
    case 8:
        if (m_opcoes.aoFecharCaixa) {
            try {
                m_opcoes.aoFecharCaixa();
                r.relato = QStringLiteral("caixa fechado");
            } catch (const comum::Erro &e) {
                r.resposta = QStringLiteral("ERRO");
                r.mensagem = e.mensagem();
            }
        }
        break;
    case 99:
        return venda(texto, id);
    case 100:
        exportar(QDir(m_opcoes.pastaCatalogo).entryList({QStringLiteral("*.txt")}, QDir::Files));
        r.relato = QStringLiteral("catálogo exportado");
        break;
    case 101:
        exportar({QStringLiteral("Clientes.txt")});
        break;
    default:
        break;
    }
    return r;
}

PdvSimulado::Resultado PdvSimulado::venda(const QString &texto, int id)
{
    Resultado r;
    if (texto == QLatin1String("CANCELA")) {
        r.resposta = QStringLiteral("CANCELA");
        r.relato = QStringLiteral("venda desfeita");
        return r;
    }
    if (m_opcoes.vendasCanceladas > 0) {
        --m_opcoes.vendasCanceladas;
        r.resposta = QStringLiteral("CANCELA");
        r.relato = QStringLiteral("venda desfeita pelo PDV");
        return r;
    }
    if (m_opcoes.vendasComErro > 0) {
        --m_opcoes.vendasComErro;
        r.resposta = QStringLiteral("ERRO");
        r.mensagem = QStringLiteral("Impressora fiscal sem papel");
        return r;
    }
    QDomDocument doc;
    QFile f(QDir(m_opcoes.pastaComandos).filePath(mirtana::NomeArquivoVenda(id)));
    if (!f.open(QIODevice::ReadOnly) || !doc.setContent(&f)) {
        r.resposta = QStringLiteral("ERRO");
        r.mensagem = QStringLiteral("Arquivo da venda não encontrado");
        return r;
    }
    const QDomElement raiz = doc.documentElement();
    const QDomElement config = raiz.firstChildElement(QStringLiteral("Config"));
    double total = 0;
    int batidos = 0;
    for (QDomElement p = raiz.firstChildElement(QStringLiteral("Pedido")); !p.isNull();
         p = p.nextSiblingElement(QStringLiteral("Pedido"))) {
        total += Decimal(p.firstChildElement(QStringLiteral("valortotal")));
        ++batidos;
    }
    total += Decimal(config.firstChildElement(QStringLiteral("Acrescimo"))) - Decimal(config.firstChildElement(QStringLiteral("Desconto")));
    if (config.firstChildElement(QStringLiteral("EDelivery")).text() == QLatin1String("-1"))
        total += Decimal(config.firstChildElement(QStringLiteral("ValorDelivery")));
    if (m_opcoes.aoRegistrarVenda) {
        try {
            m_opcoes.aoRegistrarVenda({m_opcoes.numeroPedido, total, batidos});
        } catch (const comum::Erro &e) {
            r.resposta = QStringLiteral("ERRO");
            r.mensagem = e.mensagem();
            return r;
        }
    }
    r.resposta = QStringLiteral("REALIZADA");
    r.mensagem = QString::number(m_opcoes.numeroPedido);
    r.relato = QStringLiteral("pedido %1: %2 batido(s), R$ %3").arg(m_opcoes.numeroPedido).arg(batidos).arg(comum::FormatarMoeda(total));
    ++m_opcoes.numeroPedido;
    m_opcoes.qtdBatidos += batidos;
    gravarEstado();
    if (!m_opcoes.pastaEstado.isEmpty()) {
        QFile registro(QDir(m_opcoes.pastaEstado).filePath(QStringLiteral("vendas.txt")));
        if (registro.open(QIODevice::WriteOnly | QIODevice::Append))
            registro.write(comum::CodificarWindows1252(r.relato + QStringLiteral("\r\n")));
    }
    return r;
}

void PdvSimulado::exportar(const QStringList &arquivos)
{
    QDir().mkpath(m_opcoes.pastaDados);
    for (const QString &a : arquivos) {
        const bool clientes = a.compare(QLatin1String("Clientes.txt"), Qt::CaseInsensitive) == 0;
        QString origem = QDir(m_opcoes.pastaCatalogo).filePath(a);
        if (clientes && !m_opcoes.pastaEstado.isEmpty())
            origem = arquivoClientes();
        QByteArray conteudo = QFile::exists(origem) ? comum::LerArquivo(origem) : QByteArray();
        if (clientes && m_opcoes.pastaEstado.isEmpty())
            conteudo += comum::CodificarWindows1252(comum::JuntarLinhas(m_clientesNovos));
        if (QFile::exists(origem) || clientes)
            comum::GravarArquivo(QDir(m_opcoes.pastaDados).filePath(a), conteudo);
    }
}

bool PdvSimulado::cadastrarCliente()
{
    QDomDocument doc;
    QFile f(QDir(m_opcoes.pastaDados).filePath(mirtana::kArquivoCliente));
    if (!f.open(QIODevice::ReadOnly) || !doc.setContent(&f))
        return false;
    const QDomElement r = doc.documentElement();
    auto campo = [&](const char *nome) { return r.firstChildElement(QString::fromLatin1(nome)).text(); };
    // Registered in the PDV's own customer list, never in the catalogue it exports from.
    const QString arquivo = arquivoClientes();
    QStringList linhas = !m_opcoes.pastaEstado.isEmpty() && QFile::exists(arquivo)
                             ? comum::DividirLinhas(comum::LerArquivoTexto(arquivo).texto)
                             : QStringList();
    const int codigo = int(linhas.size() + m_clientesNovos.size()) + 1000;
    const QStringList campos{QString::number(codigo), campo("nome"), campo("cpf"), campo("endereco"), campo("numero"),
                             campo("complemento"), campo("bairro"), campo("cidade"), campo("cep"), campo("telefone1"),
                             campo("telefone2"), campo("telefone3")};
    if (m_opcoes.pastaEstado.isEmpty()) {
        m_clientesNovos << campos.join(QLatin1Char(';'));
        return true;
    }
    linhas << campos.join(QLatin1Char(';'));
    comum::GravarArquivoTexto(arquivo, comum::JuntarLinhas(linhas));
    return true;
}

} // namespace ferramentas
