# Sourced by the demo and the store scripts: a virtual display for a machine without one,
# the screen saved every 3 seconds, and a private runtime folder for the Qt programs.

# Qt wants a runtime folder of the user's own (mode 0700); without one every program prints
# a warning at start.
preparar_pasta_execucao() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$1/execucao-$(id -u)"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
  fi
}

# iniciar_tela_virtual: starts Xvfb on a display number nobody uses (other demos, stores or
# tests may run on this machine), told by Xvfb once it accepts clients, and sets DISPLAY and
# XVFB (its process id). Xvfb runs in a session of its own, so Ctrl+C in the shell ends the
# programs first and the display only after them (ended by the caller).
iniciar_tela_virtual() {
  local numero
  numero="$(mktemp)"
  setsid Xvfb -displayfd 3 -screen 0 1366x788x24 -nolisten tcp 3>"$numero" >/dev/null 2>&1 &
  XVFB=$!
  for _ in $(seq 100); do [ -s "$numero" ] && break; sleep 0.1; done
  local tela=":$(tr -d '[:space:]' <"$numero")"
  rm -f "$numero"
  if [ "$tela" = ":" ]; then
    kill "$XVFB" 2>/dev/null || true
    echo "A tela virtual (Xvfb) não iniciou." >&2
    return 1
  fi
  export DISPLAY="$tela"
}

# gravar_capturas PASTA MANTER: in the background, the screen to PASTA/tela.png every 3 s and
# the MANTER latest timestamped copies; sets CAPTURAS_PID.
gravar_capturas() {
  local pasta="$1" manter="$2"
  mkdir -p "$pasta"
  ( trap '' INT
    while sleep 3; do
      import -display "$DISPLAY" -window root "$pasta/.tela.png" 2>/dev/null \
        && cp "$pasta/.tela.png" "$pasta/tela-$(date +%H%M%S).png" \
        && mv "$pasta/.tela.png" "$pasta/tela.png"
      ls -1t "$pasta"/tela-*.png 2>/dev/null | tail -n +$((manter + 1)) | xargs -r rm -f --
    done ) &
  CAPTURAS_PID=$!
}
