#!/usr/bin/env bash
# demo.sh BUILD BUILD_WINDOWS: the Windows order terminal (from the package ./run windows made)
# under wine, beside the Linux PDV stand-in; both work the same commands folder, which the
# terminal sees through wine's drive Z:. Without a display it runs on a virtual one and writes
# screenshots like the Linux demo.
set -euo pipefail

BUILD="$(cd "$1" && pwd)"
BUILD_WINDOWS="$(cd "$2" && pwd)"
AQUI="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
DADOS="$AQUI/../demo/dados"
export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8
export WINEPREFIX="$BUILD_WINDOWS/wine"
. "$AQUI/ambiente.sh"

RAIZ="${VIVIVOZOZA_RAIZ:-$BUILD_WINDOWS/demo/raiz}"
PDV="$RAIZ/PDV"
mkdir -p "$PDV/mirtana_module"
# "C:\Vivivozoza\PDV\" of a store: the package, then the PDV's catalogue export.
cp -r "$BUILD_WINDOWS/pacote/PDV/." "$PDV/"
cp "$DADOS"/*.txt "$DADOS"/estilo.style "$PDV/mirtana_module/"
[ -f "$PDV/mirtana_module/MirtanaConfig.ini" ] || cp "$DADOS/MirtanaConfig.ini" "$PDV/mirtana_module/"

echo "Instalação de demonstração (Windows, sob o wine): $RAIZ"
echo "Terminal: $PDV/mirtana_module.exe"
echo "PDV de demonstração: $BUILD/bin/pdv_simulado (responde na pasta $PDV/mirtana_module/Comandos)"

"$BUILD/bin/pdv_simulado" --dados "$PDV/mirtana_module" --catalogo "$DADOS" --estado "$RAIZ/pdv_simulado" &
PDV_SIMULADO=$!
XVFB=""
FOTOS=""
encerrar() {
  [ -n "$FOTOS" ] && kill "$FOTOS" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  kill "$PDV_SIMULADO" 2>/dev/null || true
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null || true
}
trap encerrar EXIT

if [ -n "${DISPLAY:-}" ]; then
  wine "$PDV/mirtana_module.exe" "$@"
  exit
fi

CAPTURAS="$BUILD_WINDOWS/demo/capturas"
MANTER=10 # timestamped copies kept; older ones are removed as new ones arrive
mkdir -p "$CAPTURAS"
TELA=:98
Xvfb "$TELA" -screen 0 1366x788x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
sleep 1
export DISPLAY="$TELA"
# A wineserver left from a start without a display would keep the window off this one.
wineserver -k 2>/dev/null || true

echo
echo "Não há tela neste computador: o terminal do Windows roda sob o wine numa tela virtual ($TELA, 1366x788)."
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
wine "$PDV/mirtana_module.exe" "$@"
