#!/usr/bin/env bash
# venda_wine.sh BUILD BUILD_WINDOWS [SCREENSHOT.png]: a complete sale on the Windows order
# terminal (the package of ./run windows) under wine, on a virtual display, with the Linux PDV
# stand-in on the same commands folder. The attendant's touches are mouse clicks at the
# buttons' places on the 1366x788 screen and the dialogs are answered with their default
# button (the space bar); every step waits for what it causes (the journal, the screen, the
# PDV's record), each wait bounded. Exit 0: the PDV recorded the sale once and the terminal
# wrote it to its recent orders; 77: nothing to run it with (skipped).
set -euo pipefail

BUILD="$(cd "$1" && pwd)"
BUILD_WINDOWS="$(cd "$2" && pwd)"
CAPTURA="${3:-$BUILD_WINDOWS/venda-wine.png}"
AQUI="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
DADOS="$AQUI/../demo/dados"
for programa in Xvfb xdotool import wine; do
  command -v "$programa" >/dev/null || { echo "SKIP: sem $programa"; exit 77; }
done
[ -x "$BUILD/bin/pdv_simulado" ] || { echo "SKIP: sem o PDV de demonstração em $BUILD/bin"; exit 77; }
[ -f "$BUILD_WINDOWS/pacote/PDV/mirtana_module.exe" ] || { echo "SKIP: sem o pacote em $BUILD_WINDOWS/pacote"; exit 77; }

export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8
export WINEPREFIX="$BUILD_WINDOWS/wine"
. "$AQUI/ambiente.sh"

RAIZ="$(mktemp -d "$BUILD_WINDOWS/venda-wine.XXXXXX")"
PDV="$RAIZ/PDV"
DADOS_TERMINAL="$PDV/mirtana_module"
mkdir -p "$DADOS_TERMINAL"
cp -r "$BUILD_WINDOWS/pacote/PDV/." "$PDV/"
cp "$DADOS"/*.txt "$DADOS"/estilo.style "$DADOS"/MirtanaConfig.ini "$DADOS_TERMINAL/"

NUMERO="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1366x788x24 -nolisten tcp 3>"$NUMERO" >/dev/null 2>&1 &
XVFB=$!
PDV_SIMULADO=""
TERMINAL=""
encerrar() {
  [ -n "$TERMINAL" ] && kill "$TERMINAL" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [ -n "$PDV_SIMULADO" ] && kill "$PDV_SIMULADO" 2>/dev/null || true
  kill "$XVFB" 2>/dev/null || true
  rm -f "$NUMERO"
  rm -rf "$RAIZ"
}
trap encerrar EXIT

falhar() {
  echo "FALHA: $*" >&2
  echo "cores: $(cor 665 300) $(cor 605 440)" >&2
  import -window root "$CAPTURA" 2>/dev/null && echo "tela no momento da falha: $CAPTURA" >&2
  echo "== pedidos recebidos pelo PDV" >&2
  cat "$RAIZ/pdv/comandos.txt" >&2 2>/dev/null || true
  echo "== log do terminal" >&2
  iconv -f WINDOWS-1252 -t UTF-8 "$PDV/logMirtanaModule.txt" >&2 2>/dev/null || true
  exit 1
}

# esperar SECONDS DESCRIPTION CMD...: waits until CMD succeeds, at most SECONDS.
esperar() {
  local limite=$((SECONDS + $1)) descricao="$2"
  shift 2
  until "$@"; do
    [ $SECONDS -lt $limite ] || falhar "$descricao"
    sleep 0.2
  done
}

for _ in $(seq 100); do [ -s "$NUMERO" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$NUMERO")"
# A wineserver of this prefix started without this display would keep the window off it.
wineserver -k 2>/dev/null || true

"$BUILD/bin/pdv_simulado" --dados "$DADOS_TERMINAL" --catalogo "$DADOS" --estado "$RAIZ/pdv" --numero 41 \
  >"$RAIZ/pdv.log" 2>&1 &
PDV_SIMULADO=$!
(cd "$PDV" && exec wine "$PDV/mirtana_module.exe") >"$RAIZ/terminal.log" 2>&1 &
TERMINAL=$!
inicio=$SECONDS

recebidos() {
  local n
  n="$(grep -c "^[0-9]*;$1;${2:-}" "$RAIZ/pdv/comandos.txt" 2>/dev/null)" || true
  echo "${n:-0}"
}
partida_feita() { [ "$(recebidos 3)" -ge 1 ]; }
janela_principal() { xdotool search --onlyvisible --name '^Principal - Mirtana Module$' >/dev/null 2>&1; }
diario() { cat "$DADOS_TERMINAL/PedidoAberto.json" 2>/dev/null || true; }
diario_tem() { diario | tr -d ' \n' | grep -q "$1"; }
# The colour of one pixel of the screen, as #RRGGBB.
cor() { import -window root png:- 2>/dev/null | convert png:- -crop "1x1+$1+$2" txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -1; }
# The payment keypad's keys are orange where the menu shows light panels.
teclado_na_tela() { [ "$(cor 665 300)" = "#E8590C" ] && [ "$(cor 605 440)" = "#E8590C" ]; }
tocar() { xdotool mousemove "$1" "$2" click 1; }

# Start-up: the catalogue, the status and the numbers asked of the PDV, the main window shown.
esperar 180 "o terminal não terminou a partida" partida_feita
esperar 60 "a janela principal não apareceu" janela_principal
echo "partida sob o wine: $((SECONDS - inicio)) s"

# Two "Água Mineral" (class 10: no options dialog): the journal follows the screen.
# The order list's red "+" of the first line.
mais_na_tela() { [ "$(cor 1200 72)" = "#C0392B" ]; }
tocar 271 655
esperar 30 "o batido não entrou no pedido" diario_tem '"MTB037"'
esperar 30 "a linha do pedido não apareceu" mais_na_tela
tocar 1218 87
esperar 30 "a quantidade não subiu para 2" diario_tem '"entradas":\[0,0\]'
# "Finalizar Nota": the payment tab with its keypad.
tocar 1154 690
esperar 30 "a aba de pagamento não apareceu" teclado_na_tela
tocar 680 285 # 2
tocar 700 359 # 0
tocar 117 230 # Dinheiro
esperar 30 "o pagamento em dinheiro não entrou" diario_tem '"pagamentos":\[\[20,0\]\]'
tocar 736 470 # Finalizar Nota

# Every question now gets its default answer (finish the note, print the coupon, the change),
# until the sale is in the recent orders.
peds() { find "$DADOS_TERMINAL" -maxdepth 1 -iname 'peds.txt' -print -quit; }
venda_gravada() {
  local arquivo
  arquivo="$(peds)"
  [ -n "$arquivo" ] && grep -q '^41;9,00;' "$arquivo"
}
limite=$((SECONDS + 120))
until venda_gravada; do
  [ $SECONDS -lt $limite ] || falhar "a venda não chegou aos últimos pedidos"
  janela="$(xdotool search --onlyvisible --name '^mirtana_module$' 2>/dev/null | tail -1 || true)"
  if [ -n "$janela" ]; then
    xdotool windowfocus "$janela" 2>/dev/null || true
    xdotool key space 2>/dev/null || true
  fi
  sleep 0.5
done
esperar 30 "o diário do pedido não foi apagado" test ! -e "$DADOS_TERMINAL/PedidoAberto.json"
# The last notice (the change) answered, the main screen shows the sale in "Ultimos Pedidos".
limite=$((SECONDS + 30))
while janela="$(xdotool search --onlyvisible --name '^mirtana_module$' 2>/dev/null | tail -1)" && [ -n "$janela" ]; do
  [ $SECONDS -lt $limite ] || falhar "um aviso ficou aberto"
  xdotool windowfocus "$janela" 2>/dev/null || true
  xdotool key space 2>/dev/null || true
  sleep 0.5
done

[ "$(recebidos 99 REALIZAR)" = 1 ] || falhar "o PDV recebeu $(recebidos 99 REALIZAR) pedidos de venda"
[ "$(grep -c '^41;9,00;' "$(peds)")" = 1 ] || falhar "a venda está mais de uma vez nos últimos pedidos"
grep -q 'REALIZADA' "$RAIZ/pdv.log" || falhar "o PDV não registrou a venda"
sleep 1.5 # the once-a-second redraw puts the panel on screen before the picture
import -window root "$CAPTURA"
echo "venda completa sob o wine em $((SECONDS - inicio)) s; tela: $CAPTURA"
