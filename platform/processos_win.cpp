/*
 * Starts, waits for and ends other programs through Win32 calls and QProcess, and can end the
 * current process too. Where a command line is built by hand, for the elevated start and for the
 * run with a time limit, each argument passes through ArgumentoWindows; ExecutarProcesso hands
 * QProcess the plain list instead. The timed run ties its child to a job object and gives back its
 * handles on each way out. Nothing is remembered between calls.
 */
#include "platform/processos.h"
#include "platform/sistema_win.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

#include <shellapi.h>
#include <tlhelp32.h>

namespace plataforma {

namespace {

// One argument as the C runtime of the started program splits its command line: quoted when
// it holds a blank or a quote; backslashes doubled only before a quote.
QString ArgumentoWindows(const QString &a)
{
    // An empty argument must go on to the quoted form: it becomes "" and keeps its place, where a
    // bare one would vanish from the command line.
    if (!a.isEmpty() && !a.contains(QLatin1Char(' ')) && !a.contains(QLatin1Char('\t')) && !a.contains(QLatin1Char('"')))
        return a;
    QString r = QStringLiteral("\"");
    // Backslashes are counted, not written, until the next character shows whether they need
    // doubling.
    int barras = 0;
    for (const QChar c : a) {
        if (c == QLatin1Char('\\')) {
            ++barras;
            continue;
        }
        // A quote after n backslashes gets 2n + 1 of them: in a\"b there is one, so three are
        // written and then the quote, which reads back as one backslash and a literal quote.
        if (c == QLatin1Char('"'))
            r += QString(barras * 2 + 1, QLatin1Char('\\'));
        else
            r += QString(barras, QLatin1Char('\\'));
        barras = 0;
        r += c;
    }
    r += QString(barras * 2, QLatin1Char('\\'));
    return r + QLatin1Char('"');
}

} // namespace

bool ExecutarComoAdministrador(const QString &programa, const QStringList &argumentos)
{
    // What is not an existing file is refused before the system is asked to elevate anything.
    if (!QFileInfo(programa).isFile())
        return false;
    QStringList partes;
    for (const QString &a : argumentos)
        partes << ArgumentoWindows(a);
    // These three strings must live until ShellExecuteExW returns, since the structure only points
    // into them.
    const std::wstring arquivo = win::Nativo(programa);
    const std::wstring parametros = partes.join(QLatin1Char(' ')).toStdWString();
    const std::wstring pasta = win::Nativo(QFileInfo(programa).absolutePath());
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // NOASYNC makes the call complete the launch before it returns, so the calling thread needs no
    // message loop afterwards; NO_UI leaves a failure to the return value instead of an error box.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    // The runas verb asks for elevation. A true result means that the program was launched and
    // says nothing of how it ended.
    info.lpVerb = L"runas";
    info.lpFile = arquivo.c_str();
    info.lpParameters = parametros.c_str();
    info.lpDirectory = pasta.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ::ShellExecuteExW(&info);
}

bool ExecutarProcesso(const QString &programa, Janela janela, bool esperar, const QStringList &argumentos)
{
    QProcess p;
    if (janela == Janela::Oculta) {
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        // A hidden program opens no console and shows its first window hidden.
        p.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *a) {
            a->flags |= CREATE_NO_WINDOW;
            a->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
            a->startupInfo->wShowWindow = SW_HIDE;
        });
    } else {
        p.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    // Input comes from the null device, so a program that reads it gets end of file instead of
    // waiting for ever.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProgram(programa);
    p.setArguments(argumentos);
    if (!esperar)
        return p.startDetached();
    p.start();
    if (!p.waitForStarted(-1))
        return false;
    // Waits without a limit, because destroying p would kill a program still running. The result
    // says only that it started, whatever its exit code.
    p.waitForFinished(-1);
    return true;
}

// The tool runs in a job object of its own: whatever it starts joins the job, and ending the
// job ends them all (the job is also ended when it is closed, so nothing outlives this call).
FimProcesso ExecutarProcessoAte(const QString &programa, Janela janela, int tempoLimiteMs,
                                const QStringList &argumentos, int *codigoSaida)
{
    QString linha = ArgumentoWindows(QDir::toNativeSeparators(programa));
    for (const QString &a : argumentos)
        linha += QLatin1Char(' ') + ArgumentoWindows(a);
    // CreateProcessW may write into the command line, so it needs this modifiable string.
    std::wstring comando = linha.toStdWString();
    const std::wstring arquivo = win::Nativo(programa);

    const HANDLE trabalho = ::CreateJobObjectW(nullptr, nullptr);
    if (!trabalho)
        return FimProcesso::NaoIniciou;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limites = {};
    limites.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(trabalho, JobObjectExtendedLimitInformation, &limites, sizeof limites);

    STARTUPINFOW inicio = {};
    inicio.cb = sizeof inicio;
    DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
    if (janela == Janela::Oculta) {
        flags |= CREATE_NO_WINDOW;
        inicio.dwFlags = STARTF_USESHOWWINDOW;
        inicio.wShowWindow = SW_HIDE;
    }
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(arquivo.c_str(), comando.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &inicio,
                          &pi)) {
        ::CloseHandle(trabalho);
        return FimProcesso::NaoIniciou;
    }
    // In the job before its first instruction, so that nothing it starts escapes it.
    if (!::AssignProcessToJobObject(trabalho, pi.hProcess)) {
        ::TerminateProcess(pi.hProcess, 1);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
        ::CloseHandle(trabalho);
        return FimProcesso::NaoIniciou;
    }
    ::ResumeThread(pi.hThread);
    ::CloseHandle(pi.hThread);
    FimProcesso fim = FimProcesso::Terminou;
    // A negative limit counts as 0, which merely tests whether the process has ended; cast
    // directly, -1 would become INFINITE.
    if (::WaitForSingleObject(pi.hProcess, DWORD(qMax(0, tempoLimiteMs))) != WAIT_OBJECT_0) {
        ::TerminateJobObject(trabalho, 1);
        ::WaitForSingleObject(pi.hProcess, 5000);
        // On this path *codigoSaida is left unwritten, so the caller must look at the result
        // first.
        fim = FimProcesso::TempoEsgotado;
    } else if (codigoSaida) {
        DWORD codigo = 0;
        *codigoSaida = ::GetExitCodeProcess(pi.hProcess, &codigo) ? int(codigo) : -1;
    }
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(trabalho);
    return fim;
}

int EncerrarProcessosPorNome(const QString &nomeImagem)
{
    if (nomeImagem.isEmpty())
        return 0;
    HANDLE lista = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (lista == INVALID_HANDLE_VALUE)
        return 0;
    const DWORD proprio = ::GetCurrentProcessId();
    int encerrados = 0;
    PROCESSENTRY32W e = {};
    // Process32FirstW fails unless dwSize is set beforehand.
    e.dwSize = sizeof e;
    for (bool ha = ::Process32FirstW(lista, &e); ha; ha = ::Process32NextW(lista, &e)) {
        // Passes over this process, which may bear the same image name, and id 0, the system's
        // idle process.
        if (e.th32ProcessID == proprio || e.th32ProcessID == 0)
            continue;
        if (QString::fromWCharArray(e.szExeFile).compare(nomeImagem, Qt::CaseInsensitive) != 0)
            continue;
        HANDLE p = ::OpenProcess(PROCESS_TERMINATE, FALSE, e.th32ProcessID);
        if (!p)
            continue;
        // Only terminations the system accepted are counted; a process that could not be opened
        // was passed over above.
        if (::TerminateProcess(p, 1))
            ++encerrados;
        ::CloseHandle(p);
    }
    ::CloseHandle(lista);
    return encerrados;
}

bool ExecutavelAqui(const QString &caminho)
{
    if (!QFileInfo(caminho).isFile())
        return false;
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Windows executables begin with the bytes MZ. A file shorter than two bytes yields less and
    // compares unequal.
    return f.read(2) == QByteArray("MZ");
}

[[noreturn]] void EncerrarEsteProcesso(int codigo)
{
    // TerminateProcess runs no exit handlers and flushes no C streams, so buffered output is
    // written out first.
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), UINT(codigo));
    // Keeps the noreturn promise should TerminateProcess come back.
    std::_Exit(codigo);
}

} // namespace plataforma
