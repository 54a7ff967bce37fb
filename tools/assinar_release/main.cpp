#include "common/erro.h"
#include "tools/assinar_release/assinar.h"

#include <QCoreApplication>
#include <QTextStream>

// assinar_release chave <arquivo da chave secreta>     makes a key pair, prints the public key
// assinar_release assinar <arquivo da chave secreta> <pasta>   signs every file of the tree
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream saida(stdout), erro(stderr);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 2 && args[0] == QLatin1String("chave")) {
            const ferramentas::ParDeChaves par = ferramentas::GerarChaves();
            ferramentas::GravarChaveSecreta(args[1], par.secreta);
            saida << "chavePublicaRelease=" << par.publica.toHex() << Qt::endl;
            return 0;
        }
        if (args.size() == 3 && args[0] == QLatin1String("assinar")) {
            const int n = ferramentas::AssinarArvore(args[2], ferramentas::LerChaveSecreta(args[1]));
            saida << n << " arquivos assinados" << Qt::endl;
            return 0;
        }
    } catch (const comum::Erro &e) {
        erro << e.mensagem() << Qt::endl;
        return 1;
    }
    erro << "uso: assinar_release chave <arquivo da chave secreta>\n"
            "     assinar_release assinar <arquivo da chave secreta> <pasta da release>"
         << Qt::endl;
    return 2;
}
