/*
 * Finds which of a store's logs exist and merges them into one list of lines. The first function
 * yields the sources; the second cuts each file into entries, sorts the entries rather than the
 * lines, and flattens them again. A message of several lines therefore stays whole wherever its
 * time stamp places it.
 */
#include "tools/loja/registros.h"

#include "platform/erro.h"
#include "common/texto.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace ferramentas {

namespace {

struct Entrada
{
    QDateTime quando; // invalid: before the file's first time stamp
    int fonte = 0;
    int ordem = 0;
    QStringList linhas;
};

} // namespace

QList<FonteRegistro> RegistrosDaLoja(const QString &pasta)
{
    const QDir d(pasta);
    // The order here decides ties: for the same second, a launcher entry precedes a synchroniser
    // one.
    const QList<FonteRegistro> todas{
        {QStringLiteral("launcher"), d.filePath(QStringLiteral("raiz/log_launcher.txt")), false},
        {QStringLiteral("terminal"), d.filePath(QStringLiteral("raiz/PDV/logMirtanaModule.txt")), false},
        {QStringLiteral("sincronizador"), d.filePath(QStringLiteral("raiz/PDV/log_mirtanasync.txt")), false},
        {QStringLiteral("PDV"), d.filePath(QStringLiteral("pdv/saida.txt")), true},
    };
    QList<FonteRegistro> r;
    for (const FonteRegistro &f : todas) {
        if (QFileInfo(f.arquivo).isFile())
            r << f;
    }
    return r;
}

QStringList JuntarRegistros(const QList<FonteRegistro> &fontes)
{
    // The group leaves out the bracket, so the capture fits the date format parsed below.
    static const QRegularExpression carimbo(QStringLiteral("^\\[(\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d)"));
    QList<Entrada> entradas;
    for (int f = 0; f < fontes.size(); ++f) {
        QString texto;
        try {
            const QByteArray bytes = comum::LerArquivo(fontes.at(f).arquivo);
            texto = fontes.at(f).utf8 ? QString::fromUtf8(bytes) : comum::DecodificarTexto(bytes).texto;
        } catch (const comum::Erro &e) {
            // The notice stands in for the log's text; having no stamp, it sorts to the front, and
            // the other logs are still read.
            texto = QStringLiteral("(não lido: %1)").arg(e.mensagem());
        }
        int ordem = 0;
        for (const QString &linha : comum::DividirLinhas(texto)) {
            const QRegularExpressionMatch m = carimbo.match(linha);
            // An unstamped line opens an entry only as its file's first line; otherwise it would
            // join the previous file's last entry. The empty check also guards last().
            if (m.hasMatch() || entradas.isEmpty() || entradas.last().fonte != f) {
                Entrada e;
                e.fonte = f;
                e.ordem = ordem++;
                if (m.hasMatch())
                    e.quando = QDateTime::fromString(m.captured(1), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
                entradas << e;
            }
            // "sincronizador" fills the 13 columns exactly; a longer name would not be cut, only
            // misaligned.
            entradas.last().linhas << fontes.at(f).programa.leftJustified(13) + QLatin1Char(' ') + linha;
        }
    }
    std::stable_sort(entradas.begin(), entradas.end(), [](const Entrada &a, const Entrada &b) {
        if (a.quando.isValid() != b.quando.isValid())
            return !a.quando.isValid();
        if (a.quando != b.quando)
            return a.quando < b.quando;
        return a.fonte != b.fonte ? a.fonte < b.fonte : a.ordem < b.ordem;
    });
    QStringList r;
    for (const Entrada &e : std::as_const(entradas))
        r << e.linhas;
    return r;
}

} // namespace ferramentas
