#include "tools/assinar_release/assinar.h"

#include "common/erro.h"
#include "common/texto.h"
#include "launcher/nucleo/assinatura.h"

#include <QDirIterator>
#include <QFile>

namespace ferramentas {

ParDeChaves GerarChaves()
{
    ParDeChaves p;
    launcher::GerarParDeChaves(&p.publica, &p.secreta);
    return p;
}

void GravarChaveSecreta(const QString &arquivo, const QByteArray &secreta)
{
    comum::GravarArquivo(arquivo, secreta.toHex() + '\n');
    QFile::setPermissions(arquivo, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QByteArray LerChaveSecreta(const QString &arquivo)
{
    const QByteArray texto = comum::LerArquivo(arquivo).trimmed();
    const QByteArray chave = QByteArray::fromHex(texto);
    if (texto.size() != 2 * launcher::kTamanhoChaveSecreta || chave.size() != launcher::kTamanhoChaveSecreta)
        throw comum::Erro(arquivo + QStringLiteral(": chave secreta inválida (esperados 128 dígitos hexadecimais)"));
    return chave;
}

int AssinarArvore(const QString &pasta, const QByteArray &secreta)
{
    int n = 0;
    QDirIterator it(pasta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList arquivos;
    while (it.hasNext()) {
        const QString arq = it.next();
        if (!arq.endsWith(QLatin1String(".sig")))
            arquivos << arq;
    }
    for (const QString &arq : arquivos) {
        comum::GravarArquivo(arq + QStringLiteral(".sig"), launcher::AssinarArquivo(arq, secreta));
        ++n;
    }
    return n;
}

} // namespace ferramentas
