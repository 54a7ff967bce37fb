#pragma once

// What the launcher tests share: an installation root in a temporary folder, settings,
// stand-in programs that record how they were started, and a release signing key.

#include "common/erro.h"
#include "common/ini.h"
#include "common/texto.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/configuracao.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace teste {

inline void Gravar(const QString &caminho, const QByteArray &conteudo)
{
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    QFile f(caminho);
    if (f.open(QIODevice::WriteOnly))
        f.write(conteudo);
}

inline QByteArray Ler(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Instalacao
{
public:
    Instalacao()
    {
        qputenv("VIVIVOZOZA_RAIZ", raiz().toUtf8());
        QDir().mkpath(raiz());
        GerarChave();
    }

    QString raiz() const { return m_dir.path() + QStringLiteral("/Vivivozoza"); }
    QString fora() const { return m_dir.path(); }
    QString em(const QString &rel) const { return raiz() + QLatin1Char('/') + rel; }
    QString ini() const { return em(QStringLiteral("brelsys.ini")); }
    QString log() const { return QString::fromLatin1(Ler(em(QStringLiteral("log_launcher.txt")))); }
    QString chamadas() const { return m_dir.path() + QStringLiteral("/chamadas.txt"); }

    void config(const QString &chave, const QString &valor)
    {
        comum::ArquivoIni(ini()).gravarTexto(launcher::kSecao, chave, valor);
    }

    // Settings that every test needs: no waits, short transfers, the test key.
    void configBasica()
    {
        config(QStringLiteral("esperaMs"), QStringLiteral("0"));
        config(QStringLiteral("tempoLimiteHttpMs"), QStringLiteral("5000"));
        config(QStringLiteral("chavePublicaRelease"), QString::fromLatin1(publica.toHex()));
    }

    // A program that appends "<its file name> <arguments>" to chamadas.txt.
    void programa(const QString &rel)
    {
        const QString c = em(rel);
        Gravar(c, "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"" + chamadas().toUtf8() + "\"\n");
        QFile::setPermissions(c, QFile::permissions(c) | QFileDevice::ExeOwner);
    }

    // The lines of chamadas.txt once `quantas` have arrived (or after 5 s), sorted.
    QStringList esperarChamadas(int quantas, int prazoMs = 5000) const
    {
        QDeadlineTimer prazo(quantas > 0 ? prazoMs : 300);
        QStringList linhas;
        do {
            linhas = QString::fromUtf8(Ler(chamadas())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (linhas.size() >= quantas)
                break;
            QThread::msleep(20);
        } while (!prazo.hasExpired());
        // Detached starts that should not happen get a moment to show up too.
        QThread::msleep(150);
        linhas = QString::fromUtf8(Ler(chamadas())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &l : linhas)
            l = l.trimmed();
        linhas.sort();
        return linhas;
    }

    // A file and its signature, as the release server and the update folder hold them.
    void assinado(const QString &caminho, const QByteArray &conteudo)
    {
        Gravar(caminho, conteudo);
        Gravar(caminho + QStringLiteral(".sig"), launcher::AssinarArquivo(caminho, secreta));
    }

    QByteArray publica, secreta;

private:
    void GerarChave() { launcher::GerarParDeChaves(&publica, &secreta); }

    QTemporaryDir m_dir;
};

} // namespace teste
