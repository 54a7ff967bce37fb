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

case "${1:-}" in
  publicar | logs) exec "$BUILD/bin/loja" "$1" --pasta "$PASTA" ;;
esac

# ./run loja caos [minutos] [semente]: the store under random faults, then the checker. Each
# seed has its folder; a run whose invariants held keeps only its records (registro/).
if [ "${1:-}" = caos ]; then
  SEMENTE="${3:-$(shuf -i 1-999999999 -n 1)}"
  CAOS="$BUILD/loja-caos/$SEMENTE"
  rc=0
  "$BUILD/bin/loja_caos" --pasta "$CAOS" --programas "$BUILD/bin" --catalogo "$AQUI/../demo/dados" \
    --minutos "${2:-10}" --semente "$SEMENTE" || rc=$?
  if [ "$rc" = 0 ]; then
    rm -rf "$CAOS/loja"
    echo "Registros da execução: $CAOS/registro"
  fi
  exit "$rc"
fi

preparar_pasta_execucao "$BUILD"
XVFB=""
CAPTURAS_PID=""
encerrar() {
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

"$BUILD/bin/loja" --pasta "$PASTA" --programas "$BUILD/bin" --catalogo "$AQUI/../demo/dados" "$@" &
LOJA=$!
# Ctrl+C reaches the store directly too; the display stays until the store has ended.
trap 'kill -TERM "$LOJA" 2>/dev/null || true' INT TERM
wait "$LOJA" || true
wait "$LOJA" 2>/dev/null || true
