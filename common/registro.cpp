#include "common/registro.h"

#include "common/relogio.h"
#include "common/texto.h"

#include <QFile>

namespace comum {

QString LinhaLog(const QDateTime &quando, const QString &tag, const QString &texto)
{
    return QLatin1Char('[') + quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + tag + texto;
}

Registro::Registro(QString caminho, QString tag)
    : m_caminho(std::move(caminho))
    , m_tag(std::move(tag))
{
}

void Registro::gravar(const QString &texto) const
{
    QFile f(m_caminho);
    if (!f.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return;
    // A file begun in another encoding goes on in that encoding.
    f.seek(0);
    Codificacao cod = DecodificarTexto(f.read(3)).codificacao;
    const QString linha = LinhaLog(Relogio::agora(), m_tag, texto) + QLatin1String("\r\n");
    QByteArray bytes = CodificarTexto(linha, cod);
    if (cod == Codificacao::Utf8ComBom)
        bytes.remove(0, 3);
    else if (cod == Codificacao::Utf16LE || cod == Codificacao::Utf16BE)
        bytes.remove(0, 2);
    f.write(bytes);
}

} // namespace comum
