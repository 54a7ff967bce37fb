/*
 * Turns path literals in Windows form into paths on this machine. CaminhoLocal sorts a path by how
 * it starts, picks the base folder and passes the rest to ResolverSemCaixa, which walks it part by
 * part and asks ParteExistente for the spelling on disk. RaizInstalacao reads the environment at
 * each call, so a changed variable counts from the next path on.
 */
#include "platform/raiz.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace plataforma {

namespace {

const QString kPastaRaizWindows = QStringLiteral("Vivivozoza");

QString SemBarraFinal(QString caminho)
{
    // The size test keeps "/" itself. "C:/" does become "C:", and the join in ResolverSemCaixa
    // puts the slash back.
    while (caminho.size() > 1 && caminho.endsWith(QLatin1Char('/')))
        caminho.chop(1);
    return caminho;
}

// An empty result means that nothing in pasta matches parte.
QString ParteExistente(const QString &pasta, const QString &parte)
{
    // The listing below leaves these two out, so they must pass through here.
    if (parte == QLatin1String(".") || parte == QLatin1String(".."))
        return parte;
#ifdef Q_OS_WIN
    // The names match without regard to case already: one look gives the spelling on disk.
    if (!parte.contains(QLatin1Char('*')) && !parte.contains(QLatin1Char('?'))) {
        // FindFirstFileW would expand * and ? as wildcards, so a part holding one goes to the
        // listing below instead.
        WIN32_FIND_DATAW achado;
        const std::wstring nome = QDir::toNativeSeparators(pasta + QLatin1Char('/') + parte).toStdWString();
        HANDLE h = ::FindFirstFileW(nome.c_str(), &achado);
        if (h == INVALID_HANDLE_VALUE)
            return QString();
        ::FindClose(h);
        return QString::fromWCharArray(achado.cFileName);
    }
#else
    // An exact match wins over names that differ only in case; among those, the first in name
    // order is taken.
    if (QFileInfo::exists(pasta + QLatin1Char('/') + parte))
        return parte;
#endif
    const QStringList nomes = QDir(pasta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                        | QDir::NoDotAndDotDot,
                                                    QDir::Name);
    for (const QString &nome : nomes) {
        if (nome.compare(parte, Qt::CaseInsensitive) == 0)
            return nome;
    }
    return QString();
}

} // namespace

QString RaizInstalacao()
{
    QString raiz = qEnvironmentVariable("VIVIVOZOZA_RAIZ");
    if (raiz.isEmpty()) {
#ifdef Q_OS_WIN
        raiz = QStringLiteral("C:/Vivivozoza");
#else
        raiz = QStringLiteral("/opt/vivivozoza");
#endif
    }
    return SemBarraFinal(QDir::fromNativeSeparators(raiz));
}

QString ResolverSemCaixa(const QString &base, const QString &relativo)
{
    QString atual = SemBarraFinal(base);
    QString rel = relativo;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList partes = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool procurando = true;
    for (const QString &parte : partes) {
        QString nome = parte;
        if (procurando) {
            const QString existente = ParteExistente(atual, parte);
            if (existente.isEmpty())
                procurando = false; // nothing below a missing folder can exist
            else
                nome = existente;
        }
        // For the base "/" the join starts from an empty string, so tmp gives "/tmp" and not
        // "//tmp".
        atual = (atual == QLatin1String("/") ? QString() : atual) + QLatin1Char('/') + nome;
    }
    // split dropped a final slash; it is put back for callers that wrote a folder that way.
    if (rel.endsWith(QLatin1Char('/')) && !partes.isEmpty())
        atual += QLatin1Char('/');
    return atual;
}

QString CaminhoLocal(const QString &caminho)
{
    QString c = caminho;
    c.replace(QLatin1Char('\\'), QLatin1Char('/'));

    static const QRegularExpression unidade(QStringLiteral("^[A-Za-z]:/?"));
    const QRegularExpressionMatch m = unidade.match(c);
    if (m.hasMatch()) {
        QString resto = c.mid(m.capturedLength());
        // For "C:\Vivivozoza\PDV\x.txt" resto is "Vivivozoza/PDV/x.txt" and barra is 10, so
        // "PDV/x.txt" is looked up under the root. The drive letter plays no part in this test.
        const int barra = resto.indexOf(QLatin1Char('/'));
        const QString primeira = barra < 0 ? resto : resto.left(barra);
        if (primeira.compare(kPastaRaizWindows, Qt::CaseInsensitive) == 0)
            return ResolverSemCaixa(RaizInstalacao(), barra < 0 ? QString() : resto.mid(barra + 1));
#ifdef Q_OS_WIN
        return ResolverSemCaixa(c.left(2).toUpper() + QLatin1Char('/'), resto); // the drive itself
#else
        return ResolverSemCaixa(QStringLiteral("/"), resto);
#endif
    }
    // The text as given is tested, not c: "/tmp/x" is native, whereas "\PDV\x" has become "/PDV/x"
    // in c and belongs under the installation root.
    if (caminho.startsWith(QLatin1Char('/')))
        return ResolverSemCaixa(QStringLiteral("/"), c);
    return ResolverSemCaixa(RaizInstalacao(), c);
}

} // namespace plataforma
