#!/usr/bin/env bash
# A whole store on this machine (see README): ./run loja, and ./run loja publicar while it runs.
# Without a display the store runs on a virtual one and the latest screenshots are kept.
set -euo pipefail

BUILD="$(cd "$1" && pwd)"
shift
AQUI="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
PASTA="$BUILD/loja"
export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8

if [ "${1:-}" = publicar ]; then
  exec "$BUILD/bin/loja" publicar --pasta "$PASTA"
fi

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

FILHOS=()
encerrar() { for p in "${FILHOS[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap encerrar EXIT

if [ -z "${DISPLAY:-}" ]; then
  CAPTURAS="$BUILD/loja-capturas"
  MANTER=10
  mkdir -p "$CAPTURAS"
  # A display number nobody uses (other stores or tests may run on this machine), told by
  # Xvfb once it accepts clients.
  NUMERO="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1366x788x24 -nolisten tcp 3>"$NUMERO" >/dev/null 2>&1 &
  FILHOS+=($!)
  for _ in $(seq 100); do [ -s "$NUMERO" ] && break; sleep 0.1; done
  TELA=":$(tr -d '[:space:]' <"$NUMERO")"
  rm -f "$NUMERO"
  if [ "$TELA" = ":" ]; then
    echo "A tela virtual (Xvfb) não iniciou." >&2
    exit 1
  fi
  export DISPLAY="$TELA"
  echo "Sem tela: a loja roda na tela virtual $TELA; a cada 3 s a tela vai para $CAPTURAS/tela.png"
  echo "(e as $MANTER últimas cópias com a hora)."
  ( while sleep 3; do
      import -display "$TELA" -window root "$CAPTURAS/.tela.png" 2>/dev/null \
        && cp "$CAPTURAS/.tela.png" "$CAPTURAS/tela-$(date +%H%M%S).png" \
        && mv "$CAPTURAS/.tela.png" "$CAPTURAS/tela.png"
      ls -1t "$CAPTURAS"/tela-*.png 2>/dev/null | tail -n +$((MANTER + 1)) | xargs -r rm -f --
    done ) &
  FILHOS+=($!)
fi

"$BUILD/bin/loja" --pasta "$PASTA" --programas "$BUILD/bin" --catalogo "$AQUI/../demo/dados" "$@" &
LOJA=$!
trap 'kill -TERM "$LOJA" 2>/dev/null || true' INT TERM
wait "$LOJA" || true
wait "$LOJA" 2>/dev/null || true
