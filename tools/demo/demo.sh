#!/usr/bin/env bash
# Prepares a demo installation (the terminal in the PDV folder with its data folder) and starts
# the order terminal beside the PDV stand-in, which exports the demo catalogue on request and
# answers every command. Without a display it runs on a virtual one and writes screenshots to
# a folder it names.
set -euo pipefail

BUILD="$(cd "$1" && pwd)"
AQUI="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export VIVIVOZOZA_RAIZ="${VIVIVOZOZA_RAIZ:-$BUILD/demo/raiz}"
export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8

PDV="$VIVIVOZOZA_RAIZ/PDV"
mkdir -p "$PDV/mirtana_module"
cp "$BUILD/bin/mirtana_module.exe" "$PDV/"
# The catalogue is the PDV's export: refreshed at every demo; the terminal's own files stay.
cp "$AQUI"/dados/*.txt "$AQUI"/dados/estilo.style "$PDV/mirtana_module/"
[ -f "$PDV/mirtana_module/MirtanaConfig.ini" ] || cp "$AQUI/dados/MirtanaConfig.ini" "$PDV/mirtana_module/"

echo "Instalação de demonstração: $VIVIVOZOZA_RAIZ"
echo "Terminal: $PDV/mirtana_module.exe (catálogo de demonstração)"
echo "PDV de demonstração: $BUILD/bin/pdv_simulado (responde na pasta $PDV/mirtana_module/Comandos)"

"$BUILD/bin/pdv_simulado" --dados "$PDV/mirtana_module" --catalogo "$AQUI/dados" --estado "$VIVIVOZOZA_RAIZ/pdv_simulado" &
PDV_SIMULADO=$!
trap 'kill "$PDV_SIMULADO" 2>/dev/null || true' EXIT

if [ -n "${DISPLAY:-}" ]; then
  "$PDV/mirtana_module.exe" "$@"
  exit
fi

CAPTURAS="$BUILD/demo/capturas"
MANTER=10 # timestamped copies kept; older ones are removed as new ones arrive
mkdir -p "$CAPTURAS"
TELA=:97
Xvfb "$TELA" -screen 0 1366x788x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
FOTOS=""
encerrar() {
  [ -n "$FOTOS" ] && kill "$FOTOS" 2>/dev/null || true
  kill "$XVFB" "$PDV_SIMULADO" 2>/dev/null || true
}
trap encerrar EXIT
sleep 1
export DISPLAY="$TELA"

echo
echo "Não há tela neste computador: o terminal roda numa tela virtual ($TELA, 1366x788)."
echo "A cada 3 segundos a tela é gravada em $CAPTURAS/tela.png (e as $MANTER últimas, com a hora)."
echo "Abra essas imagens para ver o terminal. Ctrl+C encerra a demonstração."
echo
( while sleep 3; do
    import -display "$TELA" -window root "$CAPTURAS/.tela.png" 2>/dev/null \
      && cp "$CAPTURAS/.tela.png" "$CAPTURAS/tela-$(date +%H%M%S).png" \
      && mv "$CAPTURAS/.tela.png" "$CAPTURAS/tela.png"
    ls -1t "$CAPTURAS"/tela-*.png 2>/dev/null | tail -n +$((MANTER + 1)) | xargs -r rm -f --
  done ) &
FOTOS=$!
"$PDV/mirtana_module.exe"
