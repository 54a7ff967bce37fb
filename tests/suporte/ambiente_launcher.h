#pragma once

// What the launcher tests share: an installation root in a temporary folder, settings,
// stand-in programs that record how they were started, and a release signing key.

#include "platform/erro.h"
#include "common/ini.h"
#include "common/texto.h"
#include "launcher/nucleo/assinatura.h"
#include "launcher/nucleo/configuracao.h"
#include "launcher/nucleo/manifesto.h"
#include "tools/assinar_release/assinar.h"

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
        // The root key is set at its old place: the launcher moves it again at its next start.
        if (chave == QLatin1String("chavePublicaRelease"))
            QFile::remove(launcher::CaminhoChaveRaiz(ini()));
    }

    // Settings that every test needs: no waits, short transfers, the test key.
    void configBasica()
    {
        config(QStringLiteral("esperaMs"), QStringLiteral("0"));
        config(QStringLiteral("esperaConexaoWebMs"), QStringLiteral("0"));
        config(QStringLiteral("tempoLimiteHttpMs"), QStringLiteral("5000"));
        // A started downloader polls at once (a store draws its first poll within an interval).
        config(QStringLiteral("primeiroCicloMaxMs"), QStringLiteral("0"));
        config(QStringLiteral("chavePublicaRelease"), QString::fromLatin1(publica.toHex()));
    }

    // The web database settings that reach a test MariaDB server (ferramentas::ServidorMariaDbTeste
    // or anything with its accessors; a template so that this header needs no server).
    template <class ServidorWeb>
    void configWeb(const ServidorWeb &s)
    {
        config(QStringLiteral("webHost"), s.host());
        config(QStringLiteral("webArquivoCA"), s.arquivoCA());
        config(QStringLiteral("webPorta"), QString::number(s.porta()));
        config(QStringLiteral("webBanco"), s.banco());
        config(QStringLiteral("webUsuario"), s.usuario());
        config(QStringLiteral("webSenha"), s.senha());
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

    // A release file, as the release server and the update folder hold them; the manifest
    // that covers it is made by publicar() or preparar().
    void assinado(const QString &caminho, const QByteArray &conteudo) { Gravar(caminho, conteudo); }

    // Root file 1 on the server tree, signed by the configured root key, naming the release key.
    void publicarRaiz(const QString &srv) const
    {
        Gravar(srv + QStringLiteral("/") + launcher::CaminhoRaizRemota(1),
               ferramentas::CriarRaiz(1, publica, {relPublica}, secreta));
    }

    // The signed manifest of a list of the server tree, as the signing command makes it
    // (the root file beside it): the list and every entry of it found below `pasta`.
    // Entries that leave the tree are left out, so that a list can carry one.
    void publicar(const QString &srv, const QString &lista, const QString &pasta, const QString &versao,
                  int programa = -2, int dias = 30) const
    {
        publicarRaiz(srv);
        launcher::Manifesto m;
        m.versaoTexto = versao;
        m.lista = lista;
        m.pasta = pasta;
        m.programa = programa != -2 ? programa
                     : pasta == QLatin1String("Mirtana/") ? 2
                     : pasta == QLatin1String("Beta/")    ? 1
                                                          : 0;
        m.expira = QDateTime::currentDateTimeUtc().addDays(dias);
        const QString nomeLista = QStringLiteral("ListaArquivos") + lista;
        Incluir(m, nomeLista, srv + QLatin1Char('/') + nomeLista);
        for (const QString &e : comum::DividirLinhas(QString::fromUtf8(Ler(srv + QLatin1Char('/') + nomeLista)))) {
            const QString remoto = launcher::CaminhoRemoto(pasta, e);
            if (!remoto.split(QLatin1Char('/')).contains(QStringLiteral("..")))
                Incluir(m, remoto, srv + QLatin1Char('/') + remoto);
        }
        Complementar(m, srv);
        Gravar(srv + QLatin1Char('/') + pasta + launcher::NomeManifesto(lista), Assinado(m));
    }

    // The maker's manifests also cover the tools and the suite's programs that the release
    // tree or this installation has, beyond what the list names (the launcher checks each of
    // them before running it): added after the list's own line, so the list's entries stay last.
    void Complementar(launcher::Manifesto &m, const QString &srv = QString()) const
    {
        QList<launcher::EntradaManifesto> extras;
        auto tem = [&m, &extras](const QString &remoto) {
            for (const auto *l : {&m.entradas, &extras}) {
                for (const launcher::EntradaManifesto &e : *l) {
                    if (e.caminho.compare(remoto, Qt::CaseInsensitive) == 0)
                        return true;
                }
            }
            return false;
        };
        auto incluir = [&](const QString &remoto, const QStringList &arquivos) {
            if (tem(remoto))
                return;
            for (const QString &arquivo : arquivos) {
                if (QFileInfo(arquivo).isFile()) {
                    launcher::Manifesto um;
                    Incluir(um, remoto, arquivo);
                    extras.append(um.entradas);
                    return;
                }
            }
        };
        for (const QString &f : QDir(em(QStringLiteral("Ferramentas"))).entryList(QDir::Files))
            incluir(QStringLiteral("Ferramentas/") + f, {srv + QStringLiteral("/Ferramentas/") + f, em(QStringLiteral("Ferramentas/") + f)});
        if (!srv.isEmpty()) {
            for (const QString &f : QDir(srv + QStringLiteral("/Ferramentas")).entryList(QDir::Files))
                incluir(QStringLiteral("Ferramentas/") + f, {srv + QStringLiteral("/Ferramentas/") + f});
        }
        for (const char *programa : {"brelsys_downloader.exe", "PDV/devedid_ezid.exe", "PDV/mirtana_module.exe",
                                     "Brelsys_launcher.exe"}) {
            const QString rel = QString::fromLatin1(programa);
            incluir(m.pasta + rel, {srv.isEmpty() ? QString() : srv + QLatin1Char('/') + m.pasta + rel, em(rel)});
        }
        for (qsizetype i = 0; i < extras.size(); ++i)
            m.entradas.insert(qMin<qsizetype>(1 + i, m.entradas.size()), extras[i]);
    }

    static void Incluir(launcher::Manifesto &m, const QString &remoto, const QString &arquivo)
    {
        if (!QFileInfo(arquivo).isFile())
            return;
        for (const launcher::EntradaManifesto &e : std::as_const(m.entradas)) {
            if (e.caminho == remoto)
                return;
        }
        launcher::EntradaManifesto e;
        e.caminho = remoto;
        e.tamanho = QFileInfo(arquivo).size();
        e.sha256 = launcher::ResumoDoArquivo(arquivo);
        m.entradas.append(e);
    }

    QByteArray Assinado(const launcher::Manifesto &m) const
    {
        const QByteArray texto = launcher::TextoManifesto(m);
        return texto + launcher::LinhaAssinatura(relPublica, launcher::Assinar(texto, relSecreta));
    }

    // The manifest the downloader stages with the files of "Update": every entry of the
    // list found there (and the list itself from the root), signed by the release key; the
    // root file kept by the installation.
    // Entries not staged are taken from the server tree `srv` (files the launcher downloads).
    void preparar(const QString &lista, const QString &pasta, const QString &versao, const QStringList &entradas,
                  const QString &srv = QString(), int programa = 0,
                  const QList<launcher::FaseManifesto> &fases = {}) const
    {
        Gravar(em(QStringLiteral("Confianca/Raiz.1.txt")), ferramentas::CriarRaiz(1, publica, {relPublica}, secreta));
        launcher::Manifesto m;
        m.versaoTexto = versao;
        m.programa = programa;
        m.lista = lista;
        m.pasta = pasta;
        m.expira = QDateTime::currentDateTimeUtc().addDays(30);
        m.fases = fases;
        auto incluir = [&m](const QString &remoto, const QString &arquivo) { Incluir(m, remoto, arquivo); };
        const QString nomeLista = QStringLiteral("ListaArquivos") + lista;
        incluir(nomeLista, QFileInfo(em(nomeLista)).isFile() ? em(nomeLista) : srv + QLatin1Char('/') + nomeLista);
        for (const QString &entrada : entradas) {
            QString e = QString(entrada).replace('\\', '/');
            if (e.endsWith(QLatin1String(".fsql")) && !QFileInfo(em(QStringLiteral("Update/") + e)).isFile())
                e = e.chopped(4) + QStringLiteral("sql");
            if (QFileInfo(em(QStringLiteral("Update/") + e)).isFile())
                incluir(launcher::CaminhoRemoto(pasta, e), em(QStringLiteral("Update/") + e));
            else if (!srv.isEmpty())
                incluir(launcher::CaminhoRemoto(pasta, e), srv + QLatin1Char('/') + pasta + e);
        }
        Complementar(m, srv);
        Gravar(em(QStringLiteral("Update/") + launcher::NomeManifesto(lista)), Assinado(m));
    }

    // Root key (the setting) and release key (named by the root file).
    QByteArray publica, secreta, relPublica, relSecreta;

private:
    void GerarChave()
    {
        launcher::GerarParDeChaves(&publica, &secreta);
        launcher::GerarParDeChaves(&relPublica, &relSecreta);
    }

    QTemporaryDir m_dir;
};

} // namespace teste
