// The program the tests of the Windows faults end: it takes the system's request to end as
// the store's programs do, and records what it saw in the file it is given:
//   auxiliar_termino encerramento|pedido MARCA
// "encerramento": the orderly end of the synchroniser, the downloader and the launcher;
// "pedido": the request delivered on the main thread, as the order terminal takes it.
// Writes MARCA.pronto once the handlers are in place, "pedido N" when the request arrives
// (N the signal number it was given) and "fim" once its event loop has ended.
#include "platform/encerramento.h"
#include "platform/sinais.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>

namespace {

void Anotar(const QString &arquivo, const QByteArray &linha)
{
    QFile f(arquivo);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        f.write(linha + '\n');
        f.close();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString marca = args.at(2);
    QObject dono;
    if (args.at(1) == QLatin1String("encerramento")) {
        plataforma::InstalarEncerramento();
        QObject::connect(&plataforma::AvisoEncerramento::instancia(), &plataforma::AvisoEncerramento::pedido, &dono,
                         [marca] { Anotar(marca, "pedido 15"); });
    } else {
        plataforma::AoPedirTermino(&dono, [marca](int sinal) {
            Anotar(marca, "pedido " + QByteArray::number(sinal));
            QCoreApplication::quit();
        });
    }
    Anotar(marca + QStringLiteral(".pronto"), "pronto");
    const int rc = app.exec();
    Anotar(marca, "fim");
    return rc;
}
