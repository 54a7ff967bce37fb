// disco_esquecido: a file system (FUSE) that keeps every change only as long as a power cut
// would: until the platform's rules make it durable. Data reach the disk with fsync or
// fdatasync of the file (or a write on a file opened with O_SYNC/O_DSYNC); a name created,
// renamed or removed reaches it with fsync of its folder. On a "cut" (a command on its control
// socket) it forgets what was not durable, by one of three rules, and goes on serving what
// survived, as the disk after the reboot:
//   tudo     every undurable change is dropped;
//   prefixo  each file keeps a random prefix of its undurable writes, and the names a random
//            prefix of their undurable changes (the disk wrote some of them, in order; a
//            rename is one change, also across folders);
//   nomes    every name change is kept, no undurable data (the classic zero-length file
//            after a rename whose data were never flushed).
// "sorteio" draws one of the three from the seed. Every choice comes from the seed given with
// the cut, so a cut repeats.
//
//   disco_esquecido FUNDO PONTO_DE_MONTAGEM CONTROLE
// FUNDO is the disk: what it holds at the start is durable; at a clean end (SIGTERM, unmount)
// it holds the tree as it stands (a clean shutdown flushes everything). While mounted it keeps
// the files' contents in FUNDO/.disco_esquecido/. CONTROLE is a Unix socket taking one line per
// command: "corte REGRA SEMENTE", "sincronizar" (everything durable), "pendentes"; each answer
// is one line starting with "ok" or "erro". Prints "montado" on stdout once it serves.
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// What a write or a change of size overwrote: undoing it puts the old size back, then the
// old bytes.
struct Desfazer
{
    off_t posicao = 0;
    std::string antigo;
    off_t tamanhoAntigo = 0;
};

// A change of names made as one step: a rename is one, also from one folder to another (the
// journaled file systems the stores use, NTFS and ext4, never keep half of one); id 0 removes
// the name.
struct Mudanca
{
    uint64_t pasta;
    std::string nome;
    uint64_t id;
};
using MudancaNomes = std::vector<Mudanca>;

struct Nodo
{
    uint64_t id = 0;
    mode_t modo = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    timespec atime{}, mtime{}, ctime{};
    std::string alvo; // of a symbolic link
    int fd = -1;      // the file's current contents
    int nlink = 0;    // names in the current tree
    int duraveis = 0; // names in the durable tree
    int abertos = 0;
    int emEspera = 0; // undurable name changes that name it (a cut may keep them)
    std::vector<Desfazer> pendentes;           // undurable data changes, oldest first
    std::map<std::string, uint64_t> entradas;  // a folder's current names
    std::map<std::string, uint64_t> gravadas;  // a folder's durable names

    bool pasta() const { return S_ISDIR(modo); }
    bool arquivo() const { return S_ISREG(modo); }
};

struct Aberto
{
    uint64_t id = 0;
    int flags = 0;
};

std::mutex g_mutex;
std::string g_fundo, g_trabalho, g_controle;
std::unordered_map<uint64_t, std::unique_ptr<Nodo>> g_nodos;
std::unordered_map<uint64_t, Aberto> g_abertos;
uint64_t g_proximoId = 2, g_proximoAberto = 1;
// The undurable changes of names, oldest first; a folder's fsync makes those that touch it
// durable.
std::vector<MudancaNomes> g_pendNomes;
constexpr uint64_t kRaiz = 1;

timespec Agora()
{
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

std::string Objeto(uint64_t id)
{
    return g_trabalho + "/" + std::to_string(id);
}

Nodo *Buscar(uint64_t id)
{
    auto it = g_nodos.find(id);
    return it == g_nodos.end() ? nullptr : it->second.get();
}

Nodo *Novo(mode_t modo)
{
    auto n = std::make_unique<Nodo>();
    n->id = g_proximoId++;
    n->modo = modo;
    const fuse_context *c = fuse_get_context();
    n->uid = c ? c->uid : 0;
    n->gid = c ? c->gid : 0;
    n->atime = n->mtime = n->ctime = Agora();
    if (S_ISREG(modo)) {
        n->fd = ::open(Objeto(n->id).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (n->fd < 0)
            return nullptr;
    }
    Nodo *p = n.get();
    g_nodos[p->id] = std::move(n);
    return p;
}

void Liberar(uint64_t id);

// A node no name holds, in the current tree or on the disk, and nobody has open, goes.
void Desfazer1(Nodo *n, const Desfazer &d);

void TalvezLiberar(Nodo *n)
{
    if (!n || n->id == kRaiz || n->nlink > 0 || n->duraveis > 0 || n->abertos > 0)
        return;
    if (n->emEspera <= 0) {
        Liberar(n->id);
        return;
    }
    // Nameless and closed, yet a cut may still bring back an undurable name of it: its
    // undurable data go now (they free the disk as a removal does; a cut then shows the file
    // as the disk last had it, one of the outcomes the rules allow).
    for (auto it = n->pendentes.rbegin(); it != n->pendentes.rend(); ++it)
        Desfazer1(n, *it);
    n->pendentes.clear();
}

void Liberar(uint64_t id)
{
    auto it = g_nodos.find(id);
    if (it == g_nodos.end())
        return;
    std::unique_ptr<Nodo> n = std::move(it->second);
    g_nodos.erase(it);
    if (n->fd >= 0) {
        ::close(n->fd);
        ::unlink(Objeto(n->id).c_str());
    }
    for (const auto &[nome, filho] : n->gravadas) {
        (void)nome;
        if (Nodo *f = Buscar(filho)) {
            --f->duraveis;
            TalvezLiberar(f);
        }
    }
}

// The folder and the last name of a path ("/a/b" -> folder of "/a", "b").
int Resolver(const char *caminho, Nodo **nodo)
{
    Nodo *n = Buscar(kRaiz);
    std::string c(caminho);
    size_t i = 0;
    while (i < c.size()) {
        while (i < c.size() && c[i] == '/')
            ++i;
        if (i >= c.size())
            break;
        const size_t fim = c.find('/', i);
        const std::string parte = c.substr(i, fim == std::string::npos ? std::string::npos : fim - i);
        i = fim == std::string::npos ? c.size() : fim;
        if (!n->pasta())
            return -ENOTDIR;
        auto it = n->entradas.find(parte);
        if (it == n->entradas.end())
            return -ENOENT;
        n = Buscar(it->second);
        if (!n)
            return -EIO;
    }
    *nodo = n;
    return 0;
}

int Pai(const char *caminho, Nodo **pai, std::string *nome)
{
    std::string c(caminho);
    while (c.size() > 1 && c.back() == '/')
        c.pop_back();
    const size_t barra = c.rfind('/');
    if (barra == std::string::npos)
        return -EINVAL;
    *nome = c.substr(barra + 1);
    if (nome->empty())
        return -EINVAL;
    const std::string p = barra == 0 ? "/" : c.substr(0, barra);
    const int r = Resolver(p.c_str(), pai);
    if (r != 0)
        return r;
    return (*pai)->pasta() ? 0 : -ENOTDIR;
}

// Changes of names, one undurable step.
void MudarNomes(const MudancaNomes &mudanca)
{
    const timespec agora = Agora();
    for (const Mudanca &m : mudanca) {
        Nodo *pasta = Buscar(m.pasta);
        auto it = pasta->entradas.find(m.nome);
        if (it != pasta->entradas.end()) {
            if (Nodo *antigo = Buscar(it->second))
                --antigo->nlink;
            pasta->entradas.erase(it);
        }
        if (m.id != 0) {
            pasta->entradas[m.nome] = m.id;
            ++Buscar(m.id)->nlink;
        }
        pasta->mtime = pasta->ctime = agora;
    }
    for (const Mudanca &m : mudanca)
        if (m.id != 0)
            ++Buscar(m.id)->emEspera;
    g_pendNomes.push_back(mudanca);
}

// Applies a change to the names on the disk; the nodes it let go are added to `soltos`.
void Gravar1(const MudancaNomes &mudanca, std::vector<uint64_t> &soltos)
{
    for (const Mudanca &m : mudanca) {
        Nodo *pasta = Buscar(m.pasta);
        if (pasta) {
            auto it = pasta->gravadas.find(m.nome);
            if (it != pasta->gravadas.end()) {
                if (Nodo *antigo = Buscar(it->second)) {
                    --antigo->duraveis;
                    soltos.push_back(antigo->id);
                }
                pasta->gravadas.erase(it);
            }
        }
        if (m.id != 0) {
            Nodo *n = Buscar(m.id);
            if (pasta) {
                pasta->gravadas[m.nome] = m.id;
                ++n->duraveis;
            }
            --n->emEspera;
            soltos.push_back(m.id);
        }
    }
}

// The folder's fsync: every change of names that touches it reaches the disk (all of each).
void GravarNomes(Nodo *pasta)
{
    std::vector<uint64_t> soltos;
    std::vector<MudancaNomes> restam;
    for (MudancaNomes &m : g_pendNomes) {
        const bool toca = std::any_of(m.begin(), m.end(), [&](const Mudanca &c) { return c.pasta == pasta->id; });
        if (toca)
            Gravar1(m, soltos);
        else
            restam.push_back(std::move(m));
    }
    g_pendNomes = std::move(restam);
    for (uint64_t id : soltos)
        TalvezLiberar(Buscar(id));
}

off_t Tamanho(const Nodo *n)
{
    struct stat st;
    return n->fd >= 0 && ::fstat(n->fd, &st) == 0 ? st.st_size : 0;
}

// Keeps what a change over [posicao, posicao + n) overwrites, before it is made.
int GuardarDesfazer(Nodo *n, off_t posicao, off_t fim)
{
    Desfazer d;
    d.posicao = posicao;
    d.tamanhoAntigo = Tamanho(n);
    const off_t ate = std::min(fim, d.tamanhoAntigo);
    if (ate > posicao) {
        d.antigo.resize(size_t(ate - posicao));
        ssize_t lidos = ::pread(n->fd, d.antigo.data(), d.antigo.size(), posicao);
        if (lidos < 0)
            return -errno;
        d.antigo.resize(size_t(lidos));
    }
    n->pendentes.push_back(std::move(d));
    return 0;
}

void Desfazer1(Nodo *n, const Desfazer &d)
{
    if (::ftruncate(n->fd, d.tamanhoAntigo) != 0)
        std::perror("disco_esquecido: ftruncate");
    if (!d.antigo.empty() && ::pwrite(n->fd, d.antigo.data(), d.antigo.size(), d.posicao) < 0)
        std::perror("disco_esquecido: pwrite");
}

void Atributos(const Nodo *n, struct stat *st)
{
    std::memset(st, 0, sizeof(*st));
    st->st_ino = n->id;
    st->st_mode = n->modo;
    st->st_uid = n->uid;
    st->st_gid = n->gid;
    st->st_atim = n->atime;
    st->st_mtim = n->mtime;
    st->st_ctim = n->ctime;
    st->st_blksize = 4096;
    if (n->pasta()) {
        st->st_nlink = 2;
        for (const auto &[nome, id] : n->entradas) {
            (void)nome;
            if (const Nodo *f = Buscar(id); f && f->pasta())
                ++st->st_nlink;
        }
        st->st_size = 4096;
    } else {
        st->st_nlink = std::max(1, n->nlink);
        st->st_size = n->arquivo() ? Tamanho(n) : off_t(n->alvo.size());
    }
    st->st_blocks = (st->st_size + 511) / 512;
}

Nodo *DoAberto(fuse_file_info *fi)
{
    if (!fi)
        return nullptr;
    auto it = g_abertos.find(fi->fh);
    return it == g_abertos.end() ? nullptr : Buscar(it->second.id);
}

int NodoDe(const char *caminho, fuse_file_info *fi, Nodo **n)
{
    if (fi && fi->fh) {
        *n = DoAberto(fi);
        return *n ? 0 : -EIO; // opened before a cut: that file is gone with the power
    }
    if (!caminho)
        return -EIO;
    return Resolver(caminho, n);
}

// ---- operations

void *OpInit(fuse_conn_info *conn, fuse_config *cfg)
{
    (void)conn;
    cfg->use_ino = 1;
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->hard_remove = 1;
    cfg->nullpath_ok = 1;
    cfg->kernel_cache = 0;
    cfg->auto_cache = 0;
    return nullptr;
}

int OpGetattr(const char *caminho, struct stat *st, fuse_file_info *fi)
{
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n;
    if (int r = NodoDe(caminho, fi, &n))
        return r;
    Atributos(n, st);
    return 0;
}

int OpReadlink(const char *caminho, char *buf, size_t tam)
{
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n;
    if (int r = Resolver(caminho, &n))
        return r;
    if (!S_ISLNK(n->modo))
        return -EINVAL;
    std::snprintf(buf, tam, "%s", n->alvo.c_str());
    return 0;
}

int Criar(const char *caminho, mode_t modo, Nodo **criado)
{
    Nodo *pai;
    std::string nome;
    if (int r = Pai(caminho, &pai, &nome))
        return r;
    if (pai->entradas.count(nome))
        return -EEXIST;
    Nodo *n = Novo(modo);
    if (!n)
        return -errno;
    MudarNomes({{pai->id, nome, n->id}});
    *criado = n;
    return 0;
}

int OpMknod(const char *caminho, mode_t modo, dev_t)
{
    if (!S_ISREG(modo))
        return -EPERM;
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n;
    return Criar(caminho, modo, &n);
}

int OpMkdir(const char *caminho, mode_t modo)
{
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n;
    return Criar(caminho, modo | S_IFDIR, &n);
}

int OpSymlink(const char *alvo, const char *caminho)
{
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n;
    if (int r = Criar(caminho, S_IFLNK | 0777, &n))
        return r;
    n->alvo = alvo;
    return 0;
}

int Remover(const char *caminho, bool pasta)
{
    Nodo *pai;
    std::string nome;
    if (int r = Pai(caminho, &pai, &nome))
        return r;
    auto it = pai->entradas.find(nome);
    if (it == pai->entradas.end())
        return -ENOENT;
    Nodo *n = Buscar(it->second);
    if (pasta && !n->pasta())
        return -ENOTDIR;
    if (!pasta && n->pasta())
        return -EISDIR;
    if (pasta && !n->entradas.empty())
        return -ENOTEMPTY;
    MudarNomes({{pai->id, nome, 0}});
    n->ctime = Agora();
    TalvezLiberar(n);
    return 0;
}

int OpUnlink(const char *caminho)
{
    std::lock_guard<std::mutex> t(g_mutex);
    return Remover(caminho, false);
}

int OpRmdir(const char *caminho)
{
    std::lock_guard<std::mutex> t(g_mutex);
    return Remover(caminho, true);
}

int OpRename(const char *de, const char *para, unsigned int flags)
{
    if (flags & ~unsigned(RENAME_NOREPLACE))
        return -EINVAL;
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *paiDe, *paiPara;
    std::string nomeDe, nomePara;
    if (int r = Pai(de, &paiDe, &nomeDe))
        return r;
    if (int r = Pai(para, &paiPara, &nomePara))
        return r;
    auto it = paiDe->entradas.find(nomeDe);
    if (it == paiDe->entradas.end())
        return -ENOENT;
    Nodo *n = Buscar(it->second);
    Nodo *alvo = nullptr;
    if (auto a = paiPara->entradas.find(nomePara); a != paiPara->entradas.end()) {
        if (flags & RENAME_NOREPLACE)
            return -EEXIST;
        alvo = Buscar(a->second);
        if (alvo == n)
            return 0;
        if (alvo->pasta() && !n->pasta())
            return -EISDIR;
        if (!alvo->pasta() && n->pasta())
            return -ENOTDIR;
        if (alvo->pasta() && !alvo->entradas.empty())
            return -ENOTEMPTY;
    }
    if (n->pasta()) {
        // Never into itself.
        for (Nodo *p = paiPara;;) {
            if (p == n)
                return -EINVAL;
            if (p->id == kRaiz)
                break;
            Nodo *acima = nullptr;
            for (auto &[id, cand] : g_nodos) {
                (void)id;
                if (cand->pasta())
                    for (auto &[nm, f] : cand->entradas) {
                        (void)nm;
                        if (f == p->id)
                            acima = cand.get();
                    }
            }
            if (!acima)
                break;
            p = acima;
        }
    }
    MudarNomes({{paiPara->id, nomePara, n->id}, {paiDe->id, nomeDe, 0}});
    n->ctime = Agora();
    TalvezLiberar(alvo);
    return 0;
}

int OpLink(const char *de, const char *para)
{
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n;
    if (int r = Resolver(de, &n))
        return r;
    if (n->pasta())
        return -EPERM;
    Nodo *pai;
    std::string nome;
    if (int r = Pai(para, &pai, &nome))
        return r;
    if (pai->entradas.count(nome))
        return -EEXIST;
    MudarNomes({{pai->id, nome, n->id}});
    n->ctime = Agora();
    return 0;
}

int OpChmod(const char *caminho, mode_t modo, fuse_file_info *fi)
{
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n;
    if (int r = NodoDe(caminho, fi, &n))
        return r;
    n->modo = (n->modo & S_IFMT) | (modo & 07777);
    n->ctime = Agora();
    return 0;
}

int OpChown(const char *caminho, uid_t uid, gid_t gid, fuse_file_info *fi)
{
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n;
    if (int r = NodoDe(caminho, fi, &n))
        return r;
    if (uid != uid_t(-1))
        n->uid = uid;
    if (gid != gid_t(-1))
        n->gid = gid;
    n->ctime = Agora();
    return 0;
}

int MudarTamanho(Nodo *n, off_t tamanho)
{
    const off_t atual = Tamanho(n);
    if (tamanho == atual)
        return 0;
    if (int r = GuardarDesfazer(n, std::min(tamanho, atual), atual))
        return r;
    if (::ftruncate(n->fd, tamanho) != 0) {
        const int e = errno;
        n->pendentes.pop_back();
        return -e;
    }
    n->mtime = n->ctime = Agora();
    return 0;
}

int OpTruncate(const char *caminho, off_t tamanho, fuse_file_info *fi)
{
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n;
    if (int r = NodoDe(caminho, fi, &n))
        return r;
    if (!n->arquivo())
        return -EISDIR;
    return MudarTamanho(n, tamanho);
}

int Abrir(Nodo *n, fuse_file_info *fi)
{
    const uint64_t h = g_proximoAberto++;
    g_abertos[h] = Aberto{n->id, fi->flags};
    ++n->abertos;
    fi->fh = h;
    fi->keep_cache = 0;
    fi->direct_io = 0;
    if (fi->flags & O_TRUNC)
        return MudarTamanho(n, 0);
    return 0;
}

int OpOpen(const char *caminho, fuse_file_info *fi)
{
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n;
    if (int r = Resolver(caminho, &n))
        return r;
    if (!n->arquivo())
        return -EISDIR;
    return Abrir(n, fi);
}

int OpCreate(const char *caminho, mode_t modo, fuse_file_info *fi)
{
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n = nullptr;
    int r = Resolver(caminho, &n);
    if (r == 0 && (fi->flags & O_EXCL))
        return -EEXIST;
    if (r == -ENOENT)
        r = Criar(caminho, (modo & 07777) | S_IFREG, &n);
    if (r != 0)
        return r;
    if (!n->arquivo())
        return -EISDIR;
    return Abrir(n, fi);
}

int OpRead(const char *, char *buf, size_t tam, off_t posicao, fuse_file_info *fi)
{
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n = DoAberto(fi);
    if (!n)
        return -EIO;
    const ssize_t r = ::pread(n->fd, buf, tam, posicao);
    return r < 0 ? -errno : int(r);
}

// The data of a file reach the disk: nothing of them is forgotten any more.
void GravarDados(Nodo *n)
{
    n->pendentes.clear();
}

int OpWrite(const char *, const char *buf, size_t tam, off_t posicao, fuse_file_info *fi)
{
    std::lock_guard<std::mutex> t(g_mutex);
    auto it = g_abertos.find(fi->fh);
    Nodo *n = it == g_abertos.end() ? nullptr : Buscar(it->second.id);
    if (!n)
        return -EIO;
    const int flags = it->second.flags;
    if (flags & O_APPEND)
        posicao = Tamanho(n);
    const bool sincrono = (flags & (O_SYNC | O_DSYNC)) != 0;
    if (!sincrono || !n->pendentes.empty()) {
        if (int r = GuardarDesfazer(n, posicao, posicao + off_t(tam)))
            return r;
    }
    const ssize_t escritos = ::pwrite(n->fd, buf, tam, posicao);
    if (escritos < 0) {
        const int e = errno;
        if (!sincrono || !n->pendentes.empty())
            n->pendentes.pop_back();
        return -e;
    }
    n->mtime = n->ctime = Agora();
    if (sincrono)
        GravarDados(n);
    return int(escritos);
}

int OpStatfs(const char *, struct statvfs *st)
{
    return ::statvfs(g_trabalho.c_str(), st) == 0 ? 0 : -errno;
}

int OpFlush(const char *, fuse_file_info *)
{
    return 0;
}

int OpRelease(const char *, fuse_file_info *fi)
{
    std::lock_guard<std::mutex> t(g_mutex);
    auto it = g_abertos.find(fi->fh);
    if (it == g_abertos.end())
        return 0;
    Nodo *n = Buscar(it->second.id);
    g_abertos.erase(it);
    if (n) {
        --n->abertos;
        TalvezLiberar(n);
    }
    return 0;
}

int OpFsync(const char *, int, fuse_file_info *fi)
{
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n = DoAberto(fi);
    if (!n)
        return -EIO;
    GravarDados(n);
    return 0;
}

int OpOpendir(const char *caminho, fuse_file_info *fi)
{
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n;
    if (int r = Resolver(caminho, &n))
        return r;
    if (!n->pasta())
        return -ENOTDIR;
    const uint64_t h = g_proximoAberto++;
    g_abertos[h] = Aberto{n->id, fi->flags};
    ++n->abertos;
    fi->fh = h;
    return 0;
}

int OpReaddir(const char *, void *buf, fuse_fill_dir_t encher, off_t, fuse_file_info *fi, fuse_readdir_flags)
{
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n = DoAberto(fi);
    if (!n)
        return -EIO;
    encher(buf, ".", nullptr, 0, fuse_fill_dir_flags(0));
    encher(buf, "..", nullptr, 0, fuse_fill_dir_flags(0));
    for (const auto &[nome, id] : n->entradas) {
        struct stat st;
        std::memset(&st, 0, sizeof(st));
        if (const Nodo *f = Buscar(id)) {
            st.st_ino = f->id;
            st.st_mode = f->modo;
        }
        if (encher(buf, nome.c_str(), &st, 0, fuse_fill_dir_flags(0)))
            break;
    }
    return 0;
}

int OpFsyncdir(const char *, int, fuse_file_info *fi)
{
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n = DoAberto(fi);
    if (!n)
        return -EIO;
    GravarNomes(n);
    return 0;
}

int OpUtimens(const char *caminho, const timespec tv[2], fuse_file_info *fi)
{
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n;
    if (int r = NodoDe(caminho, fi, &n))
        return r;
    const timespec agora = Agora();
    auto valor = [&](const timespec &v, const timespec &atual) {
        if (v.tv_nsec == UTIME_NOW)
            return agora;
        if (v.tv_nsec == UTIME_OMIT)
            return atual;
        return v;
    };
    n->atime = valor(tv[0], n->atime);
    n->mtime = valor(tv[1], n->mtime);
    n->ctime = agora;
    return 0;
}

int OpFallocate(const char *, int modo, off_t posicao, off_t tam, fuse_file_info *fi)
{
    if (modo != 0)
        return -EOPNOTSUPP;
    std::lock_guard<std::mutex> t(g_mutex);
    Nodo *n = DoAberto(fi);
    if (!n)
        return -EIO;
    const off_t atual = Tamanho(n);
    if (posicao + tam <= atual)
        return ::posix_fallocate(n->fd, posicao, tam) == 0 ? 0 : -ENOSPC;
    if (int r = GuardarDesfazer(n, atual, atual))
        return r;
    if (int e = ::posix_fallocate(n->fd, posicao, tam)) {
        n->pendentes.pop_back();
        return -e;
    }
    return 0;
}

// ---- the disk: imported at the start, written back at a clean end

int Importar(const std::string &caminho, Nodo *pasta)
{
    DIR *d = ::opendir(caminho.c_str());
    if (!d)
        return -errno;
    std::vector<std::string> nomes;
    while (dirent *e = ::readdir(d)) {
        const std::string nome = e->d_name;
        if (nome == "." || nome == ".." || (pasta->id == kRaiz && nome == ".disco_esquecido"))
            continue;
        nomes.push_back(nome);
    }
    ::closedir(d);
    for (const std::string &nome : nomes) {
        const std::string c = caminho + "/" + nome;
        struct stat st;
        if (::lstat(c.c_str(), &st) != 0)
            return -errno;
        Nodo *n;
        if (S_ISDIR(st.st_mode)) {
            n = Novo(st.st_mode);
            if (int r = Importar(c, n))
                return r;
            ::rmdir(c.c_str());
        } else if (S_ISREG(st.st_mode)) {
            n = Novo(st.st_mode);
            if (!n)
                return -errno;
            ::close(n->fd);
            if (::rename(c.c_str(), Objeto(n->id).c_str()) != 0)
                return -errno;
            n->fd = ::open(Objeto(n->id).c_str(), O_RDWR | O_CLOEXEC);
            if (n->fd < 0)
                return -errno;
        } else if (S_ISLNK(st.st_mode)) {
            n = Novo(st.st_mode);
            char alvo[4096];
            const ssize_t t = ::readlink(c.c_str(), alvo, sizeof(alvo) - 1);
            n->alvo.assign(alvo, size_t(std::max<ssize_t>(0, t)));
            ::unlink(c.c_str());
        } else {
            continue;
        }
        n->uid = st.st_uid;
        n->gid = st.st_gid;
        n->mtime = st.st_mtim;
        n->atime = st.st_atim;
        pasta->entradas[nome] = n->id;
        pasta->gravadas[nome] = n->id;
        ++n->nlink;
        ++n->duraveis;
    }
    return 0;
}

void Exportar(const std::string &caminho, Nodo *pasta, std::set<uint64_t> &feitos)
{
    for (const auto &[nome, id] : pasta->entradas) {
        Nodo *n = Buscar(id);
        if (!n)
            continue;
        const std::string c = caminho + "/" + nome;
        if (n->pasta()) {
            ::mkdir(c.c_str(), n->modo & 07777);
            Exportar(c, n, feitos);
        } else if (n->arquivo()) {
            if (::link(Objeto(id).c_str(), c.c_str()) != 0)
                std::perror("disco_esquecido: link");
            if (feitos.insert(id).second)
                ::fchmod(n->fd, n->modo & 07777);
        } else if (S_ISLNK(n->modo)) {
            if (::symlink(n->alvo.c_str(), c.c_str()) != 0)
                std::perror("disco_esquecido: symlink");
        }
        if (!S_ISLNK(n->modo)) {
            const timespec tempos[2] = {n->atime, n->mtime};
            ::utimensat(AT_FDCWD, c.c_str(), tempos, 0);
            if (::lchown(c.c_str(), n->uid, n->gid) != 0)
                std::perror("disco_esquecido: lchown");
        }
    }
}

// ---- the cut

std::string Cortar(const std::string &regra0, uint64_t semente)
{
    std::mt19937_64 sorte(semente);
    std::string regra = regra0;
    if (regra == "sorteio") {
        static const char *regras[] = {"tudo", "prefixo", "nomes"};
        regra = regras[sorte() % 3];
    }
    if (regra != "tudo" && regra != "prefixo" && regra != "nomes")
        return "erro regra desconhecida: " + regra0;
    // Whatever was open is gone with the processes that had it.
    g_abertos.clear();
    std::vector<uint64_t> ids;
    for (auto &[id, n] : g_nodos) {
        (void)n;
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end()); // the seed alone decides, whatever the hash order
    size_t escritas = 0, escritasPerdidas = 0;
    const timespec agora = Agora();
    for (uint64_t id : ids) {
        Nodo *n = Buscar(id);
        n->abertos = 0;
        if (n->arquivo()) {
            const size_t total = n->pendentes.size();
            size_t fica = 0;
            if (regra == "prefixo")
                fica = size_t(sorte() % (total + 1));
            for (size_t i = total; i > fica; --i)
                Desfazer1(n, n->pendentes[i - 1]);
            escritas += total;
            escritasPerdidas += total - fica;
            if (total > fica)
                n->mtime = n->ctime = agora;
            n->pendentes.clear();
        }
    }
    // The names as the disk has them now: the durable ones and the kept changes, in order.
    const size_t total = g_pendNomes.size();
    size_t fica = total;
    if (regra == "tudo")
        fica = 0;
    else if (regra == "prefixo")
        fica = size_t(sorte() % (total + 1));
    for (size_t i = 0; i < fica; ++i)
        for (const Mudanca &m : g_pendNomes[i]) {
            Nodo *pasta = Buscar(m.pasta);
            if (!pasta)
                continue;
            if (m.id == 0 || !Buscar(m.id))
                pasta->gravadas.erase(m.nome);
            else
                pasta->gravadas[m.nome] = m.id;
        }
    for (size_t i = fica; i < total; ++i)
        for (const Mudanca &m : g_pendNomes[i])
            if (Nodo *pasta = Buscar(m.pasta))
                pasta->mtime = pasta->ctime = agora;
    const size_t nomes = total, nomesPerdidos = total - fica;
    g_pendNomes.clear();
    for (auto &[id, n] : g_nodos) {
        (void)id;
        if (n->pasta())
            n->entradas = n->gravadas;
    }
    // What the root no longer reaches is gone; the counts of names anew.
    for (auto &[id, n] : g_nodos) {
        (void)id;
        n->nlink = n->duraveis = n->emEspera = 0;
    }
    std::set<uint64_t> alcancados{kRaiz};
    std::vector<uint64_t> fila{kRaiz};
    while (!fila.empty()) {
        Nodo *p = Buscar(fila.back());
        fila.pop_back();
        for (const auto &[nome, f] : p->entradas) {
            (void)nome;
            Nodo *filho = Buscar(f);
            ++filho->nlink;
            ++filho->duraveis;
            if (alcancados.insert(f).second && filho->pasta())
                fila.push_back(f);
        }
    }
    std::vector<uint64_t> soltos;
    for (auto &[id, n] : g_nodos) {
        (void)n;
        if (!alcancados.count(id))
            soltos.push_back(id);
    }
    for (uint64_t id : soltos) {
        auto it = g_nodos.find(id);
        if (it == g_nodos.end())
            continue;
        if (it->second->fd >= 0) {
            ::close(it->second->fd);
            ::unlink(Objeto(id).c_str());
        }
        g_nodos.erase(it);
    }
    std::ostringstream s;
    s << "ok regra=" << regra << " escritas=" << escritas << " escritas_perdidas=" << escritasPerdidas
      << " nomes=" << nomes << " nomes_perdidos=" << nomesPerdidos << " nodos_perdidos=" << soltos.size();
    return s.str();
}

std::string Sincronizar()
{
    for (auto &[id, n] : g_nodos) {
        (void)id;
        n->pendentes.clear();
    }
    std::vector<uint64_t> soltos;
    for (const MudancaNomes &m : g_pendNomes)
        Gravar1(m, soltos);
    g_pendNomes.clear();
    for (uint64_t id : soltos)
        TalvezLiberar(Buscar(id));
    return "ok";
}

std::string Pendentes()
{
    size_t escritas = 0, nomes = 0;
    for (auto &[id, n] : g_nodos) {
        (void)id;
        escritas += n->pendentes.size();
    }
    nomes = g_pendNomes.size();
    return "ok escritas=" + std::to_string(escritas) + " nomes=" + std::to_string(nomes);
}

std::string Comando(const std::string &linha)
{
    std::istringstream in(linha);
    std::string verbo;
    in >> verbo;
    std::lock_guard<std::mutex> t(g_mutex);
    if (verbo == "corte") {
        std::string regra;
        uint64_t semente = 0;
        if (!(in >> regra >> semente))
            return "erro uso: corte tudo|prefixo|nomes|sorteio SEMENTE";
        return Cortar(regra, semente);
    }
    if (verbo == "sincronizar")
        return Sincronizar();
    if (verbo == "pendentes")
        return Pendentes();
    return "erro comando desconhecido: " + verbo;
}

void Controlar(int servidor)
{
    for (;;) {
        const int c = ::accept4(servidor, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        std::string buf;
        char bloco[512];
        ssize_t n;
        while ((n = ::read(c, bloco, sizeof(bloco))) > 0) {
            buf.append(bloco, size_t(n));
            size_t fim;
            while ((fim = buf.find('\n')) != std::string::npos) {
                const std::string resposta = Comando(buf.substr(0, fim)) + "\n";
                buf.erase(0, fim + 1);
                if (::write(c, resposta.data(), resposta.size()) < 0)
                    break;
            }
            if (buf.size() > 4096)
                break;
        }
        ::close(c);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "uso: %s FUNDO PONTO_DE_MONTAGEM CONTROLE\n", argv[0]);
        return 2;
    }
    char real[PATH_MAX];
    if (!::realpath(argv[1], real)) {
        std::fprintf(stderr, "disco_esquecido: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    g_fundo = real;
    g_trabalho = g_fundo + "/.disco_esquecido";
    g_controle = argv[3];
    // One descriptor per file of the tree.
    rlimit lim;
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0) {
        lim.rlim_cur = lim.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
    // A work folder left by a run that did not end cleanly holds nothing of the disk.
    if (::system(("rm -rf '" + g_trabalho + "'").c_str()) != 0 || ::mkdir(g_trabalho.c_str(), 0700) != 0) {
        std::fprintf(stderr, "disco_esquecido: %s: %s\n", g_trabalho.c_str(), std::strerror(errno));
        return 1;
    }
    {
        auto raiz = std::make_unique<Nodo>();
        raiz->id = kRaiz;
        raiz->modo = S_IFDIR | 0755;
        raiz->atime = raiz->mtime = raiz->ctime = Agora();
        raiz->nlink = raiz->duraveis = 1;
        g_nodos[kRaiz] = std::move(raiz);
    }
    if (int r = Importar(g_fundo, Buscar(kRaiz))) {
        std::fprintf(stderr, "disco_esquecido: importando %s: %s\n", g_fundo.c_str(), std::strerror(-r));
        return 1;
    }

    const int servidor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un end{};
    end.sun_family = AF_UNIX;
    if (g_controle.size() >= sizeof(end.sun_path)) {
        std::fprintf(stderr, "disco_esquecido: caminho longo demais: %s\n", g_controle.c_str());
        return 1;
    }
    std::strcpy(end.sun_path, g_controle.c_str());
    ::unlink(g_controle.c_str());
    if (servidor < 0 || ::bind(servidor, reinterpret_cast<sockaddr *>(&end), sizeof(end)) != 0
        || ::listen(servidor, 4) != 0) {
        std::fprintf(stderr, "disco_esquecido: %s: %s\n", g_controle.c_str(), std::strerror(errno));
        return 1;
    }

    fuse_operations ops{};
    ops.init = OpInit;
    ops.getattr = OpGetattr;
    ops.readlink = OpReadlink;
    ops.mknod = OpMknod;
    ops.mkdir = OpMkdir;
    ops.symlink = OpSymlink;
    ops.unlink = OpUnlink;
    ops.rmdir = OpRmdir;
    ops.rename = OpRename;
    ops.link = OpLink;
    ops.chmod = OpChmod;
    ops.chown = OpChown;
    ops.truncate = OpTruncate;
    ops.open = OpOpen;
    ops.create = OpCreate;
    ops.read = OpRead;
    ops.write = OpWrite;
    ops.statfs = OpStatfs;
    ops.flush = OpFlush;
    ops.release = OpRelease;
    ops.fsync = OpFsync;
    ops.opendir = OpOpendir;
    ops.readdir = OpReaddir;
    ops.releasedir = OpRelease;
    ops.fsyncdir = OpFsyncdir;
    ops.utimens = OpUtimens;
    ops.fallocate = OpFallocate;

    // Every account of the machine may use it (the store's database server runs as its own);
    // the kernel checks the permissions.
    const char *args[] = {argv[0], "-o", "allow_other,default_permissions,fsname=disco_esquecido,subtype=esquecido"};
    fuse_args fargs = FUSE_ARGS_INIT(3, const_cast<char **>(args));
    fuse *f = fuse_new(&fargs, &ops, sizeof(ops), nullptr);
    if (!f) {
        std::fprintf(stderr, "disco_esquecido: fuse_new falhou\n");
        return 1;
    }
    if (fuse_mount(f, argv[2]) != 0) {
        std::fprintf(stderr, "disco_esquecido: não foi possível montar em %s\n", argv[2]);
        fuse_destroy(f);
        return 1;
    }
    fuse_set_signal_handlers(fuse_get_session(f));
    std::thread(Controlar, servidor).detach();
    std::printf("montado\n");
    std::fflush(stdout);
    const int r = fuse_loop(f);
    fuse_remove_signal_handlers(fuse_get_session(f));
    fuse_unmount(f);
    fuse_destroy(f);
    ::unlink(g_controle.c_str());
    // A clean end: the tree as it stands is what the disk keeps.
    {
        std::lock_guard<std::mutex> t(g_mutex);
        std::set<uint64_t> feitos;
        Exportar(g_fundo, Buscar(kRaiz), feitos);
        for (auto &[id, n] : g_nodos)
            if (n->fd >= 0)
                ::close(n->fd);
        g_nodos.clear();
    }
    if (::system(("rm -rf '" + g_trabalho + "'").c_str()) != 0)
        std::fprintf(stderr, "disco_esquecido: não foi possível apagar %s\n", g_trabalho.c_str());
    return r == 0 ? 0 : 1;
}
