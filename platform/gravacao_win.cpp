/*
 * Does the same whole-file replacement and move with Win32 calls. Abrir creates the temporary
 * file, Escrever fills it, Preparar flushes and closes it, and Concluir moves it over the
 * destination. Here m_handle holds the open file and 0 means none. Every failing step passes its
 * system code to Falhar, which records it and discards the temporary file, and the later steps
 * then refuse to run.
 */
#include "platform/gravacao.h"
#include "platform/sistema_win.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace plataforma {

namespace {

bool SemEspaco(int erro)
{
    return DWORD(erro) == ERROR_DISK_FULL || DWORD(erro) == ERROR_HANDLE_DISK_FULL;
}

HANDLE Handle(qintptr h)
{
    return reinterpret_cast<HANDLE>(h);
}

} // namespace

QString MotivoDoErro(int erro)
{
    switch (DWORD(erro)) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("acesso negado");
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("disco somente para leitura");
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
        return QStringLiteral("pasta inexistente");
    default:
        return win::Razao(DWORD(erro)); // "sem espaço em disco" for a full disk
    }
}

GravacaoAtomica::GravacaoAtomica(QString destino)
    : m_destino(std::move(destino))
{
}

GravacaoAtomica::~GravacaoAtomica()
{
    Descartar();
}

// The code is taken by value before Descartar makes further system calls, which could replace the
// last error.
bool GravacaoAtomica::Falhar(int erro)
{
    m_falha = SemEspaco(erro) ? FalhaGravacao::SemEspaco : FalhaGravacao::Outra;
    m_motivo = MotivoDoErro(erro);
    Descartar();
    return false;
}

bool GravacaoAtomica::Abrir()
{
    if (m_falha != FalhaGravacao::Nenhuma)
        return false;
    for (int tentativa = 0; tentativa < 10; ++tentativa) {
        m_temporario = NomeTemporarioPara(m_destino);
        // CREATE_NEW refuses a name already in use, and the share mode of 0 keeps others from
        // opening the file while it is being written.
        HANDLE h = ::CreateFileW(win::Nativo(m_temporario).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            m_handle = reinterpret_cast<qintptr>(h);
            return true;
        }
        // Only a taken name leads to another try. The last error is read at once, before another
        // call can change it.
        const DWORD erro = ::GetLastError();
        if (erro != ERROR_FILE_EXISTS && erro != ERROR_ALREADY_EXISTS) {
            m_temporario.clear();
            return Falhar(int(erro));
        }
    }
    m_temporario.clear();
    return Falhar(int(ERROR_FILE_EXISTS));
}

bool GravacaoAtomica::Escrever(const char *dados, qint64 n)
{
    if (m_handle == 0)
        return m_falha == FalhaGravacao::Nenhuma ? Falhar(int(ERROR_INVALID_HANDLE)) : false;
    while (n > 0) {
        // WriteFile counts in 32 bits, so large data goes in pieces of at most 1 GiB: 2.5 GiB is
        // asked for as 1, 1 and 0.5.
        const DWORD parte = DWORD(std::min<qint64>(n, 1 << 30));
        DWORD escritos = 0;
        if (!::WriteFile(Handle(m_handle), dados, parte, &escritos, nullptr))
            return Falhar(int(::GetLastError()));
        if (escritos == 0)
            return Falhar(int(ERROR_DISK_FULL));
        dados += escritos;
        n -= escritos;
    }
    return true;
}

bool GravacaoAtomica::Preparar()
{
    if (m_preparada)
        return true;
    if (m_handle == 0)
        return m_falha == FalhaGravacao::Nenhuma ? Falhar(int(ERROR_INVALID_HANDLE)) : false;
    if (!::FlushFileBuffers(Handle(m_handle)))
        return Falhar(int(::GetLastError()));
    // Emptied before the close, so Descartar cannot close the handle twice. The handle must be
    // gone before Concluir, as a file opened without delete sharing cannot be renamed.
    const HANDLE h = Handle(std::exchange(m_handle, 0));
    if (!::CloseHandle(h))
        return Falhar(int(::GetLastError()));
    m_preparada = true;
    return true;
}

bool GravacaoAtomica::Concluir()
{
    if (!Preparar())
        return false;
    // Write-through: the move is on the disk when the call returns.
    if (!::MoveFileExW(win::Nativo(m_temporario).c_str(), win::Nativo(m_destino).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Falhar(int(::GetLastError()));
    // Forgets the name, since the temporary file has become the destination and Descartar must
    // find nothing to delete.
    m_temporario.clear();
    m_preparada = false;
    return true;
}

void GravacaoAtomica::Descartar()
{
    m_preparada = false;
    // Closing comes before deleting: with the handle still open, DeleteFileW would meet a sharing
    // violation.
    if (m_handle != 0)
        ::CloseHandle(Handle(std::exchange(m_handle, 0)));
    if (!m_temporario.isEmpty())
        ::DeleteFileW(win::Nativo(std::exchange(m_temporario, QString())).c_str());
}

// MOVEFILE_COPY_ALLOWED is not given either, so a move to another volume fails instead of turning
// into a copy.
bool MoverArquivo(const QString &origem, const QString &destino, QString *motivo)
{
    // Without MOVEFILE_REPLACE_EXISTING the move never goes over a file already there.
    if (!::MoveFileExW(win::Nativo(origem).c_str(), win::Nativo(destino).c_str(), MOVEFILE_WRITE_THROUGH)) {
        if (motivo)
            *motivo = MotivoDoErro(int(::GetLastError()));
        return false;
    }
    return true;
}

} // namespace plataforma
