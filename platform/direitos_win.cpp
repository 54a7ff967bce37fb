#include "platform/direitos.h"
#include "platform/erro.h"
#include "platform/sistema_win.h"

#include <QFileInfo>

#include <aclapi.h>
#include <sddl.h>


// The rights are the file's discretionary access list, written whole and protected (nothing
// inherited from C:\ or another folder above): administrators and SYSTEM full control, the
// built-in Users group read and execute or modify. On a folder each entry is inherited by the
// files and folders below it; the system passes the new entries on to what is already there.
namespace plataforma {

namespace {

constexpr DWORD kTotal = FILE_ALL_ACCESS;
constexpr DWORD kLeitura = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
constexpr DWORD kModificacao = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
// What writes: data, appended data, attributes, extended attributes, deletion, the access
// list, the owner, a child's deletion.
constexpr DWORD kEscrita = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | DELETE
                           | WRITE_DAC | WRITE_OWNER | FILE_DELETE_CHILD | GENERIC_WRITE | GENERIC_ALL;

[[noreturn]] void Falhar(const QString &passo, const QString &caminho, DWORD erro)
{
    throw comum::Erro(passo + caminho + QStringLiteral(": ") + win::Razao(erro));
}

struct Sid
{
    explicit Sid(WELL_KNOWN_SID_TYPE tipo)
    {
        DWORD n = sizeof(dados);
        if (!::CreateWellKnownSid(tipo, nullptr, dados, &n))
            throw comum::Erro(QStringLiteral("CreateWellKnownSid"));
    }
    PSID sid() { return dados; }
    BYTE dados[SECURITY_MAX_SID_SIZE];
};

// GENERIC_* bits as the file system's own.
DWORD Especifico(DWORD mascara)
{
    GENERIC_MAPPING mapa{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    ::MapGenericMask(&mascara, &mapa);
    return mascara;
}

} // namespace

namespace {

// The list DefinirDireitos writes. LocalFree it.
PACL MontarAcl(AcessoUsuarios acesso, bool pasta, const QString &caminho)
{
    const DWORD heranca = pasta ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
    Sid administradores(WinBuiltinAdministratorsSid), sistema(WinLocalSystemSid), usuarios(WinBuiltinUsersSid);
    EXPLICIT_ACCESSW entradas[3] = {};
    auto preencher = [heranca](EXPLICIT_ACCESSW &e, PSID sid, DWORD mascara) {
        e.grfAccessPermissions = mascara;
        e.grfAccessMode = SET_ACCESS;
        e.grfInheritance = heranca;
        e.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        e.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        e.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    };
    preencher(entradas[0], administradores.sid(), kTotal);
    preencher(entradas[1], sistema.sid(), kTotal);
    ULONG n = 2;
    if (acesso != AcessoUsuarios::Nenhum)
        preencher(entradas[n++], usuarios.sid(), acesso == AcessoUsuarios::Leitura ? kLeitura : kModificacao);
    PACL acl = nullptr;
    const DWORD r = ::SetEntriesInAclW(n, entradas, nullptr, &acl);
    if (r != ERROR_SUCCESS)
        Falhar(QStringLiteral("Não foi possível montar os direitos de "), caminho, r);
    return acl;
}

Direitos DireitosDaAcl(PACL acl, bool protegido, bool pasta)
{
    Direitos d;
    d.protegido = protegido;
    Sid administradores(WinBuiltinAdministratorsSid), sistema(WinLocalSystemSid), usuarios(WinBuiltinUsersSid);
    bool herdaTudo = true;
    DWORD mascaraUsuarios = 0;
    if (!acl) {
        d.outros = true; // no list at all: everyone may do everything
    } else {
        for (DWORD i = 0; i < acl->AceCount; ++i) {
            void *ace = nullptr;
            if (!::GetAce(acl, i, &ace))
                continue;
            const auto *cabecalho = static_cast<ACE_HEADER *>(ace);
            if (cabecalho->AceType == ACCESS_DENIED_ACE_TYPE)
                continue; // a denial takes nothing away from what is asked here
            if (cabecalho->AceType != ACCESS_ALLOWED_ACE_TYPE) {
                d.outros = true;
                continue;
            }
            const auto *permitido = static_cast<ACCESS_ALLOWED_ACE *>(ace);
            PSID sid = const_cast<DWORD *>(&permitido->SidStart);
            const DWORD mascara = Especifico(permitido->Mask);
            if (cabecalho->AceFlags & INHERIT_ONLY_ACE)
                continue; // for what the folder holds, not for the folder
            if (pasta && (cabecalho->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE))
                             != (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE))
                herdaTudo = false;
            if (::EqualSid(sid, administradores.sid()))
                d.administradoresTotal = d.administradoresTotal || (mascara & kTotal) == kTotal;
            else if (::EqualSid(sid, sistema.sid()))
                d.sistemaTotal = d.sistemaTotal || (mascara & kTotal) == kTotal;
            else if (::EqualSid(sid, usuarios.sid()))
                mascaraUsuarios |= mascara;
            else if (mascara & (kEscrita | FILE_GENERIC_READ))
                d.outros = true; // another account reads or writes: not what was set
        }
    }
    d.heranca = herdaTudo;
    if ((mascaraUsuarios & kModificacao) == kModificacao)
        d.usuarios = AcessoUsuarios::Modificacao;
    else if ((mascaraUsuarios & kLeitura) == kLeitura && !(mascaraUsuarios & kEscrita))
        d.usuarios = AcessoUsuarios::Leitura;
    else if (mascaraUsuarios == 0)
        d.usuarios = AcessoUsuarios::Nenhum;
    else
        d.outros = true; // users get something else than the three forms set here
    if (d.usuarios == AcessoUsuarios::Modificacao && (mascaraUsuarios & (WRITE_DAC | WRITE_OWNER)))
        d.outros = true; // users could change the rights themselves
    return d;
}

} // namespace

void DefinirDireitos(const QString &caminho, AcessoUsuarios acesso)
{
    const QFileInfo info(caminho);
    if (!info.exists())
        Falhar(QStringLiteral("Não foi possível ajustar os direitos de "), caminho, ERROR_FILE_NOT_FOUND);
    PACL acl = MontarAcl(acesso, info.isDir(), caminho);
    std::wstring nativo = win::Nativo(caminho);
    const DWORD s = ::SetNamedSecurityInfoW(nativo.data(), SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, acl, nullptr);
    ::LocalFree(acl);
    if (s != ERROR_SUCCESS)
        Falhar(QStringLiteral("Não foi possível ajustar os direitos de "), caminho, s);
}

Direitos LerDireitos(const QString &caminho)
{
    std::wstring nativo = win::Nativo(caminho);
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const DWORD r = ::GetNamedSecurityInfoW(nativo.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, &acl, nullptr, &sd);
    if (r != ERROR_SUCCESS)
        Falhar(QStringLiteral("Não foi possível ler os direitos de "), caminho, r);
    SECURITY_DESCRIPTOR_CONTROL controle = 0;
    DWORD revisao = 0;
    const bool protegido = ::GetSecurityDescriptorControl(sd, &controle, &revisao) && (controle & SE_DACL_PROTECTED);
    const Direitos d = DireitosDaAcl(acl, protegido, QFileInfo(caminho).isDir());
    ::LocalFree(sd);
    return d;
}

Direitos DireitosMontados(AcessoUsuarios acesso, bool pasta)
{
    // The descriptor as DefinirDireitos hands it to the system, read back by the same reader.
    PACL acl = MontarAcl(acesso, pasta, QStringLiteral("(descritor)"));
    SECURITY_DESCRIPTOR sd;
    ::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    ::SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    BOOL presente = FALSE, padrao = FALSE;
    PACL lida = nullptr;
    ::GetSecurityDescriptorDacl(&sd, &presente, &lida, &padrao);
    SECURITY_DESCRIPTOR_CONTROL controle = 0;
    DWORD revisao = 0;
    const bool protegido = ::GetSecurityDescriptorControl(&sd, &controle, &revisao) && (controle & SE_DACL_PROTECTED);
    const Direitos d = DireitosDaAcl(presente ? lida : nullptr, protegido, pasta);
    ::LocalFree(acl);
    return d;
}

} // namespace plataforma
