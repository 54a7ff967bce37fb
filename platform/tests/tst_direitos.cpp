#include "platform/direitos.h"
#include "platform/erro.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>


#ifdef Q_OS_WIN
#include <windows.h>
#endif

using plataforma::AcessoUsuarios;

// The installation's layout of rights set on real folders and files and read back from the
// system (on Windows the security descriptor, through GetNamedSecurityInfo): administrators
// and the system account in full, users as each part needs, nothing inherited from above;
// rights changed by hand are put back by setting them again.
class TstDireitos : public QObject
{
    Q_OBJECT

    static void Gravar(const QString &c, const QByteArray &d)
    {
        QDir().mkpath(QFileInfo(c).absolutePath());
        QFile f(c);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(d);
    }

    static QString Descrever(const plataforma::Direitos &d)
    {
        return QString("protegido %1 administradores %2 sistema %3 usuarios %4 outros %5 heranca %6")
            .arg(d.protegido)
            .arg(d.administradoresTotal)
            .arg(d.sistemaTotal)
            .arg(int(d.usuarios))
            .arg(d.outros)
            .arg(d.heranca);
    }

    // Wine keeps a file's rights as its Unix mode only: the descriptor read back is made from
    // the mode, without the access list that was set.
    static bool SoModosDoUnix()
    {
#ifdef Q_OS_WIN
        return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
        return false;
#endif
    }

private slots:
    // What is handed to the system, read back by the same reader: each form of rights is
    // itself and none of the others.
    void direitosMontados()
    {
        for (const AcessoUsuarios a : {AcessoUsuarios::Nenhum, AcessoUsuarios::Leitura, AcessoUsuarios::Modificacao}) {
            for (const bool pasta : {true, false}) {
                const plataforma::Direitos d = plataforma::DireitosMontados(a, pasta);
                for (const AcessoUsuarios b :
                     {AcessoUsuarios::Nenhum, AcessoUsuarios::Leitura, AcessoUsuarios::Modificacao})
                    QVERIFY2(d.conforme(b, pasta) == (a == b), qPrintable(QString("%1 %2 %3: ").arg(int(a)).arg(pasta).arg(int(b)) + Descrever(d)));
            }
        }
    }

    void layoutLidoDeVolta()
    {
        QTemporaryDir dir;
        const QString raiz = dir.filePath("Vivivozoza");
        Gravar(raiz + "/brelsys_downloader.exe", "programa");
        Gravar(raiz + "/brelsys.ini", "[config]\r\n");
        Gravar(raiz + "/Confianca/Raiz.1.txt", "raiz");
        Gravar(raiz + "/PDV/mirtana_module/Comandos/COMANDO1.xml", "<x/>");
        Gravar(raiz + "/PDV/logMirtanaModule.txt", "");
        const QList<QPair<QString, AcessoUsuarios>> partes{
            {raiz, AcessoUsuarios::Leitura},
            {raiz + "/brelsys.ini", AcessoUsuarios::Nenhum},
            {raiz + "/PDV/mirtana_module", AcessoUsuarios::Modificacao},
            {raiz + "/PDV/logMirtanaModule.txt", AcessoUsuarios::Modificacao},
        };
        try {
            for (const auto &[caminho, acesso] : partes) {
                plataforma::DefinirDireitos(caminho, acesso);
            }
            for (const auto &[caminho, acesso] : partes) {
                const plataforma::Direitos d = plataforma::LerDireitos(caminho);
                if (SoModosDoUnix())
                    QEXPECT_FAIL("", "o wine guarda só o modo do Unix, sem a lista de acesso", Continue);
                QVERIFY2(d.conforme(acesso, QFileInfo(caminho).isDir()), qPrintable(caminho + ": " + Descrever(d)));
            }
#ifndef Q_OS_WIN
            // What the folders hold, here in their own modes.
            QCOMPARE(plataforma::LerDireitos(raiz + "/Confianca/Raiz.1.txt").usuarios, AcessoUsuarios::Leitura);
            QCOMPARE(plataforma::LerDireitos(raiz + "/brelsys_downloader.exe").usuarios, AcessoUsuarios::Leitura);
            QCOMPARE(plataforma::LerDireitos(raiz + "/PDV/mirtana_module/Comandos/COMANDO1.xml").usuarios,
                     AcessoUsuarios::Modificacao);
            QCOMPARE(plataforma::LerDireitos(raiz + "/PDV/mirtana_module/Comandos").usuarios, AcessoUsuarios::Modificacao);
#endif
            // Users given more by hand: read back as such, and mended by setting the rights again.
            plataforma::DefinirDireitos(raiz + "/Confianca", AcessoUsuarios::Modificacao);
            QVERIFY(!plataforma::LerDireitos(raiz + "/Confianca").conforme(AcessoUsuarios::Leitura, true));
            plataforma::DefinirDireitos(raiz + "/Confianca", AcessoUsuarios::Leitura);
            if (SoModosDoUnix())
                QEXPECT_FAIL("", "o wine guarda só o modo do Unix, sem a lista de acesso", Continue);
            QVERIFY2(plataforma::LerDireitos(raiz + "/Confianca").conforme(AcessoUsuarios::Leitura, true),
                     qPrintable(Descrever(plataforma::LerDireitos(raiz + "/Confianca"))));
        } catch (const comum::Erro &e) {
            QFAIL(qPrintable(e.mensagem()));
        }
    }

    void caminhoAusente()
    {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(comum::Erro, plataforma::DefinirDireitos(dir.filePath("nada"), AcessoUsuarios::Leitura));
        QVERIFY_THROWS_EXCEPTION(comum::Erro, plataforma::LerDireitos(dir.filePath("nada")));
    }
};

QTEST_GUILESS_MAIN(TstDireitos)
#include "tst_direitos.moc"
