#!/usr/bin/env bash
# loja_windows.sh BUILD BUILD_WINDOWS: the Windows store's short run (tools/loja/tests/tst_loja_windows.cpp)
# with the package of build-windows/, the attendant packed beside it, the comparison tool's
# stand-in, and a wine prefix of the run's own (copied from the build's, ended with the store).
# Exit 77: nothing to run it with (skipped).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
BUILD_WINDOWS="$(cd "$2" && pwd)"
shift 2
AQUI="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TESTE="$BUILD/testes/tst_loja_windows"
for programa in wine wineserver; do
  command -v "$programa" >/dev/null || { echo "SKIP: sem $programa"; exit 77; }
done
[ -x "$TESTE" ] || { echo "SKIP: sem $TESTE"; exit 77; }
[ -f "$BUILD_WINDOWS/pacote/Brelsys_launcher.exe" ] || { echo "SKIP: sem o pacote em $BUILD_WINDOWS/pacote"; exit 77; }
[ -f "$BUILD_WINDOWS/atendente/atendente.exe" ] || { echo "SKIP: sem o atendente em $BUILD_WINDOWS/atendente"; exit 77; }
export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 TZ=America/Sao_Paulo
export WINEPREFIX="$BUILD_WINDOWS/testes/loja_windows.wine"
"$AQUI/prefixo_loja.sh" "$BUILD_WINDOWS/wine" "$WINEPREFIX"
. "$AQUI/ambiente.sh"
export MIRTANA_PACOTE_WINDOWS="$BUILD_WINDOWS/pacote"
export MIRTANA_ATENDENTE_WINDOWS="$BUILD_WINDOWS/atendente"
export MIRTANA_CHAMADA_WINDOWS="$BUILD_WINDOWS/bin/chamada.exe"
export QTEST_FUNCTION_TIMEOUT=600000
rc=0
"$TESTE" "$@" || rc=$?
# Whatever a failed run left in the prefix.
wineserver -k 2>/dev/null || true
exit $rc
