#include "sync/nfce.h"

#include "common/erro.h"
#include "common/texto.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <array>

namespace sincronizador {

namespace {

void Listar(const QString &pasta, QStringList &saida)
{
    QDirIterator it(pasta, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A link to a folder is not followed: a link back up would never end the walk.
        if (info.isDir()) {
            if (!info.isSymLink())
                Listar(info.filePath(), saida);
        } else if (info.fileName().endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
            saida.append(info.filePath());
        }
    }
}

// Paths below the document element; every level takes the first child of that local name.
constexpr std::array<std::array<QLatin1StringView, 5>, 3> kCaminhos = {{
    {QLatin1StringView("nfeProc"), QLatin1StringView("NFe"), QLatin1StringView("infNFe"),
     QLatin1StringView("emit"), QLatin1StringView("CNPJ")},
    {QLatin1StringView("nfeProc"), QLatin1StringView("NFe"), QLatin1StringView("infNFe"),
     QLatin1StringView("ide"), QLatin1StringView("cNF")},
    {QLatin1StringView("nfeProc"), QLatin1StringView("NFe"), QLatin1StringView("infNFe"),
     QLatin1StringView("ide"), QLatin1StringView("dhEmi")},
}};

} // namespace

QStringList ListarXmls(const QString &pasta)
{
    QStringList saida;
    if (QFileInfo(pasta).isDir())
        Listar(pasta, saida);
    return saida;
}

std::optional<CamposNfce> LerCamposNfce(const QByteArray &xml, QString *erro)
{
    // Per open element: for each wanted path, whether this element lies on it; and which
    // children names were already met, so only the first child of a name counts.
    struct Nivel
    {
        std::array<bool, 3> noCaminho{};
        std::array<bool, 3> filhoVisto{};
    };
    QList<Nivel> pilha;
    std::array<bool, 3> presente{};
    std::array<QString, 3> texto{};
    int dentro = -1; // path whose target element is open (they never nest)
    int profundidadeAlvo = 0;

    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            const qsizetype prof = pilha.size();
            Nivel nivel;
            for (int c = 0; c < 3; ++c) {
                const bool paiNoCaminho = prof == 0 || pilha.last().noCaminho[c];
                if (!paiNoCaminho || prof >= qsizetype(kCaminhos[c].size()) || r.name() != kCaminhos[c][prof])
                    continue;
                if (prof > 0) {
                    if (pilha.last().filhoVisto[c])
                        continue;
                    pilha.last().filhoVisto[c] = true;
                }
                nivel.noCaminho[c] = true;
                if (prof + 1 == qsizetype(kCaminhos[c].size()) && !presente[c]) {
                    presente[c] = true;
                    dentro = c;
                    profundidadeAlvo = int(prof);
                }
            }
            pilha.append(nivel);
            break;
        }
        case QXmlStreamReader::EndElement:
            pilha.removeLast();
            if (dentro >= 0 && pilha.size() == profundidadeAlvo)
                dentro = -1;
            break;
        case QXmlStreamReader::Characters:
            if (dentro >= 0)
                texto[dentro] += r.text();
            break;
        default:
            break;
        }
    }
    if (r.hasError()) {
        if (erro)
            *erro = QStringLiteral("XML inválido na linha %1: %2").arg(r.lineNumber()).arg(r.errorString());
        return std::nullopt;
    }
    CamposNfce campos;
    campos.cnpjPresente = presente[0];
    campos.cnfPresente = presente[1];
    campos.dhEmiPresente = presente[2];
    campos.cnpj = texto[0];
    campos.cnf = texto[1];
    campos.dhEmi = texto[2];
    return campos;
}

QString LerDataEmissao(const QString &caminho)
{
    QString erro;
    const std::optional<CamposNfce> campos = LerCamposNfce(comum::LerArquivo(caminho), &erro);
    if (!campos)
        throw comum::Erro(QStringLiteral("Arquivo %1: %2").arg(caminho, erro));
    if (!campos->dhEmiPresente)
        throw comum::Erro(QStringLiteral("Arquivo %1: sem nfeProc/NFe/infNFe/ide/dhEmi").arg(caminho));
    return campos->dhEmi;
}

std::optional<CacheIdentidades::Identidade> CacheIdentidades::identidade(const QString &caminho)
{
    const QFileInfo info(caminho);
    if (!info.exists())
        return std::nullopt;
    const qint64 tamanho = info.size();
    const QDateTime modificado = info.lastModified();
    auto it = m_itens.find(caminho);
    if (it != m_itens.end() && it->tamanho == tamanho && it->modificado == modificado)
        return it->identidade;

    Item item;
    item.tamanho = tamanho;
    item.modificado = modificado;
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return item.identidade; // unreadable now: not cached, tried again next time
    ++m_leituras;
    const QByteArray bytes = f.readAll();
    if (const auto campos = LerCamposNfce(bytes); campos && campos->cnpjPresente && campos->cnfPresente)
        item.identidade = {true, campos->cnpj, campos->cnf};
    // A file still being written by the PDV changes size or time once complete.
    m_itens.insert(caminho, item);
    return item.identidade;
}

QString ProcurarNota(const QString &pasta, const QString &cnpj, const QString &numero,
                     CacheIdentidades *cache)
{
    CacheIdentidades local;
    CacheIdentidades &c = cache ? *cache : local;
    QString resultado;
    for (const QString &caminho : ListarXmls(pasta)) {
        const auto id = c.identidade(caminho);
        if (id && id->valida && id->cnpj == cnpj && id->cnf == numero)
            resultado = caminho;
    }
    return resultado;
}

} // namespace sincronizador
