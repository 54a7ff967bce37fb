/*
 * Turns the bytes of a release manifest or root file into structures, and structures back into the
 * text to be signed. LerManifesto and LerRaiz pull the fields in a fixed order from a Leitor,
 * which has already checked the file as a whole, and the first deviation raises comum::Erro. The
 * signed bytes, key and signature are handed back together for the caller to verify. The remaining
 * functions place a machine in a rollout and build remote names; LerFases sends typed phases
 * through LerManifesto, so one set of rules covers both.
 */
#include "launcher/nucleo/manifesto.h"

#include "platform/erro.h"
#include "launcher/nucleo/assinatura.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

namespace launcher {

namespace {

const QByteArray kCabecalhoManifesto = "MANIFESTO BRELSYS 1";
const QByteArray kCabecalhoRaiz = "RAIZ BRELSYS 1";
constexpr int kMaxEntradas = 200000;
constexpr int kMaxChavesRelease = 16;
constexpr int kMaxFases = 20;
// 8784 hours, the length of a leap year.
constexpr qint64 kMaxHorasFase = 24 * 366;

// Walks the lines of a signed file: "\n" ends every line, no "\r", the signature line last.
class Leitor
{
public:
    Leitor(const QByteArray &dados, const char *tipo, qint64 maximo)
        : m_tipo(QString::fromLatin1(tipo))
    {
        // The size is tested before anything scans or splits the data, so an oversized file costs
        // no further work.
        if (dados.size() > maximo)
            throw comum::Erro(m_tipo + QStringLiteral(" maior que ") + QString::number(maximo) + QStringLiteral(" bytes"));
        if (dados.isEmpty())
            throw comum::Erro(m_tipo + QStringLiteral(" vazio"));
        if (!dados.endsWith('\n')) {
            m_linha = int(dados.count('\n')) + 1;
            erro(QStringLiteral("incompleto (a última linha não termina)"));
        }
        for (qsizetype i = 0; i < dados.size(); ++i) {
            if (dados.at(i) == '\r' || dados.at(i) == '\0') {
                m_linha = int(dados.left(i).count('\n')) + 1;
                erro(QStringLiteral("caractere de controle não permitido"));
            }
        }
        m_linhas = dados.split('\n');
        // Splitting text that ends in "\n" leaves an empty piece at the end: "a\nb\n" gives "a",
        // "b" and "". At least one line remains after removing it, so constLast below has
        // something to return.
        m_linhas.removeLast();
        // The signature line is the last; what it covers is every byte before it.
        const QByteArray ultima = m_linhas.constLast();
        // The extra 1 is the signature line's own "\n". For "a\nbc\n", 5 bytes, the signed part is
        // 5 - 2 - 1 = 2 bytes, "a\n", with its line end included.
        m_assinado = dados.left(dados.size() - ultima.size() - 1);
    }

    // The line being read, from 1: errors about a field's value name the field's line.
    int numero() const { return m_linha; }
    QByteArray assinado() const { return m_assinado; }

    [[noreturn]] void erro(const QString &texto) const
    {
        throw comum::Erro(m_tipo + QStringLiteral(", linha ") + QString::number(numero()) + QStringLiteral(": ") + texto);
    }

    // The next line, which must begin with `campo` and one space; returns the rest.
    QByteArray campo(const QByteArray &nome)
    {
        m_linha = m_i + 1;
        if (m_i >= m_linhas.size())
            erro(QStringLiteral("esperado o campo ") + QString::fromLatin1(nome));
        const QByteArray &l = m_linhas.at(m_i);
        // The space belongs to the match, so a bare "versao" or a longer word beginning with it is
        // refused. The value may still be empty, which the caller has to check.
        if (!l.startsWith(nome + ' '))
            erro(QStringLiteral("esperado o campo ") + QString::fromLatin1(nome));
        ++m_i;
        return l.mid(nome.size() + 1);
    }
    // Looks ahead without consuming, for lines that may repeat or be absent. A misspelled
    // "arquivo" line just ends its loop, and the error then comes from the field expected next.
    bool proximoE(const QByteArray &nome) const
    {
        return m_i < m_linhas.size() && m_linhas.at(m_i).startsWith(nome + ' ');
    }
    void linhaExata(const QByteArray &texto)
    {
        m_linha = m_i + 1;
        if (m_i >= m_linhas.size() || m_linhas.at(m_i) != texto)
            erro(QStringLiteral("esperado \"") + QString::fromLatin1(texto) + QLatin1Char('"'));
        ++m_i;
    }

    // "assinatura <key hex> <signature hex>", the last line.
    void assinatura(QByteArray *chave, QByteArray *sig)
    {
        m_linha = m_i + 1;
        // Lines left unread, or lines after the signature, are refused here. Everything parsed
        // before it therefore lies within the signed bytes.
        if (m_i != m_linhas.size() - 1)
            erro(QStringLiteral("esperada a linha da assinatura, a última"));
        // Split at each single space, so a doubled space yields a third, empty part and is
        // refused.
        const QList<QByteArray> p = campo("assinatura").split(' ');
        if (p.size() != 2)
            erro(QStringLiteral("assinatura mal formada"));
        *chave = Hex(p[0], kTamanhoChavePublica);
        *sig = Hex(p[1], kTamanhoAssinatura);
    }

    QByteArray Hex(const QByteArray &texto, int bytes) const
    {
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]*$"));
        // Checked before decoding because fromHex skips characters that are not hex digits and
        // would return a shorter value. For 32 bytes, exactly 64 digits are required; uppercase is
        // refused, which leaves one spelling for each value.
        if (texto.size() != 2 * bytes || !hex.match(QString::fromLatin1(texto)).hasMatch())
            erro(QString::number(2 * bytes) + QStringLiteral(" dígitos hexadecimais minúsculos esperados"));
        return QByteArray::fromHex(texto);
    }

    qint64 Inteiro(const QByteArray &texto, qint64 minimo, qint64 maximo) const
    {
        // Narrower than toLongLong: "+5", "007" and "-0" do not match, so each number has a single
        // written form. Sixteen digits at most also keep the value well inside qint64.
        static const QRegularExpression num(QStringLiteral("^(0|-?[1-9][0-9]{0,15})$"));
        bool ok = false;
        const qint64 v = texto.toLongLong(&ok);
        if (!num.match(QString::fromLatin1(texto)).hasMatch() || !ok || v < minimo || v > maximo)
            erro(QStringLiteral("número inválido: ") + QString::fromUtf8(texto.left(40)));
        return v;
    }

private:
    QString m_tipo;
    QList<QByteArray> m_linhas;
    QByteArray m_assinado;
    // Index of the next line to read, from 0, while m_linha is the line last asked for, from 1.
    // After the first field both are 1.
    int m_i = 0;
    int m_linha = 1;
};

QString TextoUtf8(const Leitor &l, const QByteArray &b)
{
    const QString t = QString::fromUtf8(b);
    // fromUtf8 replaces invalid bytes instead of failing, so a text that encodes back to other
    // bytes was not valid UTF-8.
    if (t.toUtf8() != b)
        l.erro(QStringLiteral("texto que não é UTF-8"));
    for (const QChar c : t) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            l.erro(QStringLiteral("caractere de controle não permitido"));
    }
    return t;
}

// A path below the base URL: relative, "/" between non-empty parts, none of them "." or "..".
void ConferirCaminho(const Leitor &l, const QString &c)
{
    if (c.isEmpty() || c.startsWith(QLatin1Char('/')) || c.contains(QLatin1Char('\\')) || c.contains(QLatin1Char(':')))
        l.erro(QStringLiteral("caminho inválido: ") + c);
    // The split makes "a//b" and "a/" show an empty part. A folder written with its closing "/"
    // must lose it before it comes here, while "Estavel/PDV/a.exe" passes as it is.
    for (const QString &parte : c.split(QLatin1Char('/'))) {
        if (parte.isEmpty() || parte == QLatin1String(".") || parte == QLatin1String(".."))
            l.erro(QStringLiteral("caminho inválido: ") + c);
    }
}

} // namespace

// The pointer leads into `entradas` itself: it must not be used after the list changes or the
// Manifesto is gone. The lookup is case-sensitive, though LerManifesto refuses paths differing
// only in case.
const EntradaManifesto *Manifesto::entrada(const QString &caminho) const
{
    const auto it = indice.constFind(caminho);
    return it == indice.constEnd() ? nullptr : &entradas.at(it.value());
}

// The order of the calls below is the format. A field added or moved here must change in
// TextoManifesto and in the text LerFases assembles as well.
Manifesto LerManifesto(const QByteArray &dados)
{
    Leitor l(dados, "Manifesto", kMaxManifesto);
    Manifesto m;
    l.linhaExata(kCabecalhoManifesto);
    // Accepts "0", "12" and "1.2"; refuses "01", "1." and "-1". The text is kept beside the number
    // because a double cannot tell "1.2" from "1.20", and TextoManifesto must write back the same
    // bytes.
    static const QRegularExpression versao(QStringLiteral("^(0|[1-9][0-9]{0,8})(\\.[0-9]{1,9})?$"));
    m.versaoTexto = QString::fromLatin1(l.campo("versao"));
    if (!versao.match(m.versaoTexto).hasMatch())
        l.erro(QStringLiteral("versão inválida"));
    m.versao = m.versaoTexto.toDouble();
    m.programa = int(l.Inteiro(l.campo("programa"), -1, 99));
    m.lista = TextoUtf8(l, l.campo("lista"));
    if (m.lista.isEmpty() || m.lista.contains(QLatin1Char('/')) || m.lista.contains(QLatin1Char('\\')))
        l.erro(QStringLiteral("nome de listagem inválido"));
    m.pasta = TextoUtf8(l, l.campo("pasta"));
    if (!m.pasta.endsWith(QLatin1Char('/')))
        l.erro(QStringLiteral("a pasta termina com \"/\""));
    // Tested without its final "/", which would count as an empty part. A folder of just "/"
    // becomes empty and is refused.
    ConferirCaminho(l, m.pasta.chopped(1));
    const QString expira = QString::fromLatin1(l.campo("expira"));
    static const QRegularExpression data(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
    m.expira = QDateTime::fromString(expira, Qt::ISODate).toUTC();
    // Written back the same: "24:00:00" or a day the month lacks is no date of this format.
    if (!data.match(expira).hasMatch() || !m.expira.isValid() || m.expira.toString(Qt::ISODate) != expira)
        l.erro(QStringLiteral("data de expiração inválida"));
    while (l.proximoE("fase")) {
        const QList<QByteArray> p = l.campo("fase").split(' ');
        if (p.size() != 2)
            l.erro(QStringLiteral("esperados percentual e horas"));
        FaseManifesto f;
        f.percentual = int(l.Inteiro(p[0], 1, 100));
        f.horas = int(l.Inteiro(p[1], 0, kMaxHorasFase));
        if (m.fases.size() >= kMaxFases)
            l.erro(QStringLiteral("fases demais"));
        // Shares must rise, while hours may repeat: 10:0 followed by 50:0 is accepted, 10:0
        // followed by 10:24 is not, as its second phase would hold no machine.
        if (!m.fases.isEmpty() && (f.percentual <= m.fases.constLast().percentual || f.horas < m.fases.constLast().horas))
            l.erro(QStringLiteral("cada fase abrange mais máquinas que a anterior, e não antes dela"));
        m.fases.append(f);
    }
    // The last phase at 100 gives every position a phase, since the highest, 9999, is below 100 *
    // 100.
    if (!m.fases.isEmpty() && m.fases.constLast().percentual != 100)
        l.erro(QStringLiteral("a última fase abrange 100% das máquinas"));
    QSet<QString> minusculos;
    while (l.proximoE("arquivo")) {
        const QByteArray resto = l.campo("arquivo");
        const qsizetype a = resto.indexOf(' ');
        // Just the first two spaces separate fields; the path is all that follows, so it may
        // contain spaces itself.
        const qsizetype b = a < 0 ? -1 : resto.indexOf(' ', a + 1);
        if (b < 0)
            l.erro(QStringLiteral("esperados tamanho, SHA-256 e caminho"));
        EntradaManifesto e;
        e.tamanho = l.Inteiro(resto.left(a), 0, qint64(1) << 50);
        e.sha256 = l.Hex(resto.mid(a + 1, b - a - 1), kTamanhoResumo);
        e.caminho = TextoUtf8(l, resto.mid(b + 1));
        ConferirCaminho(l, e.caminho);
        if (m.entradas.size() >= kMaxEntradas)
            l.erro(QStringLiteral("entradas demais"));
        // Paths that differ only in case name one file on the stores' file system.
        if (minusculos.contains(e.caminho.toLower()))
            l.erro(QStringLiteral("caminho repetido: ") + e.caminho);
        minusculos.insert(e.caminho.toLower());
        // Stored before the append, when the list's size is the position the entry is about to
        // take.
        m.indice.insert(e.caminho, int(m.entradas.size()));
        m.entradas.append(e);
    }
    l.assinatura(&m.chave, &m.assinatura);
    m.assinado = l.assinado();
    return m;
}

// Read in the same way as a manifest: version, root key, 1 to 16 release keys, then the signature.
// `chave` is the key the signature line names, which need not be chaveRaiz as far as this reader
// is concerned.
RaizConfianca LerRaiz(const QByteArray &dados)
{
    Leitor l(dados, "Arquivo raiz", kMaxRaiz);
    RaizConfianca r;
    l.linhaExata(kCabecalhoRaiz);
    r.versao = int(l.Inteiro(l.campo("versao"), 1, 1000000));
    r.chaveRaiz = l.Hex(l.campo("chaveRaiz"), kTamanhoChavePublica);
    while (l.proximoE("chaveRelease")) {
        if (r.chavesRelease.size() >= kMaxChavesRelease)
            l.erro(QStringLiteral("chaves de release demais"));
        r.chavesRelease.append(l.Hex(l.campo("chaveRelease"), kTamanhoChavePublica));
    }
    if (r.chavesRelease.isEmpty())
        l.campo("chaveRelease"); // raises, naming the line where the field was expected
    l.assinatura(&r.chave, &r.assinatura);
    r.assinado = l.assinado();
    return r;
}

// Writes the exact form LerManifesto accepts, phases before files and hex in lowercase. A manifest
// that was read gives its `assinado` bytes again. The values are not checked here, so a structure
// filled by hand can produce text the reader refuses.
QByteArray TextoManifesto(const Manifesto &m)
{
    QByteArray t = kCabecalhoManifesto + '\n';
    t += "versao " + m.versaoTexto.toLatin1() + '\n';
    t += "programa " + QByteArray::number(m.programa) + '\n';
    t += "lista " + m.lista.toUtf8() + '\n';
    t += "pasta " + m.pasta.toUtf8() + '\n';
    t += "expira " + m.expira.toUTC().toString(Qt::ISODate).toLatin1() + '\n';
    for (const FaseManifesto &f : m.fases)
        t += "fase " + QByteArray::number(f.percentual) + ' ' + QByteArray::number(f.horas) + '\n';
    for (const EntradaManifesto &e : m.entradas)
        t += "arquivo " + QByteArray::number(e.tamanho) + ' ' + e.sha256.toHex() + ' ' + e.caminho.toUtf8() + '\n';
    return t;
}

QByteArray TextoRaiz(const RaizConfianca &r)
{
    QByteArray t = kCabecalhoRaiz + '\n';
    t += "versao " + QByteArray::number(r.versao) + '\n';
    t += "chaveRaiz " + r.chaveRaiz.toHex() + '\n';
    for (const QByteArray &c : r.chavesRelease)
        t += "chaveRelease " + c.toHex() + '\n';
    return t;
}

// Appended to the result of TextoManifesto or TextoRaiz, it completes the file, including the
// final "\n" that Leitor requires.
QByteArray LinhaAssinatura(const QByteArray &chavePublica, const QByteArray &assinatura)
{
    return "assinatura " + chavePublica.toHex() + ' ' + assinatura.toHex() + '\n';
}

int PosicaoNaLiberacao(const QString &idMaquina)
{
    const QByteArray r = QCryptographicHash::hash(idMaquina.toUtf8(), QCryptographicHash::Sha256);
    // The first four bytes of the hash form a big-endian number: 00 01 00 00 is 65536, which gives
    // position 5536. The quint8 casts stop a byte of 0x80 or more from being sign-extended where
    // char is signed. Changing the hash or the divisor would move machines to other phases in the
    // middle of a rollout.
    const quint32 v = (quint32(quint8(r[0])) << 24) | (quint32(quint8(r[1])) << 16) | (quint32(quint8(r[2])) << 8)
                      | quint32(quint8(r[3]));
    return int(v % 10000);
}

int FaseDaPosicao(const QList<FaseManifesto> &fases, int posicao)
{
    for (qsizetype i = 0; i < fases.size(); ++i) {
        // With shares 1, 10 and 100 the limits are 100, 1000 and 10000, so position 99 gets index
        // 0 and position 100 gets index 1.
        if (posicao < fases.at(i).percentual * 100)
            return int(i);
    }
    // Reached with phases present just when the last share is under 100 or the position is above
    // 9999; the last phase then takes the machine.
    return fases.isEmpty() ? -1 : int(fases.size() - 1);
}

QList<FaseManifesto> LerFases(const QString &texto)
{
    // Checked as the manifest's reader checks them, on the lines they become.
    QByteArray linhas;
    for (const QString &parte : texto.split(QLatin1Char(','))) {
        const QStringList p = parte.trimmed().split(QLatin1Char(':'));
        if (p.size() != 2)
            throw comum::Erro(QStringLiteral("fase inválida (percentual:horas): ") + parte.trimmed());
        // Characters outside Latin-1 become "?", which the number check refuses; a space inside a
        // number makes a third part, refused as well.
        linhas += "fase " + p[0].trimmed().toLatin1() + ' ' + p[1].trimmed().toLatin1() + '\n';
    }
    // The fixed fields only have to pass the form checks, as nothing but `fases` is taken from the
    // result.
    const QByteArray teste = kCabecalhoManifesto + "\nversao 1\nprograma 0\nlista L.txt\npasta P/\nexpira 2000-01-01T00:00:00Z\n"
                             + linhas + "assinatura " + QByteArray(64, '0') + ' ' + QByteArray(128, '0') + '\n';
    try {
        return LerManifesto(teste).fases;
    } catch (const comum::Erro &e) {
        // The message loses its beginning up to the first ": ", because "Manifesto, linha 7" would
        // point into the assembled text, not into what the user typed. Later ": " stay.
        throw comum::Erro(QStringLiteral("fases inválidas (") + texto + QStringLiteral("): ")
                          + e.mensagem().section(QStringLiteral(": "), 1, -1));
    }
}

QString CaminhoRemoto(const QString &pastaRemota, const QString &entrada)
{
    // No separator is added, so pastaRemota must end in "/": "Estavel/" and "PDV\a.exe" give
    // "Estavel/PDV/a.exe".
    QString c = pastaRemota + entrada;
    c.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return c;
}

QString NomeManifesto(const QString &lista)
{
    return QStringLiteral("Manifesto") + lista;
}

QString CaminhoRaizRemota(int versao)
{
    return QStringLiteral("Confianca/Raiz.") + QString::number(versao) + QStringLiteral(".txt");
}

} // namespace launcher
