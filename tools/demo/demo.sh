#!/usr/bin/env bash
# Prepares a demo installation (the terminal in the PDV folder with its data folder) and starts
# the order terminal beside the PDV stand-in, which exports the demo catalogue on request and
# answers every command. Without a display it runs on a virtual one and writes screenshots to
# a folder it names.
set -euo pipefail

BUILD="$(cd "$1" && pwd)"
shift # what remains goes to the terminal ("-nf")
AQUI="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export VIVIVOZOZA_RAIZ="${VIVIVOZOZA_RAIZ:-$BUILD/demo/raiz}"
export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8
# shellcheck source=../tela_virtual.sh
. "$AQUI/../tela_virtual.sh"
preparar_pasta_execucao "$BUILD"

PDV="$VIVIVOZOZA_RAIZ/PDV"
mkdir -p "$PDV/mirtana_module"
cp "$BUILD/bin/mirtana_module.exe" "$PDV/"
# The catalogue is the PDV's export: refreshed at every demo; the terminal's own files stay.
cp "$AQUI"/dados/*.txt "$AQUI"/dados/estilo.style "$PDV/mirtana_module/"
[ -f "$PDV/mirtana_module/MirtanaConfig.ini" ] || cp "$AQUI/dados/MirtanaConfig.ini" "$PDV/mirtana_module/"

echo "Instalação de demonstração: $VIVIVOZOZA_RAIZ"
echo "Terminal: $PDV/mirtana_module.exe (catálogo de demonstração; log em $PDV/logMirtanaModule.txt)"
echo "PDV de demonstração: $BUILD/bin/pdv_simulado (responde na pasta $PDV/mirtana_module/Comandos)"

XVFB=""
CAPTURAS_PID=""
PDV_SIMULADO=""
encerrar() {
  [ -n "$CAPTURAS_PID" ] && kill "$CAPTURAS_PID" 2>/dev/null || true
  [ -n "$PDV_SIMULADO" ] && kill "$PDV_SIMULADO" 2>/dev/null || true
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null || true
}
trap encerrar EXIT

if [ -z "${DISPLAY:-}" ]; then
  CAPTURAS="$BUILD/demo/capturas"
  MANTER=10 # timestamped copies kept; older ones are removed as new ones arrive
  iniciar_tela_virtual
  echo
  echo "Não há tela neste computador: o terminal roda numa tela virtual ($DISPLAY, 1366x788)."
  echo "A cada 3 segundos a tela é gravada em $CAPTURAS/tela.png (e as $MANTER últimas, com a hora)."
  echo "Abra essas imagens para ver o terminal. Ctrl+C encerra a demonstração."
  echo
  gravar_capturas "$CAPTURAS" "$MANTER"
fi

"$BUILD/bin/pdv_simulado" --dados "$PDV/mirtana_module" --catalogo "$AQUI/dados" --estado "$VIVIVOZOZA_RAIZ/pdv_simulado" &
PDV_SIMULADO=$!
# Not exec'd: the display and the PDV stand-in are ended after the terminal.
"$PDV/mirtana_module.exe" "$@" || true
