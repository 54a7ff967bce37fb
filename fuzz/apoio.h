#pragma once

// What every fuzz target shares: a scratch file for the loaders that take a path, and
// a check that stops the run with the input kept when a contract does not hold.

#include <QByteArray>
#include <QFile>
#include <QLocale>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// The regional settings of the stores, whatever the shell had.
inline void PrepararAmbiente()
{
    static const bool pronto = [] {
        qputenv("LC_ALL", "pt_BR.UTF-8");
        return true;
    }();
    (void)pronto;
}

// Writes the input to one file named `nome` in a folder kept for the run; returns its path.
inline QString Arquivo(const QString &nome, const uint8_t *dados, size_t tamanho)
{
    static QTemporaryDir pasta;
    const QString caminho = pasta.filePath(nome);
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "fuzz: não foi possível gravar %s\n", qPrintable(caminho));
        std::abort();
    }
    f.write(reinterpret_cast<const char *>(dados), qint64(tamanho));
    return caminho;
}

inline QByteArray Bytes(const uint8_t *dados, size_t tamanho)
{
    return QByteArray(reinterpret_cast<const char *>(dados), qsizetype(tamanho));
}

[[noreturn]] inline void Falhar(const QString &motivo)
{
    std::fprintf(stderr, "fuzz: contrato violado: %s\n", motivo.toUtf8().replace('\0', "\\0").constData());
    std::abort();
}

inline void Exigir(bool condicao, const QString &motivo)
{
    if (!condicao)
        Falhar(motivo);
}

} // namespace fuzz
