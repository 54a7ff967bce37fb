#pragma once

#include <QString>

// Who may do what in the installation's folders: administrators and the system account in
// full, the machine's ordinary users as each folder needs (nothing, read and run, or change).
// Here through the owner's, group's and others' file modes; on Windows through the file's
// security descriptor (explicit entries, nothing inherited from above).
namespace plataforma {

enum class AcessoUsuarios { Nenhum, Leitura, Modificacao };

// Sets the rights of `caminho`: administrators and the system account full control, users
// `acesso` (read and execute, or modify: read, write, create, delete); for a folder the same
// for what it holds and what is made in it later, except the parts given rights of their own
// afterwards. Nothing is inherited from the folders above. Raises comum::Erro naming
// the path.
void DefinirDireitos(const QString &caminho, AcessoUsuarios acesso);

// The rights read back from the system (on Windows the security descriptor, through
// GetNamedSecurityInfo).
struct Direitos
{
    bool protegido = false;            // nothing inherited from above
    bool administradoresTotal = false; // administrators: full control
    bool sistemaTotal = false;         // the system account: full control
    AcessoUsuarios usuarios = AcessoUsuarios::Nenhum;
    bool outros = false; // someone else (any other entry, another account) may write
    bool heranca = false; // a folder's entries pass to what it holds

    // As DefinirDireitos(..., acesso) leaves it.
    bool conforme(AcessoUsuarios acesso, bool pasta) const
    {
        return protegido && administradoresTotal && sistemaTotal && usuarios == acesso && !outros
               && (!pasta || heranca);
    }
};

// Raises comum::Erro naming the path.
Direitos LerDireitos(const QString &caminho);

// The rights as DefinirDireitos hands them to the system, read back from what it builds
// (on Windows the security descriptor in memory), whatever the file system then keeps of them.
Direitos DireitosMontados(AcessoUsuarios acesso, bool pasta);

} // namespace plataforma
