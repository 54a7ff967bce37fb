/*
 * Turns a command word and its operands into calls on the ferramentas functions and prints what
 * they yield: the new public key for one command, the paths written for the others. main tries the
 * commands in turn, each guarded by its word and its number of arguments, and the branch that
 * matches returns its own exit code. Arguments that fit no branch reach the usage text and code 2,
 * while exceptions meet in one handler that prints the message and returns 1.
 */
#include "platform/erro.h"
#include "common/texto.h"
#include "tools/assinar_release/assinar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

const char *const kUso
    = "uso:\n"
      "  assinar_release chave <arquivo da chave secreta>\n"
      "      gera um par de chaves (raiz ou release) e imprime a chave pública\n"
      "  assinar_release raiz <chave secreta do assinante> <versão> <chave raiz seguinte> <chave de release>... -o <arquivo>\n"
      "      arquivo raiz da versão; as chaves públicas em hexadecimal ou pelo arquivo da chave secreta\n"
      "  assinar_release manifesto <chave secreta de release> <pasta da release> <lista> <pasta remota> <programa> <versão> <dias> [--fases P:H,...]\n"
      "      manifesto de uma listagem (lista \"InstallPDV.txt\", pasta remota \"Estavel/\", programa 0)\n"
      "  assinar_release release <chave secreta de release> <pasta da release> <versão> <dias> [--fases P:H,...]\n"
      "      todos os manifestos da release: cada listagem com cada canal presente\n"
      "  --fases: liberação em fases, percentual acumulado das máquinas e horas depois de \"data_release\";\n"
      "      \"1:0,10:24,100:72\" = 1% já, 10% depois de 24 h, todas depois de 72 h\n";

// The whole text must be a decimal number that fits an int: "30" gives 30, while "30d" or an empty
// argument throws and ends the command with code 1.
int Numero(const QString &texto, const char *nome)
{
    bool ok = false;
    const int n = texto.toInt(&ok);
    if (!ok)
        throw comum::Erro(QStringLiteral("%1 inválido: %2").arg(QString::fromLatin1(nome), texto));
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream saida(stdout), erro(stderr);
    QStringList args = app.arguments().mid(1);
    const QString cmd = args.value(0);
    try {
        // The rollout's phases, for the two commands that write manifests.
        QList<launcher::FaseManifesto> fases;
        // Found only as the last two arguments, and cut off so that the counts below hold:
        // "release" with phases has 7 arguments here and 5 afterwards.
        if (args.size() >= 2 && args[args.size() - 2] == QLatin1String("--fases")
            && (cmd == QLatin1String("manifesto") || cmd == QLatin1String("release"))) {
            fases = launcher::LerFases(args.last());
            args = args.mid(0, args.size() - 2);
        }
        if (cmd == QLatin1String("chave") && args.size() == 2) {
            const ferramentas::ParDeChaves par = ferramentas::GerarChaves();
            // Stored before the public half is printed, so a failed write leaves no printed key
            // without its file.
            ferramentas::GravarChaveSecreta(args[1], par.secreta);
            saida << par.publica.toHex() << Qt::endl;
            return 0;
        }
        if (cmd == QLatin1String("raiz") && args.size() >= 7 && args[args.size() - 2] == QLatin1String("-o")) {
            QList<QByteArray> release;
            for (const QString &c : args.mid(4, args.size() - 6))
                release << ferramentas::ChavePublica(c);
            const QByteArray raiz = ferramentas::CriarRaiz(Numero(args[2], "versão"), ferramentas::ChavePublica(args[3]),
                                                           release, ferramentas::LerChaveSecreta(args[1]));
            const QString destino = args.last();
            QDir().mkpath(QFileInfo(destino).absolutePath());
            comum::GravarArquivo(destino, raiz);
            saida << destino << Qt::endl;
            return 0;
        }
        if (cmd == QLatin1String("manifesto") && args.size() == 8) {
            ferramentas::DadosManifesto d;
            d.lista = args[3];
            d.pasta = args[4];
            d.programa = Numero(args[5], "programa");
            d.versao = args[6];
            d.expira = QDateTime::currentDateTimeUtc().addDays(Numero(args[7], "dias"));
            d.fases = fases;
            saida << ferramentas::GravarManifesto(args[2], d, ferramentas::LerChaveSecreta(args[1])) << Qt::endl;
            return 0;
        }
        if (cmd == QLatin1String("release") && args.size() == 5) {
            const QStringList feitos = ferramentas::AssinarRelease(args[2], args[3], Numero(args[4], "dias"),
                                                                   ferramentas::LerChaveSecreta(args[1]), fases);
            for (const QString &f : feitos)
                saida << f << Qt::endl;
            // No manifest written counts as a failure for the calling script, even though nothing
            // was thrown.
            return feitos.isEmpty() ? 1 : 0;
        }
    } catch (const std::exception &e) {
        erro << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    erro << kUso;
    return 2;
}
