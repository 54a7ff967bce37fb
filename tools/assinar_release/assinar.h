#pragma once

#include <QByteArray>
#include <QString>

// The maker's side of release signatures: a key pair and a signed release tree.
namespace ferramentas {

struct ParDeChaves
{
    QByteArray publica; // 32 bytes
    QByteArray secreta; // 64 bytes
};

ParDeChaves GerarChaves();
// Secret-key file: 128 hexadecimal digits and a line break. Raises comum::Erro.
void GravarChaveSecreta(const QString &arquivo, const QByteArray &secreta);
QByteArray LerChaveSecreta(const QString &arquivo);
// Signs every file below `pasta` (".sig" files excepted): each gets its signature beside
// it as file name + ".sig". Returns how many files were signed. Raises comum::Erro.
int AssinarArvore(const QString &pasta, const QByteArray &secreta);

} // namespace ferramentas
