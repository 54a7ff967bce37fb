#!/usr/bin/env bash
# wine.sh PREFIX QT_MINGW DEPENDENCIAS PROGRAM.exe [ARGS...]: runs a Windows program of the
# build under wine in the given prefix, finding the DLLs and plug-ins of the Qt for Windows in
# QT_MINGW and the other client libraries (libsodium, the MariaDB client) in DEPENDENCIAS/bin
# (ctest's emulator for the Windows build; ./run prepares the prefix).
set -euo pipefail
export WINEPREFIX="$1"
qt="$2"
dependencias="$3"
shift 3
. "$(dirname "${BASH_SOURCE[0]}")/ambiente.sh"
# The Linux folders as wine's drive Z: shows them.
windows() { printf 'Z:%s' "${1//\//\\}"; }
export WINEPATH="$(windows "$qt/bin");$(windows "$dependencias/bin")"
export QT_PLUGIN_PATH="$(windows "$qt/plugins")"
# The output goes through a file: a process the program leaves behind (wine's console host for
# a detached child) would otherwise hold the caller's pipe open after the program ended.
saida="$(mktemp)"
trap 'rm -f "$saida"' EXIT
rc=0
wine "$@" >"$saida" 2>&1 </dev/null || rc=$?
cat "$saida"
exit $rc
