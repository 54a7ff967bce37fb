#!/usr/bin/env bash
# empacotar.sh PROGRAM.exe QT_MINGW FOLDER [DEPENDENCIES [DRIVER.dll ...]]: puts PROGRAM.exe in
# FOLDER with everything it loads on Windows (no windeployqt for this cross set-up): the Windows
# platform plug-in, the style and image plug-ins, the named SQL drivers of DEPENDENCIES (the
# destination of tools/windows/dependencias.sh) in "sqldrivers", and every DLL that any of them
# imports and that the Qt for Windows or DEPENDENCIES/bin provides (Qt, the mingw runtime,
# SQLite, libsodium, the MariaDB client, the Firebird client), found by reading their import
# tables. The IBASE driver imports "fbclient.dll", the suite's own 64-bit client from
# DEPENDENCIES/bin: it goes beside the program, the first folder Windows looks in for a DLL a
# plug-in imports, before the system folders where a store's Firebird puts its own (32-bit) one.
# Called again with another program and the same FOLDER, it adds what that one needs.
set -euo pipefail
PROGRAMA="$1"
QT="$(cd "$2" && pwd)"
DESTINO="$3"
DEPENDENCIAS="${4:-}"
shift 3
[ $# -gt 0 ] && shift
OBJDUMP="${OBJDUMP:-x86_64-w64-mingw32-objdump}"

mkdir -p "$DESTINO"
cp "$PROGRAMA" "$DESTINO/"
for driver in "$@"; do
  mkdir -p "$DESTINO/sqldrivers"
  cp "$DEPENDENCIAS/plugins/sqldrivers/$driver" "$DESTINO/sqldrivers/"
done
# The TLS of the HTTPS clients (downloads, uploads) is Windows' own, through Qt's Schannel back end.
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll \
              imageformats/qjpeg.dll imageformats/qgif.dll tls/qschannelbackend.dll; do
  mkdir -p "$DESTINO/$(dirname "$plugin")"
  cp "$QT/plugins/$plugin" "$DESTINO/$plugin"
done

# Where the DLLs come from; the system's own (KERNEL32, USER32 ...) are found in none of these.
ORIGENS=("$QT/bin" "$QT/../deps-mingw/bin")
[ -n "$DEPENDENCIAS" ] && ORIGENS+=("$DEPENDENCIAS/bin")

importados() {
  "$OBJDUMP" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}

achar() {
  local nome="$1" pasta arquivo
  for pasta in "${ORIGENS[@]}"; do
    [ -d "$pasta" ] || continue
    arquivo="$(find "$pasta" -maxdepth 1 -iname "$nome" -print -quit)"
    if [ -n "$arquivo" ]; then
      echo "$arquivo"
      return
    fi
  done
  return 0
}

pendentes=()
while IFS= read -r -d '' arquivo; do pendentes+=("$arquivo"); done < <(find "$DESTINO" -maxdepth 2 \( -iname '*.exe' -o -iname '*.dll' \) -print0)
while [ ${#pendentes[@]} -gt 0 ]; do
  atual="${pendentes[0]}"
  pendentes=("${pendentes[@]:1}")
  while IFS= read -r dll; do
    dll="${dll%$'\r'}"
    [ -e "$DESTINO/$dll" ] && continue
    origem="$(achar "$dll")"
    [ -n "$origem" ] || continue
    cp "$origem" "$DESTINO/$dll"
    pendentes+=("$DESTINO/$dll")
  done < <(importados "$atual")
done
# The debugging sections stay in the build; a store gets the code only.
find "$DESTINO" -maxdepth 2 -type f \( -iname '*.dll' -o -iname '*.exe' \) -exec "${STRIP:-x86_64-w64-mingw32-strip}" --strip-unneeded {} +
