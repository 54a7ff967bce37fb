#!/usr/bin/env bash
# A whole store on this machine (see README): ./run loja; while it runs, ./run loja publicar
# and ./run loja logs in another shell. Without a display the store runs on a virtual one and
# the latest screenshots are kept.
set -euo pipefail

BUILD="$(cd "$1" && pwd)"
shift
AQUI="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
PASTA="$BUILD/loja"
export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8
# shellcheck source=../tela_virtual.sh
. "$AQUI/../tela_virtual.sh"

# --windows BUILD_WINDOWS: the Windows store, in build/loja-windows, its programs from the
# package under wine in a prefix of its own (build/loja-windows.wine, copied once from the
# build's prepared prefix).
WINDOWS=()
if [ "${1:-}" = --windows ]; then
  BUILD_WINDOWS="$(cd "$2" && pwd)"
  shift 2
  PASTA="$BUILD/loja-windows"
  case "${1:-}" in
    publicar | logs | caos) ;;
    *)
      export WINEPREFIX="$PASTA.wine"
      "$AQUI/../windows/prefixo_loja.sh" "$BUILD_WINDOWS/wine" "$WINEPREFIX"
      # shellcheck source=../windows/ambiente.sh
      . "$AQUI/../windows/ambiente.sh"
      WINDOWS=(--windows-pacote "$BUILD_WINDOWS/pacote" --windows-prefixo "$WINEPREFIX"
               --windows-comparacao "$BUILD_WINDOWS/bin/chamada.exe")
      ;;
  esac
fi

case "${1:-}" in
  publicar | logs) exec "$BUILD/bin/loja" "$1" --pasta "$PASTA" ;;
esac

# ./run loja caos [minutos] [semente]: the store under random faults, then the checker. Each
# seed has its folder; a run whose invariants held keeps only its records (registro/).
if [ "${1:-}" = caos ]; then
  SEMENTE="${3:-$(shuf -i 1-999999999 -n 1)}"
  CAOS="$BUILD/loja-caos/$SEMENTE"
  CAOS_WINDOWS=()
  if [ -n "${BUILD_WINDOWS:-}" ]; then
    # The Windows store under faults: in build/loja-caos-windows/SEED, with a wine prefix of the
    # run's own and a virtual display for the Windows programs; its faults end programs by
    # image name, so the whole run is in a PID namespace of its own (nothing else on this
    # machine is seen, let alone ended).
    if [ -z "${MIRTANA_CAOS_NAMESPACE:-}" ]; then
      if ! unshare -p -f --mount-proc true 2>/dev/null; then
        echo "A execução sob falhas da loja do Windows pede um espaço de processos próprio (unshare -p, como root)." >&2
        exit 2
      fi
      exec env MIRTANA_CAOS_NAMESPACE=1 unshare -p -f --mount-proc "$0" "$BUILD" --windows "$BUILD_WINDOWS" caos "${2:-10}" "$SEMENTE"
    fi
    CAOS="$BUILD/loja-caos-windows/$SEMENTE"
    mkdir -p "$CAOS"
    export WINEPREFIX="$CAOS/wine"
    "$AQUI/../windows/prefixo_loja.sh" "$BUILD_WINDOWS/wine" "$WINEPREFIX"
    CAOS_WINDOWS=(--windows "$BUILD_WINDOWS" --windows-prefixo "$WINEPREFIX")
    # shellcheck source=../windows/ambiente.sh
    . "$AQUI/../windows/ambiente.sh"
    XVFB=""
    trap '[ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null; true' EXIT
    [ -n "${DISPLAY:-}" ] || iniciar_tela_virtual
    # A Windows program that crashes leaves its backtrace in the run's records (wine's debugger,
    # as the system's debugger of crashes, writing to a file instead of a console nobody sees).
    WINEDEBUG=-all wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
      /d "cmd /c C:\\windows\\system32\\winedbg.exe --auto %ld %ld >> \"$(WINEDEBUG=-all winepath -w "$CAOS/quedas.txt")\" 2>&1" >/dev/null 2>&1 || true
    WINEDEBUG=-all wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /d 1 /f >/dev/null 2>&1 || true
  fi
  rc=0
  "$BUILD/bin/loja_caos" --pasta "$CAOS" --programas "$BUILD/bin" --catalogo "$AQUI/../demo/dados" \
    --minutos "${2:-10}" --semente "$SEMENTE" "${CAOS_WINDOWS[@]}" || rc=$?
  if [ ${#CAOS_WINDOWS[@]} -gt 0 ]; then
    wineserver -k 2>/dev/null || true
  fi
  if [ "$rc" = 0 ]; then
    rm -rf "$CAOS/loja" "$CAOS/wine"
    echo "Registros da execução: $CAOS/registro"
  fi
  exit "$rc"
fi

preparar_pasta_execucao "$BUILD"
XVFB=""
CAPTURAS_PID=""
encerrar() {
  # Whatever wine still runs in the store's prefix ends with its server (the store ends its
  # programs itself; this covers a store that did not get to).
  [ ${#WINDOWS[@]} -gt 0 ] && wineserver -k 2>/dev/null || true
  [ -n "$CAPTURAS_PID" ] && kill "$CAPTURAS_PID" 2>/dev/null || true
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null || true
}
trap encerrar EXIT

if [ -z "${DISPLAY:-}" ]; then
  CAPTURAS="$BUILD/loja-capturas"
  MANTER=10
  iniciar_tela_virtual
  echo "Sem tela: a loja roda na tela virtual $DISPLAY; a cada 3 s a tela vai para $CAPTURAS/tela.png"
  echo "(e as $MANTER últimas cópias com a hora)."
  gravar_capturas "$CAPTURAS" "$MANTER"
fi

"$BUILD/bin/loja" --pasta "$PASTA" --programas "$BUILD/bin" --catalogo "$AQUI/../demo/dados" "${WINDOWS[@]}" "$@" &
LOJA=$!
# Ctrl+C reaches the store directly too; the display stays until the store has ended.
trap 'kill -TERM "$LOJA" 2>/dev/null || true' INT TERM
wait "$LOJA" || true
wait "$LOJA" 2>/dev/null || true
