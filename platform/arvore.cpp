/*
 * Walks a folder tree depth first using open descriptors and names relative to them, which spares
 * the system from resolving full paths again. PercorrerArvore opens the root and Listar recurses,
 * adding to one shared ListagemArvore. The signature grows on every walk, while paths and lists
 * are built only when completa is set. Entries that cannot be opened or queried are left out
 * without an error.
 */
#include "platform/arvore.h"

#include <QFile>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plataforma {

namespace {

bool ComSufixo(const char *nome, size_t tamanho, QLatin1StringView sufixo)
{
    const size_t n = size_t(sufixo.size());
    // The length check keeps the pointer from going before the name. For "nota.XML" and ".xml", 8
    // - 4 puts the comparison at offset 4.
    return tamanho >= n && qstrnicmp(nome + tamanho - n, sufixo.data(), uint(n)) == 0;
}

qint64 Nanos(const struct timespec &t)
{
    // 2 s and 5 ns become 2000000005.
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void Anotar(QByteArray &assinatura, char tipo, const char *nome, size_t tamanho, qint64 a, qint64 b)
{
    assinatura.append(tipo);
    assinatura.append(nome, qsizetype(tamanho));
    // File names cannot contain a zero byte, so it marks where the name ends. A record for "a.xml"
    // takes 1 + 5 + 1 + 16 = 23 bytes.
    assinatura.append('\0');
    assinatura.append(reinterpret_cast<const char *>(&a), sizeof a);
    assinatura.append(reinterpret_cast<const char *>(&b), sizeof b);
}

// One directory read and one status call per file, relative to the open folder: the
// walk is what a search costs once the files are known. Without `completa` only the
// signature is made (no paths, no lists).
void Listar(int fd, const QString &pasta, ListagemArvore &saida, bool completa, QLatin1StringView sufixo)
{
    struct stat st;
    // Listar owns fd from here on and must close it on each way out.
    if (fstat(fd, &st) != 0) {
        close(fd);
        return;
    }
    if (completa)
        saida.pastas.append({pasta, Nanos(st.st_mtim)});
    // No name is needed: a subfolder's name is in the 'S' record before it.
    Anotar(saida.assinatura, 'D', "", 0, Nanos(st.st_mtim), 0);
    // On success the stream owns fd, and closedir closes it; only a failure needs close.
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    while (const dirent *e = readdir(dir)) {
        const char *nome = e->d_name;
        if (nome[0] == '.' && (nome[1] == 0 || (nome[1] == '.' && nome[2] == 0)))
            continue;
        const size_t tamanho = strlen(nome);
        bool pastaFilha = e->d_type == DT_DIR;
        // Some file systems do not report the type. Not following links here keeps a link to a
        // folder from being walked.
        if (e->d_type == DT_UNKNOWN) {
            if (fstatat(dirfd(dir), nome, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            pastaFilha = S_ISDIR(st.st_mode);
        }
        if (pastaFilha) {
            const int filho = openat(dirfd(dir), nome, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (filho >= 0) {
                // 'S' and the later 'U' bracket the subfolder, so a file inside it and one listed
                // after it give different bytes.
                Anotar(saida.assinatura, 'S', nome, tamanho, 0, 0);
                Listar(filho, completa ? pasta + QLatin1Char('/') + QFile::decodeName(QByteArray(nome, qsizetype(tamanho))) : QString(),
                       saida, completa, sufixo);
                saida.assinatura.append('U');
            }
            continue;
        }
        // The suffix is tested first to save a status call on other files. Links to files are
        // followed, so size and time are the target's; links to folders are dropped here.
        if (!ComSufixo(nome, tamanho, sufixo) || fstatat(dirfd(dir), nome, &st, 0) != 0 || S_ISDIR(st.st_mode))
            continue;
        Anotar(saida.assinatura, 'F', nome, tamanho, qint64(st.st_size), Nanos(st.st_mtim));
        if (completa) {
            saida.arquivos.append({pasta + QLatin1Char('/') + QFile::decodeName(QByteArray(nome, qsizetype(tamanho))),
                                   qint64(st.st_size), Nanos(st.st_mtim)});
        }
    }
    closedir(dir);
}
} // namespace

ListagemArvore PercorrerArvore(const QString &pasta, QLatin1StringView sufixo, bool completa)
{
    ListagemArvore saida;
    // Unlike subfolders, the root may itself be a link.
    const int fd = open(QFile::encodeName(pasta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        Listar(fd, pasta, saida, completa, sufixo);
    return saida;
}

qint64 ModificacaoDaPasta(const QString &pasta)
{
    struct stat st;
    if (stat(QFile::encodeName(pasta).constData(), &st) != 0)
        return -1;
    return Nanos(st.st_mtim);
}

} // namespace plataforma
