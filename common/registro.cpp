/*
 * Builds time-stamped log lines and appends them to a log file in the encoding that file already
 * has. Registro works out the path of the older log once, and gravar passes it with the size bound
 * to the append call.
 */
#include "common/registro.h"

#include "common/relogio.h"
#include "common/texto.h"
#include "platform/arquivos.h"

#include <algorithm>

namespace comum {

QString LinhaLog(const QDateTime &quando, const QString &tag, const QString &texto)
{
    return QLatin1Char('[') + quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + tag + texto;
}

QString CaminhoLogAnterior(const QString &caminho)
{
    const qsizetype barra = std::max(caminho.lastIndexOf(QLatin1Char('/')), caminho.lastIndexOf(QLatin1Char('\\')));
    const qsizetype ponto = caminho.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the first character of the file name: "logs.d/log" and ".log" have
    // no extension to keep, so the suffix goes at the end.
    if (ponto <= barra + 1)
        return caminho + QStringLiteral(".anterior");
    return caminho.left(ponto) + QStringLiteral(".anterior") + caminho.mid(ponto);
}

Registro::Registro(QString caminho, QString tag, qint64 limite)
    : m_caminho(std::move(caminho))
    , m_tag(std::move(tag))
    , m_limite(limite)
    , m_anterior(CaminhoLogAnterior(m_caminho))
{
}

void Registro::gravar(const QString &texto) const
{
    const QString linha = LinhaLog(Relogio::agora(), m_tag, texto) + QLatin1String("\r\n");
    plataforma::AcrescentarAoArquivo(m_caminho, [&linha](const QByteArray &inicio) {
        // A file begun in another encoding goes on in that encoding.
        const Codificacao cod = DecodificarTexto(inicio).codificacao;
        // The encoded line starts with a byte order mark in these encodings; left in, it would
        // land in the middle of the log.
        QByteArray bytes = CodificarTexto(linha, cod);
        if (cod == Codificacao::Utf8ComBom)
            bytes.remove(0, 3);
        else if (cod == Codificacao::Utf16LE || cod == Codificacao::Utf16BE)
            bytes.remove(0, 2);
        return bytes;
    }, m_limite, m_anterior);
}

} // namespace comum
