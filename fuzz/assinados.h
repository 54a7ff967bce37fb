#pragma once

// What the targets of the two signed files of a release share: the form of a refusal, and
// where a path of the manifest may lead.

#include "fuzz/apoio.h"

#include <QDir>
#include <QRegularExpression>

namespace fuzz {

// A refusal names the file and, unless it is about the whole file, the line, which exists.
inline void ConferirRecusa(const QString &mensagem, const QString &tipo, const QByteArray &dados)
{
    static const QRegularExpression forma(QStringLiteral("^(Manifesto|Arquivo raiz)(, linha (\\d+): .+| maior que \\d+ bytes| vazio)$"));
    const QRegularExpressionMatch m = forma.match(mensagem);
    Exigir(m.hasMatch() && m.captured(1) == tipo, QStringLiteral("recusa sem arquivo ou linha: ") + mensagem);
    if (m.captured(3).isEmpty())
        return;
    const qsizetype linha = m.captured(3).toLongLong();
    Exigir(linha >= 1 && linha <= dados.count('\n') + 1, QStringLiteral("linha que não existe: ") + mensagem);
}

// A path below a folder, as the launcher joins it: it stays there, on this system and on the
// stores' (no drive, no backslash).
inline void ConferirCaminho(const QString &caminho)
{
    const QString base = QStringLiteral("/base/Update");
    const QString junto = QDir::cleanPath(base + QLatin1Char('/') + caminho);
    Exigir(junto.startsWith(base + QLatin1Char('/')) && junto.size() > base.size() + 1,
           QStringLiteral("caminho fora da pasta: ") + caminho);
    Exigir(!caminho.contains(QLatin1Char('\\')) && !caminho.contains(QLatin1Char(':')),
           QStringLiteral("caminho com unidade ou barra invertida: ") + caminho);
}

} // namespace fuzz
