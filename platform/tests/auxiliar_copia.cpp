// auxiliar_copia ORIGEM DESTINO VEZES: copies ORIGEM to DESTINO.N with plataforma::CopiarArquivo,
// each copy on a thread of its own that then ends, as the launcher's checks and the installer's
// steps do; exit 0 when every copy holds the source's bytes. tst_arquivos runs it with the heap
// checked (under wine, whose heap reports a block freed twice or a pointer into freed memory).
#include "platform/arquivos.h"

#include <QCoreApplication>
#include <QFile>

#include <thread>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 4)
        return 2;
    QFile f(a.at(1));
    if (!f.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray esperado = f.readAll();
    int erradas = 0;
    for (int i = 0; i < a.at(3).toInt(); ++i) {
        const QString destino = a.at(2) + QLatin1Char('.') + QString::number(i);
        std::thread t([&] {
            try {
                plataforma::CopiarArquivo(a.at(1), destino, {});
            } catch (...) {
                ++erradas;
            }
        });
        t.join();
        QFile c(destino);
        if (!c.open(QIODevice::ReadOnly) || c.readAll() != esperado)
            ++erradas;
    }
    return erradas == 0 ? 0 : 1;
}
