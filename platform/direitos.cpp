#include "platform/direitos.h"
#include "platform/erro.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

// Here the owner stands for the administrators and the system account (the installation
// belongs to the account that installed it), "others" for the machine's users; the group
// gets what the users get.
namespace plataforma {

namespace {

[[noreturn]] void Falhar(const QString &caminho, int erro)
{
    throw comum::Erro("Não foi possível ajustar os direitos de " + caminho + ": " + QString::fromLocal8Bit(std::strerror(erro)));
}

mode_t Modo(bool pasta, bool executavel, AcessoUsuarios acesso)
{
    const bool x = pasta || executavel;
    mode_t m = S_IRUSR | S_IWUSR | (x ? S_IXUSR : 0);
    switch (acesso) {
    case AcessoUsuarios::Nenhum:
        break;
    case AcessoUsuarios::Leitura:
        m |= S_IRGRP | S_IROTH | (x ? S_IXGRP | S_IXOTH : 0);
        break;
    case AcessoUsuarios::Modificacao:
        m |= S_IRGRP | S_IROTH | S_IWGRP | S_IWOTH | (x ? S_IXGRP | S_IXOTH : 0);
        break;
    }
    return m;
}

void Aplicar(const QString &caminho, AcessoUsuarios acesso)
{
    const QByteArray c = QFile::encodeName(caminho);
    struct stat st {};
    if (::lstat(c.constData(), &st) != 0)
        Falhar(caminho, errno);
    if (S_ISLNK(st.st_mode))
        return; // a link's own mode means nothing; what it names is set where it lies
    const bool pasta = S_ISDIR(st.st_mode);
    const mode_t modo = Modo(pasta, (st.st_mode & S_IXUSR) != 0, acesso);
    if ((st.st_mode & 07777) != modo && ::chmod(c.constData(), modo) != 0)
        Falhar(caminho, errno);
}

} // namespace

void DefinirDireitos(const QString &caminho, AcessoUsuarios acesso)
{
    Aplicar(caminho, acesso);
    if (!QFileInfo(caminho).isDir() || QFileInfo(caminho).isSymLink())
        return;
    QDirIterator it(caminho, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        Aplicar(it.next(), acesso);
}

namespace {

Direitos DoModo(mode_t modo)
{
    struct stat st {};
    st.st_mode = modo;
    Direitos d;
    d.protegido = true;
    d.heranca = true;
    d.administradoresTotal = d.sistemaTotal = (st.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR);
    const bool le = (st.st_mode & S_IROTH) != 0, escreve = (st.st_mode & S_IWOTH) != 0;
    d.usuarios = escreve ? AcessoUsuarios::Modificacao : le ? AcessoUsuarios::Leitura : AcessoUsuarios::Nenhum;
    // The group must not give more than the users get.
    d.outros = ((st.st_mode & S_IWGRP) != 0) != escreve || ((st.st_mode & S_IRGRP) != 0) != le;
    return d;
}

} // namespace

Direitos LerDireitos(const QString &caminho)
{
    struct stat st {};
    if (::stat(QFile::encodeName(caminho).constData(), &st) != 0)
        throw comum::Erro("Não foi possível ler os direitos de " + caminho + ": "
                                  + QString::fromLocal8Bit(std::strerror(errno)));
    return DoModo(st.st_mode);
}

Direitos DireitosMontados(AcessoUsuarios acesso, bool pasta)
{
    return DoModo(Modo(pasta, false, acesso));
}

} // namespace plataforma
