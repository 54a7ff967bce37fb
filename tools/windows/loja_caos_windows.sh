#!/usr/bin/env bash
# loja_caos_windows.sh BUILD BUILD_WINDOWS [MINUTOS] [SEMENTE]: the short run of the Windows store
# under faults (./run loja caos --windows) with a fixed seed, for the Windows build's tests: the
# Linux programs of BUILD (the run, the servers, the PDV stand-in), the package, the attendant
# and falhas_win of BUILD_WINDOWS. Exit 77: nothing to run it with (skipped).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
BUILD_WINDOWS="$(cd "$2" && pwd)"
AQUI="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for programa in wine wineserver unshare; do
  command -v "$programa" >/dev/null || { echo "SKIP: sem $programa"; exit 77; }
done
for arquivo in "$BUILD/bin/loja_caos" "$BUILD/bin/pdv_simulado" "$BUILD_WINDOWS/pacote/Brelsys_launcher.exe" \
  "$BUILD_WINDOWS/atendente/atendente.exe" "$BUILD_WINDOWS/bin/falhas_win.exe" "$BUILD_WINDOWS/bin/chamada.exe"; do
  [ -e "$arquivo" ] || { echo "SKIP: sem $arquivo"; exit 77; }
done
unshare -p -f --mount-proc true 2>/dev/null || { echo "SKIP: sem espaço de processos próprio (unshare -p)"; exit 77; }
export TZ=America/Sao_Paulo
exec "$AQUI/../loja/loja.sh" "$BUILD" --windows "$BUILD_WINDOWS" caos "${3:-2}" "${4:-2811}"
