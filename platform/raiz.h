#pragma once

#include <QString>

// Where the Windows installation lives on this machine, and how the Windows-style
// path literals of the suite ("C:\Vivivozoza\Server\BD\BASE.FDB", "\PDV\brelsys.exe",
// "PDV\mirtana_module\Formas.txt") find their files here.
namespace plataforma {

// The folder named by VIVIVOZOZA_RAIZ; without it "C:\Vivivozoza\" on Windows (as "C:/Vivivozoza")
// and /opt/vivivozoza elsewhere. Returned without a trailing separator.
QString RaizInstalacao();

// Maps a path as the suite writes it onto this machine:
//  - "C:\Vivivozoza\..." (any case) and "\..." and "PDV\..." are under the installation root;
//  - another drive-absolute path ("C:\Outra\x") is that path on Windows, and is taken from the
//    file-system root elsewhere;
//  - a native absolute path ("/tmp/x") stays where it is.
// Every part that exists is matched without regard to case.
QString CaminhoLocal(const QString &caminho);

// base joined with a relative path (either separator); every existing part of the
// relative path is matched without regard to case, so "PEDs.txt" finds "Peds.txt".
QString ResolverSemCaixa(const QString &base, const QString &relativo);

} // namespace plataforma
