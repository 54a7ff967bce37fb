#!/usr/bin/env bash
# programas_wine.sh BUILD BUILD_WINDOWS: the launcher and the downloader of the Windows package
# (build-windows/pacote) under wine, by the Linux test program BUILD/testes/tst_programas_wine
# with its peers on 127.0.0.1. Exit 77: nothing to run it with (skipped).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
BUILD_WINDOWS="$(cd "$2" && pwd)"
shift 2
AQUI="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TESTE="$BUILD/testes/tst_programas_wine"
for programa in wine mariadbd; do
  command -v "$programa" >/dev/null || [ -x "/usr/sbin/$programa" ] || { echo "SKIP: sem $programa"; exit 77; }
done
[ -x "$TESTE" ] || { echo "SKIP: sem $TESTE"; exit 77; }
[ -f "$BUILD_WINDOWS/pacote/Brelsys_launcher.exe" ] || { echo "SKIP: sem o pacote em $BUILD_WINDOWS/pacote"; exit 77; }
export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 TZ=America/Sao_Paulo
export WINEPREFIX="$BUILD_WINDOWS/wine"
. "$AQUI/ambiente.sh"
export MIRTANA_PACOTE_WINDOWS="$BUILD_WINDOWS/pacote"
export MIRTANA_CHAMADA_WINDOWS="$BUILD_WINDOWS/bin/chamada.exe"
export MIRTANA_FALHAS_WINDOWS="$BUILD_WINDOWS/bin/falhas_win.exe"
# A complete update under wine takes minutes: past QtTest's 5-minute limit per function.
export QTEST_FUNCTION_TIMEOUT=800000
exec "$TESTE" "$@"
