/*
 * Finds the XML file of an invoice by its issuer's CNPJ and its cNF, and reads the emission date
 * from such a file. A walk of the folder lists files with size and time; CacheIdentidades parses
 * those that are new or changed, and the searches compare the identities it holds. ProcurarNota
 * walks the folder at every call, while BuscaNfce keeps an index per folder. That index is
 * compared with a fresh walk at the first search after novaPassagem, and by folder times after
 * that. When several files carry the same identity, the last one listed wins.
 */
#include "sync/nfce.h"

#include "platform/erro.h"
#include "common/texto.h"
#include "platform/arvore.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace sincronizador {

namespace {

Listagem Caminhar(const QString &pasta, bool completa)
{
    return plataforma::PercorrerArvore(pasta, QLatin1StringView(".xml"), completa);
}

qint64 ModificacaoPasta(const QString &pasta)
{
    return plataforma::ModificacaoDaPasta(pasta);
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

Listagem ListarXmlsComDados(const QString &pasta)
{
    return Caminhar(pasta, true);
}

QByteArray AssinaturaDaPasta(const QString &pasta)
{
    return Caminhar(pasta, false).assinatura;
}

QStringList ListarXmls(const QString &pasta)
{
    QStringList saida;
    for (const ArquivoXml &a : ListarXmlsComDados(pasta).arquivos)
        saida.append(a.caminho);
    return saida;
}

std::optional<CamposNfce> LerCamposNfce(const QByteArray &xml, QString *erro)
{
    // Per open element: for each wanted path, whether this element lies on it; and which
    // children names were already met, so only the first child of a name counts.
    struct Nivel
    {
        // Stays false for a whole subtree once an element leaves the path, because a child can be
        // on it only if its parent is.
        std::array<bool, 3> noCaminho{};
        // One flag per path is enough, since at a given depth a path wants a single child name.
        std::array<bool, 3> filhoVisto{};
    };
    // Its size is the depth of the element being opened: 0 for the document element, 4 for a
    // target such as cNF.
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
                    // A second NFe under nfeProc is skipped with everything below it, so fields of
                    // two invoices are not mixed.
                    if (pilha.last().filhoVisto[c])
                        continue;
                    pilha.last().filhoVisto[c] = true;
                }
                nivel.noCaminho[c] = true;
                // The depth kept is the stack size before this element is pushed, which is the
                // size the stack returns to when the element closes.
                if (prof + 1 == qsizetype(kCaminhos[c].size()) && !presente[c]) {
                    presente[c] = true;
                    dentro = c;
                    profundidadeAlvo = int(prof);
                }
            }
            // Pushed after the loop, because the loop reads and marks the parent through
            // pilha.last().
            pilha.append(nivel);
            break;
        }
        case QXmlStreamReader::EndElement:
            pilha.removeLast();
            // With cNF at depth 4, closing an element nested in it leaves 5 levels and collection
            // goes on; closing cNF itself leaves 4 and stops it.
            if (dentro >= 0 && pilha.size() == profundidadeAlvo)
                dentro = -1;
            break;
        case QXmlStreamReader::Characters:
            // Appended, not assigned: the reader may deliver one element's text in several pieces.
            if (dentro >= 0)
                texto[dentro] += r.text();
            break;
        default:
            break;
        }
    }
    // A file cut off halfway ends here too: fields already collected are discarded instead of
    // being returned from a broken document.
    if (r.hasError()) {
        if (erro)
            *erro = QStringLiteral("XML inválido na linha %1: %2").arg(r.lineNumber()).arg(r.errorString());
        return std::nullopt;
    }
    CamposNfce campos;
    // The indexes follow the order of kCaminhos. Presence is kept apart from the text, so an empty
    // CNPJ element is present with an empty value.
    campos.cnpjPresente = presente[0];
    campos.cnfPresente = presente[1];
    campos.dhEmiPresente = presente[2];
    campos.cnpj = texto[0];
    campos.cnf = texto[1];
    campos.dhEmi = texto[2];
    return campos;
}

bool ChaveSegura(const QString &chave)
{
    // The test for ".." looks anywhere in the key: "a.b" passes, "a..b" does not.
    return !chave.isEmpty() && !chave.contains(QLatin1Char('/')) && !chave.contains(QLatin1Char('\\'))
           && !chave.contains(QLatin1String(".."));
}

QString LerDataEmissao(const QString &caminho)
{
    QString erro;
    const std::optional<CamposNfce> campos = LerCamposNfce(comum::LerArquivo(caminho), &erro);
    if (!campos)
        throw comum::Erro(QStringLiteral("Arquivo %1: %2").arg(caminho, erro));
    // A missing dhEmi is an error, but an empty one is returned as an empty string.
    if (!campos->dhEmiPresente)
        throw comum::Erro(QStringLiteral("Arquivo %1: sem nfeProc/NFe/infNFe/ide/dhEmi").arg(caminho));
    return campos->dhEmi;
}

namespace {

CacheIdentidades::Identidade LerIdentidade(const QString &caminho, bool *lido)
{
    CacheIdentidades::Identidade id;
    QFile f(caminho);
    *lido = f.open(QIODevice::ReadOnly);
    if (!*lido)
        return id;
    // A file that opens but does not parse, or lacks one of the two fields, keeps the default
    // identity with `lido` true. It is therefore cached like the others and not parsed again until
    // its size or time changes.
    if (const auto campos = LerCamposNfce(f.readAll()); campos && campos->cnpjPresente && campos->cnfPresente)
        id = {true, campos->cnpj, campos->cnf};
    return id;
}

} // namespace

bool CacheIdentidades::atual(const ArquivoXml &arquivo) const
{
    const auto it = m_itens.constFind(arquivo.caminho);
    return it != m_itens.cend() && it->tamanho == arquivo.tamanho && it->modificado == arquivo.modificado;
}

void CacheIdentidades::carregar(const QList<ArquivoXml> &arquivos)
{
    // Points into `arquivos`, which must stay unchanged until this call ends.
    std::vector<const ArquivoXml *> novos;
    for (const ArquivoXml &a : arquivos) {
        if (!atual(a))
            novos.push_back(&a);
    }
    struct Resultado
    {
        CacheIdentidades::Identidade id;
        bool lido = false;
    };
    // Sized before the threads start, so each index is written by one thread and the vector never
    // moves; no lock is needed.
    std::vector<Resultado> resultados(novos.size());
    // Shares are interleaved: with four threads, share 1 takes files 1, 5, 9 and so on.
    const auto ler = [&](size_t inicio, size_t passo) {
        for (size_t i = inicio; i < novos.size(); i += passo)
            resultados[i].id = LerIdentidade(novos[i]->caminho, &resultados[i].lido);
    };
    // Reading and parsing thousands of new files is the first search's whole cost; the
    // results go into the cache on this thread.
    const size_t threads = novos.size() < 64 ? 1 : size_t(std::clamp(QThread::idealThreadCount(), 1, 4));
    std::vector<std::unique_ptr<QThread>> auxiliares;
    // Starts at 1 because share 0 runs on the calling thread. With fewer than 64 new files there
    // is one share and no helper thread.
    for (size_t t = 1; t < threads; ++t) {
        auxiliares.emplace_back(QThread::create(ler, t, threads));
        auxiliares.back()->start();
    }
    ler(0, threads);
    // The helpers use this function's locals by reference, so they must have finished before the
    // results are read or the function returns.
    for (auto &t : auxiliares)
        t->wait();
    for (size_t i = 0; i < novos.size(); ++i) {
        // A file that cannot be opened now is tried again next time.
        if (!resultados[i].lido)
            continue;
        ++m_leituras;
        // Size and time come from the listing, not from the moment of reading. If the file changes
        // in between, the next listing differs and it is read again.
        m_itens.insert(novos[i]->caminho, {novos[i]->tamanho, novos[i]->modificado, resultados[i].id});
    }
}

CacheIdentidades::Identidade CacheIdentidades::identidade(const ArquivoXml &arquivo)
{
    if (!atual(arquivo))
        carregar({arquivo});
    const auto it = m_itens.constFind(arquivo.caminho);
    // Checked again because carregar may have failed to open the file; an older entry for the same
    // path could still be there and must not answer for the new content.
    return it != m_itens.cend() && it->tamanho == arquivo.tamanho && it->modificado == arquivo.modificado
               ? it->identidade
               : Identidade();
}

QString ProcurarNota(const QString &pasta, const QString &cnpj, const QString &numero,
                     CacheIdentidades *cache)
{
    // Without a caller's cache this one lasts for a single call, so the whole folder is parsed
    // again next time.
    CacheIdentidades local;
    CacheIdentidades &c = cache ? *cache : local;
    const Listagem listagem = ListarXmlsComDados(pasta);
    c.carregar(listagem.arquivos);
    QString resultado;
    for (const ArquivoXml &a : listagem.arquivos) {
        const CacheIdentidades::Identidade id = c.identidade(a);
        // No early exit, so a later match replaces an earlier one, as inserting into the index
        // does in BuscaNfce. The comparison is on text: "00000042" does not match "42".
        if (id.valida && id.cnpj == cnpj && id.cnf == numero)
            resultado = a.caminho;
    }
    return resultado;
}

bool BuscaNfce::inalterada(const Indice &indice) const
{
    if (!indice.reutilizavel)
        return false;
    // A folder's time moves when an entry is added, removed or renamed, so comparing the listed
    // folders avoids walking all the files again.
    for (const auto &[pasta, modificada] : indice.listagem.pastas) {
        if (ModificacaoPasta(pasta) != modificada)
            return false;
    }
    return true;
}

void BuscaNfce::novaPassagem()
{
    // The indexes are kept, but each must be compared with a fresh walk before it answers again.
    // Call this at the start of a pass.
    for (Indice &indice : m_indices)
        indice.conferida = false;
}

QString BuscaNfce::procurar(const QString &pasta, const QString &cnpj, const QString &numero)
{
    auto it = m_indices.find(pasta);
    if (it != m_indices.end() && !it->conferida) {
        // First search of this pass: a fresh walk, compared with the last listing.
        if (it->reutilizavel && AssinaturaDaPasta(pasta) == it->listagem.assinatura) {
            it->conferida = true;
            ++m_conferencias;
        } else {
            // Resetting the iterator after the erase sends control into the rebuild below.
            m_indices.erase(it);
            it = m_indices.end();
        }
    }
    if (it == m_indices.end() || !inalterada(*it)) {
        // Taken before the walk and scaled to nanoseconds to match the folder times. A folder must
        // be more than 2 seconds older than this: for a walk begun at second 100, a time of 97
        // allows reuse and 98.5 does not. In the second case the index answers this search and is
        // rebuilt at the next.
        const qint64 inicio = QDateTime::currentMSecsSinceEpoch() * 1000000;
        Indice indice;
        indice.listagem = ListarXmlsComDados(pasta);
        ++m_listagens;
        // The cache outlives the index, so a rebuild parses just the new or changed files.
        m_cache.carregar(indice.listagem.arquivos);
        for (const ArquivoXml &a : indice.listagem.arquivos) {
            // The bar keeps the two parts of the key apart: "12" with "3" and "1" with "23" would
            // otherwise give the same key.
            const CacheIdentidades::Identidade id = m_cache.identidade(a);
            if (id.valida)
                indice.ultimo.insert(id.cnpj + QLatin1Char('|') + id.cnf, a.caminho);
        }
        // A folder changed within the clock's resolution of the listing could change again
        // without its time moving; only older ones vouch for an unchanged listing.
        indice.reutilizavel = std::all_of(indice.listagem.pastas.cbegin(), indice.listagem.pastas.cend(),
                                          [inicio](const auto &p) { return p.second < inicio - 2000000000LL; });
        it = m_indices.insert(pasta, std::move(indice));
    }
    // An identity that is not in the index gives an empty string, not an error.
    return it->ultimo.value(cnpj + QLatin1Char('|') + numero);
}

} // namespace sincronizador
