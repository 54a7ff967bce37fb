#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text files as the stores' Windows programs write them: a UTF-8 or UTF-16 byte-order
// mark selects that encoding, anything else is the 8-bit code page Windows-1252.
namespace comum {

enum class Codificacao {
    Windows1252,
    Utf8ComBom,
    Utf16LE,
    Utf16BE,
    Utf8, // no mark; only ever chosen for writing
};

struct TextoLido
{
    QString texto;
    Codificacao codificacao = Codificacao::Windows1252;
};

TextoLido DecodificarTexto(const QByteArray &bytes);
QByteArray CodificarTexto(const QString &texto, Codificacao codificacao);

QString DecodificarWindows1252(const QByteArray &bytes);
// Characters outside the code page become "?", as Windows does.
QByteArray CodificarWindows1252(const QString &texto);

// Splits at CR LF, LF or CR; a terminator at the very end makes no empty last line.
QStringList DividirLinhas(const QString &texto);
// Every line followed by CR LF.
QString JuntarLinhas(const QStringList &linhas);

// Whole-file read. Raises comum::Erro naming the file when it cannot be read.
QByteArray LerArquivo(const QString &caminho);
TextoLido LerArquivoTexto(const QString &caminho);

// Whole-file write through a temporary file in the same folder and a rename: readers
// see the old file or the new one, never half of it; every step is checked (write, flush to
// disk, close, rename) and the folder is flushed after the rename. Raises comum::Erro naming
// the file and the reason ("sem espaço em disco" for a full disk); the old file then stays.
void GravarArquivo(const QString &caminho, const QByteArray &conteudo);
void GravarArquivoTexto(const QString &caminho, const QString &texto,
                        Codificacao codificacao = Codificacao::Windows1252);

} // namespace comum
